// Papers handed out belong to the connection that was shown them: a score
// lands on that paper and no other. A paper whose connection closed waits a
// grace period (here a few seconds, set on the command line) for its marker
// to come back, also after a server restart, and then returns to the pool
// whatever order the marker's connections closed in. An exceptional paper
// is recorded once and kept apart from marks, including the 0 the
// workstation submits right after the report.
#include "marking/markingframes.h"
#include "support/referenceserver.h"
#include "support/sqlitequery.h"
#include "support/wireclient.h"

#include <QThread>
#include <QtTest>

#include <memory>

using namespace moheng::marking;

namespace {

const QString Password = QStringLiteral("907718");
const QString Project = QStringLiteral("2026期末考试");
const QString Subject = QStringLiteral("数学");
constexpr int GraceSeconds = 3;

QStringList next13()
{
    return {"yuejuan", "next", Project, Subject, QStringLiteral("第13题"), "sx13"};
}
QStringList score13(const QString &score)
{
    return {"yuejuan", "score", Project, Subject, score, "sx13", ""};
}

QByteArray ask(WireClient &client, const QStringList &fields)
{
    return client.sendLine(fields) ? client.nextFrame() : QByteArray();
}

std::optional<PaperCounters> counters(const QByteArray &frame)
{
    return parsePaperSlots(frame).counters;
}

} // namespace

class TestServerHolds : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ReferenceServer> m_server;

    // "NUMBER=MARKER:SCORE" of the group's marks in paper order.
    QString marks()
    {
        return sqliteQuery(m_server->databasePath(),
            "SELECT group_concat(n, ' ') FROM (SELECT p.number || '=' || m.marker || ':' || m.score AS n"
            " FROM mk_marks m JOIN mk_papers p ON p.id = m.paper_id JOIN mk_groups g ON g.id = p.group_id"
            " WHERE g.page_key = 'sx13' ORDER BY p.number)");
    }
    // The paper number each marker holds, "MARKER:NUMBER" in marker order.
    QString holds()
    {
        return sqliteQuery(m_server->databasePath(),
            "SELECT group_concat(n, ' ') FROM (SELECT h.marker || ':' || p.number AS n FROM mk_holds h"
            " JOIN mk_papers p ON p.id = h.paper_id ORDER BY h.marker, p.number)");
    }
    std::unique_ptr<WireClient> marker(const QString &name)
    {
        return WireClient::loggedIn(m_server->tcpPort(), name, Password);
    }

