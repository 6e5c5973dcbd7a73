#pragma once
// The server-parameter window's data: the server switches per target, the
// hosted marking servers, and the store's own maintenance.

#include "server/storage/storearea.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace moheng::server {

struct HostedServer
{
    qint64 number = 0;
    QString domain;
    QString school;
    QDate createdOn;
};

// Server switches per target (option number 1 to 7 -> checked). Only the
// switches that were saved are stored; the rest keep their initial values.
using ServerOptionValues = QMap<int, bool>;

class ServerConfigStore : public virtual StoreArea
{
public:
    // Server parameters, per target ("test" or a hosted server's host name).
    virtual std::optional<ServerOptionValues> serverOptions(const QString &target) = 0;
    virtual bool saveServerOptions(const QString &target, const ServerOptionValues &values) = 0;
    // Forgets every saved switch of every target.
    virtual bool clearServerOptions() = 0;

    // Hosted marking servers. Domains are unique without regard to case.
    virtual std::optional<QList<HostedServer>> hostedServers() = 0;
    virtual AddResult addHostedServer(const QString &domain, const QString &school, QDate createdOn) = 0;

    // Gives back what the store holds while idle (connections, journal space).
    virtual bool releaseIdleResources() = 0;
};

} // namespace moheng::server
