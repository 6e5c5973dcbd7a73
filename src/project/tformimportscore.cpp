/*
 * Loads answer rows from a workbook into a read-only grid with question, answer and score columns,
 * offers a sample workbook for download, and on import writes those rows as keys into the single-
 * and multiple-choice blocks of the view it was given. openAnswers fills m_rows, and import reads
 * only m_rows, so an import needs a successful open first and refuses while m_rows is empty. The
 * rules for placing rows into blocks sit in answerimport::distribute: this dialog gathers the
 * blocks from the view, shows any message the distribution returns, and otherwise applies each
 * write to the view by its handle.
 */
#include "project/tformimportscore.h"

#include "formats/workbook/workbookreader.h"
#include "project/templatepage.h"
#include "session/appcontext.h"
#include "ui/dialogs.h"
#include "ui/editgrid.h"
#include "ui/imageview/imageview.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

using namespace moheng;

// view may be nullptr; import then only says that the template needs no objective import.
TFormImportScore::TFormImportScore(AppContext &context, TImageV *view, QWidget *parent)
    : QDialog(parent), m_context(context), m_view(view),
      m_grid(new EditGrid({QStringLiteral("题号"), QStringLiteral("答案"), QStringLiteral("分值")}, this))
{
    setObjectName(QStringLiteral("TFormImportScore"));
    setWindowTitle(QStringLiteral("导入客观题答案"));
    // The grid only shows what was read: edits there would never reach m_rows, which is what
    // import uses.
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Each button's object name is its caption, so findChild can find it by that caption; with
    // autoDefault off, Enter in the dialog does not press whichever button has focus.
    const auto makeButton = [this](const QString &caption) {
        auto *button = new QPushButton(caption, this);
        button->setObjectName(caption);
        button->setAutoDefault(false);
        return button;
    };
    QPushButton *open = makeButton(QStringLiteral("打开答案"));
    QPushButton *sample = makeButton(QStringLiteral("下载样表"));
    QPushButton *import = makeButton(QStringLiteral("导入"));
    QPushButton *close = makeButton(QStringLiteral("关闭"));
    auto *buttons = new QHBoxLayout;
    for (QPushButton *button : {open, sample, import})
        buttons->addWidget(button);
    buttons->addStretch();
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_grid);
    resize(420, 560);
    connect(open, &QPushButton::clicked, this, &TFormImportScore::openAnswers);
    connect(sample, &QPushButton::clicked, this, &TFormImportScore::downloadSample);
    connect(import, &QPushButton::clicked, this, &TFormImportScore::import);
    // Closing only rejects: import has already written into the view, so there is no result to
    // hand back.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormImportScore::showMessage(const QString &text)
{
    m_context.dialogs.message(this, text, workingCaption());
}

void TFormImportScore::openAnswers()
{
    const QString path = m_context.dialogs.openFileName(
        this, QStringLiteral("打开答案"), QString(), QStringLiteral("Excel files (*.xls *.xlsx)"));
    // An empty path means the file dialog was cancelled; rows and grid stay as they were.
    if (path.isEmpty())
        return;
    workbook::WorkbookData book;
    const workbook::IoResult read = workbook::readWorkbookFile(path, &book);
    if (!read.ok() || book.sheets.empty()) {
        // An unreadable file is said, not shown as an empty sheet.
        showMessage(QStringLiteral("文件无法读取!\r") + read.error);
        return;
    }
    // Only the first sheet is read. An empty result means the header was not accepted, and the
    // earlier rows and grid are kept.
    const auto rows = answerimport::readSheet(*book.sheets.front());
    if (!rows) {
        m_context.dialogs.message(this, answerimport::HeaderMessage, QString());
        return;
    }
    // The new rows replace the old ones whole, and the grid is resized to their count, so no stale
    // rows remain below them.
    m_rows = *rows;
    m_grid->setRowCount(int(m_rows.size()));
    for (int row = 0; row < m_rows.size(); ++row) {
        m_grid->setCellText(row, 0, m_rows.at(row).question);
        m_grid->setCellText(row, 1, m_rows.at(row).answer);
        m_grid->setCellText(row, 2, m_rows.at(row).score);
    }
}

void TFormImportScore::downloadSample()
{
    const QString path = m_context.dialogs.saveFileName(this, QStringLiteral("下载样表"),
        QStringLiteral("客观题答案样表.xls"), QStringLiteral("Excel Files (*.xls)"));
    if (path.isEmpty())
        return;
    QString error;
    // On failure, error holds the writer's reason, shown after a carriage return.
    if (!answerimport::writeSample(path, &error)) {
        showMessage(QStringLiteral("样表保存失败!\r") + error);
        return;
    }
    showMessage(QStringLiteral("样表下载结束!"));
}

void TFormImportScore::import()
{
    // Checked before the rows, so a dialog without a view gives the same answer whatever was
    // opened.
    if (!m_view) {
        showMessage(QStringLiteral("模板不需要导入客观题!"));
        return;
    }
    if (m_rows.isEmpty()) {
        showMessage(QStringLiteral("请打开客观题答案xls文件,然后再导入!"));
        return;
    }
    // firstInvalidScore gives a row index, or a negative value when every score is acceptable; the
    // first bad row's score cell (column 2) gets focus.
    if (const int bad = answerimport::firstInvalidScore(m_rows); bad >= 0) {
        showMessage(answerimport::ScoreMessage);
        m_grid->focusCell(bad, 2, false);
        return;
    }
    QList<KeyBlock> blocks;
    const QList<VectorObject> objects = m_view->Objects();
    // The index in Objects() serves as the handle, the same number SetObjUserData takes below.
    for (int handle = 0; handle < objects.size(); ++handle) {
        const VectorObject &object = objects.at(handle);
        // Only single- and multiple-choice blocks take keys; each block's current userData goes
        // along so its record can be rewritten.
        if (object.name == TemplatePage::SingleChoiceName || object.name == TemplatePage::MultiChoiceName)
            blocks << KeyBlock{handle,
                object.name == TemplatePage::SingleChoiceName ? answerkey::Kind::Single
                                                              : answerkey::Kind::Multiple,
                object.userData};
    }
    const answerimport::Outcome outcome = answerimport::distribute(m_rows, blocks);
    // A non-empty message refuses the whole import, and nothing has been written to the view yet.
    if (!outcome.message.isEmpty()) {
        showMessage(outcome.message);
        return;
    }
    // Writes come only after distribute has succeeded, so within one import either every write is
    // applied or none is.
    for (const KeyWrite &write : outcome.writes)
        m_view->SetObjUserData(write.handle, write.record);
    m_context.dialogs.message(this, QStringLiteral("成功导入%1条答案!").arg(outcome.used), QString());
}
