// The marking-server login: "teacherlogin&USER&PW", or with a fourth field
// holding the host name when the client addressed the server by name.
#include "server/accounts/accounts.h"
#include "server/handlers/handlers.h"
#include "server/handlers/handlertable.h"
#include "server/handlers/requestcontext.h"
#include "server/protocol/loginfields.h"
#include "server/serverlog.h"
#include "server/tcp/clientconnection.h"
#include "server/tcp/onlineregistry.h"

#include <QDateTime>

namespace moheng::server {

namespace {

// One field, longer than 5 bytes: the client shows it and closes.
const QString LoginRefused = QStringLiteral("用户名或密码错误");

QString roleWord(Role role)
{
    // The client reads any role other than IsNoManager as a manager; the
    // administrator is told apart by the account name "admin".
    return role == Role::Marker ? QStringLiteral("IsNoManager") : QStringLiteral("1");
}

void login(RequestContext &context)
{
    const auto request = decodeLogin(context.fields());
    if (!request) {
        context.reply(LoginRefused);
        return;
    }
    const QString user = request.value->user;
    std::optional<Account> account
        = Accounts(context.accounts(), context.settings()).authenticate(user, request.value->password);
    if (!account) {
        qCInfo(lcServer) << "login refused for" << user.left(40) << "from" << context.connection().peerAddress();
        context.reply(LoginRefused);
        return;
    }
    Session &session = context.session();
    if (session.loggedIn())
        context.online().remove(&context.connection());
    session.user = account->name;
    session.role = account->role;
    session.loginTime = QDateTime::currentDateTimeUtc();
    session.host = request.value->host;
    context.online().add(&context.connection());
    qCInfo(lcServer) << account->name << "logged in from" << session.address;
    context.reply(QStringLiteral("loginsuccess&") + roleWord(account->role));
}

} // namespace

void registerLoginHandlers(HandlerTable &table)
{
    table.add(QStringLiteral("teacherlogin"), QString(), Access::Anyone, login);
}

} // namespace moheng::server
