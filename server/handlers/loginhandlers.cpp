// The marking-server login: "teacherlogin&USER&PW", or with a fourth field
// holding the host name when the client addressed the server by name.
#include "server/accounts/loginservice.h"
#include "server/handlers/handlers.h"
#include "server/handlers/handlertable.h"
#include "server/handlers/requestcontext.h"
#include "server/handlers/serverswitches.h"
#include "server/protocol/loginfields.h"
#include "server/serverlog.h"
#include "server/storage/markingstore.h"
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
    MarkingStore *marking = &context.marking();
    ServerConfigStore *config = &context.serverConfig();
    const int grace = context.services().holdGraceSeconds;
    const QString host = request.value->host;
    logins->check(request.value->user, request.value->password, context.connection().peerAddress(),
        [reply, online, marking, config, grace, host](const std::optional<Account> &account) {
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
            // Another user on the same connection (a shared school PC): the
            // papers the first one was shown wait for him as if he had
            // closed the connection, instead of staying held while the
            // connection lives on.
            if (session.loggedIn() && session.user != account->name && !marking->holdsWait(connection->id(), grace))
                qCWarning(lcServer) << "setting the papers of connection" << connection->id()
                                    << "aside failed:" << marking->lastError();
            session.user = account->name;
            session.role = account->role;
            session.loginTime = QDateTime::currentDateTimeUtc();
            session.host = host;
            online->add(connection);
            // With the switch on, the newest login of an account ends its
            // other sessions (a marker who moved to another PC); their
            // papers wait for him and come back first on this connection.
            // Off, an account may be logged in on several connections.
            if (serverSwitch(*config, host, ServerSwitch::LoginEndsOtherSessions)) {
                for (ClientConnection *other : online->connectionsOf(account->name)) {
                    if (other != connection) {
                        qCInfo(lcServer) << account->name << "logged in again: an earlier session ends";
                        other->close();
                    }
                }
            }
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
