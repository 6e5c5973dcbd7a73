/*
 * Drives the 任务分配 dialog. Each button sends one request through send(), tagged with the project
 * currently typed or chosen, and every reply comes back through ProcessCommand, which dispatches
 * on its first '&' field and either fills a grid or shows a message. Saving takes two steps:
 * InsertRenwulist announces the save, and the task grid is read and sent as a GBK block only when
 * the server answers saving_renwu_login_success. On the check tab, clicking a group row asks for
 * that group's accounts, and m_checkRow and m_teacherRow remember the clicked rows for adding
 * accounts and resetting a subject.
 */
#include "accounts/tformrenwu.h"

#include "accounts/taskrules.h"
#include "accounts/tfrmaddyjzh.h"
#include "accounts/tfrmrwimport.h"
#include "core/gbk.h"
#include "core/splitfields.h"
#include "formats/workbook/gridexport.h"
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
#include <QRegularExpression>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace moheng;

namespace {

// First field of every request this dialog sends; replies are told apart by their own first field
// instead.
const QString Setting = QStringLiteral("setting");

// True when the reply's first field equals word ignoring case, so "GETRENWULIST&..." matches
// "getRenwuList"; an empty list yields an empty first field and no match.
bool wordIs(const QStringList &fields, const char *word)
{
    return fields.value(0).compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// "<word>&failure&reason": the reason, shown after the failure.
QString failureText(const QString &prefix, const QStringList &fields)
{
    // Fields from index 2 on are joined back with '&' because the split also cut the reason at any
    // '&' inside it: "getRenwuList&failure&a&b" gives the prefix, a line break and "a&b". With no
    // third field, or an empty one, only the prefix is shown.
    return fields.size() > 2 && !fields.at(2).isEmpty() ? prefix + QLatin1Char('\r') + fields.mid(2).join('&')
                                                        : prefix;
}

} // namespace

TFormRenwu::TFormRenwu(AppContext &context, QWidget *parent)
    : QDialog(parent), m_context(context), XM_CMB(new QComboBox(this)), m_tabs(new QTabWidget(this)),
      tvRenwu(new EditGrid(tasks::Headers, this)),
      tvJiaoyan(new EditGrid({QStringLiteral("科目"), QStringLiteral("题组"), QStringLiteral("已分任务量"),
                                 QStringLiteral("阅卷账号数量"), QStringLiteral("试卷数量")},
          this)),
      tvTeacher(new EditGrid({QStringLiteral("登录名"), QStringLiteral("学校"), QStringLiteral("科目"),
                                 QStringLiteral("年级"), QStringLiteral("任务量"), QStringLiteral("身份")},
          this)),
      btn_add_yjzh(new QPushButton(QStringLiteral("增加阅卷账号"), this)),
      btn_reset_danke(new QPushButton(QStringLiteral("重置科目任务"), this))
{
    setObjectName(QStringLiteral("TFormRenwu"));
    setWindowTitle(QStringLiteral("任务分配"));
    resize(900, 620);
    XM_CMB->setEditable(true);
    XM_CMB->setMinimumWidth(240);
    // Buttons get their caption as object name and autoDefault off: in a QDialog an autoDefault
    // button becomes the default when focused, so Enter typed in a grid editor would press it.
    const auto makeButton = [this](const QString &caption) {
        auto *button = new QPushButton(caption, this);
        button->setObjectName(caption);
        button->setAutoDefault(false);
        return button;
    };
    // The two check-tab buttons are built in the initializer list, so they get the same name and
    // autoDefault treatment here; both start hidden and are shown only by row clicks and the
    // detail reply.
    btn_add_yjzh->setObjectName(btn_add_yjzh->text());
    btn_reset_danke->setObjectName(btn_reset_danke->text());
    for (QPushButton *button : {btn_add_yjzh, btn_reset_danke}) {
        button->setAutoDefault(false);
        button->hide();
    }

    // The task grid: login, subject and group read-only; the arbitration
    // cell a drop-down the wheel does not change; the quantity typed.
    for (int column : {0, 1, 2})
        tvRenwu->setColumnReadOnly(column);
    // The two choices match what parseTaskList produces for the flag and what taskItem reads back,
    // so a listed row that is saved again keeps its arbitration meaning.
    tvRenwu->setItemDelegateForColumn(3,
        new ChoiceDelegate(
            [] {
                return QStringList{tasks::ArbitrationText, QString()};
            },
            tvRenwu));
    // The check grids are display only: rows are selected whole, one at a time, and the click
    // handlers read the clicked row's cells.
    for (EditGrid *grid : {tvJiaoyan, tvTeacher}) {
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->setSelectionMode(QAbstractItemView::SingleSelection);
    }
    for (EditGrid *grid : {tvRenwu, tvJiaoyan, tvTeacher})
        grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);

    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("项目选择："), this));
    bar->addWidget(XM_CMB);
    bar->addStretch();
    QPushButton *close = makeButton(QStringLiteral("关闭"));
    bar->addWidget(close);

    auto *taskPage = new QWidget(m_tabs);
    auto *taskButtons = new QHBoxLayout;
    QPushButton *list = makeButton(QStringLiteral("查看阅卷任务"));
    QPushButton *save = makeButton(QStringLiteral("保存修改"));
    QPushButton *reset = makeButton(QStringLiteral("重置阅卷任务"));
    QPushButton *import = makeButton(QStringLiteral("导入任务"));
    QPushButton *exportButton = makeButton(QStringLiteral("导出到xls"));
    for (QPushButton *button : {list, save, reset, import, exportButton})
        taskButtons->addWidget(button);
    taskButtons->addStretch();
    auto *taskLayout = new QVBoxLayout(taskPage);
    taskLayout->addLayout(taskButtons);
    taskLayout->addWidget(tvRenwu);
    m_tabs->addTab(taskPage, QStringLiteral("阅卷任务"));

    auto *checkPage = new QWidget(m_tabs);
    auto *checkButtons = new QHBoxLayout;
    QPushButton *check = makeButton(QStringLiteral("校验"));
    checkButtons->addWidget(check);
    checkButtons->addStretch();
    checkButtons->addWidget(btn_add_yjzh);
    checkButtons->addWidget(btn_reset_danke);
    auto *splitter = new QSplitter(Qt::Vertical, checkPage);
    splitter->addWidget(tvJiaoyan);
    splitter->addWidget(tvTeacher);
    auto *checkLayout = new QVBoxLayout(checkPage);
    checkLayout->addLayout(checkButtons);
    checkLayout->addWidget(splitter);
    m_tabs->addTab(checkPage, QStringLiteral("任务校验和增加题组阅卷账号"));

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_tabs);

    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(list, &QPushButton::clicked, this, &TFormRenwu::listTasks);
    connect(save, &QPushButton::clicked, this, &TFormRenwu::saveTasks);
    connect(reset, &QPushButton::clicked, this, &TFormRenwu::resetTasks);
    connect(import, &QPushButton::clicked, this, &TFormRenwu::importTasks);
    connect(exportButton, &QPushButton::clicked, this, &TFormRenwu::exportTasks);
    connect(check, &QPushButton::clicked, this, &TFormRenwu::checkTasks);
    connect(btn_add_yjzh, &QPushButton::clicked, this, &TFormRenwu::addAccounts);
    connect(btn_reset_danke, &QPushButton::clicked, this, &TFormRenwu::resetSubject);
    // cellClicked gives both row and column; only the row is passed on, so a click anywhere in a
    // row selects that row.
    connect(tvJiaoyan, &QTableWidget::cellClicked, this, [this](int row) { checkRowClicked(row); });
    connect(tvTeacher, &QTableWidget::cellClicked, this, [this](int row) { teacherRowClicked(row); });
    // Any change to the project text, typed or picked, empties every grid and forgets the clicked
    // rows, so rows listed for one project are never saved under another. The reset button may
    // stay visible, but resetSubject does nothing while m_checkRow is -1.
    connect(XM_CMB, &QComboBox::currentTextChanged, this, [this] {
        clearGrids();
        btn_add_yjzh->hide();
    });
    // Replies arrive as text through the first callback; the second asks for the project list,
    // whose reply fills XM_CMB.
    m_connection = new WindowConnection(
        context.connection, this, [this](TCiaBuffer *buffer) { ProcessCommand(buffer->ReceiveText()); },
        [this] {
            m_context.connection.sendRequest({Setting, QStringLiteral("getXmList")});
        });
}

