/*
 * Imports marking tasks from a workbook into the project the dialog was opened for. Opening a file
 * reads every sheet into m_book and fills the sheet chooser. Showing a sheet fills the grid from
 * the rows under its recognised headers, and the user can then edit those rows. Importing checks
 * the rows, takes the connection and sends InsertRenwulist. When saving_renwu_login_success
 * arrives, the grid as it stands then is sent as a GBK-encoded block, and a later success or
 * failure reply is shown as a message.
 */
#include "accounts/tfrmrwimport.h"

#include "accounts/taskrules.h"
#include "core/gbk.h"
#include "core/splitfields.h"
#include "formats/workbook/workbookreader.h"
#include "net/serverconnection.h"
#include "ui/celleditors.h"
#include "ui/dialogs.h"
#include "ui/editgrid.h"
#include "ui/requestsender.h"
#include "ui/windowconnection.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace moheng;

TFrmrwimport::TFrmrwimport(AppContext &context, const QString &project, QWidget *parent)
    : QDialog(parent), m_context(context), m_project(project), m_grid(new EditGrid(tasks::Headers, this)),
      m_sheets(new QComboBox(this))
{
    setObjectName(QStringLiteral("TFrmrwimport"));
    setWindowTitle(QStringLiteral("导入阅卷任务到项目:") + project);
    resize(760, 560);
    // Column 2 holds the group and cannot be edited.
    m_grid->setColumnReadOnly(2);
    // The arbitration column can only hold tasks::ArbitrationText or an empty value; the empty
    // choice clears it.
    m_grid->setItemDelegateForColumn(3,
        new ChoiceDelegate(
            [] {
                return QStringList{tasks::ArbitrationText, QString()};
            },
            m_grid));
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The chooser stays disabled until a sheet with recognised headers has filled the grid.
    m_sheets->setEnabled(false);
    m_sheets->setMinimumWidth(160);
    const auto makeButton = [this](const QString &caption) {
        auto *button = new QPushButton(caption, this);
        button->setObjectName(caption);
        button->setAutoDefault(false);
        return button;
    };
    QPushButton *open = makeButton(QStringLiteral("打开任务表"));
    QPushButton *sample = makeButton(QStringLiteral("下载任务样表"));
    QPushButton *import = makeButton(QStringLiteral("导入任务"));
    QPushButton *close = makeButton(QStringLiteral("关闭"));
    auto *bar = new QHBoxLayout;
    for (QPushButton *button : {open, sample, import})
        bar->addWidget(button);
    bar->addWidget(new QLabel(QStringLiteral("  选择工作表   "), this));
    bar->addWidget(m_sheets);
    bar->addStretch();
    bar->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_grid);
    connect(open, &QPushButton::clicked, this, &TFrmrwimport::openTable);
    connect(sample, &QPushButton::clicked, this, &TFrmrwimport::downloadSample);
    connect(import, &QPushButton::clicked, this, &TFrmrwimport::import);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // A sheet the user picks by hand is shown without the missing-header message; only a newly
    // opened file gives that message.
    connect(m_sheets, &QComboBox::activated, this, [this](int index) { showSheet(index, false); });
    // The connection is taken only for the save.
    m_connection = new WindowConnection(
        context.connection, this, [this](TCiaBuffer *buffer) { ProcessCommand(buffer->ReceiveText()); },
        [] {}, WindowConnection::Take::WhenAsked);
}

void TFrmrwimport::showMessage(const QString &text)
{
    m_context.dialogs.message(this, text, workingCaption());
}

void TFrmrwimport::openTable()
{
    const QString path = m_context.dialogs.openFileName(
        this, QStringLiteral("打开任务表"), QString(), QStringLiteral("Excel files (*.xls *.xlsx)"));
    if (!path.isEmpty())
        openTableFile(path);
}

void TFrmrwimport::openTableFile(const QString &path)
{
    workbook::WorkbookData book;
    const workbook::IoResult read = workbook::readWorkbookFile(path, &book);
    // When the file cannot be read or has no sheets, m_book, the chooser and the grid all keep
    // what they held before.
    if (!read.ok() || book.sheets.empty()) {
        // An unreadable file is said, not shown as an empty sheet.
        showMessage(QStringLiteral("文件无法读取!\r") + read.error);
        return;
    }
    m_book = std::move(book);
    m_sheets->clear();
    for (const auto &sheet : m_book.sheets)
        m_sheets->addItem(sheet->name());
    // The first sheet is shown at once, and the user is told if its headers are missing.
    m_sheets->setCurrentIndex(0);
    showSheet(0, true);
}

