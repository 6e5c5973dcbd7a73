// Two server processes on one PostgreSQL database, over real TCP: an
// administrator connected to one sees the markers of the other in the
// online list with their state, his message and his forced log-off reach a
// marker connected to the other, rights taken on one hold on the other,
// failed logins count on both, and when a
// process is killed its markers' papers go back to the pool within the
// sweep while every score answered before the kill stays stored.
#include "core/gbk.h"
#include "support/referenceserver.h"
#include "support/sqlitequery.h"
#include "support/testdatabase.h"
#include "support/wireclient.h"

#include <QRegularExpression>
#include <QtTest>

#include <memory>

namespace {

const QString Password = QStringLiteral("907718");
const QString Project = QStringLiteral("2026期末考试");
const QString Subject = QStringLiteral("数学");
const QString Name13 = QStringLiteral("第13题");

QStringList next13()
{
    return {"yuejuan", "next", Project, Subject, Name13, "sx13"};
}
QStringList score13(const QString &score)
{
    return {"yuejuan", "score", Project, Subject, score, "sx13", ""};
}
QStringList reviewFirst13()
{
    return {"yuejuan", "back_first", Project, Subject, Name13, "sx13"};
}
QStringList message(const QString &to, const QString &text)
{
    return {"setting", "sendMsg", Project, Subject, "sx13", to, text};
}

// account -> "STATE/PROJECT" from the online list's reply.
QHash<QString, QString> onlineStates(const QString &reply)
{
    static const QRegularExpression record(
        QStringLiteral("<([^;>]*);([^;>]*);(\\d);(\\d+);(\\d+);([^;>]*);([^;>]*);([^;>]*);([^;>]*)>"));
    QHash<QString, QString> states;
    for (const auto &match : record.globalMatch(reply.mid(30)))
        states.insert(match.captured(1), match.captured(3) + '/' + match.captured(7));
    return states;
}

} // namespace

