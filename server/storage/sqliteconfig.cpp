// Server parameters and hosted servers of the SQLite store.
#include "server/storage/sqlitestorage.h"

namespace moheng::server {

// Maps each stored option number to its flag for one target. A target with no rows gives an empty
// map; std::nullopt only on query failure.
std::optional<ServerOptionValues> SqliteStorage::serverOptions(const QString &target)
{
    auto query = run(QStringLiteral("SELECT option, enabled FROM server_options WHERE target = ? ORDER BY option"),
                     {target});
    if (!query)
        return std::nullopt;
    ServerOptionValues values;
    while (query->next())
        values.insert(query->value(0).toInt(), query->value(1).toInt() != 0);
    return values;
}

bool SqliteStorage::saveServerOptions(const QString &target, const ServerOptionValues &values)
{
    // Upserts every entry in one transaction, so all of them land or none; options absent from
    // values keep what is stored.
    return inTransaction([&] {
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            if (!run(QStringLiteral("INSERT INTO server_options (target, option, enabled) VALUES (?, ?, ?)"
                                    " ON CONFLICT (target, option) DO UPDATE SET enabled = excluded.enabled"),
                     {target, it.key(), it.value() ? 1 : 0}))
                return false;
        }
        return true;
    });
}

bool SqliteStorage::clearServerOptions()
{
    // Deletes the options of every target, not of one.
    return bool(run(QStringLiteral("DELETE FROM server_options")));
}

std::optional<QList<HostedServer>> SqliteStorage::hostedServers()
{
    auto query = run(QStringLiteral("SELECT number, domain, school, created_on FROM hosted_servers ORDER BY number"));
    if (!query)
        return std::nullopt;
    QList<HostedServer> servers;
    while (query->next()) {
        servers.append({query->value(0).toLongLong(), query->value(1).toString(), query->value(2).toString(),
                        QDate::fromString(query->value(3).toString(), Qt::ISODate)});
    }
    return servers;
}

AddResult SqliteStorage::addHostedServer(const QString &domain, const QString &school, QDate createdOn)
{
    bool duplicate = false;
    const bool added = inTransaction([&] {
        // The check compares lower() of both sides, so a domain that differs only in case is a
        // Duplicate; check and insert share one transaction. created_on is stored as ISO text,
        // which hostedServers parses back; text it cannot read becomes an invalid QDate.
        auto existing = run(QStringLiteral("SELECT 1 FROM hosted_servers WHERE lower(domain) = lower(?)"), {domain});
        if (!existing)
            return false;
        if (existing->next()) {
            duplicate = true;
            return false;
        }
        return bool(run(QStringLiteral("INSERT INTO hosted_servers (domain, school, created_on) VALUES (?, ?, ?)"),
                        {domain, school, createdOn.toString(Qt::ISODate)}));
    });
    return added ? AddResult::Added : duplicate ? AddResult::Duplicate : AddResult::Failed;
}

} // namespace moheng::server
