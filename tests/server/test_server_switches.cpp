// The server switches take effect on the requests they govern, read from
// what the administrator saved for the target the client reached ("test"
// for a server reached by address).
#include "core/tizurecord.h"
#include "image/streamall.h"
#include "server/exam/templatesave.h"
#include "support/referenceserver.h"
#include "support/templatepages.h"
#include "support/wireclient.h"

#include <QtTest>

namespace {

// Password shared by the non-admin accounts these tests log in as (teacher1, teacher2, manager1);
// the administrator logs in with AdminPassword.
const QString Password = QStringLiteral("907718");
const QString AdminPassword = QStringLiteral("admin-test-pw");
// Exam and subject under which deletingSubQuestions fetches and saves the front template page.
const QString Exam = QStringLiteral("2026年高二期末联考(高二)");
const QString Math = QStringLiteral("数学");

// Builds a group record whose details hold a step breakdown as "{step:score}" runs, e.g.
// "{1:2}{2:3}" for two steps worth 2 and 3; max score, buchang and zntj are fixed, so the records
// differ only in name and details.
moheng::TizuRecord stepped(const QString &name, const QString &details)
{
    moheng::TizuRecord record;
    record.tizu_name = name;
    record.tizu_max_score = QStringLiteral("5");
    record.tizu_buchang = QStringLiteral("0.5");
    record.tizu_zntj = QStringLiteral("T");
    record.tizu_details = details;
    return record;
}

// Wraps each record in a group of its own, named after the record, all at the same 100x50
// rectangle, so pages built this way differ only in group names and details.
moheng::server::TemplatePage pageOf(const QList<moheng::TizuRecord> &records)
{
    moheng::server::TemplatePage page;
    for (const moheng::TizuRecord &record : records)
        page.groups << moheng::server::TemplateGroup{record.tizu_name, QRect(0, 0, 100, 50), {}, record};
    return page;
}

// The page with the group "31" of the given step breakdown added (or
// replaced) near the bottom.
QByteArray withSteppedGroup(const QByteArray &stored, const QString &details)
{
    using namespace moheng;
    // Decodes the stored streamall page; if decoding fails the helper returns an empty array, and
    // that is what the save then sends.
    streamall::Content content;
    QString error;
    if (!streamall::decode(stored, content, error))
        return {};
    VectorObjectList objects;
    // Keeps every object except a "tizu" object whose record decodes with the name "31", so
    // repeated calls replace group 31 rather than add a second one; non-"tizu" objects and records
    // that fail to decode are kept as they are.
    for (const VectorObject &object : content.objects) {
        const auto record
            = object.name == QLatin1String("tizu") ? tizurecord::decode(object.userData) : std::nullopt;
        if (!record || record->tizu_name != QLatin1String("31"))
            objects.add(object);
    }
    // The new group is built in the same shape the loop above looks for: a text object named
    // "tizu", labelled "题号:31", with the encoded record as user data.
    VectorObject group;
    group.kind = ObjKind::Text;
    group.left = 100;
    group.top = 3100;
    group.width = 1000;
    group.height = 300;
    group.name = QStringLiteral("tizu");
    group.text = QStringLiteral("题号:31");
    group.userData = *tizurecord::encode(stepped("31", details));
    objects.add(group);
    // Re-encodes the kept objects plus the new group over the page's original bitmap.
    QByteArray out;
    streamall::encode(content.bitmap, objects, out, error);
    return out;
}

} // namespace

// init starts a fresh reference server before each test function or data row and cleanup kills it,
// so a switch saved in one row does not carry over into the next.
class TestServerSwitches : public QObject
{
    Q_OBJECT

private:
    ReferenceServer m_server;

    // Logs in as admin and saves one switch for the target "test" as "<op>option;yes|no</op>"; for
    // example, option 5 turned on sends "<op>5;yes</op>". A failing QVERIFY or QCOMPARE only
    // returns from this helper, so callers must check QTest::currentTestFailed afterwards.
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

