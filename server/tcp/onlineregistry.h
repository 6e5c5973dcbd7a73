#pragma once
// Who is logged in, per connection, and the push of frames to a user.
// A user may be logged in on several connections at once; each is listed.

#include "server/tcp/session.h"

#include <QByteArray>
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

    // In the order of login.
    QList<Entry> entries() const;
    QList<ClientConnection *> connectionsOf(const QString &user) const;
    bool isOnline(const QString &user) const { return !connectionsOf(user).isEmpty(); }

    // Sends the frames, in order, to every connection of user. Returns the
    // number of connections reached.
    int push(const QString &user, const QList<QByteArray> &payloads);

private:
    struct Record
    {
        QPointer<ClientConnection> connection;
        Session session;
        quint64 order = 0;
    };
    QMap<quint64, Record> m_records; // by connection id
    quint64 m_nextOrder = 0;
};

} // namespace moheng::server
