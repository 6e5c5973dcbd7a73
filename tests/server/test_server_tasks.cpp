// The assignment model over real TCP against the reference server: the task
// requests of the task window and its import, the task check, the subject
// teachers, the per-group quantities and the accounts added to a group; and
// marking obeying them: papers only from assigned groups, a marker stopped
// at his quota with the end frame, arbitration papers only to arbitrators,
// the marking tree of markers and managers. The decoders by tables first.
#include "core/gbk.h"
#include "marking/markingframes.h"
#include "server/protocol/taskfields.h"
#include "support/referenceserver.h"
#include "support/wireclient.h"

#include <QtTest>

#include <memory>

using namespace moheng::server;

namespace {

// Password the added mk accounts and the existing teacher accounts log in with.
const QString Password = QStringLiteral("907718");
const QString Project = QStringLiteral("2026期末考试");
const QString Subject = QStringLiteral("数学");
// G13 and G14 name the two groups that the task, marking and count requests refer to.
const QString G13 = QStringLiteral("第13题");
const QString G14 = QStringLiteral("第14题");

// Requests the next paper of the group; the key ("sx13", "sx14") is the last field, and the
// matching score request repeats it.
QStringList nextPaper(const QString &group, const QString &key)
{
    return {"yuejuan", "next", Project, Subject, group, key};
}

// Scores the current paper; the trailing empty field is sent as part of the request.
QStringList scorePaper(const QString &key, const QString &score)
{
    return {"yuejuan", "score", Project, Subject, score, key, ""};
}

// Tells a paper from other frames by size alone: any frame longer than 100 bytes counts as a
// paper.
bool isPaper(const QByteArray &frame)
{
    return frame.size() > 100;
}

// The end frame is "isover0" padded with spaces to the header length and compared byte for byte.
bool isEnd(const QByteArray &frame)
{
    return frame == QByteArray("isover0").leftJustified(moheng::marking::MessageHeaderLength, ' ');
}

} // namespace

// The table slots call the decoders with no server; overTheWire starts the server itself, and each
// of its steps builds on the state left by the steps before it.
class TestServerTasks : public QObject
{
    Q_OBJECT

private:
    // Held by pointer so overTheWire can create the server and the admin connection and destroy
    // them at its end.
    std::unique_ptr<ReferenceServer> m_server;
    std::unique_ptr<WireClient> m_admin;

    // Adds a marker in 数学 at 一中, 高二, with the login also used as the real name; it returns true
    // only on the exact success reply.
    bool addTeacher(const QString &login)
    {
        return m_admin->ask({"setting", "InsertOneTeacher", login, login, Subject, "一中", "高二"})
            == "InOneTeacher&success";
    }

    // The three-step save of the task window.
    QString saveTasks(const QString &project, const QString &body)
    {
        // Announces the project, sends the body as a GBK block under "setting&saving_renwu", then
        // reads the reply text; if a step fails it returns a bracketed marker that no expected
        // reply equals.
        if (m_admin->ask({"setting", "InsertRenwulist", project, ""}) != "saving_renwu_login_success&ok")
            return "<no announce answer>";
        if (!m_admin->sendBlock("setting&saving_renwu", moheng::toGbk(body)))
            return "<not sent>";
        return m_admin->nextText();
    }

    // Same announce-then-block pattern; a failed announce returns the answer in angle brackets, so
    // a failing comparison shows what came back.
    QString addAccounts(const QString &body)
    {
        const QString answer = m_admin->ask({"setting", "InsertTeacherlist", "aaa", "bbb", "ccc"});
        if (!answer.startsWith("saving_teacher_login_success"))
            return "<" + answer + ">";
        if (!m_admin->sendBlock("setting&saving_teacher", moheng::toGbk(body)))
            return "<not sent>";
        return m_admin->nextText();
    }

