// "setting&sendMsg&XM&SUBJECT&GROUP&USER&TEXT": a manager sends a marker a
// message from the sampling window; the server pushes it to every connection
// of that user as "MsgAdmin&" frames.
#include "server/handlers/handlers.h"
#include "server/handlers/handlertable.h"
#include "server/handlers/requestcontext.h"
#include "server/protocol/adminmessage.h"
#include "server/serverlog.h"
#include "server/tcp/onlineregistry.h"

namespace moheng::server {

namespace {

void sendMessage(RequestContext &context)
{
    const auto message = decodeAdminMessage(context.fields());
    // Nobody sends himself a message: the window offers only his markers.
    if (!message || message.value->recipient == context.session().user) {
        context.reply(QStringLiteral("sendMsg&failure"));
        return;
    }
    const QString &recipient = message.value->recipient;
    const int reached = context.online().push(recipient, adminMessageFrames(message.value->text));
    qCInfo(lcServer) << context.session().user << "sent a message to" << recipient << "on" << reached << "connections";
    context.reply(reached > 0 ? QStringLiteral("sendMsg&success") : QStringLiteral("sendMsg&offline"));
}

} // namespace

void registerMessageHandlers(HandlerTable &table)
{
    table.add(QStringLiteral("setting"), QStringLiteral("sendMsg"), Access::Manager, sendMessage,
              QStringLiteral("setting&refused"));
}

} // namespace moheng::server