QString TFormRenwu::project() const
{
    // Trimmed, so spaces around a project name are not sent; empty when no project is listed or
    // typed.
    return XM_CMB->currentText().trimmed();
}

bool TFormRenwu::send(const QStringList &fields)
{
    // The window connection is bound before every request, and sendRequestOrWarn's result is
    // passed back to the caller; no caller in this dialog checks it.
    m_connection->bind();
    return sendRequestOrWarn(m_context.connection, m_context.dialogs, this, fields, workingCaption());
}

void TFormRenwu::showMessage(const QString &text)
{
    m_context.dialogs.message(this, text, workingCaption());
}

void TFormRenwu::clearGrids()
{
    // Also resets both remembered rows, so addAccounts and resetSubject do nothing until a group
    // is clicked again.
    tvRenwu->setRowCount(0);
    tvJiaoyan->setRowCount(0);
    tvTeacher->setRowCount(0);
    m_checkRow = m_teacherRow = -1;
}

void TFormRenwu::listTasks()
{
    // Emptied before asking, so a failed or missing reply leaves no stale rows for saveTasks to
    // send.
    tvRenwu->setRowCount(0);
    send({Setting, QStringLiteral("getRenwuList"), project()});
}

void TFormRenwu::saveTasks()
{
    // A grid never listed (or emptied) would save nothing: it is not sent,
    // so no save can be mistaken for a wish to clear the tasks.
    if (tvRenwu->rowCount() == 0) {
        showMessage(QStringLiteral("没有要保存的阅卷任务,请先查看阅卷任务!"));
        return;
    }
    // Every quantity is checked before anything is sent; the first bad one is reported with a
    // 1-based row number, so grid row 2 shows as 第3行, and its cell gets the focus.
    for (int row = 0; row < tvRenwu->rowCount(); ++row) {
        if (!tasks::isQuantity(tvRenwu->cellText(row, 4))) {
            showMessage(QStringLiteral("第%1行 任务量必须是0或正整数!").arg(row + 1));
            tvRenwu->focusCell(row, 4, false);
            return;
        }
    }
    // The trailing empty field ends the announcement. The rows themselves are read only when the
    // server answers saving_renwu_login_success, so edits made before that reply are included.
    send({Setting, QStringLiteral("InsertRenwulist"), project(), QString()});
}