    // The tree lists one "<tizu name=...>" per group the account may mark and is only
    // "getyuejuaninfosuccess&" when there are none.
    QString tree(WireClient &client) { return client.ask({"getyuejuaninfo", "main", "form"}); }

private slots:
    void taskItems_data()
    {
        // Each row is "[<login><subject><group><arbitrate><quota>]"; the expected error names the
        // row, counting from 1.
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("error"); // empty: accepted
        // The second row shows " b " trimmed, 1 read as arbitration and an empty quota read as 0.
        QTest::newRow("two rows") << "[<a><数学><13><0><3>][< b ><数学><作文><1><>]"
                                  << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("bad quantity") << "[<a><数学><13><0><3>][<b><数学><13><0>< -2>]"
                                      << "第2行 任务量不是0或正整数";
        QTest::newRow("decimal quantity") << "[<a><数学><13><0><2.5>]"
                                          << "第1行 任务量不是0或正整数";
        QTest::newRow("flag other") << "[<a><数学><13><仲裁><3>]"
                                    << "第1行 是否仲裁不是0或1";
        QTest::newRow("no login") << "[<><数学><13><0><3>]"
                                  << "第1行 登录名为空";
        QTest::newRow("no group") << "[<a><数学>< ><0><3>]"
                                  << "第1行 阅卷题组为空";
        QTest::newRow("four values") << "[<a><数学><13><0>]"
                                     << "第1行 无法读取";
        // Text after the last bracket counts as a second row that cannot be read.
        QTest::newRow("text between") << "[<a><数学><13><0><3>]x"
                                      << "第2行 无法读取";
        QTest::newRow("semicolon") << "[<a;b><数学><13><0><3>]"
                                   << "第1行 登录名含有不能使用的字符";
    }
    void taskItems()
    {
        QFETCH(QString, body);
        QFETCH(QString, error);
        const auto decoded = decodeTaskItems(body);
        QCOMPARE(decoded.error, error);
        QCOMPARE(bool(decoded), error.isEmpty());
        // Only the "two rows" body is checked field by field.
        if (body.startsWith("[<a><数学><13><0><3>][< b >"))
            QCOMPARE(*decoded.value,
                (QList<MarkingTask>{{"a", "数学", "13", false, 3}, {"b", "数学", "作文", true, 0}}));
    }

    void otherBodies_data()
    {
        QTest::addColumn<int>("kind"); // 0 quantities, 1 added accounts
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("accepted");
        // Quantity bodies list "<group;quantity>" pairs and end with the subject element; an empty
        // quantity reads as 0, while a negative quantity, a repeated group, a missing subject or a
        // pair after it is refused.
        QTest::newRow("quantities") << 0 << "<13;34><作文;0><subject>数学</subject>" << true;
        QTest::newRow("quantity empty is 0") << 0 << "<13;><subject>数学</subject>" << true;
        QTest::newRow("quantity negative") << 0 << "<13;-1><subject>数学</subject>" << false;
        QTest::newRow("quantity repeated group") << 0 << "<13;1><13;2><subject>数学</subject>" << false;
        QTest::newRow("no subject") << 0 << "<13;1>" << false;
        QTest::newRow("after subject") << 0 << "<subject>数学</subject><13;1>" << false;
        // Account bodies list "<login;name;subject;school;grade>" entries followed by a "<renwu>"
        // naming project, subject and group; a 3-byte login, a repeated login, a missing part or
        // trailing text is refused.
        QTest::newRow("accounts") << 1 << "<abcd;张;数学;一中;高二><renwu><xm>P</xm><km>数学</km><tz>13</tz>"
                                  << true;
        QTest::newRow("login of 3") << 1 << "<abc;张;数学;一中;高二><renwu><xm>P</xm><km>数学</km><tz>13</tz>"
                                    << false;
        QTest::newRow("login twice")
            << 1 << "<abcd;;数学;;高二><abcd;;数学;;高二><renwu><xm>P</xm><km>数学</km><tz>13</tz>" << false;
        QTest::newRow("no task element") << 1 << "<abcd;张;数学;一中;高二>" << false;
        QTest::newRow("no accounts") << 1 << "<renwu><xm>P</xm><km>数学</km><tz>13</tz>" << false;
        QTest::newRow("text after") << 1 << "<abcd;;数学;;><renwu><xm>P</xm><km>数学</km><tz>13</tz>x"
                                    << false;
    }
    void otherBodies()
    {
        QFETCH(int, kind);
        QFETCH(QString, body);
        QFETCH(bool, accepted);
        if (kind == 0) {
            const auto decoded = decodeQuantityBody(body);
            QCOMPARE(bool(decoded), accepted);
            // Accepted exactly when the error is empty.
            QCOMPARE(decoded.error.isEmpty(), accepted);
        } else {
            const auto decoded = decodeAddedAccounts(body);
            QCOMPARE(bool(decoded), accepted);
            QCOMPARE(decoded.error.isEmpty(), accepted);
        }
    }

