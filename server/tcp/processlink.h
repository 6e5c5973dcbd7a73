#pragma once
// One server process's link to the others on the same PostgreSQL database
// (docs/processes.md). Through a connection of its own it keeps this
// process's rows of the shared online list, reads the others' for the
// online list, and listens on the notification channel: a message for a
// user, or a forced log-off, that an administrator gave on another process
// reaches the user's connections here. A timer finds the processes that are
// gone (their advisory lock is free): their held papers wait for their
// markers as after a dropped connection, and their rows leave the list.
//
// A failure of the shared tables is logged and costs only the view of the
// other processes; this process's own connections are served as before.

#include "server/tcp/onlineregistry.h"

#include <QObject>
#include <QSet>
#include <QSqlDriver>
#include <QTimer>

#include <memory>

namespace moheng::server {

class MarkingStore;
class ProcessStore;
class SqliteStorage;

class ProcessLink : public QObject, public OnlineRegistry::Share
{
    Q_OBJECT

public:
    // link: a connection of its own (SqliteStorage::openLink), owned here;
    // main: the marking connection, whose batch changes the held papers.
    ProcessLink(std::unique_ptr<SqliteStorage> link, ProcessStore &main, MarkingStore &marking,
        OnlineRegistry &online, int graceSeconds, int sweepMs, QObject *parent = nullptr);
    ~ProcessLink() override;

    // Listens on the channel, sweeps once and starts the timer.
    bool start(QString *error);
    // Looks for processes that are gone now (also run by the timer).
    void sweep();
    // The link's own connection to what the processes share, outside the
    // marking connection's batches (the login throttle counts there).
    ProcessStore &shared();

    void connectionOnline(quint64 connectionId, const Session &session) override;
    void activityChanged(quint64 connectionId, const Session &session) override;
    void connectionGone(quint64 connectionId) override;
    QList<OnlineRegistry::Entry> entriesElsewhere() override;
    void sendMessage(const QString &user, const QList<QByteArray> &frames, int reachedHere) override;
    int forceOffElsewhere(const QString &user) override;
    QList<QByteArray> takeMessages(const QString &user) override;

private:
    void received(const QString &name, QSqlDriver::NotificationSource source, const QVariant &payload);
    void warn(const char *what);

    std::unique_ptr<SqliteStorage> m_link;
    ProcessStore &m_main;
    MarkingStore &m_marking;
    OnlineRegistry &m_online;
    int m_graceSeconds;
    QTimer m_sweep;
    // Users who may have messages waiting in the shared queue (told by the
    // notices and read at start), so a paper handed out to anyone else
    // costs no look into the queue.
    QSet<QString> m_waiting;
};

} // namespace moheng::server
