/*
 * Makes database copies that are never left half-written on disk. Backup and restore both write
 * the source through VACUUM INTO to target plus ".partial" over a read-only connection. finish
 * then checks that copy with checkSqliteBackup, fsyncs it, renames it over target and fsyncs the
 * folder, removing the partial on each failure. Each connection gets a distinct name from a shared
 * atomic counter and is removed after use. Restore first runs its guards and drops the old -wal
 * and -shm just before the rename.
 */
#include "server/storage/sqlitebackup.h"

#include "server/storage/migrations.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace moheng::server {

namespace {

QString nextConnectionName()
{
    static QAtomicInteger<int> counter;
    // The counter starts at 0 and fetchAndAddRelaxed returns the value before the increment, so
    // names run moheng-backup-0, -1 and on; only distinctness matters, so relaxed ordering is
    // enough.
    return QStringLiteral("moheng-backup-%1").arg(counter.fetchAndAddRelaxed(1));
}

// Runs work on a connection of its own to path and removes the connection
// afterwards (Qt keeps it by name otherwise).
BackupOutcome withDatabase(
    const QString &path, bool readOnly, const std::function<BackupOutcome(QSqlDatabase &)> &work)
{
    BackupOutcome outcome;
    const QString name = nextConnectionName();
    {
        // db lives in an inner block so it is destroyed before removeDatabase, as Qt requires for
        // a connection it removes. The 10 s busy timeout lets the work wait for another
        // connection's lock instead of failing at once. When open fails, work never runs and ok
        // stays false with the error set.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(readOnly ? QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000;QSQLITE_OPEN_READONLY")
                                      : QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        if (!db.open())
            outcome.error = QStringLiteral("cannot open %1: %2").arg(path, db.lastError().text());
        else
            outcome = work(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return outcome;
}

// Writes the database open on db to target with VACUUM INTO; the path is
// bound, never pasted into the statement.
BackupOutcome vacuumInto(QSqlDatabase &db, const QString &target)
{
    BackupOutcome outcome;
    QSqlQuery query(db);
    if (!query.prepare(QStringLiteral("VACUUM INTO ?"))) {
        outcome.error = QStringLiteral("cannot prepare the copy: %1").arg(query.lastError().text());
        return outcome;
    }
    // SQLite's VACUUM INTO refuses a target that exists and is not empty, which is why the callers
    // remove a leftover partial first.
    query.addBindValue(target);
    if (!query.exec()) {
        outcome.error = QStringLiteral("copying into %1 failed: %2").arg(target, query.lastError().text());
        return outcome;
    }
    outcome.ok = true;
    return outcome;
}

// VACUUM INTO does not sync what it wrote; a backup that a power cut can
// truncate is no backup.
bool syncFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    // The descriptor is closed whether or not fsync succeeded; only the fsync result is returned.
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Syncs the directory so the rename's new entry reaches the disk too; errors here are ignored,
// since the file itself was already synced.
void syncFolder(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The checked copy at partial becomes target.
BackupOutcome finish(const QString &partial, const QString &target)
{
    // The check's outcome carries the copy's schema version through to the caller; bytes is filled
    // in only after the rename. POSIX rename replaces an existing target in one step.
    BackupOutcome outcome = checkSqliteBackup(partial);
    if (!outcome.ok) {
        QFile::remove(partial);
        return outcome;
    }
    if (!syncFile(partial)) {
        QFile::remove(partial);
        return {false, QStringLiteral("cannot write %1 to the disk").arg(partial)};
    }
    if (::rename(QFile::encodeName(partial).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(partial);
        return {false, QStringLiteral("cannot rename %1 to %2").arg(partial, target)};
    }
    syncFolder(QFileInfo(target).absolutePath());
    outcome.bytes = QFileInfo(target).size();
    return outcome;
}

// True when another connection has the database open, as a running server
// always has: its exclusive lock cannot be had. Replacing the file under a
// running server would lose what it writes afterwards and pull its log away.
bool inUse(const QString &path)
{
    // Busy timeout 0 makes the lock attempt fail at once instead of waiting. The exclusive locking
    // mode and BEGIN EXCLUSIVE ask for the write lock, and native error 5 is SQLITE_BUSY. Any
    // other failure, or a file that does not open, counts as not busy. When the lock was taken,
    // ROLLBACK gives it back before close.
    bool busy = false;
    const QString name = nextConnectionName();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        if (db.open()) {
            QSqlQuery query(db);
            // Only a lock held by someone else counts: a damaged file that
            // no one uses may be replaced.
            busy = query.exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE"))
                && !query.exec(QStringLiteral("BEGIN EXCLUSIVE"))
                && query.lastError().nativeErrorCode() == QLatin1String("5");
            if (!busy)
                query.exec(QStringLiteral("ROLLBACK"));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return busy;
}

QString partialPath(const QString &target)
{
    // Example: /data/marks.db gives /data/marks.db.partial, in target's own folder, so the final
    // rename stays within one file system.
    return target + QStringLiteral(".partial");
}

} // namespace

BackupOutcome checkSqliteBackup(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return {false, QStringLiteral("%1 is not a file").arg(path)};
    return withDatabase(path, true, [&path](QSqlDatabase &db) {
        BackupOutcome outcome;
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("PRAGMA integrity_check"))) {
            outcome.error = QStringLiteral("%1 is not a readable database, or fails the integrity check: %2")
                                .arg(path, query.lastError().text());
            return outcome;
        }
        QStringList problems;
        while (query.next())
            problems << query.value(0).toString();
        if (problems != QStringList{QStringLiteral("ok")}) {
            outcome.error = QStringLiteral("%1 fails the integrity check: %2")
                                .arg(path, problems.mid(0, 5).join(QStringLiteral("; ")));
            return outcome;
        }
        if (!query.exec(QStringLiteral("SELECT COALESCE(MAX(version), 0) FROM schema_migrations"))
            || !query.next()) {
            outcome.error = QStringLiteral("%1 is not a database of this server").arg(path);
            return outcome;
        }
        outcome.schemaVersion = query.value(0).toInt();
        const int known = sqliteMigrations().isEmpty() ? 0 : sqliteMigrations().constLast().version;
        if (outcome.schemaVersion > known) {
            outcome.error = QStringLiteral("%1 comes from a newer server (schema %2, this one knows %3)")
                                .arg(path)
                                .arg(outcome.schemaVersion)
                                .arg(known);
            return outcome;
        }
        outcome.ok = true;
        return outcome;
    });
}

// Refuses an existing target so nothing is overwritten, creates the target's folder, deletes any
// partial left by an earlier run, then copies. A failed copy removes the partial before returning
// its error.
BackupOutcome backupSqliteDatabase(const QString &source, const QString &target)
{
    if (!QFileInfo(source).isFile())
        return {false, QStringLiteral("there is no database %1").arg(source)};
    if (QFileInfo::exists(target))
        return {false, QStringLiteral("%1 exists already; a backup never overwrites a file").arg(target)};
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return {false, QStringLiteral("cannot create the folder of %1").arg(target)};
    const QString partial = partialPath(target);
    QFile::remove(partial); // left by an interrupted backup
    const BackupOutcome copied
        = withDatabase(source, true, [&partial](QSqlDatabase &db) { return vacuumInto(db, partial); });
    if (!copied.ok) {
        QFile::remove(partial);
        return copied;
    }
    return finish(partial, target);
}

// The guards run before any write, in this order: same file, target not a regular file, non-empty
// target without overwrite, target locked by another process, backup failing the check.
// canonicalFilePath resolves links, so a link to the backup counts as the same file; the test
// needs both files to exist. An empty target is treated as absent: it needs no overwrite and gets
// no lock test.
BackupOutcome restoreSqliteDatabase(const QString &backup, const QString &target, bool overwrite)
{
    const QFileInfo targetInfo(target);
    if (targetInfo.exists() && QFileInfo(backup).exists()
        && targetInfo.canonicalFilePath() == QFileInfo(backup).canonicalFilePath())
        return {false, QStringLiteral("the backup and the database are the same file")};
    if (targetInfo.exists() && !targetInfo.isFile())
        return {false, QStringLiteral("%1 is not a file").arg(target)};
    if (targetInfo.exists() && targetInfo.size() > 0 && !overwrite)
        return {false, QStringLiteral("%1 holds a database already; --force replaces it").arg(target)};
    if (targetInfo.exists() && targetInfo.size() > 0 && inUse(target))
        return {false, QStringLiteral("a server is using %1; stop it first").arg(target)};
    const BackupOutcome checked = checkSqliteBackup(backup);
    if (!checked.ok)
        return checked;
    if (!QDir().mkpath(targetInfo.absolutePath()))
        return {false, QStringLiteral("cannot create the folder of %1").arg(target)};
    const QString partial = partialPath(target);
    QFile::remove(partial);
    const BackupOutcome copied
        = withDatabase(backup, true, [&partial](QSqlDatabase &db) { return vacuumInto(db, partial); });
    if (!copied.ok) {
        QFile::remove(partial);
        return copied;
    }
    // The replaced database's log and shared memory belong to it: left
    // beside the restored file, SQLite would replay the old log over it.
    QFile::remove(target + QStringLiteral("-wal"));
    QFile::remove(target + QStringLiteral("-shm"));
    return finish(partial, target);
}

} // namespace moheng::server
