/*
 * Handles the "backup" and "restore" words of the server program: copying a SQLite database to a
 * new file, or checking a backup and making it the database. isMaintenanceCommand looks at the
 * word after the program name. runMaintenance drops that word, parses the rest with options that
 * depend on it, refuses PostgreSQL URLs and calls backupSqliteDatabase or restoreSqliteDatabase.
 * report turns the outcome into output and an exit code: 2 for bad arguments, 1 for a failure, 0
 * for success.
 */
#include "server/app/maintenance.h"

#include "server/app/commandline.h"
#include "server/serverlog.h"
#include "server/storage/sqlitebackup.h"
#include "server/storage/sqldialect.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace moheng::server {

namespace {

// Compared with arguments[1] and reused as the word in reports.
const QString Backup = QStringLiteral("backup");
const QString Restore = QStringLiteral("restore");

// Prints to stderr and returns 2, the exit code for bad arguments.
int usage(const QString &message)
{
    std::fprintf(stderr, "moheng-server: %s\n", qPrintable(message));
    return 2;
}

// A failure is logged as critical and printed to stderr, returning 1; a success prints the path,
// size and schema version to stdout and returns 0.
int report(const QString &what, const BackupOutcome &outcome, const QString &path)
{
    if (!outcome.ok) {
        qCCritical(lcServer).noquote() << what << "failed:" << outcome.error;
        std::fprintf(stderr, "moheng-server: %s failed: %s\n", qPrintable(what), qPrintable(outcome.error));
        return 1;
    }
    qCInfo(lcServer).noquote() << what << "written to" << path;
    std::printf("moheng-server %s done: %s (%lld bytes, schema %d)\n", qPrintable(what), qPrintable(path),
        static_cast<long long>(outcome.bytes), outcome.schemaVersion);
    return 0;
}

// Run by root for a server that runs as its own user, the restored file
// takes the owner of its folder, or that server could not open it.
void giveToFolderOwner(const QString &path)
{
    // Only a process running as root changes ownership; anyone else leaves the file as created.
    if (::geteuid() != 0)
        return;
    struct stat folder = {};
    // If the folder cannot be examined, ownership is left unchanged without a message.
    if (::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &folder) != 0)
        return;
    if (::chown(QFile::encodeName(path).constData(), folder.st_uid, folder.st_gid) != 0)
        std::fprintf(stderr, "moheng-server: cannot give %s to the owner of its folder\n", qPrintable(path));
}

} // namespace

bool isMaintenanceCommand(const QStringList &arguments)
{
    // arguments[0] is the program name, so the word is the second entry; the size check keeps a
    // bare program name from being indexed past its end.
    return arguments.size() > 1 && (arguments[1] == Backup || arguments[1] == Restore);
}

int runMaintenance(const QStringList &arguments)
{
    const QString command = arguments.value(1);
    QCommandLineParser parser;
    const QCommandLineOption help(
        {QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    const QCommandLineOption db(QStringLiteral("db"),
        QStringLiteral("The server's SQLite database (its default one)."), QStringLiteral("path"));
    const QCommandLineOption to(QStringLiteral("to"),
        QStringLiteral("The backup file to write; it must not exist."), QStringLiteral("file"));
    const QCommandLineOption from(
        QStringLiteral("from"), QStringLiteral("The backup file to restore."), QStringLiteral("file"));
    const QCommandLineOption force(
        QStringLiteral("force"), QStringLiteral("Replace a database that holds data already."));
    parser.addOptions({help, db});
    if (command == Backup)
        parser.addOption(to);
    else
        parser.addOptions({from, force});
    // Without removing the word, the parser would see it as a positional argument and the check
    // below would refuse it.
    QStringList rest = arguments;
    rest.removeAt(1);
    if (!parser.parse(rest))
        return usage(parser.errorText());
    if (parser.isSet(help)) {
        std::printf("%s",
            qPrintable(command == Backup
                    ? QStringLiteral("moheng-server backup [--db PATH] --to FILE\n"
                                     "Copies the database, also while the server runs.\n")
                    : QStringLiteral("moheng-server restore --from FILE [--db PATH] [--force]\n"
                                     "Checks a backup and makes it the database; stop the "
                                     "server first.\n")));
        // section(..., 2) drops the parser's own usage line and the blank line after it, leaving
        // the option list under the usage printed above.
        std::printf("%s", qPrintable(parser.helpText().section(QLatin1Char('\n'), 2)));
        return 0;
    }
    // Neither command takes a positional argument.
    if (!parser.positionalArguments().isEmpty())
        return usage(QStringLiteral("unexpected argument: %1").arg(parser.positionalArguments().first()));
    // "--db" given with an empty path is refused; leaving --db out uses the default path.
    const QString database = parser.isSet(db) ? parser.value(db) : defaultDatabasePath();
    if (database.isEmpty())
        return usage(QStringLiteral("--db needs a path"));
    // A PostgreSQL database has its own tools, which copy it while it serves.
    if (isPostgresUrl(database))
        return usage(command == Backup
                ? QStringLiteral("backup is for SQLite databases; back up a PostgreSQL database with "
                                 "pg_dump -Fc (it may run while the server serves)")
                : QStringLiteral("restore is for SQLite databases; restore a PostgreSQL backup made with "
                                 "pg_dump -Fc with pg_restore into a new database"));
    if (command == Backup) {
        if (parser.value(to).isEmpty())
            return usage(QStringLiteral("backup needs --to FILE"));
        return report(Backup, backupSqliteDatabase(database, parser.value(to)), parser.value(to));
    }
    if (parser.value(from).isEmpty())
        return usage(QStringLiteral("restore needs --from FILE"));
    // --force is passed through; whether a database that holds data is replaced is decided by
    // restoreSqliteDatabase.
    const BackupOutcome outcome = restoreSqliteDatabase(parser.value(from), database, parser.isSet(force));
    // Ownership is changed only after a restore that succeeded.
    if (outcome.ok)
        giveToFolderOwner(database);
    // For a restore, the path reported is the database; for a backup, the new backup file.
    return report(Restore, outcome, database);
}

} // namespace moheng::server