void TFormRenwu::resetTasks()
{
    // Cancel is preselected, so Enter alone does not reset the project's tasks.
    if (!m_context.dialogs.ask(this, QStringLiteral("确定要重置阅卷任务么?"), QStringLiteral("提示"),
            Dialogs::Answers::OkCancel, Dialogs::Preselect::Reject))
        return;
    // The grid is emptied at once, before the reply, so a later save cannot send the tasks that
    // were reset.
    tvRenwu->setRowCount(0);
    send({Setting, QStringLiteral("resetRenwuList"), project()});
}

void TFormRenwu::importTasks()
{
    // The import dialog runs as a child of the window connection and takes the project as it stood
    // when opened; the task grid is not reloaded afterwards.
    TFrmrwimport dialog(m_context, project(), this);
    m_connection->execChild(dialog);
}

void TFormRenwu::exportTasks()
{
    const QString path = m_context.dialogs.saveFileName(
        this, QStringLiteral("导出到xls"), QStringLiteral("阅卷任务.xls"), QStringLiteral("xls (*.xls)"));
    if (path.isEmpty())
        return;
    // The extension is compared without case: "tasks" becomes "tasks.xls", while "T.XLS" stays as
    // chosen.
    QString target = path;
    if (!target.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive))
        target += QStringLiteral(".xls");
    QString error;
    // Exports the five task columns of the grid's model as they are shown, including edits never
    // saved.
    if (!workbook::exportGridToXls(*tvRenwu->model(), {0, 1, 2, 3, 4}, target, &error)) {
        showMessage(QStringLiteral("导出失败!\r") + error);
        return;
    }
    showMessage(QStringLiteral("导出成功!"));
}