    // A row with no value never saves the switch, which tests its initial state.
    void secondLogin_data()
    {
        QTest::addColumn<std::optional<bool>>("endsOthers");
        QTest::addColumn<bool>("firstStaysOpen");
        QTest::newRow("never saved: several sessions") << std::optional<bool>() << true;
        QTest::newRow("switch off: several sessions") << std::optional<bool>(false) << true;
        QTest::newRow("switch on: the newest login ends the others") << std::optional<bool>(true) << false;
    }
    // Logs teacher1 in twice with a teacher2 session in between; switch 5 decides whether the
    // second teacher1 login closes the first.
    void secondLogin()
    {
        QFETCH(std::optional<bool>, endsOthers);
        QFETCH(bool, firstStaysOpen);
        if (endsOthers) {
            setSwitch(5, *endsOthers);
            // A failure inside setSwitch only returned from that helper, so the test has to stop
            // here itself.
            if (QTest::currentTestFailed())
                return;
        }
        auto first = WireClient::loggedIn(m_server.tcpPort(), "teacher1", Password);
        auto bystander = WireClient::loggedIn(m_server.tcpPort(), "teacher2", Password);
        QVERIFY(first && bystander);
        auto second = WireClient::loggedIn(m_server.tcpPort(), "teacher1", Password);
        QVERIFY(second);
        // When the first session should stay open, the test checks that no frame arrives within
        // 300 ms and that the socket is still connected; otherwise it waits for the server to
        // close it.
        if (firstStaysOpen)
            QVERIFY(first->noFrameWithin(300) && first->isConnected());
        else
            QVERIFY(first->waitForClosedByServer());
        // Other accounts and the new session are untouched.
        QVERIFY(bystander->isConnected());
        QVERIFY(second->isConnected());
        // The new session must still answer a real request, not merely stay connected.
        QVERIFY(second->ask({"getyuejuaninfo", "main", "form"}).startsWith("getyuejuaninfosuccess&"));
    }

