// Several server processes on one PostgreSQL database: markers connected to
// different processes are never handed the same paper, even when they ask
// at the same moment, and one process's connections closing or a process
// starting leaves another's held papers alone; a process that dies leaves
// its held papers waiting for their markers.
#include "support/referenceserver.h"
#include "support/sqlitequery.h"
#include "support/testdatabase.h"
#include "support/wireclient.h"

#include <QtTest>

#include <memory>

namespace {

const QString Password = QStringLiteral("907718");
const QString Project = QStringLiteral("2026期末考试");
const QString Subject = QStringLiteral("数学");

QStringList next13()
{
    return {"yuejuan", "next", Project, Subject, QStringLiteral("第13题"), "sx13"};
}
QStringList score13(const QString &score)
{
    return {"yuejuan", "score", Project, Subject, score, "sx13", ""};
}

} // namespace

class TestServerProcesses : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ReferenceServer> m_first;
    std::unique_ptr<ReferenceServer> m_second;

    QString query(const QString &sql) { return sqliteQuery(m_first->databasePath(), sql); }
    // "MARKER:NUMBER" of the papers held on sx13, with "-" for a hold that
    // waits for its marker, in marker order.
    QString holds()
    {
        return query("SELECT group_concat(n, ' ') FROM (SELECT h.marker || ':' || p.number"
                     " || CASE WHEN h.connection IS NULL THEN '-' ELSE '' END AS n FROM mk_holds h"
                     " JOIN mk_papers p ON p.id = h.paper_id ORDER BY h.marker, p.number)");
    }

private slots:
    void initTestCase()
    {
        if (!testdb::usesPostgres())
            QSKIP("several server processes share only a PostgreSQL database (the *_postgresql run)");
        const QString unavailable = testdb::unavailableReason();
        if (!unavailable.isEmpty())
            QSKIP(qPrintable(unavailable));
    }

    void init()
    {
        m_first = std::make_unique<ReferenceServer>();
        QVERIFY2(m_first->start(), qPrintable(m_first->errorText()));
        ReferenceServer::Options shared;
        shared.demo = false;
        shared.database = m_first->databasePath();
        m_second = std::make_unique<ReferenceServer>(shared);
        QVERIFY2(m_second->start(), qPrintable(m_second->errorText()));
    }
    void cleanup()
    {
        m_second.reset();
        m_first.reset();
    }

    void markersOnTwoProcessesNeverShareAPaper()
    {
        auto a = WireClient::loggedIn(m_first->tcpPort(), "teacher1", Password);
        auto b = WireClient::loggedIn(m_second->tcpPort(), "teacher2", Password);
        QVERIFY(a && b);
        const int papers = query("SELECT paper_count FROM mk_groups WHERE page_key = 'sx13'").toInt();
        QVERIFY(papers >= 4);
        // Both ask at once, then both score, until the group is marked.
        for (int round = 0; round < papers; ++round) {
            QVERIFY(a->sendLine(next13()) && b->sendLine(next13()));
            const QByteArray shownA = a->nextFrame(), shownB = b->nextFrame();
            // While two papers are left, each gets one (neither is refused
            // for the other's choice).
            if (papers - 2 * round >= 2)
                QVERIFY(shownA.size() > 200 && shownB.size() > 200);
            const QStringList held = holds().split(' ', Qt::SkipEmptyParts);
            QVERIFY2(held.size() <= 2, qPrintable(holds()));
            if (held.size() == 2)
                QVERIFY2(held[0].section(':', 1) != held[1].section(':', 1), qPrintable(holds()));
            if (held.isEmpty())
                break;
            QVERIFY(a->sendLine(score13("3")) && b->sendLine(score13("4")));
            QVERIFY(!a->nextFrame().isEmpty() && !b->nextFrame().isEmpty());
        }
        // Every paper marked once, by one of the two.
        QCOMPARE(
            query("SELECT count(*) || '/' || count(DISTINCT paper_id) FROM mk_marks m JOIN mk_papers p"
                  " ON p.id = m.paper_id JOIN mk_groups g ON g.id = p.group_id WHERE g.page_key = 'sx13'"),
            QStringLiteral("%1/%1").arg(papers));
        QCOMPARE(query("SELECT count(*) FROM mk_marks m JOIN mk_papers p ON p.id = m.paper_id"
                       " JOIN mk_groups g ON g.id = p.group_id WHERE g.page_key = 'sx13'"
                       " AND m.marker NOT IN ('teacher1', 'teacher2')"),
            QString("0"));
    }

    void anotherProcessLeavesHeldPapersAlone()
    {
        auto a = WireClient::loggedIn(m_first->tcpPort(), "teacher1", Password);
        auto b = WireClient::loggedIn(m_second->tcpPort(), "teacher2", Password);
        QVERIFY(a && b);
        QVERIFY(a->sendLine(next13()) && a->nextFrame().size() > 200);
        QVERIFY(b->sendLine(next13()) && b->nextFrame().size() > 200);
        QCOMPARE(holds(), QString("teacher1:1 teacher2:2"));
        // Each process counts its connections from one: closing the first
        // process's connection must not set the second's paper aside.
        a.reset();
        QTRY_COMPARE(holds(), QString("teacher1:1- teacher2:2"));
        // A third process starting sets aside only the papers of processes
        // that are gone: none while both run.
        a = WireClient::loggedIn(m_first->tcpPort(), "teacher1", Password);
        QVERIFY(a && a->sendLine(next13()) && a->nextFrame().size() > 200);
        QCOMPARE(holds(), QString("teacher1:1 teacher2:2"));
        ReferenceServer::Options shared;
        shared.demo = false;
        shared.database = m_first->databasePath();
        ReferenceServer third(shared);
        QVERIFY2(third.start(), qPrintable(third.errorText()));
        QCOMPARE(holds(), QString("teacher1:1 teacher2:2"));
        // The first process dies: the next to start sets its papers aside
        // for their markers, and the second's stay with their connection.
        m_first->kill();
        QVERIFY2(third.restart(), qPrintable(third.errorText()));
        QCOMPARE(holds(), QString("teacher1:1- teacher2:2"));
        // teacher1 comes back on the second process and gets his paper.
        auto back = WireClient::loggedIn(m_second->tcpPort(), "teacher1", Password);
        QVERIFY(back && back->sendLine(next13()) && back->nextFrame().size() > 200);
        QCOMPARE(holds(), QString("teacher1:1 teacher2:2"));
    }
};

QTEST_GUILESS_MAIN(TestServerProcesses)
#include "test_server_processes.moc"
