#include "server/tcp/onlineregistry.h"

#include "server/tcp/clientconnection.h"

#include <algorithm>

namespace moheng::server {

void OnlineRegistry::add(ClientConnection *connection)
{
    m_records.insert(connection->id(), {connection, connection->session(), m_nextOrder++});
}

void OnlineRegistry::remove(ClientConnection *connection)
{
    m_records.remove(connection->id());
}

QList<OnlineRegistry::Entry> OnlineRegistry::entries() const
{
    QList<std::pair<quint64, Entry>> ordered;
    for (auto it = m_records.cbegin(); it != m_records.cend(); ++it)
        ordered.append({it->order, Entry{it.key(), it->session}});
    std::sort(ordered.begin(), ordered.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<Entry> list;
    for (const auto &item : ordered)
        list.append(item.second);
    return list;
}

QList<ClientConnection *> OnlineRegistry::connectionsOf(const QString &user) const
{
    QList<ClientConnection *> connections;
    for (const Record &record : m_records) {
        if (record.connection && record.session.user == user)
            connections.append(record.connection);
    }
    return connections;
}

int OnlineRegistry::push(const QString &user, const QList<QByteArray> &payloads)
{
    const QList<ClientConnection *> targets = connectionsOf(user);
    for (ClientConnection *connection : targets) {
        for (const QByteArray &payload : payloads)
            connection->sendFrame(payload);
    }
    return int(targets.size());
}

} // namespace moheng::server