void TFormRenwu::checkTasks()
{
    // Starts the check afresh: both grids, both remembered rows and both buttons are cleared
    // before the request.
    tvJiaoyan->setRowCount(0);
    tvTeacher->setRowCount(0);
    m_checkRow = m_teacherRow = -1;
    btn_add_yjzh->hide();
    btn_reset_danke->hide();
    send({Setting, QStringLiteral("getJiaoyanRenwuList"), project()});
}

void TFormRenwu::checkRowClicked(int row)
{
    if (row < 0 || row >= tvJiaoyan->rowCount())
        return;
    // A group click shows only the reset button; the add button waits for an account row or an
    // empty detail reply.
    m_checkRow = row;
    btn_reset_danke->show();
    btn_add_yjzh->hide();
    const QString group = tvJiaoyan->cellText(row, 1);
    // Without a group name no detail request is sent, and the lower grid keeps what it showed.
    if (group.isEmpty())
        return;
    tvTeacher->setRowCount(0);
    m_teacherRow = -1;
    // Subject and group come from the clicked row's columns 0 and 1.
    send({Setting, QStringLiteral("getYjTeacherDetail"), project(), tvJiaoyan->cellText(row, 0), group});
}

void TFormRenwu::teacherRowClicked(int row)
{
    if (row < 0 || row >= tvTeacher->rowCount())
        return;
    // Remembering the account row lets addAccounts prefill school and grade from its columns 1 and
    // 3; the click shows the add button and hides the reset one, so clicks never show both.
    m_teacherRow = row;
    btn_add_yjzh->show();
    btn_reset_danke->hide();
}

void TFormRenwu::addAccounts()
{
    // Needs a live connection and a clicked group; without an account row the dialog opens with
    // school and grade left unset.
    if (!m_context.connection.isConnected() || m_checkRow < 0)
        return;
    TFrmAddYjzh dialog(m_context, this);
    dialog.u_xm = project();
    dialog.u_kemu = tvJiaoyan->cellText(m_checkRow, 0);
    dialog.u_tizu = tvJiaoyan->cellText(m_checkRow, 1);
    if (m_teacherRow >= 0) {
        dialog.u_school = tvTeacher->cellText(m_teacherRow, 1);
        dialog.u_grade = tvTeacher->cellText(m_teacherRow, 3);
    }
    m_connection->execChild(dialog);
}

void TFormRenwu::resetSubject()
{
    if (m_checkRow < 0)
        return;
    const QString subject = tvJiaoyan->cellText(m_checkRow, 0);
    if (!m_context.dialogs.ask(this, QStringLiteral("确定要重置") + subject + QStringLiteral("任务么?"),
            QStringLiteral("提示"), Dialogs::Answers::OkCancel, Dialogs::Preselect::Reject))
        return;
    send({Setting, QStringLiteral("resetRenwuDanke"), project(), subject});
    // Hidden right after sending, whatever the reply, so one click cannot be followed by a second
    // reset of the same subject; a new group click shows it again.
    btn_reset_danke->hide();
}

