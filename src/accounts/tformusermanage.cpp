/*
 * Runs the 用户管理 dialog over one window connection: every request is a field list sent through
 * send(), and every reply arrives as raw bytes at ProcessFrame. A frame starting with
 * downTeacherXlsSuccess carries an exported workbook, written to the path chosen in
 * exportAccounts. Any other frame is decoded from GBK and either loaded as the account list, when
 * it splits into fewer than two '&' fields, or routed by its first field to the handlers
 * registered in buildReplies. m_loading is raised while code clears or fills the grid, so
 * roleChanged reacts only to a role the user picks.
 */
#include "accounts/tformusermanage.h"

#include "core/gbk.h"
#include "core/splitfields.h"
#include "core/taggedtext.h"
#include "net/serverconnection.h"
#include "rosters/tformteachermingdan.h"
#include "ui/celleditors.h"
#include "ui/dialogs.h"
#include "ui/editgrid.h"
#include "ui/messages.h"
#include "ui/paging.h"
#include "ui/requestsender.h"
#include "ui/rownumbers.h"
#include "ui/windowconnection.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Requests that would change the role of, delete or reset the password of this login are never
// sent.
const QString AdminLogin = QStringLiteral("admin");
const QString Prompt = QStringLiteral("提示");
// Prefix of a frame that carries the exported workbook's bytes; it is matched on the raw frame,
// before any GBK decoding.
const QByteArray FileWord = QByteArrayLiteral("downTeacherXlsSuccess");

// First value of tag in text, or an empty string when the tag is absent.
QString tagValue(const QString &text, const QString &tag)
{
    return moheng::taggedValues(text, tag).value(0);
}

} // namespace

// The six role choices offered by the role column's drop-down; the list is built once and shared.
const QStringList &TFormUserManage::roleTitles()
{
    static const QStringList titles
        = {QStringLiteral("管理员"), QStringLiteral("质检员"), QStringLiteral("学科组长"),
            QStringLiteral("普通教师"), QStringLiteral("上传员"), QStringLiteral("查询员")};
    return titles;
}