    // 禁止删除小题: which groups of a save lose steps ("小题").
    void losingSubQuestions_data()
    {
        // Each entry is "name=details"; "8=" is a group with empty details.
        QTest::addColumn<QStringList>("before"); // name=details per group
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QStringList>("losing");
        // Only rows where steps disappear report the group; score changes, added steps and
        // removing the whole group do not.
        QTest::newRow("unchanged") << QStringList{"7={1:2}{2:3}"} << QStringList{"7={1:2}{2:3}"}
                                   << QStringList{};
        QTest::newRow("a step's score changed")
            << QStringList{"7={1:2}{2:3}"} << QStringList{"7={1:1}{2:4}"} << QStringList{};
        QTest::newRow("a step added")
            << QStringList{"7={1:2}"} << QStringList{"7={1:2}{2:3}"} << QStringList{};
        QTest::newRow("a step removed")
            << QStringList{"7={1:2}{2:3}", "8="} << QStringList{"7={1:2}", "8="} << QStringList{"7"};
        QTest::newRow("the breakdown emptied (double marking)")
            << QStringList{"7={1:2}{2:3}"} << QStringList{"7="} << QStringList{"7"};
        QTest::newRow("a group without steps")
            << QStringList{"8="} << QStringList{"8={1:2}{2:3}"} << QStringList{};
        QTest::newRow("the group itself removed")
            << QStringList{"7={1:2}{2:3}"} << QStringList{} << QStringList{};
    }
    void losingSubQuestions()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(QStringList, losing);
        // section('=', 0, 0) gives the name and section('=', 1) everything after the first '=', so
        // "7={1:2}" becomes name "7" with details "{1:2}".
        const auto records = [](const QStringList &groups) {
            QList<moheng::TizuRecord> out;
            for (const QString &group : groups)
                out << stepped(group.section('=', 0, 0), group.section('=', 1));
            return out;
        };
        QCOMPARE(moheng::server::groupsLosingSubQuestions(pageOf(records(before)), pageOf(records(after))),
            losing);
    }

    // Over TCP: a template save that deletes a group's steps is refused
    // while the switch is on (its initial value), whole; off, it is saved.
    void deletingSubQuestions_data()
    {
        QTest::addColumn<std::optional<bool>>("keep");
        QTest::addColumn<bool>("refused");
        QTest::newRow("never saved: kept") << std::optional<bool>() << true;
        QTest::newRow("switch on: kept") << std::optional<bool>(true) << true;
        QTest::newRow("switch off: deleted") << std::optional<bool>(false) << false;
    }
    void deletingSubQuestions()
    {
        QFETCH(std::optional<bool>, keep);
        QFETCH(bool, refused);
        if (keep) {
            setSwitch(1, *keep);
            if (QTest::currentTestFailed())
                return;
        }
        auto manager = WireClient::loggedIn(m_server.tcpPort(), "manager1", Password);
        QVERIFY(manager);
        // Fetches the front template and drops the first 120 bytes of the reply frame, waiting up
        // to 20 s.
        const auto stored = [&manager] {
            manager->sendLine({"setting", "getTemplateImage_front", Exam, Math});
            return manager->nextFrame(20000).mid(120);
        };
        // Three saves in order: add group 31 with steps {1:2}{2:3}, change their scores to
        // {1:1}{2:4}, then cut the group to {1:5}; only the last save loses a step, so only it
        // depends on switch 1.
        const QByteArray original = stored();
        QString reply = saveFrontPage(*manager, Exam, Math, withSteppedGroup(original, "{1:2}{2:3}"));
        QVERIFY2(reply.startsWith("saving_tizu_front_ok&"), qPrintable(reply));
        const QByteArray withSteps = stored();
        // Scores of steps may change whatever the switch.
        reply = saveFrontPage(*manager, Exam, Math, withSteppedGroup(withSteps, "{1:1}{2:4}"));
        QVERIFY2(reply.startsWith("saving_tizu_front_ok&"), qPrintable(reply));
        const QByteArray changed = stored();
        reply = saveFrontPage(*manager, Exam, Math, withSteppedGroup(changed, "{1:5}"));
        if (refused) {
            QCOMPARE(reply,
                QStringLiteral(
                    "saving_tizu_refused&服务器设定禁止删除小题：题组 31 的小题不能删除。模板没有保存。"));
            // A refused save leaves the stored page byte-equal to the page before the attempt.
            QCOMPARE(stored(), changed);
        } else {
            QVERIFY2(reply.startsWith("saving_tizu_front_ok&"), qPrintable(reply));
            QVERIFY(stored() != changed);
        }
    }

    // 禁止客户端查询图像 keeps markers from looking sheets up by exam number;
    // managers always may (the answer-sheet window is theirs).
    void imageLookup_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<std::optional<bool>>("forbidden");
        QTest::addColumn<QByteArray>("word");
        // Markers are refused without any saved value, which shows that switch 6 starts on.
        QTest::newRow("never saved: markers are refused (the switch starts on)")
            << "teacher1" << std::optional<bool>() << QByteArray("getsudentSjrefused");
        QTest::newRow("switch off: markers may")
            << "teacher1" << std::optional<bool>(false) << QByteArray("getsudentSjok");
        QTest::newRow("switch on: markers are refused")
            << "teacher1" << std::optional<bool>(true) << QByteArray("getsudentSjrefused");
        QTest::newRow("switch on: the administrator may")
            << "admin" << std::optional<bool>(true) << QByteArray("getsudentSjok");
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
        // admin logs in with its own password, every other user with the shared one.
        auto client
            = WireClient::loggedIn(m_server.tcpPort(), user, user == "admin" ? AdminPassword : Password);
        QVERIFY(client);
        QVERIFY(client->sendLine({"getsudentSj", QStringLiteral("2026年高二期末联考"), QStringLiteral("数学"),
            "20260001", "front"}));
        // Only the first 40 bytes of the reply, trimmed, are compared with the expected word.
        QCOMPARE(client->nextFrame(20000).left(40).trimmed(), word);
    }
};

QTEST_GUILESS_MAIN(TestServerSwitches)
#include "test_server_switches.moc"