    void requests()
    {
        // A bracketed suffix is dropped, so "期末(高二)" refers to the project "期末"; an empty project
        // is refused.
        QCOMPARE(*decodeTaskRef({"setting", "getRenwuList", "期末(高二)"}, 1).value,
            (TaskProjectRef{"期末", "", ""}));
        QVERIFY(!decodeTaskRef({"setting", "getRenwuList", ""}, 1));
        QCOMPARE(*decodeTaskRef({"setting", "InsertRenwulist", "P", ""}, 1, 1).value,
            (TaskProjectRef{"P", "", ""}));
        QCOMPARE(*decodeTaskRef({"setting", "getYjTeacherDetail", "P", "数学", "13"}, 3).value,
            (TaskProjectRef{"P", "数学", "13"}));
        // With 3, project, subject and group are all required; a missing group fails the decode.
        QVERIFY(!decodeTaskRef({"setting", "getYjTeacherDetail", "P", "数学"}, 3));
        // Marker lists are runs of "<login>"; an empty field gives an empty list, and trailing
        // text refuses the whole field.
        QCOMPARE(
            decodeSubjectMarkerSave({"setting", "saveSubjectUserList", "P", "数学", "<a><b>"}).value->markers,
            (QStringList{"a", "b"}));
        QCOMPARE(decodeSubjectMarkerSave({"setting", "saveSubjectUserList", "P", "数学", ""}).value->markers,
            QStringList());
        QVERIFY(!decodeSubjectMarkerSave({"setting", "saveSubjectUserList", "P", "数学", "<a>x"}));
        // Spaces are trimmed and empty reads as 0; "1e3" is refused rather than read as 1000.
        QCOMPARE(taskQuantity(" 12 "), std::optional<int>(12));
        QCOMPARE(taskQuantity(""), std::optional<int>(0));
        QCOMPARE(taskQuantity("1e3"), std::nullopt);
    }

