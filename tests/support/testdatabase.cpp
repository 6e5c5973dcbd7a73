/*
 * Chooses and reaches the database a test runs on. MOHENG_TEST_BACKEND selects PostgreSQL or
 * SQLite, and unavailableReason says whether a PostgreSQL run can go ahead. freshDatabase returns
 * either a path for a new SQLite file or the URL of a new PostgreSQL database that has
 * SQLite-style helper functions added. query tells the two apart by the URL scheme and reads
 * through the sqlite3 or psql program.
 */
#include "support/testdatabase.h"

#include "server/storage/sqldialect.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QProcess>
#include <QUrl>
#include <QUuid>
#include <QtGlobal>

namespace testdb {

namespace {

QString clusterUrl()
{
    // Read from the environment on every call, not cached.
    return qEnvironmentVariable("MOHENG_TEST_POSTGRES_URL");
}

bool isUrl(const QString &database)
{
    // Only these two schemes count as PostgreSQL; anything else, a file path included, goes to
    // sqlite3.
    return database.startsWith(QLatin1String("postgresql://"))
        || database.startsWith(QLatin1String("postgres://"));
}

// psql on the given URL: unaligned, tuples only, no start-up file.
QString psql(const QString &url, const QString &sql)
{
    QProcess process;
    // ON_ERROR_STOP=1 makes psql exit non-zero at the first failing statement, so the failure
    // branch below catches errors in multi-statement scripts.
    process.start(QStringLiteral("psql"),
        {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-At"), QStringLiteral("-v"),
            QStringLiteral("ON_ERROR_STOP=1"), url, QStringLiteral("-c"), sql});
    // Waits up to 30 s. A timeout, a crash or a non-zero exit gives "<psql failed: …>" with psql's
    // stderr.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return QStringLiteral("<psql failed: %1>").arg(QString::fromUtf8(process.readAllStandardError()));
    // Trimmed, so "SELECT 1" yields exactly "1".
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

bool usesPostgres()
{
    // Compared without regard to case, so "PostgreSQL" also selects it; unset or any other value
    // means SQLite.
    return qEnvironmentVariable("MOHENG_TEST_BACKEND")
               .compare(QLatin1String("postgresql"), Qt::CaseInsensitive)
        == 0;
}

QString unavailableReason()
{
    // An SQLite run is never reported as unavailable.
    if (!usesPostgres())
        return {};
    if (clusterUrl().isEmpty())
        return QStringLiteral("PostgreSQL runs skipped: MOHENG_TEST_POSTGRES_URL is not set"
                              " (scripts/test starts a throwaway cluster and sets it)");
    // Any answer other than exactly "1", including a psql failure text, is reported with the
    // answer appended.
    const QString answer = psql(clusterUrl(), QStringLiteral("SELECT 1"));
    if (answer != QLatin1String("1"))
        return QStringLiteral("the PostgreSQL cluster at MOHENG_TEST_POSTGRES_URL does not answer: %1")
            .arg(answer);
    return {};
}

QString freshDatabase(const QString &folder)
{
    // SQLite: the path of a file not yet created, named by a random UUID, so each call gives a new
    // name.
    if (!usesPostgres())
        return folder + QStringLiteral("/") + QUuid::createUuid().toString(QUuid::WithoutBraces)
            + QStringLiteral(".db");
    // Named by process and count, so parallel test programs never meet.
    static QAtomicInteger<int> counter;
    const QString name = QStringLiteral("moheng_test_%1_%2")
                             .arg(QCoreApplication::applicationPid())
                             .arg(counter.fetchAndAddRelaxed(1));
    const QString created
        = psql(clusterUrl(), QStringLiteral("CREATE DATABASE %1 TEMPLATE template0").arg(name));
    if (!created.isEmpty()) {
        qWarning("cannot create a test database: %s", qPrintable(created));
        return {};
    }
    QUrl url(clusterUrl());
    // Keeps the cluster URL's host, user and options and swaps only the path for the new database
    // name.
    url.setPath(QStringLiteral("/") + name);
    // SQLite's functions the tests' own queries use, for reading only.
    const QString functions = psql(url.toString(),
        QStringLiteral(
            "CREATE FUNCTION sqlite_concat(acc text, v text, sep text) RETURNS text LANGUAGE sql IMMUTABLE AS"
            " $$ SELECT CASE WHEN v IS NULL THEN acc WHEN acc IS NULL THEN v ELSE acc || sep || v END $$;"
            " CREATE AGGREGATE group_concat(text, text) (SFUNC = sqlite_concat, STYPE = text);"
            " CREATE FUNCTION sqlite_concat(acc text, v text) RETURNS text LANGUAGE sql IMMUTABLE AS"
            " $$ SELECT sqlite_concat(acc, v, ',') $$;"
            " CREATE AGGREGATE group_concat(text) (SFUNC = sqlite_concat, STYPE = text);"
            " CREATE FUNCTION sqlite_concat(acc text, v bigint, sep text) RETURNS text LANGUAGE sql "
            "IMMUTABLE AS"
            " $$ SELECT sqlite_concat(acc, v::text, sep) $$;"
            " CREATE AGGREGATE group_concat(bigint, text) (SFUNC = sqlite_concat, STYPE = text);"
            " CREATE FUNCTION hex(v bytea) RETURNS text LANGUAGE sql IMMUTABLE AS $$ SELECT upper(encode(v, "
            "'hex')) $$;"
            " CREATE FUNCTION printf(format text, v double precision) RETURNS text LANGUAGE sql IMMUTABLE AS"
            " $$ SELECT CASE format WHEN '%g' THEN v::text"
            " ELSE to_char(v, 'FM999999999990.' || repeat('0', substr(format, 3, 1)::int)) END $$;"));
    if (!functions.isEmpty()) {
        qWarning("cannot set up a test database: %s", qPrintable(functions));
        return {};
    }
    // Tests later pass this URL to query, where isUrl sends it to psql.
    return url.toString();
}

QString query(const QString &database, const QString &sql)
{
    // The tests read with SQLite's SQL: on PostgreSQL it goes through the
    // store's dialect, and the database has SQLite's group_concat and printf
    // (see freshDatabase).
    if (isUrl(database))
        return psql(database, moheng::server::postgresSql(sql));
    QProcess process;
    // -readonly opens the file without writing to it. The wait is 10 s; a program that does not
    // start or exits non-zero gives "<sqlite3 failed: …>".
    process.start(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), database, sql});
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return QStringLiteral("<sqlite3 failed: %1>").arg(QString::fromUtf8(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace testdb