TFormUserManage::TFormUserManage(AppContext &context, QWidget *parent)
    : QDialog(parent), m_context(context),
      m_grid(new EditGrid({QStringLiteral("登录名"), QStringLiteral("角色"), QStringLiteral("姓名"),
                              QStringLiteral("科目"), QStringLiteral("学校"), QStringLiteral("年级")},
          this))
{
    setWindowTitle(QStringLiteral("用户管理"));
    // Replies come in as bytes for ProcessFrame; the second callback requests the first page of
    // the account list.
    m_connection = new WindowConnection(
        context.connection, this, [this](TCiaBuffer *buffer) { ProcessFrame(buffer->ReceiveStr()); },
        [this] {
            requestList({QStringLiteral("setting"), QStringLiteral("GetTeacherList")});
        });
    resize(900, 560);

    // Only the role column can be edited, and only through the drop-down of roleTitles.
    for (const int column : {LoginColumn, NameColumn, SubjectColumn, SchoolColumn, GradeColumn})
        m_grid->setColumnReadOnly(column);
    m_grid->setItemDelegateForColumn(RoleColumn, new ChoiceDelegate([] { return roleTitles(); }, m_grid));
    m_grid->setColumnWidth(SchoolColumn, 200);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    showRowNumbers(m_grid, QStringLiteral("序号"));
    m_footer = new GridFooter(m_grid, QStringLiteral(" 总数: "), this);
    m_paging = new PagingBar(this);

    // Each button is connected as it is made, never looked up by its caption.
    const auto makeButton = [this](const QString &caption, auto handler) {
        auto *button = new QPushButton(caption, this);
        // m_buttons keeps every button in creation order for button(caption).
        m_buttons.append(button);
        connect(button, &QPushButton::clicked, this, handler);
        return button;
    };
    // lister makes a handler that sends setting and one list word; 显示全部 and the paging buttons
    // share it.
    const auto lister = [this](const QString &word) {
        return [this, word] { requestList({QStringLiteral("setting"), word}); };
    };

    // The single-account entry, hidden until its box is checked.
    m_addOne = new QCheckBox(QStringLiteral("增加单个用户"), this);
    m_addGroup = new QGroupBox(QStringLiteral("增加单个用户"), this);
    m_login = new QLineEdit(m_addGroup);
    // These limits count characters; addOne also bounds the login's GBK byte length.
    m_login->setMaxLength(16);
    m_fullName = new QLineEdit(m_addGroup);
    m_fullName->setMaxLength(12);
    m_subject = new QLineEdit(m_addGroup);
    m_subject->setMaxLength(12);
    m_school = new QLineEdit(m_addGroup);
    m_school->setMaxLength(40);
    m_grade = new QLineEdit(m_addGroup);
    m_grade->setMaxLength(40);
    m_add = new QPushButton(QStringLiteral("增加"), m_addGroup);
    auto *addRow = new QHBoxLayout(m_addGroup);
    const QList<QPair<QString, QLineEdit *>> entries = {{QStringLiteral("登录名"), m_login},
        {QStringLiteral("姓名"), m_fullName}, {QStringLiteral("科目"), m_subject},
        {QStringLiteral("学校："), m_school}, {QStringLiteral("年 级："), m_grade}};
    for (const auto &[caption, edit] : entries) {
        addRow->addWidget(new QLabel(caption, m_addGroup));
        addRow->addWidget(edit);
    }
    addRow->addWidget(m_add);
    m_addGroup->setVisible(false);

    m_password = new QLineEdit(this);
    m_passwordButton = new QToolButton(this);
    m_passwordButton->setText(QStringLiteral("  密码生成"));
    m_passwordButton->setPopupMode(QToolButton::InstantPopup);
    auto *passwordMenu = new QMenu(m_passwordButton);
    // Both password actions sit in the tool button's menu, which opens on any press.
    passwordMenu->addAction(QStringLiteral("自定义密码"), this, &TFormUserManage::setCustomPassword);
    passwordMenu->addAction(QStringLiteral("随机生成密码"), this, &TFormUserManage::setRandomPasswords);
    m_passwordButton->setMenu(passwordMenu);
    m_search = new QLineEdit(this);
    m_exportGrade = new QLineEdit(this);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("登录名:"), this));
    top->addWidget(m_search);
    top->addWidget(makeButton(QStringLiteral("查找"), &TFormUserManage::search));
    top->addWidget(makeButton(QStringLiteral("显示全部"), lister(QStringLiteral("GetTeacherList"))));
    top->addStretch();
    top->addWidget(m_addOne);
    top->addWidget(makeButton(QStringLiteral("导入账号"), &TFormUserManage::openImport));

    auto *actions = new QHBoxLayout;
    actions->addWidget(makeButton(QStringLiteral("删除选中"), &TFormUserManage::deleteSelected));
    actions->addWidget(
        makeButton(QStringLiteral("删除非管理员账号"), &TFormUserManage::deleteNonAdministrators));
    actions->addWidget(makeButton(QStringLiteral("重置密码"), &TFormUserManage::resetPassword));
    actions->addWidget(new QLabel(QStringLiteral("自定义密码"), this));
    actions->addWidget(m_password);
    actions->addWidget(m_passwordButton);
    actions->addWidget(makeButton(QStringLiteral("导出账号"), &TFormUserManage::exportAccounts));
    actions->addWidget(m_exportGrade);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_addGroup);
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_footer);
    layout->addWidget(m_paging);
    layout->addLayout(actions);

    // Each paging button sends only its list word, with no page number.
    connect(m_paging->firstButton(), &QPushButton::clicked, this, lister(QStringLiteral("GetTeacherList")));
    connect(
        m_paging->previousButton(), &QPushButton::clicked, this, lister(QStringLiteral("GetTeacherListPre")));
    connect(
        m_paging->nextButton(), &QPushButton::clicked, this, lister(QStringLiteral("GetTeacherListNext")));
    connect(
        m_paging->lastButton(), &QPushButton::clicked, this, lister(QStringLiteral("GetTeacherListLast")));
    connect(m_add, &QPushButton::clicked, this, &TFormUserManage::addOne);
    connect(m_addOne, &QCheckBox::toggled, this, &TFormUserManage::toggleAddGroup);
    // cellChanged fires for changes made by code too; roleChanged filters those out with m_loading
    // and the column.
    connect(m_grid, &QTableWidget::cellChanged, this, &TFormUserManage::roleChanged);
    buildReplies();
}

