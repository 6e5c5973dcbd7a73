// The marking server over real TCP, started as a process: logins and roles,
// refusals, password changes, the server parameters and hosted servers of
// the administrator, rights checks and the push of administrator messages.
#include "core/gbk.h"
#include "core/splitfields.h"
#include "support/referenceserver.h"
#include "support/wireclient.h"

#include <QDeadlineTimer>
#include <QtTest>

#include <memory>

namespace {

// Every account other than "admin" that these tests log in with shares this password.
// changesOnlyOwnPassword sets it back at its end so that later tests can still use it.
const QString DefaultPassword = QStringLiteral("907718");
const QString AdminPassword = QStringLiteral("admin-test-pw");
// Seven <op>index;yes|no</op> entries that every target reports before any save and again after
// iniservercfg. Tests compare whole replies against this text, so the order and the exact spelling
// matter.
const QString InitialOptions = QStringLiteral("<op>1;yes</op><op>2;no</op><op>3;yes</op><op>4;no</op><op>5;no</op>"
                                              "<op>6;yes</op><op>7;yes</op>");

// A refusal the client shows and then closes on: one field, more than 5 bytes.
bool isLoginRefusal(const QString &reply)
{
    // A null reply, meaning nothing was received, is never a refusal. A reply with a second
    // '&'-separated field, such as loginsuccess&1, fails the field count. The length is counted in
    // GBK bytes, not characters, so a short Chinese text passes where "abc" would not.
    return !reply.isNull() && SplitFields(reply, QLatin1Char('&')).size() == 1 && moheng::gbkLength(reply) > 5;
}

} // namespace

// One server process is shared by every slot, and slots run in declaration order. Passwords,
// parameters and hosted servers changed by one test are therefore seen by later ones. That is why
// some tests put their changes back.
class TestServerSession : public QObject
{
    Q_OBJECT

private:
    ReferenceServer m_server;

    // A connection logged in as user; null (with a failed check) otherwise.
    std::unique_ptr<WireClient> connectAs(const QString &user, const QString &password)
    {
        auto client = std::make_unique<WireClient>();
        // A failed connect returns null without a warning; every caller checks the pointer with
        // QVERIFY.
        if (!client->connectTo(m_server.tcpPort()))
            return nullptr;
        const QString reply = client->login(user, password);
        // Any other reply, including a refusal or an empty one, is logged before returning null,
        // so the failing check shows what the server answered.
        if (!reply.startsWith(QLatin1String("loginsuccess&"))) {
            qWarning() << "login of" << user << "answered" << reply;
            return nullptr;
        }
        return client;
    }

    // Sends one request and waits for the next text reply. A send failure returns a marker that no
    // expected reply equals, so the comparison fails and shows it.
    QString ask(WireClient &client, const QStringList &fields)
    {
        if (!client.sendLine(fields))
            return QStringLiteral("<not sent>");
        return client.nextText();
    }

private slots:
    // A failure here stops the whole run, because every slot needs the started server and its
    // port.
    void initTestCase() { QVERIFY2(m_server.start(), qPrintable(m_server.errorText())); }

