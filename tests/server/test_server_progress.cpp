// The progress figures a manager and a marker read while markers mark the
// demo exam: per group marks given and left, equal to the stored marks; per
// marker count, average and seconds from hand-out to score; markers who have
// not started. Markers see only their subjects, and nothing while the switch
// 禁止查看进度 is on.
#include "support/referenceserver.h"
#include "support/sqlitequery.h"
#include "support/wireclient.h"

#include <QRegularExpression>
#include <QThread>
#include <QtTest>

namespace {

// Runs one reference server for the whole test, logs a manager and two markers in over TCP, has
// the markers score papers of group sx13, and checks the progress replies against counts read
// straight from the server's database. headed cuts the success prefix off a reply so that
// groupRecords and markerRecords can pick records out with regular expressions. Any other reply
// comes back in angle brackets, which no record pattern matches. whoMaySee sets the hiding switch
// through the administrator's servercfg request and then asks as the row's user. The server starts
// once, so marks given in figuresFollowTheMarks remain for whoMaySee.
const QString Password = QStringLiteral("907718");
const QString AdminPassword = QStringLiteral("admin-test-pw");
const QString Project = QStringLiteral("2026期末考试");
const QString Subject = QStringLiteral("数学");

// "NAME:KEY:MARKED/LEFT" of each group record, in payload order.
QStringList groupRecords(const QString &payload)
{
    // The name stops at the first ';' and the key at the first '>', so <tizu
    // name=第13题;enname=sx13><sj_count>4</sj_count><sj_count>1</sj_count></tizu> becomes
    // "第13题:sx13:4/1".
    static const QRegularExpression record(QStringLiteral(
        "<tizu name=([^;]*);enname=([^>]*)><sj_count>(\\d+)</sj_count><sj_count>(\\d+)</sj_count></tizu>"));
    QStringList records;
    for (const auto &match : record.globalMatch(payload))
        records << QStringLiteral("%1:%2:%3/%4")
                       .arg(match.captured(1), match.captured(2), match.captured(3), match.captured(4));
    return records;
}

// The average stays text so that its two-decimal form, such as "6.00", is compared exactly;
// seconds is parsed as a number for range checks.
struct MarkerRecord
{
    QString marker;
    int count = 0;
    QString average;
    double seconds = 0;
};

QList<MarkerRecord> markerRecords(const QString &payload)
{
    // The school element must be present but is not captured; a record that does not fit the whole
    // pattern is skipped, so the list comes out shorter.
    static const QRegularExpression record(
        QStringLiteral("<yjer>([^<]*)</yjer><yjcount>(\\d+)</yjcount><avg_score>([^<]*)</avg_score>"
                       "<avg_speed>([^<]*)</avg_speed><yjer_school>[^<]*</yjer_school>"));
    QList<MarkerRecord> records;
    for (const auto &match : record.globalMatch(payload))
        records << MarkerRecord{
            match.captured(1), match.captured(2).toInt(), match.captured(3), match.captured(4).toDouble()};
    return records;
}

} // namespace

class TestServerProgress : public QObject
{
    Q_OBJECT

private:
    // Started in initTestCase and killed in cleanupTestCase, so marks and switch settings carry
    // over from one test function to the next.
    ReferenceServer m_server;

    // The reply after prefix "&"; the whole reply in angle brackets otherwise.
    static QString headed(WireClient &client, const QStringList &fields, const QString &prefix)
    {
        const QString reply = client.ask(fields);
        // With prefix "getYjProgress&success", the reply "getYjProgress&success&<subject ..."
        // yields "<subject ...", and "getYjProgress&refused" yields "<getYjProgress&refused>".
        return reply.startsWith(prefix + u'&') ? reply.mid(prefix.size() + 1) : u'<' + reply + u'>';
    }

