// "setting&sendMsg&XM&SUBJECT&GROUP&USER&TEXT": a manager sends a marker a
// message from the sampling window, as "MsgAdmin&" frames short enough for
// the workstation to show whole. Connections of the marker that are not in
// review get it at once; one in review would read it as a review paper, so
// when all are in review, or the marker is offline, it waits and goes out
// just before the next paper his workstation asks for
// (OnlineRegistry::deliverMessage, handlers/markinghandlers.cpp). A marker
// connected to another server process on the same database gets it through
// that process (tcp/processlink.h).
#include "server/handlers/handlers.h"
#include "server/handlers/handlertable.h"
#include "server/handlers/requestcontext.h"
#include "server/protocol/adminmessage.h"
#include "server/serverlog.h"
#include "server/storage/accountstore.h"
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
    const bool online = context.online().isOnlineAnywhere(recipient);
    // Only accounts get queued messages, so the queue is as large as they are.
    if (!online && !context.accounts().findAccount(recipient)) {
        context.reply(QStringLiteral("sendMsg&offline"));
        return;
    }
    const int reached = context.online().deliverMessage(recipient, adminMessageFrames(message.value->text));
    qCInfo(lcServer) << context.session().user << "sent a message to" << recipient << "on" << reached
                     << "connections" << (reached == 0 ? "(waiting)" : "");
    context.reply(online ? QStringLiteral("sendMsg&success") : QStringLiteral("sendMsg&offline"));
}

} // namespace

void registerMessageHandlers(HandlerTable &table)
{
    table.add(QStringLiteral("setting"), QStringLiteral("sendMsg"), Access::Manager, sendMessage,
              QStringLiteral("setting&refused"));
}

} // namespace moheng::server
