#pragma once
// What several server processes on one PostgreSQL database share beyond the
// marking data (docs/processes.md): the online list of every process, the
// administrator messages that wait for their marker, the failed logins the
// throttle counts, and the notification channel by which one process asks
// the others to deliver a message or force a user off. A process that is
// gone is one whose advisory lock on its token can be taken.
//
// Only a PostgreSQL store serves this area; a single SQLite server keeps it
// all in memory (tcp/onlineregistry.h, accounts/loginthrottle.h).

#include "server/storage/accountstore.h"
#include "server/storage/storearea.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace moheng::server {

// One logged-in connection as the online list shows it.
struct OnlineRow
{
    quint64 connection = 0; // its id, the process token in the high 32 bits
    QString account;
    Role role = Role::Marker;
    QString address;
    qint64 loginTime = 0; // ms since the epoch, UTC
    int activity = 0; // MarkingActivity
    QString project;
    QString subject;
};

// Failed logins counted against one account or one address.
enum class FailureKey { Account = 0, Address = 1 };
struct LoginFailureRecord
{
    int failures = 0;
    qint64 lockedUntil = 0; // ms since the epoch
    qint64 lastFailure = 0;
};

class ProcessStore : public virtual StoreArea
{
public:
    // The channel every process listens on.
    static constexpr const char *Channel = "moheng_processes";

    // The online list: a row per logged-in connection of this process.
    virtual bool putOnline(const OnlineRow &row) = 0;
    virtual bool setOnlineActivity(
        quint64 connection, int activity, const QString &project, const QString &subject)
        = 0;
    virtual bool removeOnline(quint64 connection) = 0;
    // The rows of the other processes, oldest login first.
    virtual std::optional<QList<OnlineRow>> onlineElsewhere() = 0;

    // Tokens of processes that have rows in the online list or held papers
    // but no longer run (their advisory lock is free); never this one's.
    virtual std::optional<QList<quint32>> goneProcesses() = 0;
    virtual bool forgetProcess(quint32 token) = 0; // its online rows
    // The papers held by the connections of a process that is gone wait
    // graceSeconds for their markers, as after a dropped connection.
    virtual bool holdsOfProcessWait(quint32 token, int graceSeconds) = 0;

    // Messages that wait for their marker, one frame a row; at most
    // maxFrames per account, the oldest dropped first. Returns the ids.
    virtual std::optional<QList<qint64>> queueMessage(
        const QString &account, const QList<QByteArray> &frames, int maxFrames)
        = 0;
    virtual bool dropMessages(const QList<qint64> &ids) = 0;
    // Removes and returns the account's waiting frames, oldest first.
    virtual std::optional<QList<QByteArray>> takeMessages(const QString &account) = 0;
    virtual std::optional<QStringList> accountsWithMessages() = 0;

    // Sends payload to every process listening on Channel (this one too),
    // once committed (at once: outside a transaction).
    virtual bool notifyProcesses(const QString &payload) = 0;

    // Failed logins: the records of an account and an address; a failure
    // counted (atomically, so two processes never lose one) and its lock
    // extended to at least lockedUntil; both forgotten after a success.
    virtual std::optional<std::pair<LoginFailureRecord, LoginFailureRecord>> loginFailures(
        const QString &account, const QString &address)
        = 0;
    virtual std::optional<int> countLoginFailure(FailureKey kind, const QString &name, qint64 now) = 0;
    virtual bool lockLogin(FailureKey kind, const QString &name, qint64 lockedUntil) = 0;
    virtual bool forgetLoginFailures(const QString &account, const QString &address) = 0;
};

} // namespace moheng::server
