#include "server/storage/sqlitestorage.h"

#include "server/serverlog.h"
#include "server/storage/migrations.h"
#include "server/storage/sqldialect.h"

#include <QAtomicInteger>
#include <QDateTime>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QUrl>
#include <QVersionNumber>

namespace moheng::server {

namespace {

// Often enough that the log stays a few megabytes at thousands of scores a
// minute.
constexpr int CheckpointIntervalMs = 250;

QString nextConnectionName()
{
    static QAtomicInteger<int> counter;
    return QStringLiteral("moheng-sqlite-%1").arg(counter.fetchAndAddRelaxed(1));
}

} // namespace

SqliteStorage::SqliteStorage() : m_connectionName(nextConnectionName()) {}

SqliteStorage::~SqliteStorage()
{
    m_checkpointer.reset();
    m_statements.clear();
    {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

void SqliteStorage::fail(const QString &what, const QString &why)
{
    m_lastError = why.isEmpty() ? what : QStringLiteral("%1: %2").arg(what, why);
}

bool SqliteStorage::open(const QString &location)
{
    if (isPostgresUrl(location))
        return openPostgres(location);
    const QString &path = location;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    if (!db.isValid()) {
        fail(QStringLiteral("the SQLite driver of Qt SQL is not available"), QString());
        return false;
    }
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
        fail(QStringLiteral("cannot open %1").arg(path), db.lastError().text());
        return false;
    }
    if (!checkSqliteVersion() || !applyPragmas() || !migrate())
        return false;
    m_checkpointer = std::make_unique<WalCheckpointer>(path, CheckpointIntervalMs);
    m_walSync = std::make_unique<WalSync>(path);
    return true;
}

bool SqliteStorage::checkSqliteVersion()
{
    // A roster import binds its rows as one JSON text set down once
    // (json_each, AS MATERIALIZED): without them every import would fail
    // long after the start, so an older SQLite stops the start instead.
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    if (!query.exec(QStringLiteral("SELECT sqlite_version(), json_valid('[]')")) || !query.next()) {
        fail(QStringLiteral("SQLite's JSON functions are not available (SQLite 3.35 or newer with them is needed)"),
             query.lastError().text());
        return false;
    }
    const QString found = query.value(0).toString();
    if (QVersionNumber::fromString(found) < QVersionNumber(3, 35)) {
        fail(QStringLiteral("SQLite %1 is too old: 3.35 or newer is needed").arg(found), QString());
        return false;
    }
    return true;
}

bool SqliteStorage::openForReading(const QString &location)
{
    if (isPostgresUrl(location)) {
        // Every transaction of this connection reads one snapshot and writes
        // nothing, as a read transaction of SQLite's write-ahead log does.
        if (!connectPostgres(location))
            return false;
        QSqlQuery setup(QSqlDatabase::database(m_connectionName, false));
        if (!setup.exec(QStringLiteral(
                "SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY"))) {
            fail(QStringLiteral("cannot set up the reading connection"), setup.lastError().text());
            return false;
        }
        return true;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    if (!db.isValid()) {
        fail(QStringLiteral("the SQLite driver of Qt SQL is not available"), QString());
        return false;
    }
    db.setDatabaseName(location);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000;QSQLITE_OPEN_READONLY"));
    if (!db.open()) {
        fail(QStringLiteral("cannot open %1").arg(location), db.lastError().text());
        return false;
    }
    return true;
}

bool SqliteStorage::connectPostgres(const QString &url)
{
    m_dialect = SqlDialect::Postgres;
    const QUrl parsed(url, QUrl::StrictMode);
    const QString name = parsed.path().mid(1);
    // The URL may carry a password: errors name the database without it.
    const QString shown = shownLocation(url);
    if (!parsed.isValid() || name.isEmpty() || name.contains(u'/')) {
        fail(QStringLiteral("cannot read the PostgreSQL URL %1 (postgresql://user@host:port/database)").arg(shown),
             QString());
        return false;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connectionName);
    if (!db.isValid()) {
        fail(QStringLiteral("the PostgreSQL driver of Qt SQL is not available (package libqt6sql6-psql)"), QString());
        return false;
    }
    db.setDatabaseName(name);
    if (!parsed.host().isEmpty())
        db.setHostName(parsed.host());
    if (parsed.port() > 0)
        db.setPort(parsed.port());
    if (!parsed.userName().isEmpty())
        db.setUserName(parsed.userName());
    if (!parsed.password().isEmpty())
        db.setPassword(parsed.password());
    db.setConnectOptions(QStringLiteral("connect_timeout=10;application_name=moheng-server"));
    if (!db.open()) {
        fail(QStringLiteral("cannot open %1").arg(shown), db.lastError().text());
        return false;
    }
    // Notices (such as "already exists, skipping") are not errors.
    // A save is answered once it is committed, so a commit must wait for
    // the log to reach the disk whatever the database's own default.
    QSqlQuery setup(db);
    if (!setup.exec(QStringLiteral("SET client_min_messages = warning"))
        || !setup.exec(QStringLiteral("SET synchronous_commit = on"))) {
        fail(QStringLiteral("cannot set up the connection"), setup.lastError().text());
        return false;
    }
    return true;
}

bool SqliteStorage::openPostgres(const QString &url)
{
    if (!connectPostgres(url))
        return false;
    // Several servers may start on one new database at once: one migrates,
    // the others wait for it and then find every migration applied.
    if (!run(QStringLiteral("SELECT pg_advisory_lock(7205110419)")))
        return false;
    const bool migrated = migrate();
    const QString error = m_lastError;
    run(QStringLiteral("SELECT pg_advisory_unlock(7205110419)"));
    m_lastError = error;
    // Held for as long as this process runs, so other processes can tell
    // that its connections' holds are still live (allHoldsWait).
    return migrated
           && run(QStringLiteral("SELECT pg_advisory_lock(?, ?)"), {ProcessLockClass, int(processToken())});
}

bool SqliteStorage::applyPragmas()
{
    auto mode = run(QStringLiteral("PRAGMA journal_mode=WAL"));
    if (!mode)
        return false;
    if (!mode->next() || mode->value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        fail(QStringLiteral("the database cannot use write-ahead logging"), QString());
        return false;
    }
    // FULL makes every commit wait for the journal to reach the disk, so an
    // answered save survives a crash or a power cut. The log is folded back
    // into the database by the checkpoint thread, never inside a commit.
    return run(QStringLiteral("PRAGMA synchronous=FULL")) && run(QStringLiteral("PRAGMA foreign_keys=ON"))
           && run(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
}

int SqliteStorage::schemaVersion()
{
    auto query = run(QStringLiteral("SELECT COALESCE(MAX(version), 0) FROM schema_migrations"));
    return query && query->next() ? query->value(0).toInt() : 0;
}

bool SqliteStorage::migrate()
{
    if (!run(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_migrations ("
                            " version INTEGER PRIMARY KEY NOT NULL,"
                            " description TEXT NOT NULL,"
                            " applied_at TEXT NOT NULL)")))
        return false;
    const int current = schemaVersion();
    const QList<Migration> &migrations = sqliteMigrations();
    const int known = migrations.isEmpty() ? 0 : migrations.constLast().version;
    if (current > known) {
        fail(QStringLiteral("the database has schema version %1, newer than this server's %2").arg(current).arg(known),
             QString());
        return false;
    }
    // Every migration not yet recorded runs, not only those above the
    // highest, so a database that somehow lacks one below still gets it.
    const auto applied = textColumn(QStringLiteral("SELECT version FROM schema_migrations"));
    if (!applied)
        return false;
    for (const Migration &migration : migrations) {
        if (applied->contains(QString::number(migration.version)))
            continue;
        const bool applied = inTransaction([&] {
            for (const MigrationStatement &statement : migration.statements) {
                if (m_dialect == SqlDialect::Postgres && !statement.postgres.isEmpty()) {
                    for (const QString &own : statement.postgres) {
                        if (!run(own, {}, Translate::No))
                            return false;
                    }
                } else if (!run(statement.sqlite)) {
                    return false;
                }
            }
            return bool(run(QStringLiteral("INSERT INTO schema_migrations (version, description, applied_at)"
                                           " VALUES (?, ?, ?)"),
                            {migration.version, migration.description,
                             QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}));
        });
        if (!applied) {
            m_lastError = QStringLiteral("migration %1 (%2) failed: %3")
                              .arg(migration.version)
                              .arg(migration.description, m_lastError);
            return false;
        }
    }
    return true;
}

QString SqliteStorage::sql(const QString &statement)
{
    if (m_dialect == SqlDialect::Sqlite)
        return statement;
    auto known = m_translated.constFind(statement);
    if (known != m_translated.cend())
        return *known;
    return *m_translated.insert(statement, postgresSql(statement));
}

QVariant SqliteStorage::value(const QVariant &bound) const
{
    return m_dialect == SqlDialect::Sqlite ? bound : postgresValue(bound);
}

SqliteStatement SqliteStorage::run(const QString &statement, const QVariantList &values, Translate translate)
{
    const QString text = translate == Translate::Yes ? sql(statement) : statement;
    // PostgreSQL prepares only queries and changes of rows, not schema
    // changes or settings: a statement without values runs as it is.
    if (m_dialect == SqlDialect::Postgres && values.isEmpty()) {
        SqliteStatement query = m_statements.unprepared();
        if (!query->exec(text)) {
            fail(QStringLiteral("a statement failed"), query->lastError().text());
            return {};
        }
        return query;
    }
    SqliteStatement query = m_statements.prepare(text);
    if (!query) {
        fail(QStringLiteral("cannot prepare a statement"), m_statements.lastError());
        return {};
    }
    for (int i = 0; i < values.size(); ++i)
        query->bindValue(i, value(values[i]));
    if (!query->exec()) {
        fail(QStringLiteral("a statement failed"), query->lastError().text());
        return {};
    }
    return query;
}

std::optional<qint64> SqliteStorage::insertReturningId(const QString &statement, const QVariantList &values)
{
    if (m_dialect == SqlDialect::Sqlite) {
        auto query = run(statement, values);
        return query ? std::optional<qint64>(query->lastInsertId().toLongLong()) : std::nullopt;
    }
    // PostgreSQL's driver knows no last insert id: the row tells its own.
    auto query = run(statement + QStringLiteral(" RETURNING id"), values);
    if (!query)
        return std::nullopt;
    if (!query->next()) {
        fail(QStringLiteral("an insert returned no id"), QString());
        return std::nullopt;
    }
    return query->value(0).toLongLong();
}

std::optional<QStringList> SqliteStorage::textColumn(const QString &sql, const QVariantList &values)
{
    auto query = run(sql, values);
    if (!query)
        return std::nullopt;
    QStringList texts;
    while (query->next())
        texts.append(query->value(0).toString());
    return texts;
}

bool SqliteStorage::inTransaction(const std::function<bool()> &work, Commit commit)
{
    // In write-ahead-log mode synchronous=NORMAL keeps every commit atomic
    // and the database consistent; it only leaves the commit's fsync to a
    // later FULL one.
    if (m_inBatch) {
        // Inside a batch: a savepoint, committed with the batch.
        // Named by depth: a nested one is released or rolled back before the
        // one around it, so a name is never open twice.
        const int depth = ++m_savepoints;
        const QString name = QStringLiteral("s%1").arg(depth);
        // On PostgreSQL every statement is a round trip: a request's own
        // savepoint is released with the next request's SAVEPOINT, in one
        // message, or by the batch's commit. A statement that fails between
        // two requests leaves the transaction failed, so the next SAVEPOINT
        // fails and so does the commit (every reply of the batch is dropped),
        // as it would with the savepoint released.
        const bool deferRelease = m_dialect == SqlDialect::Postgres && depth == 1;
        const bool ok = [&] {
            const QString open = deferRelease && std::exchange(m_releasePending, false)
                                     ? QStringLiteral("RELEASE s1; SAVEPOINT s1")
                                     : QStringLiteral("SAVEPOINT ") + name;
            if (!run(open))
                return false;
            if (work()) {
                if (deferRelease) {
                    m_releasePending = true;
                    return true;
                }
                return bool(run(QStringLiteral("RELEASE ") + name));
            }
            const QString error = m_lastError;
            run(QStringLiteral("ROLLBACK TO ") + name);
            // The savepoint stays after ROLLBACK TO.
            if (deferRelease)
                m_releasePending = true;
            else
                run(QStringLiteral("RELEASE ") + name);
            m_lastError = error;
            return false;
        }();
        --m_savepoints;
        return ok;
    }
    if (commit == Commit::Lazy && m_dialect == SqlDialect::Sqlite) {
        if (!run(QStringLiteral("PRAGMA synchronous=NORMAL")))
            return false;
        const bool ok = inTransaction(work, Commit::Durable);
        return bool(run(QStringLiteral("PRAGMA synchronous=FULL"))) && ok;
    }
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!db.transaction()) {
        fail(QStringLiteral("cannot start a transaction"), db.lastError().text());
        return false;
    }
    if (!work()) {
        db.rollback();
        return false;
    }
    if (!db.commit()) {
        fail(QStringLiteral("cannot commit"), db.lastError().text());
        db.rollback();
        return false;
    }
    return true;
}

bool SqliteStorage::beginBatch()
{
    if (m_inBatch)
        return true;
    // The batch's commit leaves the wait for the disk to waitForDisk when
    // the log can be synced on its own; otherwise it waits itself.
    // PostgreSQL's commit waits for its own log, for the batch as a whole.
    m_batchDeferred = m_dialect == SqlDialect::Sqlite && m_walSync && m_walSync->available()
                      && run(QStringLiteral("PRAGMA synchronous=NORMAL"));
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!db.transaction()) {
        fail(QStringLiteral("cannot start a transaction"), db.lastError().text());
        if (std::exchange(m_batchDeferred, false))
            run(QStringLiteral("PRAGMA synchronous=FULL"));
        return false;
    }
    m_inBatch = true;
    m_savepoints = 0;
    m_releasePending = false;
    return true;
}

Storage::BatchCommit SqliteStorage::commitBatchDeferred()
{
    if (!m_inBatch)
        return BatchCommit::Durable;
    m_inBatch = false;
    m_releasePending = false; // the commit releases every savepoint
    const bool deferred = std::exchange(m_batchDeferred, false);
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    const bool committed = db.commit();
    if (!committed) {
        fail(QStringLiteral("cannot commit"), db.lastError().text());
        db.rollback();
    }
    // Back to FULL, so that every commit outside a batch waits for the disk.
    if (deferred && !run(QStringLiteral("PRAGMA synchronous=FULL")))
        qCWarning(lcServer) << "cannot restore synchronous commits:" << m_lastError;
    if (!committed)
        return BatchCommit::Failed;
    return deferred ? BatchCommit::Deferred : BatchCommit::Durable;
}

bool SqliteStorage::commitBatch()
{
    switch (commitBatchDeferred()) {
    case BatchCommit::Failed:
        return false;
    case BatchCommit::Durable:
        return true;
    case BatchCommit::Deferred:
        return waitForDisk();
    }
    return false;
}

bool SqliteStorage::waitForDisk()
{
    return m_walSync && m_walSync->sync();
}

bool SqliteStorage::releaseIdleResources()
{
    // A checkpoint cannot run inside a transaction: what the batch holds so
    // far is committed first, and the batch goes on afterwards.
    if (m_inBatch) {
        const bool committed = commitBatch();
        const bool released = committed && releaseIdleResources();
        return beginBatch() && released;
    }
    if (m_dialect == SqlDialect::Postgres)
        return true; // the database server keeps its own log and memory
    // One connection serves the whole server, so "idle connections" are the
    // write-ahead log and cached pages: fold the log back into the database
    // and hand free memory back.
    return run(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")) && run(QStringLiteral("PRAGMA shrink_memory"));
}

} // namespace moheng::server
