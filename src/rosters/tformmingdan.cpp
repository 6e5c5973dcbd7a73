/*
 * The examinee roster import dialog for one grade. The user opens a workbook, the first sheet
 * fills the grid (another can be picked), 考号 and 姓名 can be edited, and the roster is uploaded. An
 * upload checks every row, then sends InsertStudentNamelist with the grade and the first row's
 * number and name. On the server's announce answer, the whole roster body follows after
 * RosterBlockPauseMs. A success or refusal reply hides the wait notice and reports the outcome.
 */
#include "rosters/tformmingdan.h"

#include "core/gbk.h"
#include "core/splitfields.h"
#include "formats/workbook/xlsworkbook.h"
#include "net/serverconnection.h"
#include "rosters/rostermodel.h"
#include "rosters/rosterrules.h"
#include "ui/dialogs.h"
#include "ui/requestsender.h"
#include "ui/waitnotice.h"
#include "ui/windowconnection.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {
constexpr int RosterBlockPauseMs = 500;
} // namespace

TFormMingDan::TFormMingDan(AppContext &context, const QString &gradeName, QWidget *parent)
    : RosterImportWindow(context, rosters::examineeCaptions(), {rosters::NumberColumn, rosters::NameColumn},
        QStringLiteral(" 总数:"), parent),
      m_gradeName(gradeName)
{
    setWindowTitle(QStringLiteral("导入考生名单"));
    resize(1100, 620);
    // The picker stays disabled until a workbook has been opened.
    m_picker->setEnabled(false);

    auto *open = makeButton(QStringLiteral("打开名单"));
    auto *send = makeButton(QStringLiteral("导入"));
    auto *sample = makeButton(QStringLiteral("下载样表"));
    connect(open, &QPushButton::clicked, this, &TFormMingDan::openRoster);
    connect(send, &QPushButton::clicked, this, &TFormMingDan::upload);
    connect(sample, &QPushButton::clicked, this, &TFormMingDan::downloadSample);

    auto *top = new QHBoxLayout;
    top->addWidget(open);
    top->addWidget(new QLabel(QStringLiteral("  选择工作表   "), this));
    top->addWidget(m_picker, 1);
    top->addStretch();
    top->addWidget(send);
    top->addWidget(sample);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_footer);

    // The first function decodes each received buffer from GBK and hands it to ProcessCommand; the
    // second sends the setting/getGradeList request.
    m_connection = new WindowConnection(
        context.connection, this,
        [this](TCiaBuffer *buffer) { ProcessCommand(moheng::fromGbk(buffer->ReceiveStr())); },
        [this] {
            sendRequestOrWarn(m_context.connection, m_context.dialogs, this,
                {QStringLiteral("setting"), QStringLiteral("getGradeList")}, workingCaption());
        },
        WindowConnection::Take::Now);
}

void TFormMingDan::openRoster()
{
    const QString path = m_context.dialogs.openFileName(this, QStringLiteral("打开名单"), QString(),
        QStringLiteral("Excel files(2007以上) (*.xlsx);;Excel files(2003 ) (*.xls)"));
    if (path.isEmpty())
        return;
    if (!openBook(path)) {
        m_picker->setEnabled(true);
        return;
    }
    // A workbook without sheets is treated as a missing header. The first sheet follows the looser
    // first-sheet rules: optional 考场 and 座号, nameless rows dropped, and electives read.
    const rosters::SheetRead read = book().sheetCount() > 0 ? rosters::readRosterFirstSheet(*book().sheet(1))
                                                            : rosters::SheetRead{{}, true};
    m_picker->setEnabled(true);
    // Nothing in the grid changes, so the previous roster, if any, stays shown after this message.
    if (read.headerMissing) {
        m_context.dialogs.message(
            this, QStringLiteral("导入文件第一行格式为:考号 姓名 学校 班级 文理!"), QString());
        return;
    }
    m_model->setRows(read.rows);
}

void TFormMingDan::sheetPicked(int index)
{
    // pickSheet has already cleared the model. This reads any picked sheet, the first one
    // included, with the stricter other-sheet rules: all seven headers, every row kept, and no
    // electives.
    const rosters::SheetRead read = rosters::readRosterOtherSheet(*book().sheet(index));
    if (read.headerMissing) {
        m_context.dialogs.message(
            this, QStringLiteral("导入文件第一行格式为:考号 姓名 学校 班级 文理 考场 座号!"), QString());
        return;
    }
    m_model->setRows(read.rows);
}

void TFormMingDan::upload()
{
    const QList<QStringList> &rows = m_model->rows();
    // An empty grid sends nothing and shows no message.
    if (rows.isEmpty())
        return;
    const rosters::RowProblem problem = rosters::checkRosterRows(rows);
    if (!problem.ok()) {
        message(problem.message);
        // Focusing the failing cell lets the user correct it in place before uploading again.
        if (problem.column >= 0)
            focusCell(problem.row, problem.column);
        return;
    }
    m_rowIndex = 0;
    WaitNotice::show(QStringLiteral("正在导入名单到服务器..."));
    m_connection->bind();
    // The announce carries the trimmed 考号 and 姓名 of the first row. If the request cannot be sent,
    // the notice comes down at once; otherwise uploadReply hides it.
    if (!sendRequestOrWarn(m_context.connection, m_context.dialogs, this,
            {QStringLiteral("setting"), QStringLiteral("InsertStudentNamelist"), m_gradeName,
                rows.first().value(rosters::NumberColumn).trimmed(),
                rows.first().value(rosters::NameColumn).trimmed()},
            workingCaption()))
        WaitNotice::hide();
}

void TFormMingDan::ProcessCommand(const QString &text)
{
    // The words are, in order, the announce answer, the store's success and its refusal. The body
    // function reads the model when the block is sent, after the pause.
    uploadReply(text,
        {QStringLiteral("saving_student_login_success"), QStringLiteral("InsertStudentNamelistsuccess"),
            QStringLiteral("InsertStudentNamelistfailure"), QStringLiteral("导入成功!"),
            QStringLiteral("导入失败,名单没有保存: "), RosterBlockPauseMs,
            QStringLiteral("setting&saving_studentXX"),
            [this] { return rosters::rosterBody(m_model->rows()); }});
}

void TFormMingDan::downloadSample()
{
    // No suggested name. A name typed without an extension gets ".xlsx", so writeRosterSample
    // writes it as .xlsx.
    saveSample(QString(), QStringLiteral("Excel files(2007以上) (*.xlsx);;Excel files(2003) (*.xls)"),
        QStringLiteral("xlsx"), rosters::writeRosterSample);
}