QPushButton *TFormUserManage::button(const QString &caption) const
{
    // Returns the first button made with exactly this caption, or nullptr.
    for (QPushButton *b : m_buttons) {
        if (b->text() == caption)
            return b;
    }
    return nullptr;
}

void TFormUserManage::message(const QString &text)
{
    m_context.dialogs.message(this, text, workingCaption());
}

bool TFormUserManage::send(const QStringList &fields)
{
    return sendRequestOrWarn(m_context.connection, m_context.dialogs, this, fields, workingCaption());
}

void TFormUserManage::toggleAddGroup(bool shown)
{
    // A toggle that matches the current state is ignored, so the window is not resized twice.
    if (m_addGroup->isVisible() == shown)
        return;
    // The window grows or shrinks by the group's height plus 10 so the grid keeps its size: a
    // 40-pixel group changes the height by 50.
    const int change = m_addGroup->sizeHint().height() + 10;
    m_addGroup->setVisible(shown);
    resize(width(), height() + (shown ? change : -change));
}

void TFormUserManage::requestList(const QStringList &fields)
{
    // Clearing with m_loading set keeps roleChanged from treating it as an edit; the grid stays
    // empty until the reply fills it.
    m_loading = true;
    m_grid->setRowCount(0);
    m_loading = false;
    send(fields);
}

void TFormUserManage::search()
{
    requestList(
        {QStringLiteral("setting"), QStringLiteral("GetTeacherListSearch"), m_search->text().trimmed()});
}

void TFormUserManage::addOne()
{
    const QString login = m_login->text().trimmed();
    // Measured in GBK bytes, where each Chinese character takes two: "ab" (2 bytes) is refused,
    // "张三" (4) passes, and 16 Chinese characters (32 bytes) are refused though the edit allows
    // them.
    const int bytes = moheng::gbkLength(login);
    const QString school = m_school->text().trimmed();
    const QString grade = m_grade->text().trimmed();
    // Refused silently: the entry stays as typed for correcting.
    if (bytes < 4 || bytes > 16 || login == AdminLogin || school.isEmpty() || grade.isEmpty())
        return;
    // Name and subject may be empty; the reply to this request is handled under InOneTeacher.
    send({QStringLiteral("setting"), QStringLiteral("InsertOneTeacher"), login, m_fullName->text().trimmed(),
        m_subject->text().trimmed(), school, grade});
}

QString TFormUserManage::focusedLogin() const
{
    const int row = m_grid->currentRow();
    // Empty when no row is current.
    return row < 0 ? QString() : m_grid->cellText(row, LoginColumn);
}

void TFormUserManage::roleChanged(int row, int column)
{
    // Loads done by code and edits to other columns send nothing.
    if (m_loading || column != RoleColumn)
        return;
    const QString login = m_grid->cellText(row, LoginColumn);
    const QString role = m_grid->cellText(row, RoleColumn);
    // The question comes before the admin test, so confirming a change for admin sends nothing.
    if (!m_context.dialogs.question(
            this, QStringLiteral("确定要改变的") + login + QStringLiteral("角色么?"), Prompt))
        return;
    if (login == AdminLogin)
        return;
    send({QStringLiteral("setting"), QStringLiteral("SaveTeacher"), login, role});
}

void TFormUserManage::deleteSelected()
{
    const int row = m_grid->currentRow();
    if (row < 0)
        return;
    const QString login = focusedLogin();
    if (!m_context.dialogs.question(
            this, QStringLiteral("确定要删除") + login + QStringLiteral("么?"), Prompt))
        return;
    if (login == AdminLogin)
        return;
    // The row leaves the grid as soon as the request is sent, before the server replies; the reply
    // only shows a message.
    if (send(
            {QStringLiteral("setting"), QStringLiteral("deleteTeacher"), QStringLiteral("user_Name"), login}))
        m_grid->removeFocusedRow();
}

