// Backup and restore of the server's database, as an administrator runs them:
// "moheng-server backup" while two markers keep scoring over TCP, then
// "moheng-server restore" into a new database, a server started on it, and
// every score answered before the backup began found there. Refusals: a
// backup never overwrites, a restore never takes a damaged or foreign file
// and never replaces a database that holds data without --force.
#include "support/referenceserver.h"
#include "support/sqlitequery.h"
#include "support/wireclient.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Shared login password of the two marker accounts teacher1 and teacher2.
const QString Password = QStringLiteral("907718");
const QString Project = QStringLiteral("2026年高二期末联考");
const QString Subject = QStringLiteral("数学");
const QString Group = QStringLiteral("第17题");
// Together with Project, Subject and Group, identifies the marking group both markers score in;
// marks() uses it to select that group's marks.
const QString PageKey = QStringLiteral("gk26sx17");

// Result of one server command; exitCode stays -1 when the process did not finish in time, so any
// expected exit code then fails to match.
struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the executable named by the MOHENG_SERVER environment variable and waits up to 30 seconds.
// On timeout the process is killed and the default Run, with exitCode -1 and empty output, is
// returned.
Run runServerCommand(const QStringList &arguments)
{
    QProcess process;
    process.start(qEnvironmentVariable("MOHENG_SERVER"), arguments);
    Run run;
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// "PAPER/PASS/MARKER/SCORE" of every mark of the group, one a line, in the
// order they were committed.
QString marks(const QString &database, int limit = -1)
{
    // In SQLite a LIMIT of -1 means no limit, so the default returns every mark; a positive limit
    // returns only the first marks in commit order.
    return sqliteQuery(database,
        QStringLiteral(
            "SELECT m.paper_id || '/' || m.pass || '/' || m.marker || '/' || m.score FROM mk_marks m"
            " JOIN mk_papers p ON p.id = m.paper_id JOIN mk_groups g ON g.id = p.group_id"
            " WHERE g.page_key = '%1' ORDER BY m.id LIMIT %2")
            .arg(PageKey)
            .arg(limit));
}

// Any frame longer than 200 bytes is taken as a paper; shorter frames are text replies such as
// refusals.
bool isPaper(const QByteArray &frame)
{
    return frame.size() > 200;
}

} // namespace

