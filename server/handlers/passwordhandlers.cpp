// "TeacherModifyPw&USER&OLD&NEW": a user changes his own password.
#include "server/accounts/accounts.h"
#include "server/accounts/loginservice.h"
#include "server/handlers/handlers.h"
#include "server/handlers/handlertable.h"
#include "server/handlers/requestcontext.h"
#include "server/protocol/loginfields.h"
#include "server/serverlog.h"
#include "server/storage/accountstore.h"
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
    const auto request = decodePasswordChange(context.fields());
    if (!request || request.value->user != context.session().user || !logins) {
        context.reply(Error);
        return;
    }
    // Both hashes (the old password's check, the new one's) are made on a
    // worker thread; the old password goes through the login throttle.
    const std::shared_ptr<DeferredReply> reply = context.deferReply();
    AccountStore *accounts = &context.accounts();
    const PasswordChange change = *request.value;
    logins->check(change.user, change.oldPassword, context.connection().peerAddress(),
        [reply, accounts, logins, change](const std::optional<Account> &account) {
            if (!account) {
                reply->reply(Error);
                return;
            }
            logins->hash(change.newPassword, [reply, accounts, name = change.user](const QString &hash) {
                if (!accounts->setPasswordHash(name, hash)) {
                    qCWarning(lcServer) << "cannot store the new password of" << name;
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
