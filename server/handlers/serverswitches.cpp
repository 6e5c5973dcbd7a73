/*
 * Reads one administrator switch for a session's target from the server config store. When the
 * switch was never saved, or the store cannot be read, it falls back to the initial option values.
 */
#include "server/handlers/serverswitches.h"

#include "server/protocol/servercfgtext.h"
#include "server/serverlog.h"

namespace moheng::server {

bool serverSwitch(ServerConfigStore &store, const QString &host, ServerSwitch which)
{
    // The enum's numbers, 1 to 7, are the keys of the stored option map, so the enum's numbering
    // must match the keys that were saved.
    const int option = int(which);
    const QString target = host.isEmpty() ? QStringLiteral("test") : host;
    const auto stored = store.serverOptions(target);
    if (!stored)
        qCWarning(lcServer) << "reading the server switches failed:" << store.lastError();
    else if (stored->contains(option))
        return stored->value(option);
    return initialServerOptions().value(option);
}

} // namespace moheng::server