class TestServerBackup : public QObject
{
    Q_OBJECT

private:
    // Folder holding the backup file; it lives as long as the test object.
    QTemporaryDir m_dir;

private slots:
    // Two markers score in rounds while a backup process runs. Every mark answered before the
    // backup started must then be in the backup, and in a database restored from it and served
    // again.
    void backupDuringMarkingRestoresEveryAnsweredScore()
    {
        ReferenceServer::Options options;
        // 40 examinees for 17 rounds of two markers, 34 scores, plus one more score after the
        // refused restore.
        options.demoExaminees = 40;
        ReferenceServer server(options);
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        std::unique_ptr<WireClient> markers[] = {WireClient::loggedIn(server.tcpPort(), "teacher1", Password),
            WireClient::loggedIn(server.tcpPort(), "teacher2", Password)};
        // The first "next" fetches each marker's first paper; after that, every score answer
        // carries the next paper.
        const QStringList next{"yuejuan", "next", Project, Subject, Group, PageKey};
        for (auto &marker : markers) {
            QVERIFY(marker);
            QVERIFY(marker->sendLine(next));
            QVERIFY(isPaper(marker->nextFrame()));
        }
        int answered = 0;
        // Each marker scores its current paper with 2 * (round % 7): rounds 0 to 6 give 0, 2, ...,
        // 12, and round 9 gives 4. answered counts only scores whose reply came back, so it counts
        // marks the server had already committed.
        auto scoreOnce = [&](int round) {
            for (auto &marker : markers) {
                const QString score = QString::number(2 * (round % 7));
                if (!marker->sendLine({"yuejuan", "score", Project, Subject, score, PageKey, ""})
                    || !isPaper(marker->nextFrame()))
                    return false;
                ++answered;
            }
            return true;
        };
        int round = 0;
        for (; round < 5; ++round)
            QVERIFY(scoreOnce(round));

        // The backup runs in its own process while the markers go on.
        const QString backup = m_dir.filePath(QStringLiteral("during.db"));
        // Taken before the backup process starts, so every mark it counts was answered before the
        // backup began; after 5 rounds of two markers it is 10.
        const int answeredBefore = answered;
        QProcess backupProcess;
        backupProcess.start(qEnvironmentVariable("MOHENG_SERVER"),
            {QStringLiteral("backup"), QStringLiteral("--db"), server.databasePath(), QStringLiteral("--to"),
                backup});
        QVERIFY(backupProcess.waitForStarted());
        int during = 0;
        // Scoring goes on while the backup runs, up to round 17. waitForFinished(1) waits one
        // millisecond so the process state is updated between rounds; during may be 0 if the
        // backup finishes first.
        while (backupProcess.state() != QProcess::NotRunning && round < 17) {
            QVERIFY(scoreOnce(round++));
            ++during;
            backupProcess.waitForFinished(1);
        }
        // If the loop stopped at round 17 while the backup was still running, it still gets up to
        // 30 seconds to finish.
        QVERIFY(backupProcess.state() == QProcess::NotRunning || backupProcess.waitForFinished(30000));
        QVERIFY2(backupProcess.exitCode() == 0, backupProcess.readAllStandardError().constData());
        QVERIFY(
            QString::fromUtf8(backupProcess.readAllStandardOutput()).contains(QStringLiteral("backup done")));
        for (; round < 17; ++round)
            QVERIFY(scoreOnce(round));
        qInfo("%d scores answered before the backup, %d rounds while it ran", answeredBefore, during);

        // The first answeredBefore marks in commit order. The count check adds one to the
        // newlines, for example 9 newlines for 10 marks.
        const QString expected = marks(server.databasePath(), answeredBefore);
        QCOMPARE(expected.count(QLatin1Char('\n')) + 1, answeredBefore);
        const QString inBackup = marks(backup);
        // startsWith because the backup may also hold marks answered while it ran.
        QVERIFY2(inBackup.startsWith(expected), qPrintable(inBackup));
        QVERIFY(!QFile::exists(backup + QStringLiteral(".partial")));

        // Never under a running server, even when forced.
        const Run underServer = runServerCommand({QStringLiteral("restore"), QStringLiteral("--from"), backup,
            QStringLiteral("--db"), server.databasePath(), QStringLiteral("--force")});
        // A restore into the database of a running server exits with 1 even with --force, and the
        // stderr text says to stop the server first.
        QCOMPARE(underServer.exitCode, 1);
        QVERIFY2(underServer.err.contains(QStringLiteral("stop it first")), qPrintable(underServer.err));
        // and the server marks on.
        QVERIFY(markers[0]->sendLine({"yuejuan", "score", Project, Subject, "2", PageKey, ""}));
        QVERIFY(isPaper(markers[0]->nextFrame()));

        // A second server on a database restored from the backup.
        ReferenceServer restored(ReferenceServer::Options{false, QStringLiteral("admin-test-pw")});
        QVERIFY2(restored.start(), qPrintable(restored.errorText()));
        QVERIFY(restored.stop());
        const Run restore = runServerCommand({QStringLiteral("restore"), QStringLiteral("--from"), backup,
            QStringLiteral("--db"), restored.databasePath(), QStringLiteral("--force")});
        QVERIFY2(restore.exitCode == 0, qPrintable(restore.err));
        // Restarted on the restored database, where a marker can still log in and fetch a paper.
        QVERIFY2(restored.restart(), qPrintable(restored.errorText()));
        auto again = WireClient::loggedIn(restored.tcpPort(), "teacher1", Password);
        QVERIFY(again);
        QVERIFY(again->sendLine(next));
        QVERIFY(isPaper(again->nextFrame()));
        QVERIFY(restored.stop());
        // Read after stopping the server; the restored database keeps every mark answered before
        // the backup began.
        QVERIFY(marks(restored.databasePath()).startsWith(expected));
    }

    // A PostgreSQL database is copied by its own tools while it serves: the
    // commands say so, naming them, and write nothing.
    void postgresqlDatabasesAreLeftToTheirTools_data()
    {
        // Each row holds the arguments up to the file option and the tool that stderr must name;
        // the file path is appended in the test.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("tool");
        QTest::newRow("backup") << QStringList{"backup", "--db", "postgresql://moheng@db.example/moheng",
            "--to"} << "pg_dump -Fc";
        QTest::newRow("backup, short scheme")
            << QStringList{"backup", "--db", "postgres://localhost/moheng", "--to"} << "pg_dump";
        QTest::newRow("restore") << QStringList{"restore", "--db", "postgresql://localhost/moheng", "--from"}
                                 << "pg_restore";
    }

