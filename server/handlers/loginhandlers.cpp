// The marking-server login: "teacherlogin&USER&PW", or with a fourth field
// holding the host name when the client addressed the server by name.
#include "server/accounts/loginservice.h"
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
        qCInfo(lcServer) << "login from" << context.connection().peerAddress() << "refused:" << request.error;
        context.reply(LoginRefused);
        return;
    }
    LoginService *logins = context.services().logins;
    if (!logins) {
        context.reply(LoginRefused);
        return;
    }
    // The password is checked on a worker thread and, after failures, answered
    // late; the connection reads nothing more until the answer is out.
    const std::shared_ptr<DeferredReply> reply = context.deferReply();
    OnlineRegistry *online = &context.online();
    const QString host = request.value->host;
    logins->check(request.value->user, request.value->password, context.connection().peerAddress(),
        [reply, online, host](const std::optional<Account> &account) {
            ClientConnection *connection = reply->connection();
            if (!connection)
                return;
            if (!account) {
                reply->reply(LoginRefused);
                return;
            }
            Session &session = connection->session();
            if (session.loggedIn())
                online->remove(connection);
            session.user = account->name;
            session.role = account->role;
            session.loginTime = QDateTime::currentDateTimeUtc();
            session.host = host;
            online->add(connection);
            qCInfo(lcServer) << account->name << "logged in from" << session.address;
            reply->reply(QStringLiteral("loginsuccess&") + roleWord(account->role));
        });
}

} // namespace

void registerLoginHandlers(HandlerTable &table)
{
    table.add(QStringLiteral("teacherlogin"), QString(), Access::Anyone, login);
}

} // namespace moheng::server