class TestServerProcessLink : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ReferenceServer> m_first;
    std::unique_ptr<ReferenceServer> m_second;

    QString query(const QString &sql) { return sqliteQuery(m_first->databasePath(), sql); }
    QByteArray ask(WireClient &client, const QStringList &fields)
    {
        return client.sendLine(fields) ? client.nextFrame() : QByteArray();
    }
    QHash<QString, QString> online(WireClient &manager)
    {
        const QString reply = manager.ask({"setting", "getOnlineStatus", "all"});
        if (reply.left(30) != QStringLiteral("getOnlineStatus&success").leftJustified(30))
            return {{"<reply>", reply}};
        return onlineStates(reply);
    }
    QString heldBy(const QString &marker)
    {
        return query("SELECT p.number || CASE WHEN h.connection IS NULL THEN '-' ELSE '' END FROM mk_holds h"
                     " JOIN mk_papers p ON p.id = h.paper_id WHERE h.marker = '"
            + marker + "'");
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
        // A short sweep, and papers of a dead process back in the pool at
        // once, so the kill is seen within a test's patience; two failed
        // logins of an account lock it for a long while.
        const QStringList shared{"--process-sweep-ms", "300", "--hold-grace", "0", "--login-free-failures",
            "1", "--login-delay-ms", "60000", "--login-delay-max-ms", "60000"};
        ReferenceServer::Options first;
        first.extraArgs = shared;
        m_first = std::make_unique<ReferenceServer>(first);
        QVERIFY2(m_first->start(), qPrintable(m_first->errorText()));
        ReferenceServer::Options second = first;
        second.demo = false;
        second.database = m_first->databasePath();
        m_second = std::make_unique<ReferenceServer>(second);
        QVERIFY2(m_second->start(), qPrintable(m_second->errorText()));
    }
    void cleanup()
    {
        m_second.reset();
        m_first.reset();
    }

    void onlineListShowsEveryProcess()
    {
        auto manager = WireClient::loggedIn(m_first->tcpPort(), "manager1", Password);
        auto marking = WireClient::loggedIn(m_second->tcpPort(), "teacher1", Password);
        auto reviewing = WireClient::loggedIn(m_second->tcpPort(), "teacher2", Password);
        auto idle = WireClient::loggedIn(m_second->tcpPort(), "teacher3", Password);
        QVERIFY(manager && marking && reviewing && idle);
        QVERIFY(ask(*reviewing, next13()).size() > 200);
        QVERIFY(!ask(*reviewing, score13("5")).isNull());
        QVERIFY(ask(*reviewing, reviewFirst13()).size() > 150);
        QVERIFY(ask(*marking, next13()).size() > 200);

        const QHash<QString, QString> states = online(*manager);
        QCOMPARE(states.value("teacher1"), "1/" + Project);
        QCOMPARE(states.value("teacher2"), "2/" + Project);
        QCOMPARE(states.value("teacher3"), QString("0/"));
        QVERIFY(states.contains("manager1"));
        // Back from review to marking shows on the other process too.
        QVERIFY(ask(*reviewing, next13()).size() > 200);
        QCOMPARE(online(*manager).value("teacher2"), "1/" + Project);

        // A closed connection leaves the list.
        idle.reset();
        QTRY_VERIFY(!online(*manager).contains("teacher3"));
    }

    void messagesReachMarkersOnTheOtherProcess()
    {
        auto manager = WireClient::loggedIn(m_first->tcpPort(), "manager1", Password);
        auto marking = WireClient::loggedIn(m_second->tcpPort(), "teacher1", Password);
        auto reviewing = WireClient::loggedIn(m_second->tcpPort(), "teacher2", Password);
        QVERIFY(manager && marking && reviewing);
        QVERIFY(ask(*marking, next13()).size() > 200);
        QVERIFY(ask(*reviewing, next13()).size() > 200);
        QVERIFY(!ask(*reviewing, score13("5")).isNull());
        QVERIFY(ask(*reviewing, reviewFirst13()).size() > 150);

        // Marking: at once.
        const QString text = QStringLiteral("请注意给分标准");
        QCOMPARE(manager->ask(message("teacher1", text)), QStringLiteral("sendMsg&success"));
        QCOMPARE(marking->nextFrame(), moheng::toGbk(QStringLiteral("MsgAdmin&") + text));

        // In review: it waits for his next paper, then comes before it.
        QCOMPARE(manager->ask(message("teacher2", text)), QStringLiteral("sendMsg&success"));
        QVERIFY(reviewing->noFrameWithin(300));
        QVERIFY(reviewing->sendLine(next13()));
        QCOMPARE(reviewing->nextFrame(), moheng::toGbk(QStringLiteral("MsgAdmin&") + text));
        QVERIFY(reviewing->nextFrame().size() > 200);

        // Offline: waits for the marker wherever he logs in next, and goes
        // out once only.
        marking.reset();
        QTRY_VERIFY(!online(*manager).contains("teacher1"));
        QCOMPARE(manager->ask(message("teacher1", text)), QStringLiteral("sendMsg&offline"));
        auto later = WireClient::loggedIn(m_second->tcpPort(), "teacher1", Password);
        QVERIFY(later && later->sendLine(next13()));
        QCOMPARE(later->nextFrame(), moheng::toGbk(QStringLiteral("MsgAdmin&") + text));
        QVERIFY(later->nextFrame().size() > 200);
        QVERIFY(ask(*later, score13("4")).size() > 200);
        QCOMPARE(query("SELECT count(*) FROM process_messages"), QString("0"));
    }

    void forcedLogOffReachesTheOtherProcess()
    {
        auto manager = WireClient::loggedIn(m_first->tcpPort(), "manager1", Password);
        auto marking = WireClient::loggedIn(m_second->tcpPort(), "teacher1", Password);
        auto other = WireClient::loggedIn(m_first->tcpPort(), "teacher2", Password);
        QVERIFY(manager && marking && other);
        QVERIFY(ask(*marking, next13()).size() > 200);
        const QString held = heldBy("teacher1");
        QVERIFY(!held.isEmpty());

        QCOMPARE(
            manager->ask({"KickTeacherOffline", "teacher1"}), QStringLiteral("KickTeacherOffline&success&1"));
        QVERIFY(marking->waitForClosedByServer());
        // His paper is in the pool at once: the next marker who asks gets it.
        QCOMPARE(heldBy("teacher1"), QString());
        QVERIFY(ask(*other, next13()).size() > 200);
        QCOMPARE(heldBy("teacher2"), held);
        QTRY_VERIFY(!online(*manager).contains("teacher1"));
    }

    void rightsTakenOnOneProcessHoldOnTheOther()
    {
        auto admin = WireClient::loggedIn(m_first->tcpPort(), "admin", "admin-test-pw");
        auto manager = WireClient::loggedIn(m_second->tcpPort(), "manager1", Password);
        QVERIFY(admin && manager);
        QVERIFY(manager->ask({"setting", "getOnlineStatus", "all"}).startsWith("getOnlineStatus&success"));
        QCOMPARE(
            admin->ask({"setting", "SaveTeacher", "manager1", "普通教师"}), QString("SaveTeacher&success"));
        QCOMPARE(manager->ask({"setting", "getOnlineStatus", "all"}), QString("getOnlineStatus&refused"));
        // Deleted on the first process: his connection on the second ends.
        QCOMPARE(admin->ask({"setting", "deleteTeacher", "user_Name", "manager1"}),
            QString("deleteTeacher&succes"));
        QVERIFY(manager->waitForClosedByServer());
    }

    void failedLoginsCountOnEveryProcess()
    {
        // Two failures on the first process lock the account for a minute;
        // the right password on the second is refused without a check.
        WireClient first, second;
        QVERIFY(first.connectTo(m_first->tcpPort()) && second.connectTo(m_first->tcpPort()));
        QCOMPARE(first.login("teacher2", "wrong-password"), QStringLiteral("用户名或密码错误"));
        // The second failure's refusal is itself answered after the lock.
        QVERIFY(second.sendLine({"teacherlogin", "teacher2", "wrong-again"}));
        QVERIFY(second.noFrameWithin(1000));
        WireClient client;
        QVERIFY(client.connectTo(m_second->tcpPort()));
        QVERIFY(client.sendLine({"teacherlogin", "teacher2", Password}));
        QVERIFY(client.noFrameWithin(1000));
        // Another account from the same address is not locked.
        QVERIFY(WireClient::loggedIn(m_second->tcpPort(), "teacher3", Password));
    }

    void killedProcessGivesItsPapersBack()
    {
        auto manager = WireClient::loggedIn(m_first->tcpPort(), "manager1", Password);
        auto survivor = WireClient::loggedIn(m_first->tcpPort(), "teacher2", Password);
        auto doomed = WireClient::loggedIn(m_second->tcpPort(), "teacher1", Password);
        QVERIFY(manager && survivor && doomed);
        // teacher1 scores two papers on the second process and holds a third.
        QStringList answered;
        for (const QString &value : {QString("3"), QString("4")}) {
            QVERIFY(ask(*doomed, next13()).size() > 200);
            answered << heldBy("teacher1") + ':' + value;
            QVERIFY(ask(*doomed, score13(value)).size() > 200);
        }
        const QString held = heldBy("teacher1");
        QVERIFY(!held.isEmpty() && !held.endsWith('-'));
        QVERIFY(online(*manager).contains("teacher1"));

        m_second->kill();
        // Within the sweep the papers of the dead process are set aside
        // (for a grace of 0 here) and its markers leave the list.
        QTRY_VERIFY_WITH_TIMEOUT(heldBy("teacher1") == held + '-', 5000);
        QTRY_VERIFY(!online(*manager).contains("teacher1"));
        // teacher2 on the first process marks what is left, the held paper
        // among it, and nothing twice.
        QStringList shown;
        for (int i = 0; i < 100; ++i) {
            const QByteArray paper = ask(*survivor, next13());
            if (paper.size() < 200)
                break;
            shown << heldBy("teacher2");
            QVERIFY(ask(*survivor, score13("5")).size() > 0);
        }
        QVERIFY2(shown.contains(held), qPrintable(shown.join(' ') + " / " + held));
        // Every score answered before the kill is stored, once.
        QCOMPARE(
            query("SELECT group_concat(n, ' ') FROM (SELECT p.number || ':' || m.score AS n FROM mk_marks m"
                  " JOIN mk_papers p ON p.id = m.paper_id WHERE m.marker = 'teacher1' ORDER BY m.id)"),
            answered.join(' '));
        QCOMPARE(
            query("SELECT count(*) - count(DISTINCT m.paper_id) FROM mk_marks m JOIN mk_papers p"
                  " ON p.id = m.paper_id JOIN mk_groups g ON g.id = p.group_id WHERE g.page_key = 'sx13'"),
            QString("0"));
        QCOMPARE(query("SELECT count(*) FROM mk_papers p JOIN mk_groups g ON g.id = p.group_id"
                       " WHERE g.page_key = 'sx13' AND NOT EXISTS (SELECT 1 FROM mk_marks m"
                       " WHERE m.paper_id = p.id)"),
            QString("0"));
    }
};

QTEST_GUILESS_MAIN(TestServerProcessLink)
#include "test_server_processlink.moc"
