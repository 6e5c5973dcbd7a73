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

    // Other server processes on the same database (tcp/processlink.h): the
    // registry tells them of its logins, changes of activity and closes, and
    // asks them for theirs. None on SQLite, where one process serves all.
    class Share
    {
    public:
        virtual ~Share() = default;
        virtual void connectionOnline(quint64 connectionId, const Session &session) = 0;
        virtual void activityChanged(quint64 connectionId, const Session &session) = 0;
        virtual void connectionGone(quint64 connectionId) = 0;
        virtual QList<Entry> entriesElsewhere() = 0;
        // The message goes to the user's connections elsewhere that are not
        // in review; queued for his next paper when reachedHere is 0.
        virtual void sendMessage(const QString &user, const QList<QByteArray> &frames, int reachedHere) = 0;
        // Asks the other processes to close the user's connections; returns
        // how many they have.
        virtual int forceOffElsewhere(const QString &user) = 0;
        virtual QList<QByteArray> takeMessages(const QString &user) = 0;
    };
    void setShare(Share *share) { m_share = share; }

    // Records the connection's session (replacing an earlier login on it).
    void add(ClientConnection *connection);
    void remove(ClientConnection *connection);
    // Tells the other processes when the connection's activity (marking,
    // review, idle, and the group) changed since it was last recorded.
    void refresh(ClientConnection *connection);

    // In the order of login, each with the session as it is now; this
    // process's connections first, then those of the other processes.
    QList<Entry> entries() const;
    // Whether the user is logged in here or on another process.
    bool isOnlineAnywhere(const QString &user) const;
    // Closes every connection of the user, here and on the other
    // processes; returns how many there were.
    int forceOff(const QString &user);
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
    // This process's queue, then (with other processes) the shared one.
    QList<QByteArray> takeMessages(const QString &user);
    // Sends the frames to the user's connections here that are not in
    // review; the number reached (a message from another process).
    int deliverHere(const QString &user, const QList<QByteArray> &frames);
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
    Share *m_share = nullptr;
};

} // namespace moheng::server
