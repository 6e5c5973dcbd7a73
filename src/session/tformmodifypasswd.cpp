/*
 * A password-change dialog. confirm() checks the three masked fields and sends one TeacherModifyPw
 * request carrying the session's user. The server's reply comes back through the window's
 * connection into ProcessCommand, which hands it to a ReplyRouter whose two exact matches show the
 * success or the wrong-old-password message.
 */
#include "session/tformmodifypasswd.h"

#include "net/serverconnection.h"
#include "net/sessionstate.h"
#include "ui/dialogs.h"
#include "ui/requestsender.h"
#include "ui/windowconnection.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace {
QLineEdit *maskedEdit(const char *name)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(QLatin1String(name));
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}
} // namespace

TFormModifyPassWd::TFormModifyPassWd(AppContext &context, QWidget *parent)
    : QDialog(parent), m_context(context), m_old(maskedEdit("edtOld")), m_new(maskedEdit("edtNew")),
      m_repeat(maskedEdit("edtRepeat")), m_ok(new QPushButton(QStringLiteral("确定"))),
      m_reset(new QPushButton(QStringLiteral("重置")))
{
    setObjectName(QStringLiteral("TFormModifyPassWd"));
    setWindowTitle(QStringLiteral("修改密码"));
    // Nothing is asked on opening; the window holds the connection for its one request.
    m_connection = new WindowConnection(
        context.connection, this, [this](TCiaBuffer *buffer) { ProcessCommand(buffer->ReceiveText()); }, {});
    // saying returns one handler per text, so each route shows its own fixed message in the
    // window's working caption.
    const auto saying = [this](const QString &text) {
        return [this, text](const ReplyMatch &) { m_context.dialogs.message(this, text, workingCaption()); };
    };
    m_replies.exact(QStringLiteral("TeacherModifyPwSuccess"), saying(QStringLiteral("密码修改成功!")));
    m_replies.exact(
        QStringLiteral("TeacherModifyPwError"), saying(QStringLiteral("原密码错误,请重新输入原密码!")));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("原密码:"), m_old);
    form->addRow(QStringLiteral("新密码:"), m_new);
    form->addRow(QStringLiteral("重复输入:"), m_repeat);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_reset);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &TFormModifyPassWd::confirm);
    connect(m_reset, &QPushButton::clicked, this, [this] {
        m_old->clear();
        m_new->clear();
        m_repeat->clear();
    });
}

void TFormModifyPassWd::confirm()
{
    // All three fields are trimmed before the checks and before sending, so leading or trailing
    // spaces never reach the server.
    const QString oldPassword = m_old->text().trimmed();
    const QString newPassword = m_new->text().trimmed();
    const QString repeated = m_repeat->text().trimmed();
    auto say = [this](const QString &text) { m_context.dialogs.message(this, text, workingCaption()); };
    // Old and new passwords shorter than three characters are refused with a message and nothing
    // is sent; for example "ab" stops here.
    if (oldPassword.size() < 3) {
        say(QStringLiteral("密码不能为空!"));
        return;
    }
    if (newPassword.size() < 3) {
        say(QStringLiteral("新密码不能为空!"));
        return;
    }
    // The comparison is on the trimmed texts, so "abc " and "abc" count as the same password.
    if (newPassword != repeated) {
        say(QStringLiteral("两个密码不一致!"));
        return;
    }
    // The user name comes from the session's LoginUser, set at login, not from this form.
    sendRequestOrWarn(m_context.connection, m_context.dialogs, this,
        {QStringLiteral("TeacherModifyPw"), m_context.session.LoginUser, oldPassword, newPassword},
        workingCaption());
}

void TFormModifyPassWd::ProcessCommand(const QString &reply)
{
    m_replies.route(reply);
}
