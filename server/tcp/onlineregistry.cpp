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
        ordered.append({it->order, Entry{it.key(), it->connection ? it->connection->session() : it->session}});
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

int OnlineRegistry::deliverMessage(const QString &user, const QList<QByteArray> &frames)
{
    int reached = 0;
    for (ClientConnection *connection : connectionsOf(user)) {
        if (connection->session().activity == MarkingActivity::Reviewing)
            continue;
        for (const QByteArray &frame : frames)
            connection->sendFrame(frame);
        ++reached;
    }
    if (reached == 0)
        queueMessage(user, frames);
    return reached;
}

void OnlineRegistry::queueMessage(const QString &user, const QList<QByteArray> &frames)
{
    QList<QByteArray> &queue = m_messages[user];
    queue += frames;
    if (queue.size() > MaxQueuedMessageFrames)
        queue.remove(0, queue.size() - MaxQueuedMessageFrames);
}

QList<QByteArray> OnlineRegistry::takeMessages(const QString &user)
{
    return m_messages.take(user);
}

} // namespace moheng::server
