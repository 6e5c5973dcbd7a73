// The load driver's accounts and question groups, loaded by the demo with
// --demo-load-markers on a real server: the options as read from the
// command line, the markers log in with the default password and get papers
// of both groups, the store holds the papers asked for, and a restart loads
// nothing twice.
#include "server/app/commandline.h"
#include "server/demo/loaddemo.h"
#include "support/referenceserver.h"
#include "support/sqlitequery.h"
#include "support/wireclient.h"

#include <QtTest>

using namespace moheng::server;

// Covers parsing of the load demo's command-line options, then a real server started with a small
// load to check logins, paper delivery, stored counts and a restart.
class TestServerLoadDemo : public QObject
{
    Q_OBJECT

private slots:
    void options_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // -1 marks a row the parser must refuse; the paper columns are not read in that case.
        QTest::addColumn<int>("markers"); // -1: refused
        QTest::addColumn<int>("papers");
        QTest::addColumn<int>("doublePapers");
        // With no options there are no load markers and 20000 papers in each group.
        QTest::newRow("default") << QStringList{} << 0 << 20000 << 20000;
        // A single count applies to both groups, while "9,4" sets the single-marked and the
        // double-marked groups apart.
        QTest::newRow("one count for both")
            << QStringList{"--demo-load-markers", "5", "--demo-load-papers", "7"} << 5 << 7 << 7;
        QTest::newRow("a count each") << QStringList{"--demo-load-papers", "9,4"} << 0 << 9 << 4;
        // Refused: a negative or too large marker count (20001 is refused), zero papers, more than
        // two counts, and an empty second count.
        QTest::newRow("markers negative") << QStringList{"--demo-load-markers", "-1"} << -1 << 0 << 0;
        QTest::newRow("markers too many") << QStringList{"--demo-load-markers", "20001"} << -1 << 0 << 0;
        QTest::newRow("no papers") << QStringList{"--demo-load-papers", "0"} << -1 << 0 << 0;
        QTest::newRow("three counts") << QStringList{"--demo-load-papers", "1,2,3"} << -1 << 0 << 0;
        QTest::newRow("second count missing") << QStringList{"--demo-load-papers", "5,"} << -1 << 0 << 0;
    }
    void options()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, markers);
        QFETCH(int, papers);
        QFETCH(int, doublePapers);
        // The program name and --db are always added, so only the demo options change from row to
        // row; a refusal must name a --demo-load option in its message.
        const auto result = parseCommandLine(QStringList{"moheng-server", "--db", "x.db"} + arguments);
        if (markers < 0) {
            QVERIFY(!result.options);
            QVERIFY2(result.message.contains("--demo-load"), qPrintable(result.message));
            return;
        }
        QVERIFY2(result.options, qPrintable(result.message));
        QCOMPARE(result.options->demoLoadMarkers, markers);
        QCOMPARE(result.options->demoLoadPapers, papers);
        QCOMPARE(result.options->demoLoadDoublePapers, doublePapers);
    }

    void markersMarkBothGroups()
    {
        ReferenceServer::Options options;
        // Three markers, four papers in the single-marked group and two in the double-marked
        // group.
        options.extraArgs = {"--demo-load-markers", "3", "--demo-load-papers", "4,2"};
        ReferenceServer server(options);
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        const QString project = QString::fromUtf8(LoadDemoProject);
        const QString subject = QString::fromUtf8(LoadDemoSubject);
        struct Group
        {
            QString name, key;
        };
        // Each group gets a fresh connection logged in as loadDemoMarker(2) with the default
        // password, which shows one marker may mark both groups. A reply frame longer than 100
        // bytes is taken as a delivered paper.
        for (const Group &group : {Group{QStringLiteral("第1题"), QString::fromLatin1(LoadDemoSingleKey)},
                 Group{QStringLiteral("第2题"), QString::fromLatin1(LoadDemoDoubleKey)}}) {
            WireClient client;
            QVERIFY(client.connectTo(server.tcpPort()));
            QVERIFY(client.login(loadDemoMarker(2), QStringLiteral("907718")).startsWith("loginsuccess"));
            QVERIFY(client.sendLine({"yuejuan", "next", project, subject, group.name, group.key}));
            const QByteArray paper = client.nextFrame();
            QVERIFY2(paper.size() > 100, paper.constData());
        }
        const QString db = server.databasePath();
        // Counts the papers of a group by joining each paper to its group's page key.
        auto papersOf = [&](const char *key) {
            return sqliteQuery(db,
                QStringLiteral("SELECT count(*) FROM mk_papers p JOIN mk_groups g ON g.id = p.group_id"
                               " WHERE g.page_key = '%1'")
                    .arg(QString::fromLatin1(key)));
        };
        // Load accounts are counted by their "load" name prefix; the three here match the marker
        // count asked for.
        const QString accounts = QStringLiteral("SELECT count(*) FROM accounts WHERE name LIKE 'load%'");
        QCOMPARE(sqliteQuery(db, accounts), QStringLiteral("3"));
        QCOMPARE(papersOf(LoadDemoSingleKey), QStringLiteral("4"));
        QCOMPARE(papersOf(LoadDemoDoubleKey), QStringLiteral("2"));
        QCOMPARE(
            sqliteQuery(db, QStringLiteral("SELECT double_marking FROM mk_groups WHERE page_key = 'load2'")),
            QStringLiteral("1"));
        // After a restart the counts are unchanged, so a second load on the same store adds no
        // accounts and no papers.
        QVERIFY(server.restart());
        QCOMPARE(sqliteQuery(db, accounts), QStringLiteral("3"));
        QCOMPARE(papersOf(LoadDemoSingleKey), QStringLiteral("4"));
    }
};

QTEST_GUILESS_MAIN(TestServerLoadDemo)
#include "test_server_loaddemo.moc"
