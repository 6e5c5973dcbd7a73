// "setting&yuming&...": the list of hosted marking servers (a domain name
// with its school). Administrator only.
#include "server/handlers/handlers.h"
#include "server/handlers/handlertable.h"
#include "server/handlers/requestcontext.h"
#include "server/protocol/serverfields.h"
#include "server/storage/serverconfigstore.h"
#include "server/serverlog.h"

#include <QDate>

namespace moheng::server {

namespace {

// Answers "YuMingList&success&" with one <ym> record per hosted server: number, domain, school and
// creation date in ISO form (yyyy-MM-dd). A storage failure answers "YuMingList&failure".
void listHostedServers(RequestContext &context)
{
    const auto servers = context.serverConfig().hostedServers();
    if (!servers) {
        qCWarning(lcServer) << "reading the hosted servers failed:" << context.serverConfig().lastError();
        context.reply(QStringLiteral("YuMingList&failure"));
        return;
    }
    QString text = QStringLiteral("YuMingList&success&");
    for (const HostedServer &server : *servers) {
        // The number is filled first by its own arg call, which takes %1. The three-string call
        // then fills the lowest remaining markers, %2 to %4.
        text += QStringLiteral("<ym>%1;%2;%3;%4</ym>")
                    .arg(server.number)
                    .arg(server.domain, server.school, server.createdOn.toString(Qt::ISODate));
    }
    context.reply(text);
}

// Stores a new hosted server dated today. A decode failure, and any result other than Added,
// answers "SaveNewYuMing&failure"; only AddResult::Failed is logged as a warning.
void addHostedServer(RequestContext &context)
{
    const auto server = decodeNewHostedServer(context.fields());
    if (!server) {
        qCInfo(lcServer) << "hosted server refused:" << server.error;
        context.reply(QStringLiteral("SaveNewYuMing&failure"));
        return;
    }
    const AddResult result
        = context.serverConfig().addHostedServer(server.value->domain, server.value->school, QDate::currentDate());
    if (result == AddResult::Failed)
        qCWarning(lcServer) << "adding a hosted server failed:" << context.serverConfig().lastError();
    context.reply(result == AddResult::Added ? QStringLiteral("SaveNewYuMing&success")
                                             : QStringLiteral("SaveNewYuMing&failure"));
}

// Field 2 picks the operation. An unknown one gets no reply at all and is only logged, cut to 40
// characters.
void hostedServers(RequestContext &context)
{
    const QString operation = context.field(2);
    if (operation == QLatin1String("YuMingList"))
        listHostedServers(context);
    else if (operation == QLatin1String("NewYuMing"))
        addHostedServer(context);
    else
        qCInfo(lcServer) << "unknown yuming operation" << operation.left(40);
}

} // namespace

void registerHostedServerHandlers(HandlerTable &table)
{
    // Registered under "setting&yuming". Only an administrator may run it, and anyone else gets
    // "setting&refused".
    table.add(QStringLiteral("setting"), QStringLiteral("yuming"), Access::Administrator, hostedServers,
              QStringLiteral("setting&refused"));
}

} // namespace moheng::server
