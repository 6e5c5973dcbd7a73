// What several server processes share on one PostgreSQL database
// (storage/processstore.h): the online list, waiting messages, failed logins,
// the notification channel, and the sweep of processes that are gone. The
// statements are PostgreSQL's own (this area serves no SQLite store), so
// they skip the dialect.
#include "server/storage/markingstore.h"
#include "server/storage/sqlitestorage.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlDriver>

namespace moheng::server {

namespace {

// Qt binds a null text as NULL; these columns hold empty texts instead.
QString text(const QString &value)
{
    return value.isNull() ? QStringLiteral("") : value;
}

} // namespace

// Refuses any location that isPostgresUrl rejects, reporting it through fail with an empty detail
// and returning false before any connection is tried; otherwise the result is whatever
// connectPostgres reports.
bool SqliteStorage::openLink(const QString &location)
{
    if (!isPostgresUrl(location)) {
        fail(QStringLiteral("only a PostgreSQL database is shared by several processes"), QString());
        return false;
    }
    return connectPostgres(location);
}

QSqlDriver *SqliteStorage::driver() const
{
    // Passing false asks Qt for the named connection without opening it, so this only reaches the
    // driver of the connection that openLink set up.
    return QSqlDatabase::database(m_connectionName, false).driver();
}

// Upsert keyed on connection: calling this again for the same connection overwrites every column
// but process. The process column gets the upper 32 bits of the connection id, e.g. connection
// 0x0000000500000007 stores process 5, which is the token that onlineElsewhere and goneProcesses
// compare against.
bool SqliteStorage::putOnline(const OnlineRow &row)
{
    return bool(
        run(QStringLiteral("INSERT INTO process_online (connection, process, account, role, address,"
                           " login_time, activity, project, subject) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"
                           " ON CONFLICT (connection) DO UPDATE SET account = excluded.account,"
                           " role = excluded.role, address = excluded.address,"
                           " login_time = excluded.login_time, activity = excluded.activity,"
                           " project = excluded.project, subject = excluded.subject"),
            {qint64(row.connection), qint64(row.connection >> 32), text(row.account), int(row.role),
                text(row.address), row.loginTime, row.activity, text(row.project), text(row.subject)},
            Translate::No));
}

bool SqliteStorage::setOnlineActivity(
    quint64 connection, int activity, const QString &project, const QString &subject)
{
    // Matches on connection alone, so a connection with no online row changes nothing.
    return bool(run(QStringLiteral("UPDATE process_online SET activity = ?, project = ?, subject = ?"
                                   " WHERE connection = ?"),
        {activity, text(project), text(subject), qint64(connection)}, Translate::No));
}

bool SqliteStorage::removeOnline(quint64 connection)
{
    // Removes only the online row; held marking rows are handled by holdsOfProcessWait.
    return bool(run(QStringLiteral("DELETE FROM process_online WHERE connection = ?"), {qint64(connection)},
        Translate::No));
}

std::optional<QList<OnlineRow>> SqliteStorage::onlineElsewhere()
{
    // Rows written by this process are left out by comparing process with processToken(). Ordering
    // by login_time and then connection keeps rows with the same login time in a fixed order.
    auto query
        = run(QStringLiteral("SELECT connection, account, role, address, login_time, activity, project,"
                             " subject FROM process_online WHERE process <> ?"
                             " ORDER BY login_time, connection"),
            {qint64(processToken())}, Translate::No);
    if (!query)
        return std::nullopt;
    QList<OnlineRow> rows;
    while (query->next()) {
        OnlineRow row;
        // toULongLong reads the stored signed value back as the same 64-bit pattern that putOnline
        // wrote.
        row.connection = query->value(0).toULongLong();
        row.account = query->value(1).toString();
        row.role = Role(query->value(2).toInt());
        row.address = query->value(3).toString();
        row.loginTime = query->value(4).toLongLong();
        row.activity = query->value(5).toInt();
        row.project = query->value(6).toString();
        row.subject = query->value(7).toString();
        rows.append(row);
    }
    return rows;
}

std::optional<QList<quint32>> SqliteStorage::goneProcesses()
{
    // Tokens come from both the online list and the holds, where a hold's token is the upper half
    // of its connection. UNION removes duplicates, so a process found in both tables is probed
    // once. Holds whose connection is NULL are already released and are not counted.
    auto tokens = textColumn(QStringLiteral("SELECT process FROM process_online UNION"
                                            " SELECT DISTINCT connection >> 32 FROM mk_holds"
                                            " WHERE connection IS NOT NULL"));
    if (!tokens)
        return std::nullopt;
    QList<quint32> gone;
    for (const QString &text : *tokens) {
        // A text that is not a number reads as 0.
        const quint32 token = text.toUInt();
        if (token == processToken())
            continue;
        // A running process holds this lock for as long as it runs
        // (openPostgres): taken here, its owner is gone.
        auto free = run(QStringLiteral("SELECT pg_try_advisory_lock(?, ?)"), {ProcessLockClass, int(token)},
            Translate::No);
        // Any failed probe makes the whole sweep return nullopt rather than a partial list.
        if (!free || !free->next())
            return std::nullopt;
        if (!free->value(0).toBool())
            continue;
        // The lock was taken only to probe, so it is released at once and this process does not
        // keep a dead process's lock. The unlock result is not checked.
        run(QStringLiteral("SELECT pg_advisory_unlock(?, ?)"), {ProcessLockClass, int(token)}, Translate::No);
        gone.append(token);
    }
    return gone;
}

bool SqliteStorage::forgetProcess(quint32 token)
{
    // Deletes only the online rows. The holds stay until holdsOfProcessWait frees them.
    return bool(
        run(QStringLiteral("DELETE FROM process_online WHERE process = ?"), {qint64(token)}, Translate::No));
}

bool SqliteStorage::holdsOfProcessWait(quint32 token, int graceSeconds)
{
    // Inside the marking connection's batch when one is open (a savepoint):
    // the rows are the marking data's, so they change on its connection.
    return inTransaction([&] {
        // Detaches every hold whose connection carries the token and sets a deadline of now plus
        // the grace, e.g. 30 seconds gives now + 30000 ms. The qint64 cast keeps the
        // multiplication from overflowing int. With connection NULL, these holds no longer show up
        // in goneProcesses.
        return bool(run(QStringLiteral("UPDATE mk_holds SET connection = NULL, grace_until = ?"
                                       " WHERE connection >> 32 = ?"),
            {QDateTime::currentMSecsSinceEpoch() + qint64(graceSeconds) * 1000, qint64(token)}));
    });
}

std::optional<QList<qint64>> SqliteStorage::queueMessage(
    const QString &account, const QList<QByteArray> &frames, int maxFrames)
{
    // All frames go in within one transaction. If any insert or the trim fails, nullopt is
    // returned and the partly filled ids list is dropped.
    QList<qint64> ids;
    const bool ok = inTransaction([&] {
        for (const QByteArray &frame : frames) {
            auto query = run(QStringLiteral("INSERT INTO process_messages (account, frame) VALUES (?, ?)"
                                            " RETURNING id"),
                {account, frame}, Translate::No);
            if (!query || !query->next())
                return false;
            ids.append(query->value(0).toLongLong());
        }
        // Keeps only the account's newest maxFrames ids. For example, with maxFrames 3, old ids 1
        // and 2, and new ids 3 and 4, id 1 is deleted. If frames outnumber maxFrames, some of the
        // returned ids are already gone.
        return bool(run(QStringLiteral("DELETE FROM process_messages WHERE account = ? AND id NOT IN"
                                       " (SELECT id FROM process_messages WHERE account = ?"
                                       " ORDER BY id DESC LIMIT ?)"),
            {account, account, maxFrames}, Translate::No));
    });
    if (!ok)
        return std::nullopt;
    return ids;
}

bool SqliteStorage::dropMessages(const QList<qint64> &ids)
{
    // Deletes one id at a time. An unknown id deletes nothing, and the first failing delete ends
    // the transaction with false.
    return inTransaction([&] {
        for (const qint64 id : ids) {
            if (!run(QStringLiteral("DELETE FROM process_messages WHERE id = ?"), {id}, Translate::No))
                return false;
        }
        return true;
    });
}

std::optional<QList<QByteArray>> SqliteStorage::takeMessages(const QString &account)
{
    // Deleting and reading happen in one statement, so a frame returned here is no longer there
    // for the next reader. Frames come back in id order, which is the order they were queued.
    auto query = run(QStringLiteral("WITH taken AS (DELETE FROM process_messages WHERE account = ?"
                                    " RETURNING id, frame) SELECT frame FROM taken ORDER BY id"),
        {account}, Translate::No);
    if (!query)
        return std::nullopt;
    QList<QByteArray> frames;
    while (query->next())
        frames.append(query->value(0).toByteArray());
    return frames;
}

std::optional<QStringList> SqliteStorage::accountsWithMessages()
{
    // Each account appears once, however many frames it has waiting.
    return textColumn(QStringLiteral("SELECT DISTINCT account FROM process_messages"));
}

bool SqliteStorage::notifyProcesses(const QString &payload)
{
    // pg_notify sends payload on the Channel constant, which is converted from Latin-1 to text.
    return bool(run(
        QStringLiteral("SELECT pg_notify(?, ?)"), {QString::fromLatin1(Channel), payload}, Translate::No));
}

std::optional<std::pair<LoginFailureRecord, LoginFailureRecord>> SqliteStorage::loginFailures(
    const QString &account, const QString &address)
{
    // One query reads both rows. kind 0 is keyed by account and kind 1 by address.
    auto query = run(QStringLiteral("SELECT kind, failures, locked_until, last_failure FROM login_failures"
                                    " WHERE (kind = 0 AND name = ?) OR (kind = 1 AND name = ?)"),
        {account, address}, Translate::No);
    if (!query)
        return std::nullopt;
    // A side with no row keeps its default-constructed record.
    std::pair<LoginFailureRecord, LoginFailureRecord> records;
    while (query->next()) {
        // The WHERE clause yields only kinds 0 and 1, so anything that is not 0 is the address
        // record.
        LoginFailureRecord &record = query->value(0).toInt() == 0 ? records.first : records.second;
        record.failures = query->value(1).toInt();
        record.lockedUntil = query->value(2).toLongLong();
        record.lastFailure = query->value(3).toLongLong();
    }
    return records;
}

std::optional<int> SqliteStorage::countLoginFailure(FailureKey kind, const QString &name, qint64 now)
{
    // The first failure inserts a count of 1 with no lock. Later failures add one and refresh
    // last_failure but leave locked_until alone. RETURNING gives the new count, e.g. 3 on the
    // third failure.
    auto query
        = run(QStringLiteral("INSERT INTO login_failures (kind, name, failures, locked_until, last_failure)"
                             " VALUES (?, ?, 1, 0, ?) ON CONFLICT (kind, name) DO UPDATE SET"
                             " failures = login_failures.failures + 1, last_failure = excluded.last_failure"
                             " RETURNING failures"),
            {int(kind), name, now}, Translate::No);
    if (!query || !query->next())
        return std::nullopt;
    return query->value(0).toInt();
}

bool SqliteStorage::lockLogin(FailureKey kind, const QString &name, qint64 lockedUntil)
{
    // GREATEST keeps a later existing lock from being shortened. Only an existing row is updated,
    // so countLoginFailure must have created the row first or nothing is locked.
    return bool(run(QStringLiteral("UPDATE login_failures SET locked_until = GREATEST(locked_until, ?)"
                                   " WHERE kind = ? AND name = ?"),
        {lockedUntil, int(kind), name}, Translate::No));
}

bool SqliteStorage::forgetLoginFailures(const QString &account, const QString &address)
{
    // Failures older than a quarter of an hour go too, as the throttle
    // forgets them, so the table stays small.
    const qint64 old = QDateTime::currentMSecsSinceEpoch() - 15 * 60 * 1000;
    // Along with the pair's own rows, this removes any row whose last failure and lock end both
    // fall before the 15-minute mark. A row still locked past that mark survives.
    return bool(run(QStringLiteral("DELETE FROM login_failures WHERE (kind = 0 AND name = ?)"
                                   " OR (kind = 1 AND name = ?) OR (last_failure < ? AND locked_until < ?)"),
        {account, address, old, old}, Translate::No));
}

} // namespace moheng::server