void TFormRenwu::ProcessCommand(const QString &reply)
{
    // A reply of a single field carries no status and is ignored.
    const QStringList fields = SplitFields(reply, u'&');
    if (fields.size() < 2)
        return;
    const bool success = fields.at(1) == QLatin1String("success");
    // getXmList is handled only with exactly three fields; any other count falls through every
    // branch and is dropped.
    if (wordIs(fields, "getXmList") && fields.size() == 3) {
        if (!success)
            return showMessage(QStringLiteral("失败!"));
        // The lazy capture stops at the first closing quote and bracket, so each <xm name="...">
        // element yields just its name.
        static const QRegularExpression name(QStringLiteral("<xm name=\"(.*?)\">"));
        QStringList names;
        for (const auto &match : name.globalMatch(fields.at(2)))
            names << match.captured(1);
        // Clearing and refilling the combo changes its text, which empties the grids through the
        // currentTextChanged handler; the first project is then selected.
        XM_CMB->clear();
        XM_CMB->addItems(names);
        if (!names.isEmpty())
            XM_CMB->setCurrentIndex(0);
    } else if (wordIs(fields, "getRenwuList")) {
        // Unlike getXmList, a wrong field count here is reported as a failure.
        if (!success || fields.size() != 3)
            return showMessage(failureText(QStringLiteral("失败!"), fields));
        const QList<tasks::TaskRow> rows = tasks::parseTaskList(fields.at(2));
        // Replaces the grid's rows rather than adding to them.
        tvRenwu->setRowCount(0);
        for (const tasks::TaskRow &task : rows) {
            const int row = tvRenwu->appendRow();
            const QStringList cells{task.login, task.subject, task.group, task.arbitration, task.quantity};
            for (int column = 0; column < cells.size(); ++column)
                tvRenwu->setCellText(row, column, cells.at(column));
        }
    } else if ((wordIs(fields, "resetRenwuList") || wordIs(fields, "resetRenwuDanke"))
        && fields.size() >= 3) {
        // Both reset replies share this branch, and the first field picks the message; a reply
        // with fewer than three fields is ignored.
        if (!success)
            return showMessage(failureText(QStringLiteral("失败!"), fields));
        showMessage(wordIs(fields, "resetRenwuList") ? QStringLiteral("重置整个项目任务成功!")
                                                     : QStringLiteral("重置单科任务成功!"));
    } else if (wordIs(fields, "saving_renwu_login_success")) {
        // The grid is read at this moment, each cell as displayed, and taskBody turns the rows
        // into the bracketed items before GBK encoding.
        const QByteArray body = toGbk(tasks::taskBody([this] {
            QList<tasks::TaskRow> rows;
            for (int row = 0; row < tvRenwu->rowCount(); ++row)
                rows << tasks::TaskRow{tvRenwu->cellText(row, 0), tvRenwu->cellText(row, 1),
                    tvRenwu->cellText(row, 2), tvRenwu->cellText(row, 3), tvRenwu->cellText(row, 4)};
            return rows;
        }()));
        // The block goes out half a second after the reply. body is captured by value, so later
        // edits do not change what is sent, and the timer is dropped if the dialog is destroyed
        // first.
        QTimer::singleShot(500, this,
            [this, body] { m_context.connection.sendBlock(QStringLiteral("setting&saving_renwu"), body); });
    } else if (wordIs(fields, "InsertRenwulistsuccess")) {
        showMessage(QStringLiteral("保存成功!"));
    } else if (wordIs(fields, "InsertRenwulist") && fields.at(1) == QLatin1String("failure")) {
        showMessage(failureText(QStringLiteral("保存失败!"), fields));
    } else if (wordIs(fields, "getJiaoyanRenwuList")) {
        if (!success)
            return showMessage(failureText(QStringLiteral("失败!"), fields));
        tvJiaoyan->setRowCount(0);
        // fields.value(2) gives an empty string when the third field is missing, so a bare success
        // lists no groups.
        for (const tasks::CheckRow &check : tasks::parseTaskCheck(fields.value(2))) {
            const int row = tvJiaoyan->appendRow();
            tvJiaoyan->setCellText(row, 0, check.subject);
            tvJiaoyan->setCellText(row, 1, check.group);
            tvJiaoyan->setCellText(row, 2, check.assigned);
            tvJiaoyan->setCellText(row, 3, check.accounts);
            // Only the account-count cell of a group with "0" accounts turns red, with black text
            // so it stays readable.
            if (tasks::isShortOfMarkers(check.accounts)) {
                tvJiaoyan->item(row, 3)->setBackground(Qt::red);
                tvJiaoyan->item(row, 3)->setForeground(Qt::black);
            }
        }
    } else if (wordIs(fields, "getYjTeacherDetail")) {
        if (!success)
            return showMessage(failureText(QStringLiteral("失败!"), fields));
        tvTeacher->setRowCount(0);
        // A reply without a third field parses to no rows, which counts as an empty group below.
        const QList<tasks::DetailRow> details = tasks::parseTeacherDetail(fields.value(2));
        // A group nobody marks has no account row to click: accounts can be
        // added to it at once (school and grade then typed in the dialog).
        if (details.isEmpty() && m_checkRow >= 0)
            btn_add_yjzh->show();
        for (const tasks::DetailRow &detail : details) {
            const int row = tvTeacher->appendRow();
            const QStringList cells{
                detail.login, detail.school, detail.subject, detail.grade, detail.quantity};
            for (int column = 0; column < cells.size(); ++column)
                tvTeacher->setCellText(row, column, cells.at(column));
        }
    }
}