void TFrmrwimport::showSheet(int index, bool tellMissingHeaders)
{
    // The grid is cleared before any check. An index out of range, or a sheet without the headers,
    // therefore leaves the grid empty.
    m_grid->setRowCount(0);
    if (index < 0 || index >= int(m_book.sheets.size()))
        return;
    const workbook::SheetData &sheet = *m_book.sheets.at(size_t(index));
    const auto columns = tasks::findHeaders(sheet);
    if (!columns) {
        if (tellMissingHeaders)
            m_context.dialogs.message(this, tasks::HeaderMessage, QString());
        return;
    }
    for (const tasks::TaskRow &task : tasks::readTasks(sheet, *columns)) {
        const int row = m_grid->appendRow();
        // The cell order matches tasks::Headers: login, subject, group, arbitration, quantity.
        const QStringList cells{task.login, task.subject, task.group, task.arbitration, task.quantity};
        for (int column = 0; column < cells.size(); ++column)
            m_grid->setCellText(row, column, cells.at(column));
    }
    m_sheets->setEnabled(true);
}

void TFrmrwimport::downloadSample()
{
    const QString path = m_context.dialogs.saveFileName(this, QStringLiteral("下载任务样表"),
        QStringLiteral("任务分配样表.xls"), QStringLiteral("Excel Files (*.xls)"));
    // An empty path means the save dialog was cancelled.
    if (path.isEmpty())
        return;
    QString error;
    if (!tasks::writeSample(path, &error)) {
        showMessage(QStringLiteral("样表保存失败!\r") + error);
        return;
    }
    showMessage(QStringLiteral("样表下载结束!"));
}

void TFrmrwimport::import()
{
    // With an empty grid, the button does nothing and shows no message.
    if (m_grid->rowCount() == 0)
        return;
    QList<tasks::TaskRow> rows;
    for (int row = 0; row < m_grid->rowCount(); ++row)
        rows << tasks::TaskRow{m_grid->cellText(row, 0), m_grid->cellText(row, 1), m_grid->cellText(row, 2),
            m_grid->cellText(row, 3), m_grid->cellText(row, 4)};
    if (const auto problem = tasks::importProblem(rows)) {
        showMessage(problem->message);
        // The first rejected row gets the focus in its login column, and nothing is sent.
        m_grid->focusCell(problem->row, 0, false);
        return;
    }
    m_connection->bind();
    // The request carries the project name followed by an empty field.
    sendRequestOrWarn(m_context.connection, m_context.dialogs, this,
        {QStringLiteral("setting"), QStringLiteral("InsertRenwulist"), m_project, QString()},
        workingCaption());
}

void TFrmrwimport::ProcessCommand(const QString &reply)
{
    const QStringList fields = SplitFields(reply, u'&');
    if (fields.size() < 2)
        return;
    const QString word = fields.at(0);
    if (word.compare(QLatin1String("saving_renwu_login_success"), Qt::CaseInsensitive) == 0) {
        QList<tasks::TaskRow> rows;
        for (int row = 0; row < m_grid->rowCount(); ++row)
            rows << tasks::TaskRow{m_grid->cellText(row, 0), m_grid->cellText(row, 1),
                m_grid->cellText(row, 2), m_grid->cellText(row, 3), m_grid->cellText(row, 4)};
        // The body is built from the grid when this reply arrives, so edits made while waiting are
        // included. It is sent 500 ms later on the dialog's timer.
        const QByteArray body = toGbk(tasks::taskBody(rows));
        QTimer::singleShot(500, this,
            [this, body] { m_context.connection.sendBlock(QStringLiteral("setting&saving_renwu"), body); });
    } else if (word.compare(QLatin1String("InsertRenwulistsuccess"), Qt::CaseInsensitive) == 0) {
        showMessage(QStringLiteral("导入成功!"));
    } else if (word.compare(QLatin1String("InsertRenwulist"), Qt::CaseInsensitive) == 0
        && fields.at(1) == QLatin1String("failure")) {
        // Nothing was stored: the reason names the row.
        showMessage(QStringLiteral("导入失败!\r") + fields.mid(2).join(QLatin1Char('&')));
    }
}
