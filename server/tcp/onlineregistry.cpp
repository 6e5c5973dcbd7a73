/*
 * Tracks this process's online connections by connection id, each with a copy of its session and
 * an arrival order, and reports adds, removals and activity changes to an optional share (m_share)
 * that covers connections elsewhere. Lookups by user go through connectionsOf, which skips records
 * whose connection pointer is null. Listing, forcing off and message delivery add the share's
 * results to the local ones. Without a share, messages that reach no local connection are queued
 * per user until takeMessages collects them.
 */
#include "server/tcp/onlineregistry.h"

#include "server/tcp/clientconnection.h"

#include <algorithm>

namespace moheng::server {

void OnlineRegistry::add(ClientConnection *connection)
{
    // The session is copied here; refresh later updates only its three activity fields, so
    // connectionsOf matches on the user as it was at add. m_nextOrder gives entries() its order,
    // since the hash keeps none.
    m_records.insert(connection->id(), {connection, connection->session(), m_nextOrder++});
    if (m_share)
        m_share->connectionOnline(connection->id(), connection->session());
}

void OnlineRegistry::remove(ClientConnection *connection)
{
    // Called for every connection that ends, logged in or not.
    if (m_records.remove(connection->id()) > 0 && m_share)
        m_share->connectionGone(connection->id());
}

void OnlineRegistry::refresh(ClientConnection *connection)
{
    // A connection that was never added, such as one that never logged in, is ignored.
    auto record = m_records.find(connection->id());
    if (record == m_records.end())
        return;
    const Session &now = connection->session();
    Session &known = record->session;
    // An unchanged activity is not reported to the share.
    if (known.activity == now.activity && known.activityProject == now.activityProject
        && known.activitySubject == now.activitySubject)
        return;
    known.activity = now.activity;
    known.activityProject = now.activityProject;
    known.activitySubject = now.activitySubject;
    if (m_share)
        m_share->activityChanged(connection->id(), now);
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
    if (m_share)
        list += m_share->entriesElsewhere();
    return list;
}

bool OnlineRegistry::isOnlineAnywhere(const QString &user) const
{
    if (isOnline(user))
        return true;
    if (!m_share)
        return false;
    const QList<Entry> elsewhere = m_share->entriesElsewhere();
    return std::any_of(
        elsewhere.cbegin(), elsewhere.cend(), [&](const Entry &entry) { return entry.session.user == user; });
}

int OnlineRegistry::forceOff(const QString &user)
{
    const QList<ClientConnection *> connections = connectionsOf(user);
    for (ClientConnection *connection : connections)
        connection->close();
    // The count is the local connections closed plus the number the share reports closing
    // elsewhere.
    return int(connections.size()) + (m_share ? m_share->forceOffElsewhere(user) : 0);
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
    const int reached = deliverHere(user, frames);
    if (m_share)
        m_share->sendMessage(user, frames, reached);
    else if (reached == 0)
        queueMessage(user, frames);
    return reached;
}

int OnlineRegistry::deliverHere(const QString &user, const QList<QByteArray> &frames)
{
    int reached = 0;
    for (ClientConnection *connection : connectionsOf(user)) {
        // Reviewing connections get nothing and are not counted as reached.
        if (connection->session().activity == MarkingActivity::Reviewing)
            continue;
        for (const QByteArray &frame : frames)
            connection->sendFrame(frame);
        ++reached;
    }
    return reached;
}

void OnlineRegistry::queueMessage(const QString &user, const QList<QByteArray> &frames)
{
    QList<QByteArray> &queue = m_messages[user];
    queue += frames;
    // Only the newest frames are kept: with 3 queued, 4 arriving and a cap of 5, the 2 oldest are
    // dropped.
    if (queue.size() > MaxQueuedMessageFrames)
        queue.remove(0, queue.size() - MaxQueuedMessageFrames);
}

QList<QByteArray> OnlineRegistry::takeMessages(const QString &user)
{
    // take removes the queue, so each message is handed out only once.
    QList<QByteArray> frames = m_messages.take(user);
    if (m_share)
        frames += m_share->takeMessages(user);
    return frames;
}

} // namespace moheng::server