    void overTheWire()
    {
        // From here on all checks share one server and run in order, relying on the tasks,
        // quantities and scores left by earlier steps.
        m_server = std::make_unique<ReferenceServer>();
        QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
        m_admin = WireClient::loggedIn(m_server->tcpPort(), "admin", "admin-test-pw");
        QVERIFY(m_admin);
        for (const QString &login : {"mk01", "mk02", "mk03", "mk04"})
            QVERIFY(addTeacher(login));

        // Tasks: mk01 marks 第13题 with quota 3, mk03 marks it with no quota
        // of his own, mk02 arbitrates 第14题.
        QCOMPARE(saveTasks(Project,
                     "[<mk01><数学><第13题><0><3>][<mk03><数学><第13题><0><0>][<mk02><数学><第14题><1><0>]"),
            QString("InsertRenwulistsuccess&3"));
        // Tasks come back in saved order as "<tz>login;subject;group;arbitrate;quota</tz>".
        QCOMPARE(m_admin->ask({"setting", "getRenwuList", Project}),
            QString("getRenwuList&success&<tz>mk01;数学;第13题;0;3</tz><tz>mk03;数学;第13题;0;0</tz>"
                    "<tz>mk02;数学;第14题;1;0</tz>"));
        // Refused whole, named: a manager's login, a subject not of the
        // project, an empty list; the stored list is kept.
        QCOMPARE(saveTasks(Project, "[<mk01><数学><第13题><0><3>][<admin><数学><第13题><0><1>]"),
            QString("InsertRenwulist&failure&第2行 admin不是阅卷账号"));
        QCOMPARE(saveTasks(Project, "[<mk01><语文><第13题><0><3>]"),
            QString("InsertRenwulist&failure&第1行 项目2026期末考试没有科目语文"));
        QCOMPARE(saveTasks(Project, ""), QString("InsertRenwulist&failure&没有任务"));
        // After the three refused saves, the three tasks of the first save remain.
        QCOMPARE(m_admin->ask({"setting", "getRenwuList", Project}).count("<tz>"), 3);

        // The marking tree: mk01 sees 第13题 only, mk04 (no task) nothing;
        // managers see every group.
        auto mk01 = WireClient::loggedIn(m_server->tcpPort(), "mk01", Password);
        auto mk02 = WireClient::loggedIn(m_server->tcpPort(), "mk02", Password);
        auto mk03 = WireClient::loggedIn(m_server->tcpPort(), "mk03", Password);
        auto mk04 = WireClient::loggedIn(m_server->tcpPort(), "mk04", Password);
        QVERIFY(mk01 && mk02 && mk03 && mk04);
        QVERIFY(tree(*mk01).contains("<tizu name=第13题>"));
        QVERIFY(!tree(*mk01).contains("第14题"));
        QCOMPARE(tree(*mk04), QString("getyuejuaninfosuccess&"));
        QVERIFY(tree(*m_admin).contains("<tizu name=第13题>"));
        QVERIFY(tree(*m_admin).contains("<tizu name=第14题>"));
        // A group he is not assigned to gives him nothing.
        QCOMPARE(mk04->ask(nextPaper(G13, "sx13")), QString("yuejuan&refused"));

        // mk01: exactly three papers, then the end frame, again on asking.
        QByteArray frame;
        // Each paper must be scored before the next frame arrives; the fourth frame is the end
        // frame because mk01's quota is 3, and asking again gets it again.
        QVERIFY(mk01->sendLine(nextPaper(G13, "sx13")));
        for (int i = 0; i < 3; ++i) {
            frame = mk01->nextFrame();
            QVERIFY2(isPaper(frame), frame.constData());
            QVERIFY(mk01->sendLine(scorePaper("sx13", "5")));
        }
        QVERIFY2(isEnd(mk01->nextFrame()), "the fourth answer is not the end frame");
        QVERIFY(mk01->sendLine(nextPaper(G13, "sx13")));
        QVERIFY(isEnd(mk01->nextFrame()));

        // A per-group quantity of 1: mk03 (no quota of his own) gets one.
        QVERIFY(m_admin->sendLine({"setting", "UpdateSjTzCountList", Project, Subject, "aa", "bb"}));
        QCOMPARE(m_admin->nextText(), QString("UpdateSjTzCountList_login_success&ok"));
        QVERIFY(m_admin->sendBlock(
            "setting&UpdateSjTzCount", moheng::toGbk("<第13题;1><第14题;><subject>数学</subject>")));
        QCOMPARE(m_admin->nextText(), QString("UpdateSjTzCountlistsuccess&2"));
        // mk03's own quota is 0, so the group quantity of 1 applies: one paper, then the end
        // frame.
        QVERIFY(mk03->sendLine(nextPaper(G13, "sx13")));
        QVERIFY(isPaper(mk03->nextFrame()));
        QVERIFY(mk03->sendLine(scorePaper("sx13", "4")));
        QVERIFY(isEnd(mk03->nextFrame()));
        QCOMPARE(m_admin->ask({"setting", "getSingleSubjectCount", Project, Subject}),
            QString("getSingleSubjectCountsuccess&<tizu>第13题:5:4:1</tizu><tizu>第14题:3:2:0</tizu>"));
        // A group not of the subject: refused, named.
        QVERIFY(m_admin->sendLine({"setting", "UpdateSjTzCountList", Project, Subject, "aa", "bb"}));
        QCOMPARE(m_admin->nextText(), QString("UpdateSjTzCountList_login_success&ok"));
        QVERIFY(m_admin->sendBlock(
            "setting&UpdateSjTzCount", moheng::toGbk("<第99题;1><subject>数学</subject>")));
        QCOMPARE(m_admin->nextText(), QString("UpdateSjTzCountList&failure&题组第99题不是数学的题组"));

        // Arbitration: mk02 arbitrates 第14题 and gets nothing until two
        // marks lie more than 3 apart, then that paper, as arbitration.
        QVERIFY(mk02->sendLine(nextPaper(G14, "sx14")));
        QVERIFY(isEnd(mk02->nextFrame()));
        auto teacher1 = WireClient::loggedIn(m_server->tcpPort(), "teacher1", Password);
        auto teacher2 = WireClient::loggedIn(m_server->tcpPort(), "teacher2", Password);
        QVERIFY(teacher1 && teacher2);
        // teacher1 scores three papers with 0, and the next frame is not a paper.
        QVERIFY(teacher1->sendLine(nextPaper(G14, "sx14")));
        for (int i = 0; i < 3; ++i) {
            QVERIFY(isPaper(teacher1->nextFrame()));
            QVERIFY(teacher1->sendLine(scorePaper("sx14", "0")));
        }
        QVERIFY(!isPaper(teacher1->nextFrame()));
        // teacher2's paper carries "<sp>2</sp>" in its header; scoring it 10 against teacher1's 0
        // gives a gap of 10, over 3, so mk02's next frame is a paper with "<is_zhongcai>".
        QVERIFY(teacher2->sendLine(nextPaper(G14, "sx14")));
        frame = teacher2->nextFrame();
        QVERIFY(isPaper(frame) && frame.left(100).contains("<sp>2</sp>"));
        QVERIFY(teacher2->sendLine(scorePaper("sx14", "10")));
        QVERIFY(isPaper(teacher2->nextFrame()));
        QVERIFY(mk02->sendLine(nextPaper(G14, "sx14")));
        frame = mk02->nextFrame();
        QVERIFY2(isPaper(frame) && frame.left(100).contains("<is_zhongcai>"), frame.left(100).constData());

        // The task check: 第13题 has teacher1 and teacher2 (set up directly,
        // the group quantity 1 each), mk01 (3) and mk03 (1); 第14题 two
        // markers without quota (mk02 arbitrates, not counted).
        QCOMPARE(m_admin->ask({"setting", "getJiaoyanRenwuList", Project}),
            QString(
                "getJiaoyanRenwuList&success&<subject name=数学>"
                "<tizu name=第13题><yifen>6;4;5</yifen></tizu><tizu name=第14题><yifen>0;2;3</yifen></tizu>"
                "</subject>"));
        // Each "<yjer>" holds login;school;subject;grade;quota, as mk02's entry shows; the
        // accounts set up directly have empty school, subject and grade.
        QCOMPARE(m_admin->ask({"setting", "getYjTeacherDetail", Project, Subject, G14}),
            QString("getYjTeacherDetail&success&<yjer>teacher1;;;;0</yjer><yjer>teacher2;;;;0</yjer>"
                    "<yjer>mk02;一中;数学;高二;0</yjer><yjer>teacher3;;;;0</yjer>"));

        // Accounts added to 第14题: two, with the default password and a
        // task there; "admin", an administrator and taken logins refused by
        // name, nothing stored.
        const QString task14 = "<renwu><xm>2026期末考试</xm><km>数学</km><tz>第14题</tz>";
        // A refused add names the row and the reason and stores nothing; the failed new0001 login
        // below shows that nothing was stored.
        QCOMPARE(addAccounts("<new0001;;数学;一中;高二><admin;;数学;一中;高二>" + task14),
            QString("InsertTeacherlist&failure&第2行 登录名admin不能使用"));
        QCOMPARE(addAccounts("<new0001;;数学;一中;高二><teacher1;;数学;一中;高二>" + task14),
            QString("InsertTeacherlist&failure&第2行 登录名teacher1已经存在"));
        QVERIFY(!WireClient::loggedIn(m_server->tcpPort(), "new0001", Password));
        // Both accounts are added and the reply counts them.
        QCOMPARE(addAccounts("<new0001;新一;数学;一中;高二><new0002;新二;数学;一中;高二>" + task14),
            QString("InsertTeacherlistsuccess&2"));
        // New accounts log in with the shared password and get 第14题 through the "<renwu>" in the
        // body.
        auto added = WireClient::loggedIn(m_server->tcpPort(), "new0002", Password);
        QVERIFY(added);
        QVERIFY(tree(*added).contains("<tizu name=第14题>"));
        QVERIFY(added->sendLine(nextPaper(G14, "sx14")));
        QVERIFY(isPaper(added->nextFrame()));
        // The second field for 第14题 rises from 2 to 4 with new0001 and new0002.
        QVERIFY(m_admin->ask({"setting", "getJiaoyanRenwuList", Project})
                    .contains("<tizu name=第14题><yifen>0;4;3"));

        // The teachers of a whole subject mark every group of it.
        QCOMPARE(m_admin->ask({"setting", "saveSubjectUserList", Project, Subject, "<mk04>"}),
            QString("saveSubjectUserListSuccess"));
        // askHeaded returns the text after the given header: the stored subject teachers, here
        // only mk04.
        QCOMPARE(m_admin->askHeaded(
                     {"setting", "getSubjectUserList", Project, Subject}, "getSubjectUserListsuccess"),
            QString("mk04"));
        // mk04 has no task, yet as a subject teacher he sees both groups.
        QVERIFY(tree(*mk04).contains("<tizu name=第13题>") && tree(*mk04).contains("<tizu name=第14题>"));
        // A list that contains a non-marker is refused whole, and the login is named.
        QCOMPARE(m_admin->ask({"setting", "saveSubjectUserList", Project, Subject, "<mk04><admin>"}),
            QString("saveSubjectUserList&failure&不是阅卷账号:admin"));

        // Resetting the subject's tasks takes mk01 off 第13题.
        QCOMPARE(m_admin->ask({"setting", "resetRenwuDanke", Project, Subject}),
            QString("resetRenwuDanke&success&5"));
        // The reset's count of 5 matches the three tasks saved first plus the two added with the
        // new accounts; afterwards mk01's tree is empty.
        QCOMPARE(tree(*mk01), QString("getyuejuaninfosuccess&"));

        // A save adds and changes tasks; it never removes one, of its
        // subject or another.
        const QString two = QStringLiteral("期末联考");
        // The first save under the second project holds two tasks in different subjects.
        QCOMPARE(saveTasks(two, "[<mk01><语文><作文><0><30>][<mk02><数学><16><0><10>]"),
            QString("InsertRenwulistsuccess&2"));
        // "期末联考(高二)" refers to the same project, and this save adds to it rather than replacing
        // it.
        QCOMPARE(
            saveTasks(two + "(高二)", "[<mk03><语文><作文><1><5>]"), QString("InsertRenwulistsuccess&1"));
        QCOMPARE(m_admin->ask({"setting", "getRenwuList", two}),
            QString("getRenwuList&success&<tz>mk02;数学;16;0;10</tz><tz>mk01;语文;作文;0;30</tz>"
                    "<tz>mk03;语文;作文;1;5</tz>"));
        // Saving mk01's 作文 task again changes its flag and quota to 1 and 7 and keeps the other
        // two tasks.
        QCOMPARE(saveTasks(two, "[<mk01><语文><作文><1><7>]"), QString("InsertRenwulistsuccess&1"));
        QVERIFY(m_admin->ask({"setting", "getRenwuList", two}).contains("<tz>mk01;语文;作文;1;7</tz>"));
        // resetRenwuList removes all three tasks of the project and reports the count.
        QCOMPARE(m_admin->ask({"setting", "resetRenwuList", two}), QString("resetRenwuList&success&3"));
        QCOMPARE(m_admin->ask({"setting", "getRenwuList", two}), QString("getRenwuList&success&"));

        // Markers may not read or change any of it.
        QCOMPARE(mk01->ask({"setting", "getRenwuList", Project}), QString("setting&refused"));
        QCOMPARE(mk01->ask({"setting", "saveSubjectUserList", Project, Subject, "<mk01>"}),
            QString("setting&refused"));
        // The admin connection is closed before the server is destroyed.
        m_admin.reset();
        m_server.reset();
    }
};

QTEST_GUILESS_MAIN(TestServerTasks)
#include "test_server_tasks.moc"
