// "TeacherModifyPw&USER&OLD&NEW": a user changes his own password.
#include "server/accounts/accounts.h"
#include "server/handlers/handlers.h"
#include "server/handlers/handlertable.h"
#include "server/handlers/requestcontext.h"
#include "server/protocol/loginfields.h"
#include "server/serverlog.h"

namespace moheng::server {

namespace {

const QString Success = QStringLiteral("TeacherModifyPwSuccess");
const QString Error = QStringLiteral("TeacherModifyPwError");

void modifyPassword(RequestContext &context)
{
    // The named user must be the one logged in on this connection: nobody
    // changes another account's password this way, even knowing it.
    const auto request = decodePasswordChange(context.fields());
    if (!request || request.value->user != context.session().user) {
        context.reply(Error);
        return;
    }
    const PasswordChange &change = *request.value;
    const auto result = Accounts(context.accounts(), context.settings())
                            .changePassword(change.user, change.oldPassword, change.newPassword);
    if (result == Accounts::ChangeResult::Changed)
        qCInfo(lcServer) << context.session().user << "changed his password";
    context.reply(result == Accounts::ChangeResult::Changed ? Success : Error);
}

} // namespace

void registerPasswordHandlers(HandlerTable &table)
{
    table.add(QStringLiteral("TeacherModifyPw"), QString(), Access::LoggedIn, modifyPassword);
}

} // namespace moheng::server