    void postgresqlDatabasesAreLeftToTheirTools()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, tool);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("copy.db"));
        const Run run = runServerCommand(arguments << file);
        // These commands exit with 2, not the 1 of the refusals, and create neither the file nor
        // one with ".partial" appended.
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(
            run.err.contains(QLatin1String("for SQLite")) && run.err.contains(tool), qPrintable(run.err));
        QVERIFY(!QFile::exists(file));
        QVERIFY(!QFile::exists(file + QStringLiteral(".partial")));
    }

    // Each row holds the command, the source and target file names inside the test folder, whether
    // --force is passed, and a fragment stderr must contain. missing.db and the new*.db names are
    // never created.
    void refusals_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("source"); // a name in the test folder
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("force");
        QTest::addColumn<QString>("message");
        QTest::newRow("backup over an existing file") << "backup"
                                                      << "good.db"
                                                      << "existing.db" << false << "exists already";
        QTest::newRow("backup of no database") << "backup"
                                               << "missing.db"
                                               << "new1.db" << false << "no database";
        // existing.db is a copy of good.db and holds data, so without --force the restore is
        // refused.
        QTest::newRow("restore over data") << "restore"
                                           << "good.db"
                                           << "existing.db" << false << "--force";
        QTest::newRow("restore of a damaged file") << "restore"
                                                   << "damaged.db"
                                                   << "new2.db" << false << "integrity check";
        // --force is passed here and in the rows after it, so force does not get past these
        // checks.
        QTest::newRow("restore of a foreign database")
            << "restore"
            << "foreign.db"
            << "new3.db" << true << "not a database of this server";
        QTest::newRow("restore of a text file") << "restore"
                                                << "text.db"
                                                << "new4.db" << true << "not a readable database";
        QTest::newRow("restore of a newer server's database")
            << "restore"
            << "newer.db"
            << "new5.db" << true << "comes from a newer server";
        // Restoring a file onto itself is refused even with --force.
        QTest::newRow("restore onto itself") << "restore"
                                             << "good.db"
                                             << "good.db" << true << "same file";
    }

    // Builds the files named by the rows: good.db from a server started and stopped, existing.db
    // as its copy, damaged.db as its first half, foreign.db as an unrelated SQLite database,
    // newer.db carrying a schema_migrations row with version 100000, and text.db as 8192 'x'
    // bytes.
    void refusals()
    {
        QFETCH(QString, command);
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(bool, force);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString good = dir.filePath(QStringLiteral("good.db"));
        {
            ReferenceServer server(ReferenceServer::Options{false, QStringLiteral("admin-test-pw")});
            QVERIFY2(server.start(), qPrintable(server.errorText()));
            QVERIFY(server.stop());
            QVERIFY(QFile::copy(server.databasePath(), good));
        }
        QVERIFY(QFile::copy(good, dir.filePath(QStringLiteral("existing.db"))));
        QFile good2(good);
        QVERIFY(good2.open(QIODevice::ReadOnly));
        const QByteArray bytes = good2.readAll();
        QFile damaged(dir.filePath(QStringLiteral("damaged.db")));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        // The header and the first pages whole, the rest cut off.
        damaged.write(bytes.left(bytes.size() / 2));
        damaged.close();
        // The sqlite3 exit code is not checked here, while the one for newer.db is.
        QProcess::execute(QStringLiteral("sqlite3"),
            {dir.filePath(QStringLiteral("foreign.db")),
                QStringLiteral("CREATE TABLE t (x); INSERT INTO t VALUES (1);")});
        QVERIFY(QFile::copy(good, dir.filePath(QStringLiteral("newer.db"))));
        QCOMPARE(QProcess::execute(QStringLiteral("sqlite3"),
                     {dir.filePath(QStringLiteral("newer.db")),
                         QStringLiteral("INSERT INTO schema_migrations (version, description, applied_at)"
                                        " VALUES (100000, 'from the future', '2030-01-01')")}),
            0);
        QFile text(dir.filePath(QStringLiteral("text.db")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write(QByteArray(8192, 'x'));
        text.close();

        const QString targetPath = dir.filePath(target);
        // The target's bytes before the command, or empty when it does not exist. After the
        // refusal they must read the same, so nothing was written; a target that was absent still
        // reads empty.
        const QByteArray targetBefore = [&] {
            QFile file(targetPath);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        // backup reads --db and writes --to; restore writes --db and reads --from, so the target
        // goes after --db only for restore.
        QStringList arguments{command, QStringLiteral("--db")};
        if (command == QLatin1String("backup"))
            arguments << dir.filePath(source) << QStringLiteral("--to") << targetPath;
        else
            arguments << targetPath << QStringLiteral("--from") << dir.filePath(source);
        if (force)
            arguments << QStringLiteral("--force");
        const Run run = runServerCommand(arguments);
        // Every refusal exits with 1.
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QFile after(targetPath);
        QCOMPARE(after.open(QIODevice::ReadOnly) ? after.readAll() : QByteArray(), targetBefore);
        QVERIFY(!QFile::exists(targetPath + QStringLiteral(".partial")));
    }
};

QTEST_GUILESS_MAIN(TestServerBackup)
#include "test_server_backup.moc"
