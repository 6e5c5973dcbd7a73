// Rights follow the account as it is stored now, not as it was at login:
// a manager demoted while connected is refused on his open connection, a
// marker promoted while connected may administer at once, and a deleted
// account's connections are closed, its held paper goes back to the pool and
// no score it sends is stored.
#include "support/referenceserver.h"
#include "support/sqlitequery.h"
#include "support/wireclient.h"

#include <QtTest>

namespace {

const QString Password = QStringLiteral("907718");
const QString AdminPassword = QStringLiteral("admin-test-pw");
const QString Project = QStringLiteral("2026期末考试");
const QString Subject = QStringLiteral("数学");

QStringList next13()
{
    return {"yuejuan", "next", Project, Subject, QStringLiteral("第13题"), "sx13"};
}

} // namespace

class TestServerLiveRights : public QObject
{
    Q_OBJECT

private:
    ReferenceServer m_server;

    QString stored(const QString &sql) { return sqliteQuery(m_server.databasePath(), sql); }

private slots:
    void init() { QVERIFY2(m_server.start(), qPrintable(m_server.errorText())); }
    void cleanup() { m_server.kill(); }

    void roleChangesApplyToOpenConnections()
    {
        auto manager = WireClient::loggedIn(m_server.tcpPort(), "manager1", Password);
        auto marker = WireClient::loggedIn(m_server.tcpPort(), "teacher2", Password);
        auto admin = WireClient::loggedIn(m_server.tcpPort(), "admin", AdminPassword);
        QVERIFY(manager && marker && admin);
        // Both open connections first show their login rights.
        QCOMPARE(
            manager->ask({"setting", "SaveTeacher", "teacher3", "学科组长"}), QString("SaveTeacher&success"));
        QCOMPARE(marker->ask({"setting", "SaveTeacher", "teacher3", "普通教师"}), QString("setting&refused"));

        QCOMPARE(
            admin->ask({"setting", "SaveTeacher", "manager1", "普通教师"}), QString("SaveTeacher&success"));
        QCOMPARE(
            admin->ask({"setting", "SaveTeacher", "teacher2", "管理员"}), QString("SaveTeacher&success"));

        // The demoted manager is refused on the connection he logged in on,
        // and his request changes nothing.
        QCOMPARE(
            manager->ask({"setting", "SaveTeacher", "teacher3", "普通教师"}), QString("setting&refused"));
        QCOMPARE(manager->ask({"setting", "GetTeacherList"}), QString("setting&refused"));
        QCOMPARE(stored("SELECT title, role FROM accounts WHERE name = 'teacher3'"), QString("学科组长|0"));
        // The promoted marker administers without logging in again.
        QCOMPARE(
            marker->ask({"setting", "SaveTeacher", "teacher3", "普通教师"}), QString("SaveTeacher&success"));
        QCOMPARE(stored("SELECT role FROM accounts WHERE name = 'teacher3'"), QString("0"));
    }

    void deletedAccountIsDisconnected()
    {
        auto deleted = WireClient::loggedIn(m_server.tcpPort(), "teacher1", Password);
        auto admin = WireClient::loggedIn(m_server.tcpPort(), "admin", AdminPassword);
        QVERIFY(deleted && admin);
        QVERIFY(deleted->sendLine(next13()));
        QVERIFY(deleted->nextFrame().size() > 200);

        QCOMPARE(admin->ask({"setting", "deleteTeacher", "user_Name", "teacher1"}),
            QString("deleteTeacher&succes"));
        // A score sent after the delete (it may cross the close on the wire)
        // is not stored, and the connection ends.
        deleted->sendLine({"yuejuan", "score", Project, Subject, "7", "sx13", ""});
        QVERIFY(deleted->waitForClosedByServer());
        QCOMPARE(stored("SELECT count(*) FROM mk_marks"), QString("0"));
        // His held paper is back in the pool at once: the other marker gets
        // paper 1 first.
        auto other = WireClient::loggedIn(m_server.tcpPort(), "teacher2", Password);
        QVERIFY(other);
        QVERIFY(other->sendLine(next13()));
        QVERIFY(other->nextFrame().size() > 200);
        QCOMPARE(stored("SELECT p.number FROM mk_holds h JOIN mk_papers p ON p.id = h.paper_id"
                        " WHERE h.marker = 'teacher2'"),
            QString("1"));
    }
};

QTEST_GUILESS_MAIN(TestServerLiveRights)
#include "test_server_liverights.moc"
