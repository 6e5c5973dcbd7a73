/*
 * Implements the shared base of the roster import dialogs: a RosterModel shown in a QTableView
 * with a footer that counts rows, a combo box of workbook sheet names, and helpers for messages,
 * saving a sample and the upload exchange. openBook fills the picker from the XlsWorkbook, and
 * choosing a name there calls pickSheet, which clears the model and hands the sheet's index (from
 * 1) to the subclass's sheetPicked. Server replies go through uploadReply, which on the announce
 * word schedules the block with sendBlockLater; the body function runs only when that timer fires.
 */
#include "rosters/rosterimportwindow.h"

#include "core/splitfields.h"
#include "formats/workbook/xlsworkbook.h"
#include "net/serverconnection.h"
#include "rosters/rostermodel.h"
#include "ui/dialogs.h"
#include "ui/waitnotice.h"
#include "ui/windowconnection.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

RosterImportWindow::RosterImportWindow(AppContext &context, const QStringList &captions,
    const QSet<int> &editable, const QString &footerPrefix, QWidget *parent)
    : QDialog(parent), m_context(context), m_book(std::make_unique<moheng::workbook::XlsWorkbook>())
{
    m_model = new RosterModel(captions, editable, this);
    m_grid = new QTableView(this);
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_grid->setSortingEnabled(false);
    m_grid->horizontalHeader()->setSectionsMovable(false);
    m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
        | QAbstractItemView::AnyKeyPressed);
    m_footer = new QLabel(this);
    // setRows and clear reset the model and appendRows inserts rows, so modelReset and
    // rowsInserted together cover every change RosterModel makes to its row count; setText leaves
    // the count alone.
    const auto refresh
        = [this, footerPrefix] { m_footer->setText(footerPrefix + QString::number(m_model->rowCount())); };
    connect(m_model, &QAbstractItemModel::modelReset, this, refresh);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, refresh);
    // Run once here so the footer reads the prefix followed by 0 before any model signal arrives.
    refresh();
    m_picker = new QComboBox(this);
    m_picker->setContextMenuPolicy(Qt::NoContextMenu);
    // textActivated comes only from the user's choice, not from setCurrentIndex, so openBook
    // filling and selecting the picker does not call pickSheet; the first sheet is read by the
    // subclass's own code.
    connect(m_picker, &QComboBox::textActivated, this, &RosterImportWindow::pickSheet);
}

RosterImportWindow::~RosterImportWindow() = default;

// The window owns the button, and it is recorded in m_buttons so button() can find it by its
// caption.
QPushButton *RosterImportWindow::makeButton(const QString &caption)
{
    auto *b = new QPushButton(caption, this);
    m_buttons.append(b);
    return b;
}

// A linear search by caption: the first button whose text matches is returned, and nullptr when
// none matches.
QPushButton *RosterImportWindow::button(const QString &caption) const
{
    for (QPushButton *b : m_buttons) {
        if (b->text() == caption)
            return b;
    }
    return nullptr;
}

void RosterImportWindow::message(const QString &text)
{
    m_context.dialogs.message(this, text, workingCaption());
}

void RosterImportWindow::warn(const QString &text)
{
    m_context.dialogs.message(this, text, workingCaption(), Dialogs::Icon::Warning);
}

bool RosterImportWindow::openBook(const QString &path)
{
    if (!m_book->open(path)) {
        // Said, not passed over: an unreadable file would otherwise look
        // like a roster without rows.
        warn(QStringLiteral("无法读取名单文件: ") + m_book->errorString());
        // With the picker emptied and index 0, no sheet counts as selected after a failed open.
        m_picker->clear();
        m_selectBookIndex = 0;
        return false;
    }
    m_picker->clear();
    // Sheets are numbered from 1, so picker position p holds sheet p + 1.
    for (int i = 1; i <= m_book->sheetCount(); ++i)
        m_picker->addItem(m_book->sheet(i)->name());
    m_selectBookIndex = 1;
    if (m_picker->count() > 0)
        m_picker->setCurrentIndex(0);
    return true;
}

// An unknown name changes nothing, not even the grid. The model is cleared before sheetPicked, so
// a sheet the subclass rejects leaves an empty grid rather than the previous sheet's rows.
void RosterImportWindow::pickSheet(const QString &name)
{
    for (int i = 1; i <= m_book->sheetCount(); ++i) {
        if (m_book->sheet(i)->name() == name) {
            m_selectBookIndex = i;
            m_model->clear();
            sheetPicked(i);
            return;
        }
    }
}

void RosterImportWindow::focusCell(int row, int column)
{
    // The grid's edit triggers include AnyKeyPressed, so once the grid has focus, typing at the
    // failing cell starts editing it.
    const QModelIndex index = m_model->index(row, column);
    m_grid->setCurrentIndex(index);
    m_grid->scrollTo(index);
    m_grid->setFocus();
}

void RosterImportWindow::uploadReply(const QString &text, const UploadExchange &exchange)
{
    // A reply needs a word and at least one more field. A bare word such as
    // "InsertStudentNamelistsuccess" with nothing after it is ignored, and the wait notice stays
    // up.
    const QStringList fields = SplitFields(text, QLatin1Char('&'));
    if (fields.size() < 2)
        return;
    const QString &word = fields.first();
    if (word.compare(exchange.succeeded, Qt::CaseInsensitive) == 0) {
        WaitNotice::hide();
        message(exchange.successMessage);
    } else if (word.compare(exchange.announced, Qt::CaseInsensitive) == 0) {
        // On the announce word the notice stays up. The block follows after pauseMs, and the
        // store's own answer later hides the notice.
        sendBlockLater(exchange.pauseMs, exchange.blockCommand, exchange.body);
    } else if (word.compare(exchange.refused, Qt::CaseInsensitive) == 0) {
        // The server stored nothing and says which row it refused; the
        // notice comes down instead of waiting for ever.
        WaitNotice::hide();
        // The fields after the word are joined back with '&', so a reason that held '&' is shown
        // with it.
        warn(exchange.refusalPrefix + fields.mid(1).join(QLatin1Char('&')));
    }
}

void RosterImportWindow::saveSample(const QString &suggestedName, const QString &filters,
    const QString &defaultSuffix, const std::function<bool(const QString &, QString *)> &write)
{
    QString path = m_context.dialogs.saveFileName(this, QStringLiteral("下载样表"), suggestedName, filters);
    // An empty path means the save dialog was cancelled, and nothing is written or said.
    if (path.isEmpty())
        return;
    // For example, "名单" with defaultSuffix "xlsx" becomes "名单.xlsx". The write functions choose
    // the workbook format from this suffix.
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + defaultSuffix;
    QString error;
    if (!write(path, &error)) {
        warn(QStringLiteral("文件保存失败: ") + path + QStringLiteral("\n") + error);
        return;
    }
    message(QStringLiteral("样表下载结束!"));
}

void RosterImportWindow::sendBlockLater(int pauseMs, const QString &command, std::function<QByteArray()> body)
{
    // A timer, not a sleep, so the window keeps painting; tied to the window
    // so a closed window sends nothing.
    QTimer::singleShot(
        pauseMs, this, [this, command, body] { m_context.connection.sendBlock(command, body()); });
}
