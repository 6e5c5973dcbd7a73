#pragma once
// Who is logged in, per connection, and the push of frames to a user.
// A user may be logged in on several connections at once; each is listed.

#include "server/tcp/session.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>

namespace moheng::server {

class ClientConnection;

class OnlineRegistry
{
public:
    struct Entry
    {
        quint64 connectionId = 0;
        Session session;
    };

    // Records the connection's session (replacing an earlier login on it).
    void add(ClientConnection *connection);
    void remove(ClientConnection *connection);

    // In the order of login, each with the session as it is now.
    QList<Entry> entries() const;
    QList<ClientConnection *> connectionsOf(const QString &user) const;
    bool isOnline(const QString &user) const { return !connectionsOf(user).isEmpty(); }

    // Sends the frames, in order, to every connection of user. Returns the
    // number of connections reached.
    int push(const QString &user, const QList<QByteArray> &payloads);

    // An administrator's message: pushed at once to the user's connections
    // that are not in review (a workstation in review reads every frame as
    // a review paper); when there is none (all in review, or the user is
    // offline) it waits here until his workstation next asks for a paper,
    // and goes out just before that paper (takeMessages), which the paper
    // handler reads. At most MaxQueuedMessageFrames wait per user; the
    // oldest go first. Returns the connections reached now.
    static constexpr int MaxQueuedMessageFrames = 200;
    int deliverMessage(const QString &user, const QList<QByteArray> &frames);
    void queueMessage(const QString &user, const QList<QByteArray> &frames);
    QList<QByteArray> takeMessages(const QString &user);
    int queuedMessageFrames(const QString &user) const { return int(m_messages.value(user).size()); }

private:
    struct Record
    {
        QPointer<ClientConnection> connection;
        Session session;
        quint64 order = 0;
    };
    QMap<quint64, Record> m_records; // by connection id
    QHash<QString, QList<QByteArray>> m_messages; // by user
    quint64 m_nextOrder = 0;
};

} // namespace moheng::server
