#pragma once
// The database of a marking load run: accounts and question groups with
// small papers made directly in the store before the server starts, and
// afterwards the checks that nothing went wrong under load: no paper marked
// twice in one pass, none given to the same marker in both passes, every
// answered score stored, and every paper marked, queued or held in every
// pass it needs.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

struct LoadGroup
{
    QString pageKey; // also the group's name
    int papers = 0;
    bool doubleMarking = false; // marks more than 3 apart go to arbitration
};

// Every marker is assigned to every group; all share one password (one
// hash: the set-up should not take a PBKDF2 run per marker).
bool prepareLoadDatabase(const QString &path, const QString &project, const QString &subject,
    const QStringList &markers, const QString &password, const QList<LoadGroup> &groups);

// The checks read the database with Qt SQL and plain SQL that SQLite and
// PostgreSQL both run: database is an SQLite file, or a postgresql://
// URL (user, password, host, port and database name) read through the
// PostgreSQL driver.

// Marks stored in each group, by page key (0 where there is no such group
// yet): the count before a run on a database that already holds marks.
QMap<QString, qint64> storedMarks(const QString &database, const QStringList &pageKeys);

// Prints one line per group; false when a check fails. answeredByPage: the
// scores the server answered, by page key; marksBefore: the marks stored
// before the run (none when empty); unanswered: how many scores may be
// stored beyond those answered (connections lost with a score on its way,
// as when a server process is killed), never fewer.
bool checkLoadDatabase(const QString &database, const QMap<QString, int> &answeredByPage,
    const QMap<QString, qint64> &marksBefore = {}, int unanswered = 0);

// The process ids of the server's connections to a PostgreSQL database (its
// backends, named moheng-server), to read their CPU time when the database
// runs on this machine; none for an SQLite file or when they cannot be read.
QList<qint64> serverBackends(const QString &database);