private slots:
    void init()
    {
        ReferenceServer::Options options;
        options.extraArgs = {"--hold-grace", QString::number(GraceSeconds)};
        m_server = std::make_unique<ReferenceServer>(options);
        QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
    }
    void cleanup() { m_server.reset(); }

    void eachConnectionScoresThePaperItWasShown()
    {
        auto a = marker("teacher1");
        auto b = marker("teacher1");
        QVERIFY(a && b);
        QVERIFY(ask(*a, next13()).size() > 200);
        QVERIFY(ask(*b, next13()).size() > 200);
        QCOMPARE(holds(), QString("teacher1:1 teacher1:2"));
        // B scores first: his score is for paper 2, the one he was shown.
        QVERIFY(ask(*b, score13("5")).size() > 200);
        QCOMPARE(marks(), QString("2=teacher1:5"));
        QVERIFY(ask(*a, score13("7")).size() > 200);
        QCOMPARE(marks(), QString("1=teacher1:7 2=teacher1:5"));
        // A's paper came again only to A: asking again on A repeats it.
        const QByteArray shown = ask(*a, next13());
        QCOMPARE(ask(*a, next13()), shown);
    }

    void reconnectingMarkerGetsHisPaperWithinTheGrace()
    {
        auto first = marker("teacher1");
        QVERIFY(first);
        QVERIFY(ask(*first, next13()).size() > 200);
        first->close();
        auto other = marker("teacher2");
        QVERIFY(other);
        // Paper 1 waits for teacher1: teacher2 is given paper 2.
        QVERIFY(ask(*other, next13()).size() > 200);
        QCOMPARE(holds(), QString("teacher1:1 teacher2:2"));
        auto again = marker("teacher1");
        QVERIFY(again);
        // A score on a connection that was shown no paper is not stored on
        // the waiting one; the answer hands that paper over.
        QVERIFY(ask(*again, score13("4")).size() > 200);
        QCOMPARE(marks(), QString());
        QVERIFY(ask(*again, next13()).size() > 200);
        QVERIFY(ask(*again, score13("4")).size() > 200);
        QCOMPARE(marks(), QString("1=teacher1:4"));
        // Now he holds paper 3; he leaves and does not come back in time.
        QCOMPARE(holds(), QString("teacher1:3 teacher2:2"));
        again->close();
        QThread::msleep(GraceSeconds * 1000 + 500);
        QVERIFY(ask(*other, score13("6")).size() > 200);
        QCOMPARE(holds(), QString("teacher2:3"));
    }

    void noHoldOutlivesItsGrace_data()
    {
        QTest::addColumn<bool>("handedFirst");
        QTest::newRow("connection shown the paper closes first") << true;
        QTest::newRow("other connection closes first") << false;
    }
    void noHoldOutlivesItsGrace()
    {
        QFETCH(bool, handedFirst);
        auto shown = marker("teacher1");
        auto idle = marker("teacher1");
        QVERIFY(shown && idle);
        QVERIFY(ask(*shown, next13()).size() > 200);
        if (handedFirst) {
            shown->close();
            idle->close();
        } else {
            idle->close();
            shown->close();
        }
        QThread::msleep(GraceSeconds * 1000 + 500);
        // teacher2 marks the whole group, paper 1 included: nothing stays
        // held by the marker who left.
        auto other = marker("teacher2");
        QVERIFY(other);
        QByteArray frame = ask(*other, next13());
        for (int i = 0; i < 10 && frame.size() > 200; ++i)
            frame = ask(*other, score13("3"));
        QCOMPARE(frame, QByteArray("isover0").leftJustified(40, ' '));
        QCOMPARE(marks(), QString("1=teacher2:3 2=teacher2:3 3=teacher2:3 4=teacher2:3 5=teacher2:3"));
    }

    void anotherLoginOnTheConnectionSetsThePapersAside()
    {
        // A shared school PC: teacher1 leaves a paper on screen and teacher2
        // logs in on the same connection. teacher1's paper must not stay held
        // for as long as teacher2 keeps the connection open.
        auto shared = marker("teacher1");
        QVERIFY(shared);
        QVERIFY(ask(*shared, next13()).size() > 200);
        QCOMPARE(shared->login("teacher2", Password), QString("loginsuccess&IsNoManager"));
        QVERIFY(ask(*shared, next13()).size() > 200);
        QCOMPARE(holds(), QString("teacher1:1 teacher2:2"));
        // teacher2's score lands on his own paper, never on teacher1's.
        QVERIFY(ask(*shared, score13("5")).size() > 200);
        QCOMPARE(marks(), QString("2=teacher2:5"));
        QThread::msleep(GraceSeconds * 1000 + 500);
        // After the grace teacher1's paper is back in the pool.
        QVERIFY(ask(*shared, score13("6")).size() > 200);
        QCOMPARE(marks(), QString("2=teacher2:5 3=teacher2:6"));
        QCOMPARE(holds(), QString("teacher2:1"));
    }

    void graceRunsFromARestart()
    {
        auto first = marker("teacher1");
        QVERIFY(first);
        QVERIFY(ask(*first, next13()).size() > 200);
        m_server->kill();
        QVERIFY2(m_server->restart(), qPrintable(m_server->errorText()));
        auto other = marker("teacher2");
        QVERIFY(other);
        QVERIFY(ask(*other, next13()).size() > 200);
        QCOMPARE(holds(), QString("teacher1:1 teacher2:2"));
        auto again = marker("teacher1");
        QVERIFY(again);
        QVERIFY(ask(*again, next13()).size() > 200);
        QVERIFY(ask(*again, score13("9")).size() > 200);
        QCOMPARE(marks(), QString("1=teacher1:9"));
    }

    void exceptionalPaperIsRecordedOnceAndNotMarked()
    {
        auto client = marker("teacher1");
        QVERIFY(client);
        QVERIFY(ask(*client, next13()).size() > 200);
        QVERIFY(ask(*client, score13("8")).size() > 200);
        QCOMPARE(counters(ask(*client, score13("9")))->average, QString("8.5"));
        // Paper 3 is reported, 2,000 times in one burst, each answered.
        const QStringList report{"yuejuan", "except_sj", Project, Subject};
        for (int i = 0; i < 2000; ++i)
            QVERIFY(client->sendLine(report));
        for (int i = 0; i < 2000; ++i)
            QCOMPARE(client->nextText(), QString("except_sjok"));
        // The workstation then submits 0 for the reported paper: no mark.
        const auto after = counters(ask(*client, score13("0")));
        QVERIFY(after);
        QCOMPARE(after->marked, QString("2"));
        QCOMPARE(after->average, QString("8.5"));
        QCOMPARE(sqliteQuery(m_server->databasePath(),
                     "SELECT p.number || '|' || e.marker || '|' || e.pass FROM mk_exceptions e"
                     " JOIN mk_papers p ON p.id = e.paper_id"),
            QString("3|teacher1|1"));
        QCOMPARE(marks(), QString("1=teacher1:8 2=teacher1:9"));
        // The reported paper waits for the exceptional-paper handling: it
        // is not handed out for marking again.
        QVERIFY(ask(*client, score13("1")).size() > 200);
        QCOMPARE(ask(*client, score13("1")), QByteArray("isover0").leftJustified(40, ' '));
        QCOMPARE(marks(), QString("1=teacher1:8 2=teacher1:9 4=teacher1:1 5=teacher1:1"));
    }
};

QTEST_GUILESS_MAIN(TestServerHolds)
#include "test_server_holds.moc"