    std::unique_ptr<WireClient> login(const QString &name)
    {
        return WireClient::loggedIn(m_server.tcpPort(), name, name == "admin" ? AdminPassword : Password);
    }
    // Marks count papers of group sx13 with score, waiting pause ms between
    // being shown each paper and scoring it.
    static bool mark(WireClient &marker, const QStringList &scores, int pauseMs = 0)
    {
        for (const QString &score : scores) {
            // A frame under 200 bytes is not taken as a paper, and any non-null reply to the score
            // is accepted; the first failure stops the loop, and earlier scores stay given.
            if (!marker.sendLine({"yuejuan", "next", Project, Subject, QStringLiteral("第13题"), "sx13"})
                || marker.nextFrame().size() < 200)
                return false;
            // The pause falls between receiving the paper and sending its score, which is the span
            // the marker detail reports as seconds.
            QThread::msleep(pauseMs);
            if (!marker.sendLine({"yuejuan", "score", Project, Subject, score, "sx13", ""})
                || marker.nextFrame().isNull())
                return false;
        }
        return true;
    }
    // "MARKED/LEFT" of sx13 as the stored marks and queue say.
    QString storedSx13()
    {
        // Left is the group's largest paper_count minus the marks on its papers; the left join
        // lets unmarked papers in without adding to count(m.id). With paper_count 5 and four marks
        // it reads "4/1".
        return sqliteQuery(m_server.databasePath(),
            "SELECT (SELECT count(*) FROM mk_marks m JOIN mk_papers p ON p.id = m.paper_id"
            " JOIN mk_groups g ON g.id = p.group_id WHERE g.page_key = 'sx13') || '/' ||"
            " (SELECT max(g.paper_count) - count(m.id) FROM mk_groups g JOIN mk_papers p ON p.group_id = g.id"
            " LEFT JOIN mk_marks m ON m.paper_id = p.id WHERE g.page_key = 'sx13')");
    }
    QString sx13Number()
    {
        // This is the group's database id, which getTizuUserListDetail takes as its group number
        // and the progress payload shows inside tname.
        return sqliteQuery(m_server.databasePath(), "SELECT id FROM mk_groups WHERE page_key = 'sx13'");
    }

private slots:
    void initTestCase() { QVERIFY2(m_server.start(), qPrintable(m_server.errorText())); }
    void cleanupTestCase() { m_server.kill(); }

    void figuresFollowTheMarks()
    {
        auto manager = login("manager1");
        QVERIFY(manager);
        // Nothing marked: every paper left, a double-marked paper twice.
        QCOMPARE(
            groupRecords(headed(*manager, {"setting", "getYjProgress", Project}, "getYjProgress&success")),
            QStringList({"第13题:sx13:0/5", "第14题:sx14:0/6"}));
        // Before anyone marks, both markers of the group are listed as not started, each as a <u>
        // name followed by an empty <s>.
        QCOMPARE(manager->ask({"setting", "getTizuUserListDetail", Project, Subject, sx13Number()}),
            QString("getTizuUserListDetailsuccess&<u>teacher1</u><s></s><u>teacher2</u><s></s>"));

        auto first = login("teacher1");
        auto second = login("teacher2");
        QVERIFY(first && second);
        // teacher1 gives 4, 6 and 8 at once, which is three marks averaging 6.00. teacher2 waits
        // 1.1 s before his 10, so his seconds are at least 1. Four marks in all leave sx13 at 4/1.
        QVERIFY(mark(*first, {"4", "6", "8"}));
        QVERIFY(mark(*second, {"10"}, 1100));

        const QString progress
            = headed(*manager, {"setting", "getYjProgress", Project}, "getYjProgress&success");
        QCOMPARE(groupRecords(progress), QStringList({"第13题:sx13:4/1", "第14题:sx14:0/6"}));
        QCOMPARE(storedSx13(), QString("4/1"));
        QVERIFY2(progress.startsWith(QStringLiteral("<subject name=数学><tizu")), qPrintable(progress));
        QVERIFY(progress.contains(QStringLiteral("<tname>%1</tname>").arg(sx13Number())));

        const auto markers = markerRecords(headed(
            *manager, {"setting", "getYjTizuDetail", Project, Subject, "sx13"}, "getYjTizuDetail&success"));
        QCOMPARE(markers.size(), 2);
        QCOMPARE(markers[0].marker, QString("teacher1"));
        QCOMPARE(markers[0].count, 3);
        QCOMPARE(markers[0].average, QString("6.00"));
        QCOMPARE(markers[1].marker, QString("teacher2"));
        QCOMPARE(markers[1].count, 1);
        QCOMPARE(markers[1].average, QString("10.00"));
        // Measured by the server from hand-out to score.
        QVERIFY2(markers[1].seconds >= 1.0 && markers[1].seconds < 10,
            qPrintable(QString::number(markers[1].seconds)));
        // teacher1 scored without a pause, so his seconds must stay below teacher2's.
        QVERIFY(markers[0].seconds < markers[1].seconds);
        // Once both markers have marked, the not-started list is empty.
        QCOMPARE(manager->ask({"setting", "getTizuUserListDetail", Project, Subject, sx13Number()}),
            QString("getTizuUserListDetailsuccess&"));

        // The marker's own window reads the same figures for his subject.
        QCOMPARE(groupRecords(headed(*first, {"setting", "getYjSingleProgress", Project, Subject},
                     "getYjSingleProgress&success")),
            QStringList({"第13题:sx13:4/1", "第14题:sx14:0/6"}));
    }

