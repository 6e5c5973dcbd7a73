// The server switches take effect on the requests they govern, read from
// what the administrator saved for the target the client reached ("test"
// for a server reached by address).
#include "support/referenceserver.h"
#include "support/wireclient.h"

#include <QtTest>

namespace {

const QString Password = QStringLiteral("907718");
const QString AdminPassword = QStringLiteral("admin-test-pw");

} // namespace

class TestServerSwitches : public QObject
{
    Q_OBJECT

private:
    ReferenceServer m_server;

    void setSwitch(int option, bool on)
    {
        auto admin = WireClient::loggedIn(m_server.tcpPort(), "admin", AdminPassword);
        QVERIFY(admin);
        QCOMPARE(admin->ask({"setting", "servercfg", "YuMingSvrCfgSave", "test",
                     QStringLiteral("<op>%1;%2</op>").arg(option).arg(on ? "yes" : "no")}),
            QString("YMSvrCfgSave&success"));
    }

private slots:
    void init() { QVERIFY2(m_server.start(), qPrintable(m_server.errorText())); }
    void cleanup() { m_server.kill(); }

    void secondLogin_data()
    {
        QTest::addColumn<std::optional<bool>>("endsOthers");
        QTest::addColumn<bool>("firstStaysOpen");
        QTest::newRow("never saved: several sessions") << std::optional<bool>() << true;
        QTest::newRow("switch off: several sessions") << std::optional<bool>(false) << true;
        QTest::newRow("switch on: the newest login ends the others") << std::optional<bool>(true) << false;
    }
    void secondLogin()
    {
        QFETCH(std::optional<bool>, endsOthers);
        QFETCH(bool, firstStaysOpen);
        if (endsOthers) {
            setSwitch(5, *endsOthers);
            if (QTest::currentTestFailed())
                return;
        }
        auto first = WireClient::loggedIn(m_server.tcpPort(), "teacher1", Password);
        auto bystander = WireClient::loggedIn(m_server.tcpPort(), "teacher2", Password);
        QVERIFY(first && bystander);
        auto second = WireClient::loggedIn(m_server.tcpPort(), "teacher1", Password);
        QVERIFY(second);
        if (firstStaysOpen)
            QVERIFY(first->noFrameWithin(300) && first->isConnected());
        else
            QVERIFY(first->waitForClosedByServer());
        // Other accounts and the new session are untouched.
        QVERIFY(bystander->isConnected());
        QVERIFY(second->isConnected());
        QVERIFY(second->ask({"getyuejuaninfo", "main", "form"}).startsWith("getyuejuaninfosuccess&"));
    }

    // 禁止客户端查询图像 keeps markers from looking sheets up by exam number;
    // managers always may (the answer-sheet window is theirs).
    void imageLookup_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<std::optional<bool>>("forbidden");
        QTest::addColumn<QByteArray>("word");
        QTest::newRow("never saved: markers are refused (the switch starts on)")
            << "teacher1" << std::optional<bool>() << QByteArray("getsudentSjrefused");
        QTest::newRow("switch off: markers may") << "teacher1" << std::optional<bool>(false)
                                                 << QByteArray("getsudentSjok");
        QTest::newRow("switch on: markers are refused") << "teacher1" << std::optional<bool>(true)
                                                        << QByteArray("getsudentSjrefused");
        QTest::newRow("switch on: the administrator may") << "admin" << std::optional<bool>(true)
                                                          << QByteArray("getsudentSjok");
    }
    void imageLookup()
    {
        QFETCH(QString, user);
        QFETCH(std::optional<bool>, forbidden);
        QFETCH(QByteArray, word);
        if (forbidden) {
            setSwitch(6, *forbidden);
            if (QTest::currentTestFailed())
                return;
        }
        auto client = WireClient::loggedIn(m_server.tcpPort(), user, user == "admin" ? AdminPassword : Password);
        QVERIFY(client);
        QVERIFY(client->sendLine(
            {"getsudentSj", QStringLiteral("2026年高二期末联考"), QStringLiteral("数学"), "20260001", "front"}));
        QCOMPARE(client->nextFrame(20000).left(40).trimmed(), word);
    }
};

QTEST_GUILESS_MAIN(TestServerSwitches)
#include "test_server_switches.moc"
