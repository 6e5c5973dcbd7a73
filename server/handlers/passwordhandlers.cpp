// "TeacherModifyPw&USER&OLD&NEW": a user changes his own password.
#include "server/accounts/accounts.h"
#include "server/accounts/loginservice.h"
#include "server/handlers/handlers.h"
#include "server/handlers/handlertable.h"
#include "server/handlers/requestcontext.h"
#include "server/serverlog.h"
#include "server/storage/storage.h"
#include "server/tcp/clientconnection.h"

namespace moheng::server {

namespace {

const QString Success = QStringLiteral("TeacherModifyPwSuccess");
const QString Error = QStringLiteral("TeacherModifyPwError");

void modifyPassword(RequestContext &context)
{
    // The named user must be the one logged in on this connection: nobody
    // changes another account's password this way, even knowing it.
    LoginService *logins = context.services().logins;
    if (context.fields().size() != 4 || context.field(1) != context.session().user || !logins) {
        context.reply(Error);
        return;
    }
    // Both hashes (the old password's check, the new one's) are made on a
    // worker thread; the old password goes through the login throttle.
    const std::shared_ptr<DeferredReply> reply = context.deferReply();
    Storage *storage = &context.storage();
    const QString name = context.field(1);
    const QString newPassword = context.field(3);
    logins->check(name, context.field(2), context.connection().peerAddress(),
        [reply, storage, logins, name, newPassword](const std::optional<Account> &account) {
            if (!account || !Accounts::isUsablePassword(newPassword)) {
                reply->reply(Error);
                return;
            }
            logins->hash(newPassword, [reply, storage, name](const QString &hash) {
                if (!storage->setPasswordHash(name, hash)) {
                    qCWarning(lcServer)
                        << "cannot store the new password of" << name << ":" << storage->lastError();
                    reply->reply(Error);
                    return;
                }
                qCInfo(lcServer) << name << "changed his password";
                reply->reply(Success);
            });
        });
}

} // namespace

void registerPasswordHandlers(HandlerTable &table)
{
    table.add(QStringLiteral("TeacherModifyPw"), QString(), Access::LoggedIn, modifyPassword);
}

} // namespace moheng::server