    // With the switch on, a marker is refused both his subject's progress and the group's markers,
    // while a manager still reads them. A marker is also refused another subject and the whole
    // project.
    void whoMaySee_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QStringList>("request");
        QTest::addColumn<bool>("hidden"); // switch 禁止查看进度 on
        QTest::addColumn<QString>("replyStart");
        const QStringList single{"setting", "getYjSingleProgress", Project, Subject};
        const QStringList detail{"setting", "getYjTizuDetail", Project, Subject, "sx13"};
        QTest::newRow("marker, his subject")
            << "teacher1" << single << false << "getYjSingleProgress&success&";
        QTest::newRow("marker, his group's markers")
            << "teacher1" << detail << false << "getYjTizuDetail&success&";
        QTest::newRow("marker, progress hidden")
            << "teacher1" << single << true << "getYjSingleProgress&refused";
        QTest::newRow("marker, markers hidden") << "teacher1" << detail << true << "getYjTizuDetail&refused";
        QTest::newRow("manager, progress hidden")
            << "manager1" << single << true << "getYjSingleProgress&success&";
        QTest::newRow("marker, another subject")
            << "teacher1" << QStringList{"setting", "getYjSingleProgress", Project, "语文"} << false
            << "getYjSingleProgress&refused";
        QTest::newRow("marker, whole project")
            << "teacher1" << QStringList{"setting", "getYjProgress", Project} << false
            << "getYjProgress&refused";
        // A group number from another project gives an empty not-started list rather than a
        // refusal.
        QTest::newRow("manager, group number of another project")
            << "manager1" << QStringList{"setting", "getTizuUserListDetail", "期中联考", Subject, "1"}
            << false << "getTizuUserListDetailsuccess&";
        QTest::newRow("manager, no project")
            << "manager1" << QStringList{"setting", "getYjProgress", ""} << false << "getYjProgress&refused";
    }
    void whoMaySee()
    {
        QFETCH(QString, user);
        QFETCH(QStringList, request);
        QFETCH(bool, hidden);
        QFETCH(QString, replyStart);
        auto admin = login("admin");
        QVERIFY(admin);
        // Option 2 is set for every row, because all rows share the one server and its settings.
        QCOMPARE(admin->ask({"setting", "servercfg", "YuMingSvrCfgSave", "test",
                     QStringLiteral("<op>2;%1</op>").arg(hidden ? "yes" : "no")}),
            QString("YMSvrCfgSave&success"));
        auto client = login(user);
        QVERIFY(client);
        const QString reply = client->ask(request);
        QVERIFY2(reply.startsWith(replyStart), qPrintable(reply));
        // A success row of the not-started request must carry nothing after its prefix.
        if (replyStart.endsWith("success&") && request.at(1) == "getTizuUserListDetail")
            QCOMPARE(reply, replyStart);
    }
};

QTEST_GUILESS_MAIN(TestServerProgress)
#include "test_server_progress.moc"