void TFormUserManage::deleteNonAdministrators()
{
    if (!m_context.dialogs.question(this, QStringLiteral("确定要批量删除非管理员账号么?"), Prompt))
        return;
    // On success the reply handler reloads the list.
    send({QStringLiteral("setting"), QStringLiteral("batchDeleteTeacher"), QStringLiteral("tmpuser")});
}

void TFormUserManage::resetPassword()
{
    if (m_grid->currentRow() < 0)
        return;
    const QString login = focusedLogin();
    if (!m_context.dialogs.question(this,
            QStringLiteral("确定要重置") + login + QStringLiteral("密码么? 重置后密码为")
                + QLatin1String(DefaultPasswordSetting),
            Prompt))
        return;
    if (login == AdminLogin)
        return;
    // The question shows DefaultPasswordSetting as the password the account will have after the
    // reset.
    send({QStringLiteral("setting"), QStringLiteral("SetTeacher"), QStringLiteral("PwReset"),
        QStringLiteral("IsDefine"), login});
}

void TFormUserManage::setCustomPassword()
{
    const QString password = m_password->text().trimmed();
    // Counted in characters after trimming: "1234" is refused and "12345" accepted; no login is
    // sent with it.
    if (password.size() < 5) {
        message(QStringLiteral("密码长度至少为5位!"));
        return;
    }
    send({QStringLiteral("setting"), QStringLiteral("SetTeacher"), QStringLiteral("PwSetting"),
        QStringLiteral("IsDefine"), password});
}

void TFormUserManage::setRandomPasswords()
{
    // Sent without a question, and with no login.
    send({QStringLiteral("setting"), QStringLiteral("SetTeacher"), QStringLiteral("PwSetting"),
        QStringLiteral("IsRandpw")});
}

void TFormUserManage::exportAccounts()
{
    QString path = m_context.dialogs.saveFileName(
        this, QStringLiteral("导出账号"), QString(), QStringLiteral("xls (*.xls)"));
    if (path.isEmpty())
        return;
    // An extension is added only when none was given: "list" becomes "list.xls", while "list.txt"
    // stays.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".xls");
    // Kept for ProcessFrame, which writes the workbook here when it arrives; the path is not
    // cleared, so a later workbook frame goes to the same file.
    m_exportPath = path;
    const QString grade = m_exportGrade->text();
    QStringList fields = {QStringLiteral("setting"), QStringLiteral("downTeacherXls")};
    // The grade is sent as typed, untrimmed, and left out when empty.
    if (!grade.isEmpty())
        fields.append(grade);
    send(fields);
}

void TFormUserManage::openImport()
{
    // The roster dialog runs to its end before the list is requested again.
    TFormTeacherMingDan import(m_context, this);
    m_connection->execChild(import);
    // The imported accounts show at once.
    requestList({QStringLiteral("setting"), QStringLiteral("GetTeacherList")});
}

void TFormUserManage::ProcessFrame(const QByteArray &frame)
{
    // A frame of one byte or less is dropped.
    if (frame.size() <= 1)
        return;
    if (frame.size() > 20 && frame.startsWith(FileWord)) {
        if (m_exportPath.isEmpty())
            return; // no export was asked for here
        QSaveFile file(m_exportPath);
        // Everything after the prefix is the file, written unchanged.
        const QByteArray bytes = frame.mid(FileWord.size());
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
        // write leaves any earlier file at that path as it was.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
            message(QStringLiteral("文件保存失败: ") + m_exportPath);
            return;
        }
        // Shown with an empty caption instead of workingCaption.
        m_context.dialogs.message(this, QStringLiteral("下载成功!"), QString());
        return;
    }
    // Every other frame is text in GBK.
    ProcessCommand(moheng::fromGbk(frame));
}

