// "setting&servercfg&...": the server switches per target and the two
// maintenance jobs of the server-parameter window. Administrator only.
#include "server/handlers/handlers.h"
#include "server/handlers/handlertable.h"
#include "server/handlers/requestcontext.h"
#include "server/protocol/servercfgtext.h"
#include "server/protocol/serverfields.h"
#include "server/storage/serverconfigstore.h"
#include "server/serverlog.h"

namespace moheng::server {

namespace {

// Only logs, with the config store's lastError, so call it right after the store call that failed.
// Each caller sends its own failure reply afterwards.
void reportFailure(RequestContext &context, const char *what)
{
    qCWarning(lcServer) << what << "failed:" << context.serverConfig().lastError();
}

// An undecodable target and an unreadable store both get the same "YuMingSvrCfg&failure" reply.
// Only the store failure is logged.
void readOptions(RequestContext &context)
{
    const auto target = decodeServerOptionsTarget(context.fields());
    if (!target) {
        context.reply(QStringLiteral("YuMingSvrCfg&failure"));
        return;
    }
    // target.value is dereferenced to reach the decoded target name.
    const std::optional<ServerOptionValues> stored = context.serverConfig().serverOptions(*target.value);
    if (!stored) {
        reportFailure(context, "reading the server parameters");
        context.reply(QStringLiteral("YuMingSvrCfg&failure"));
        return;
    }
    context.reply(QStringLiteral("YuMingSvrCfg&success&") + formatServerOptions(*stored));
}

// A decode refusal is logged at info level with the decoder's reason, and a store failure as a
// warning. The reply word "YMSvrCfgSave" differs from the request's "YuMingSvrCfgSave".
void saveOptions(RequestContext &context)
{
    const auto save = decodeServerOptionsSave(context.fields());
    if (!save) {
        qCInfo(lcServer) << "server parameters refused:" << save.error;
        context.reply(QStringLiteral("YMSvrCfgSave&failure"));
        return;
    }
    if (!context.serverConfig().saveServerOptions(save.value->target, save.value->values)) {
        reportFailure(context, "saving the server parameters");
        context.reply(QStringLiteral("YMSvrCfgSave&failure"));
        return;
    }
    context.reply(QStringLiteral("YMSvrCfgSave&success"));
}

void resetOptions(RequestContext &context)
{
    // Back to the initial switches for every target; the hosted-server list
    // is business data and stays.
    if (!context.serverConfig().clearServerOptions()) {
        reportFailure(context, "resetting the server parameters");
        context.reply(QStringLiteral("iniservercfg&failure"));
        return;
    }
    // Only a successful reset is logged with the session's user.
    qCInfo(lcServer) << context.session().user << "reset the server parameters";
    context.reply(QStringLiteral("iniservercfg&success"));
}

// Reads no request fields; the reply depends only on releaseIdleResources.
void releaseIdle(RequestContext &context)
{
    if (!context.serverConfig().releaseIdleResources()) {
        reportFailure(context, "releasing idle database resources");
        context.reply(QStringLiteral("killIdleDbCon&failure"));
        return;
    }
    context.reply(QStringLiteral("killIdleDbCon&success"));
}

void serverCfg(RequestContext &context)
{
    // Field 2 is the operation after "setting&servercfg&". An unknown operation gets no reply at
    // all, only a log line cut to 40 characters.
    const QString operation = context.field(2);
    if (operation == QLatin1String("YuMingSvrCfg"))
        readOptions(context);
    else if (operation == QLatin1String("YuMingSvrCfgSave"))
        saveOptions(context);
    else if (operation == QLatin1String("iniservercfg"))
        resetOptions(context);
    else if (operation == QLatin1String("killIdleDbCon"))
        releaseIdle(context);
    else
        qCInfo(lcServer) << "unknown servercfg operation" << operation.left(40);
}

} // namespace

void registerServerCfgHandlers(HandlerTable &table)
{
    // Only administrators pass; others get "setting&refused" from the table.
    table.add(QStringLiteral("setting"), QStringLiteral("servercfg"), Access::Administrator, serverCfg,
              QStringLiteral("setting&refused"));
}

} // namespace moheng::server
