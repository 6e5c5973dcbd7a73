#pragma once
// Backing up and restoring the SQLite database. A backup is itself a
// database the server opens with --db: a consistent snapshot taken by
// VACUUM INTO on a read transaction, so it may run while the server marks
// (write-ahead logging lets the server commit meanwhile).

#include <QString>

namespace moheng::server {

struct BackupOutcome
{
    bool ok = false;
    QString error;
    int schemaVersion = 0; // of the copy
    qint64 bytes = 0;
};

// Copies the database at source to target, which must not exist yet. The
// copy is written beside target, checked and synced, then renamed into
// place, so target is never a half-written file.
BackupOutcome backupSqliteDatabase(const QString &source, const QString &target);

// Checks that path is a whole database of this server: it opens, passes
// SQLite's integrity check, and records schema migrations no newer than
// this program knows.
BackupOutcome checkSqliteBackup(const QString &path);

// Makes target a copy of the backup after checking it. A target that exists
// and is not empty is kept unless overwrite is set; then its write-ahead
// log goes with it, so no stale log is replayed over the restored file. The
// server on target must be stopped first.
BackupOutcome restoreSqliteDatabase(const QString &backup, const QString &target, bool overwrite);

} // namespace moheng::server