void TFormUserManage::buildReplies()
{
    // Each word's reply is read only with exactly one value ("succes" is the server's spelling).
    const auto withValue = [](std::function<void(const QString &)> handler) {
        // The wrapped handler gets fields.at(1) only when exactly two fields came back, so
        // "deleteTeacher&succes&x" is ignored.
        return [handler](const ReplyMatch &reply) {
            if (reply.fields.size() == 2)
                handler(reply.fields.at(1));
        };
    };
    m_replies.firstField(
        QStringLiteral("deleteTeacher"), Qt::CaseInsensitive, withValue([this](const QString &value) {
            message(value == QStringLiteral("succes") ? QStringLiteral("删除成功!")
                                                      : QStringLiteral("删除失败!"));
        }));
    m_replies.firstField(
        QStringLiteral("batchDeleteTeacher"), Qt::CaseInsensitive, withValue([this](const QString &value) {
            // On success the first page is requested again, so the removed accounts leave the
            // grid.
            if (value == QStringLiteral("succes")) {
                message(QStringLiteral("删除成功!"));
                requestList({QStringLiteral("setting"), QStringLiteral("GetTeacherList")});
            } else {
                message(QStringLiteral("删除失败!"));
            }
        }));
    m_replies.firstField(
        QStringLiteral("PwSetting"), Qt::CaseInsensitive, withValue([this](const QString &value) {
            // Compared without case; any other value shows nothing.
            if (value.compare(QStringLiteral("success"), Qt::CaseInsensitive) == 0)
                message(QStringLiteral("密码设定成功!"));
        }));
    m_replies.firstField(
        QStringLiteral("SaveTeacher"), Qt::CaseInsensitive, withValue([this](const QString &value) {
            message(value == QStringLiteral("success") ? savedMessage() : saveFailedMessage());
        }));
    // Not wrapped by withValue: it reads the second field whatever the field count, and any value
    // other than success or failure shows nothing.
    m_replies.firstField(
        QStringLiteral("InOneTeacher"), Qt::CaseInsensitive, [this](const ReplyMatch &reply) {
            const QString &value = reply.fields.at(1);
            if (value == QStringLiteral("success")) {
                // School and grade stay filled, so several accounts of one school and grade can be
                // added in a row.
                m_login->clear();
                m_fullName->clear();
                m_subject->clear();
                message(QStringLiteral("保存成功,密码为") + QLatin1String(DefaultPasswordSetting)
                    + QStringLiteral(" !"));
            } else if (value == QStringLiteral("failure")) {
                message(QStringLiteral("用户已经存在!"));
            }
        });
}

void TFormUserManage::ProcessCommand(const QString &text)
{
    // A reply without a word is the account list.
    if (SplitFields(text, QLatin1Char('&')).size() < 2) {
        // A wordless reply of 20 characters or fewer is dropped.
        if (text.size() > 20)
            loadList(text);
        return;
    }
    // Passed to the handler registered for its first field.
    m_replies.route(text);
}

void TFormUserManage::loadList(const QString &text)
{
    // m_loading is held through the whole fill, so roleChanged ignores every setCellText.
    m_loading = true;
    m_grid->setRowCount(0);
    // Each teacher element becomes one row, its tags read into the columns in grid order.
    for (const QString &teacher : moheng::taggedValues(text, QStringLiteral("teacher"))) {
        const int row = m_grid->appendRow();
        m_grid->setCellText(row, LoginColumn, tagValue(teacher, QStringLiteral("nm")));
        m_grid->setCellText(row, RoleColumn, tagValue(teacher, QStringLiteral("js")));
        m_grid->setCellText(row, NameColumn, tagValue(teacher, QStringLiteral("rlnm")));
        m_grid->setCellText(row, SubjectColumn, tagValue(teacher, QStringLiteral("kemu")));
        m_grid->setCellText(row, SchoolColumn, tagValue(teacher, QStringLiteral("sc")));
        m_grid->setCellText(row, GradeColumn, tagValue(teacher, QStringLiteral("gd")));
    }
    m_loading = false;
    // The paging bar is updated only when the text carries a paging part.
    if (const auto part = readPagingPart(text))
        m_paging->apply(*part);
}
