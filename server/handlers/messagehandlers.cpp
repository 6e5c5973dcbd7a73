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

// The sending window's memo holds at most 70 characters.
constexpr int MaxMessageLength = 70;

void sendMessage(RequestContext &context)
{
    const QString recipient = context.field(5);
    // A text with "&" cannot be sent by the client; anything after the sixth
    // field still belongs to the message.
    const QString text = context.fields().mid(6).join(QLatin1Char('&')).trimmed();
    if (context.fields().size() < 7 || recipient.isEmpty() || text.isEmpty() || text.size() > MaxMessageLength
        || recipient == context.session().user) {
        context.reply(QStringLiteral("sendMsg&failure"));
        return;
    }
    const int reached = context.online().push(recipient, adminMessageFrames(text));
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