    // Markers get IsNoManager, while managers and the administrator both get 1. A fourth field
    // naming a host is accepted, but a fifth field is refused like a bad password.
    void loginShapesAndRoles_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("reply"); // empty: a refusal
        const QString login = QStringLiteral("teacherlogin");
        QTest::newRow("marker") << QStringList{login, "teacher1", DefaultPassword} << "loginsuccess&IsNoManager";
        QTest::newRow("marker, server named by host")
            << QStringList{login, "teacher1", DefaultPassword, "yj.school.example"} << "loginsuccess&IsNoManager";
        QTest::newRow("manager") << QStringList{login, "manager1", DefaultPassword} << "loginsuccess&1";
        QTest::newRow("administrator") << QStringList{login, "admin", AdminPassword} << "loginsuccess&1";
        QTest::newRow("wrong password") << QStringList{login, "teacher1", "907719"} << "";
        QTest::newRow("unknown user") << QStringList{login, "nobody", DefaultPassword} << "";
        QTest::newRow("names are case-sensitive") << QStringList{login, "Admin", AdminPassword} << "";
        QTest::newRow("empty password") << QStringList{login, "teacher1", ""} << "";
        QTest::newRow("missing password") << QStringList{login, "teacher1"} << "";
        QTest::newRow("extra field") << QStringList{login, "teacher1", DefaultPassword, "h", "x"} << "";
    }

    void loginShapesAndRoles()
    {
        QFETCH(QStringList, fields);
        QFETCH(QString, reply);
        WireClient client;
        QVERIFY(client.connectTo(m_server.tcpPort()));
        const QString got = ask(client, fields);
        // An empty expectation means a refusal, so the exact refusal text is checked.
        if (reply.isEmpty()) {
            QVERIFY2(isLoginRefusal(got), qPrintable(got));
            QCOMPARE(got, QStringLiteral("用户名或密码错误"));
            // Still not logged in: an administrative request is refused.
            QCOMPARE(ask(client, {"setting", "servercfg", "YuMingSvrCfg", "test"}), QStringLiteral("请先登录后再操作"));
        } else {
            QCOMPARE(got, reply);
        }
    }

    // Every request on an unauthenticated connection, even an unknown command, gets a
    // refusal-shaped reply.
    void requestsBeforeLoginAreRefused()
    {
        WireClient stranger;
        QVERIFY(stranger.connectTo(m_server.tcpPort()));
        for (const QStringList &fields : QList<QStringList>{
                 {"setting", "servercfg", "YuMingSvrCfgSave", "test", "<op>1;no</op>"},
                 {"setting", "yuming", "NewYuMing", "stranger.example", "x"},
                 {"TeacherModifyPw", "teacher1", DefaultPassword, "stolen1"},
                 {"setting", "sendMsg", "x", "y", "z", "teacher1", "hi"},
                 {"unknownCommand"}}) {
            const QString reply = ask(stranger, fields);
            QVERIFY2(isLoginRefusal(reply), qPrintable(fields.join('&') + " -> " + reply));
        }
        // Nothing of it took effect.
        auto admin = connectAs("admin", AdminPassword);
        QVERIFY(admin);
        QCOMPARE(ask(*admin, {"setting", "servercfg", "YuMingSvrCfg", "test"}),
                 QStringLiteral("YuMingSvrCfg&success&") + InitialOptions);
        QVERIFY(!ask(*admin, {"setting", "yuming", "YuMingList", "test"}).contains("stranger.example"));
        // teacher1 still logs in with the old password, so the TeacherModifyPw above was not
        // applied.
        QVERIFY(connectAs("teacher1", DefaultPassword));
    }

    // The first three requests are refused for three reasons: a wrong old password, another user's
    // account, and the short new password "ab".
    void changesOnlyOwnPassword()
    {
        auto teacher = connectAs("teacher2", DefaultPassword);
        QVERIFY(teacher);
        const QString modify = QStringLiteral("TeacherModifyPw");
        QCOMPARE(ask(*teacher, {modify, "teacher2", "wrong-old", "newpass1"}), QStringLiteral("TeacherModifyPwError"));
        // Knowing another account's password does not allow changing it.
        QCOMPARE(ask(*teacher, {modify, "teacher3", DefaultPassword, "hijacked"}),
                 QStringLiteral("TeacherModifyPwError"));
        QCOMPARE(ask(*teacher, {modify, "teacher2", DefaultPassword, "ab"}), QStringLiteral("TeacherModifyPwError"));
        // teacher3's unchanged password shows the attempt on another account did nothing.
        QVERIFY(connectAs("teacher3", DefaultPassword));

        const QString fresh = QStringLiteral("新密码pw1");
        QCOMPARE(ask(*teacher, {modify, "teacher2", DefaultPassword, fresh}), QStringLiteral("TeacherModifyPwSuccess"));
        // A fresh connection proves the old password is gone, while the existing teacher session
        // keeps working for the change back.
        WireClient old;
        QVERIFY(old.connectTo(m_server.tcpPort()));
        QVERIFY(isLoginRefusal(old.login("teacher2", DefaultPassword)));
        QVERIFY(connectAs("teacher2", fresh));
        // And back, so the change is not a one-way street.
        QCOMPARE(ask(*teacher, {modify, "teacher2", fresh, DefaultPassword}), QStringLiteral("TeacherModifyPwSuccess"));
        // Restores the shared password for the slots that follow.
        QVERIFY(connectAs("teacher2", DefaultPassword));
    }

    void serverParametersPerTarget()
    {
        auto admin = connectAs("admin", AdminPassword);
        QVERIFY(admin);
        const QString cfg = QStringLiteral("servercfg");
        const QString host = QStringLiteral("yj.school.example");
        const QString saved = QStringLiteral("<op>1;no</op><op>2;no</op><op>3;yes</op><op>4;yes</op><op>5;no</op>"
                                             "<op>6;yes</op><op>7;no</op>");
        // The save reply's prefix is YMSvrCfgSave, which differs from the request name
        // YuMingSvrCfgSave.
        QCOMPARE(ask(*admin, {"setting", cfg, "YuMingSvrCfgSave", "test", saved}), QStringLiteral("YMSvrCfgSave&success"));
        QCOMPARE(ask(*admin, {"setting", cfg, "YuMingSvrCfg", "test"}), QStringLiteral("YuMingSvrCfg&success&") + saved);
        // Another target keeps its own values.
        QCOMPARE(ask(*admin, {"setting", cfg, "YuMingSvrCfg", host}),
                 QStringLiteral("YuMingSvrCfg&success&") + InitialOptions);
        const QString allNo = QStringLiteral("<op>1;no</op><op>2;no</op><op>3;no</op><op>4;no</op><op>5;no</op>"
                                             "<op>6;no</op><op>7;no</op>");
        QCOMPARE(ask(*admin, {"setting", cfg, "YuMingSvrCfgSave", host, allNo}), QStringLiteral("YMSvrCfgSave&success"));
        QCOMPARE(ask(*admin, {"setting", cfg, "YuMingSvrCfg", host}), QStringLiteral("YuMingSvrCfg&success&") + allNo);
        QCOMPARE(ask(*admin, {"setting", cfg, "YuMingSvrCfg", "test"}), QStringLiteral("YuMingSvrCfg&success&") + saved);

        // A malformed save changes nothing.
        QCOMPARE(ask(*admin, {"setting", cfg, "YuMingSvrCfgSave", "test", "<op>1;yes</op><op>9;yes</op>"}),
                 QStringLiteral("YMSvrCfgSave&failure"));
        QCOMPARE(ask(*admin, {"setting", cfg, "YuMingSvrCfg", "test"}), QStringLiteral("YuMingSvrCfg&success&") + saved);

        // killIdleDbCon is only checked for its acknowledgement; its effect is not observable
        // here.
        QCOMPARE(ask(*admin, {"setting", cfg, "killIdleDbCon", "test"}), QStringLiteral("killIdleDbCon&success"));
        // Although only "test" is named, the checks below show both targets back at
        // InitialOptions. This also leaves later tests comparing against InitialOptions with a
        // clean state.
        QCOMPARE(ask(*admin, {"setting", cfg, "iniservercfg", "test"}), QStringLiteral("iniservercfg&success"));
        QCOMPARE(ask(*admin, {"setting", cfg, "YuMingSvrCfg", "test"}),
                 QStringLiteral("YuMingSvrCfg&success&") + InitialOptions);
        QCOMPARE(ask(*admin, {"setting", cfg, "YuMingSvrCfg", host}),
                 QStringLiteral("YuMingSvrCfg&success&") + InitialOptions);
    }

    void hostedServers()
    {
        auto admin = connectAs("admin", AdminPassword);
        QVERIFY(admin);
        const QString list = QStringLiteral("YuMingList");
        const QString add = QStringLiteral("NewYuMing");
        QCOMPARE(ask(*admin, {"setting", "yuming", add, "yj1.example.com", QStringLiteral("第一中学")}),
                 QStringLiteral("SaveNewYuMing&success"));
        QCOMPARE(ask(*admin, {"setting", "yuming", add, "yj2.example.com", QStringLiteral("二中")}),
                 QStringLiteral("SaveNewYuMing&success"));
        // The refused cases are: an existing host in different letter case, an empty host, an
        // empty name, a ';' in the host, markup in the name, and a space in the host. ';' and '<'
        // are the separators of the <ym>id;host;name;date</ym> records parsed below.
        for (const QStringList &bad : QList<QStringList>{{"YJ1.Example.com", "x"},
                                                         {"", QStringLiteral("三中")},
                                                         {"yj3.example.com", ""},
                                                         {"yj;4.example.com", "x"},
                                                         {"yj5.example.com", "a<b>"},
                                                         {"yj 6.example.com", "x"}}) {
            QCOMPARE(ask(*admin, QStringList{"setting", "yuming", add} + bad), QStringLiteral("SaveNewYuMing&failure"));
        }
        const QString reply = ask(*admin, {"setting", "yuming", list, "test"});
        // The prefix checked next is 19 characters, so this requires some payload after it.
        QVERIFY(reply.size() > 21);
        QVERIFY(reply.startsWith(QLatin1String("YuMingList&success&")));
        // The non-greedy capture makes each <ym>…</ym> record a separate match.
        static const QRegularExpression record(QStringLiteral("<ym>(.*?)</ym>"));
        QStringList rows;
        for (auto it = record.globalMatch(reply); it.hasNext();)
            rows << it.next().captured(1);
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        // Exactly two, because every other add in the run, here or in earlier or later slots, is
        // refused.
        QCOMPARE(rows.size(), 2);
        // Each record is id;host;name;date with the date in ISO form. mid(1) drops the id, which
        // is checked on its own: positive and growing in the order of adding.
        const QStringList first = rows[0].split(';');
        const QStringList second = rows[1].split(';');
        QCOMPARE(first.mid(1), (QStringList{"yj1.example.com", QStringLiteral("第一中学"), today}));
        QCOMPARE(second.mid(1), (QStringList{"yj2.example.com", QStringLiteral("二中"), today}));
        QVERIFY(first[0].toInt() > 0);
        QVERIFY(second[0].toInt() > first[0].toInt());
    }

    void administrationNeedsTheAdministrator_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QStringList>("fields");
        // Six administrator requests for each of two users give twelve rows, plus the sendMsg row
        // for a marker.
        const QStringList requests[] = {
            {"setting", "servercfg", "YuMingSvrCfg", "test"},
            {"setting", "servercfg", "YuMingSvrCfgSave", "test", "<op>1;no</op>"},
            {"setting", "servercfg", "iniservercfg", "test"},
            {"setting", "servercfg", "killIdleDbCon", "test"},
            {"setting", "yuming", "YuMingList", "test"},
            {"setting", "yuming", "NewYuMing", "marker.example", "x"},
        };
        // Each const char* is converted to a QString per iteration. Row names come out like
        // "manager1 YuMingSvrCfgSave".
        for (const QString user : {"teacher1", "manager1"}) {
            for (const QStringList &fields : requests)
                QTest::addRow("%s %s", qPrintable(user), qPrintable(fields[2])) << user << fields;
        }
        // Only the marker is refused here; pushesAdministratorMessages shows a manager may send.
        QTest::newRow("marker sends a message")
            << "teacher1" << QStringList{"setting", "sendMsg", "x", "y", "z", "teacher2", "hello"};
    }

    void administrationNeedsTheAdministrator()
    {
        QFETCH(QString, user);
        QFETCH(QStringList, fields);
        // Both users share DefaultPassword, so one login call serves every row.
        auto client = connectAs(user, DefaultPassword);
        QVERIFY(client);
        QCOMPARE(ask(*client, fields), QStringLiteral("setting&refused"));
        auto admin = connectAs("admin", AdminPassword);
        QVERIFY(admin);
        // The administrator's view shows neither the options save nor the marker.example add took
        // effect.
        QCOMPARE(ask(*admin, {"setting", "servercfg", "YuMingSvrCfg", "test"}),
                 QStringLiteral("YuMingSvrCfg&success&") + InitialOptions);
        QVERIFY(!ask(*admin, {"setting", "yuming", "YuMingList", "test"}).contains("marker.example"));
    }

    void pushesAdministratorMessages()
    {
        // Two connections as teacher1 both receive the push, and teacher3 receives nothing. The
        // request's fields after sendMsg are three values, the recipient and the text.
        auto marking = connectAs("teacher1", DefaultPassword);
        auto selection = connectAs("teacher1", DefaultPassword);
        auto bystander = connectAs("teacher3", DefaultPassword);
        auto manager = connectAs("manager1", DefaultPassword);
        QVERIFY(marking && selection && bystander && manager);
        const QString send = QStringLiteral("sendMsg");
        const QString text = QStringLiteral("请暂停阅卷,稍后继续");
        QCOMPARE(ask(*manager, {"setting", send, QStringLiteral("期中"), QStringLiteral("语文"), "T1", "teacher1", text}),
                 QStringLiteral("sendMsg&success"));
        for (WireClient *client : {marking.get(), selection.get()}) {
            const QByteArray frame = client->nextFrame();
            QCOMPARE(frame, moheng::toGbk(QStringLiteral("MsgAdmin&") + text));
            // A frame holds at most 39 bytes, the 9-byte "MsgAdmin&" prefix included, leaving 30
            // bytes of text per frame.
            QVERIFY(frame.size() <= 39);
        }
        QVERIFY(bystander->noFrameWithin(200));

        // A message of 70 characters arrives whole, over frames a marking
        // window shows completely.
        const QString longText = QString(35, QChar(0x9605)) + QString(35, QLatin1Char('k'));
        QCOMPARE(ask(*manager, {"setting", send, "x", "y", "z", "teacher1", longText}), QStringLiteral("sendMsg&success"));
        QString received;
        while (received.size() < longText.size()) {
            const QByteArray frame = marking->nextFrame();
            // A null frame means none arrived; the check ends the loop with a failure instead of
            // waiting forever.
            QVERIFY(!frame.isNull());
            QVERIFY(frame.startsWith("MsgAdmin&"));
            QVERIFY(frame.size() <= 39);
            // Each frame's payload is decoded on its own. The joined text matches only if no frame
            // ends in the middle of a character.
            received += moheng::fromGbk(frame.sliced(9));
        }
        QCOMPARE(received, longText);

        // These three requests are refused for three reasons: text that is only spaces, a message
        // to the sender's own account, and a recipient with no open connection, which is answered
        // with offline.
        QCOMPARE(ask(*manager, {"setting", send, "x", "y", "z", "teacher1", "   "}), QStringLiteral("sendMsg&failure"));
        QCOMPARE(ask(*manager, {"setting", send, "x", "y", "z", "manager1", "me"}), QStringLiteral("sendMsg&failure"));
        QCOMPARE(ask(*manager, {"setting", send, "x", "y", "z", "teacher2", "hi"}), QStringLiteral("sendMsg&offline"));

        // Closing drops the user from the online list.
        marking->close();
        selection->close();
        QString reply;
        // The server may notice the closes only after some delay. Requests therefore repeat while
        // the answer is still success, for up to 5 seconds, before the offline answer is required.
        const QDeadlineTimer deadline(5000);
        do {
            reply = ask(*manager, {"setting", send, "x", "y", "z", "teacher1", "hi"});
        } while (reply == QLatin1String("sendMsg&success") && !deadline.hasExpired());
        QCOMPARE(reply, QStringLiteral("sendMsg&offline"));
    }

    void oversizedLineClosesTheConnection()
    {
        auto teacher = connectAs("teacher1", DefaultPassword);
        QVERIFY(teacher);
        // 70 KiB with no line end. The server closes this one connection, and a new login shows it
        // keeps serving others.
        QVERIFY(teacher->sendRaw(QByteArray(70 * 1024, 'x')));
        QVERIFY(teacher->waitForClosedByServer());
        // The server itself carries on.
        QVERIFY(connectAs("teacher1", DefaultPassword));
    }

    void requestsSplitAndMergedOnTheWire()
    {
        WireClient client;
        QVERIFY(client.connectTo(m_server.tcpPort()));
        // The login is GBK-encoded, while the read request is plain ASCII; both end in CRLF.
        const QByteArray login = moheng::toGbk(QStringLiteral("teacherlogin&admin&") + AdminPassword + "\r\n");
        const QByteArray read = "setting&servercfg&YuMingSvrCfg&test\r\n";
        // Login split in the middle of a field, the second request merged
        // with the end of the first.
        QVERIFY(client.sendRaw(login.first(9)));
        // Pausing makes it likely the server receives the pieces in separate reads, not one joined
        // buffer.
        QTest::qWait(50);
        QVERIFY(client.sendRaw(login.sliced(9) + read.first(5)));
        QTest::qWait(50);
        QVERIFY(client.sendRaw(read.sliced(5) + read));
        // Replies come back in request order: the login first, then one reply for each of the two
        // reads.
        QCOMPARE(client.nextText(), QStringLiteral("loginsuccess&1"));
        QCOMPARE(client.nextText(), QStringLiteral("YuMingSvrCfg&success&") + InitialOptions);
        QCOMPARE(client.nextText(), QStringLiteral("YuMingSvrCfg&success&") + InitialOptions);
    }
};

// A QCoreApplication is enough here, since nothing in the tests needs a GUI.
QTEST_GUILESS_MAIN(TestServerSession)
#include "test_server_session.moc"
