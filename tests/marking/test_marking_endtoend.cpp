// The marking path end to end: the real selection window and workstation,
// driven with QTest key and mouse events, against the real reference server
// on loopback; the database is read back with the sqlite3 program.
#include "marking/tformyjselect.h"
#include "marking/tformyuejuan.h"
#include "markingcheck.h"
#include "session/sessionfixture.h"
#include "support/referenceserver.h"
#include "support/sqlitequery.h"
#include "support/wireclient.h"
#include "ui/imageview/imageview.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

namespace {

// The single password that every login in these tests uses against the reference server.
const QString Password = QStringLiteral("907718");

// A paper counts as shown only when the view holds content and an object named "score" exists in
// it. The tests use this to check that a paper stays on screen after a refused score or a dropped
// server.
bool imageShown(TFormYueJuan *ws)
{
    return !ws->SjView->IsEmpty() && ws->SjView->GetObjFromName(QStringLiteral("score")) >= 0;
}

// Opens the selection window, picks the group and runs scenario in the
// workstation.
void runWorkstation(
    ClientFixture &client, const QString &group, const std::function<void(TFormYueJuan *)> &scenario)
{
    TFormYjSelect select(*client.context, client.window.get());
    auto *groups = select.findChild<QComboBox *>(QStringLiteral("TIZU_CMB"));
    // The group list can fill after the selection window is built, so QTRY_VERIFY polls until it
    // has entries before a group is picked.
    QTRY_VERIFY(groups->count() > 0);
    // findText returns -1 for a group that is not listed, which clears the selection. The QCOMPARE
    // below then fails instead of marking the wrong group.
    groups->setCurrentIndex(groups->findText(group));
    QCOMPARE(groups->currentText(), group);
    // ran stays false if the click never reaches runWorkstation, so the final QVERIFY catches a
    // workstation that did not open.
    bool ran = false;
    // The hook receives the workstation the window builds. It shows the workstation, runs the
    // scenario and closes it, all before the click call returns, which is why ran can be checked
    // right after.
    select.runWorkstation = [&](TFormYueJuan *ws) {
        ws->show();
        scenario(ws);
        ran = true;
        ws->close();
    };
    QTest::mouseClick(select.findChild<QPushButton *>(QStringLiteral("btn_yuejuan")), Qt::LeftButton);
    QVERIFY(ran);
}

} // namespace

class TestMarkingEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    // With the arbitrator account, checks what the selection window picks for its only group:
    // exam, group name, page, maximum score, and the two values GetBuchang fills in.
    void selectionListsTheTree()
    {
        ReferenceServer server;
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        ClientFixture client(server.webBaseUrl(), server.tcpPort());
        QVERIFY(client.login("teacher3", Password));
        TFormYjSelect select(*client.context, client.window.get());
        QCOMPARE(select.windowTitle(), QStringLiteral("阅卷选择"));
        auto *groups = select.findChild<QComboBox *>(QStringLiteral("TIZU_CMB"));
        QTRY_COMPARE(groups->count(), 1); // the arbitrator of the double-marked group only
        QCOMPARE(select.findChild<QComboBox *>(QStringLiteral("xm_cmb"))->currentText(),
            QStringLiteral("2026期末考试"));
        QCOMPARE(groups->currentText(), QStringLiteral("第14题"));
        QCOMPARE(select.GetTizuPage(), QStringLiteral("sx14"));
        QCOMPARE(select.GetMaxScore(), QStringLiteral("10"));
        // GetBuchang is called only for its effect: it sets tmp_tizu_buchang and tmp_tizu_zntj,
        // which the next two lines read.
        select.GetBuchang();
        QCOMPARE(select.tmp_tizu_buchang, QStringLiteral("0"));
        QCOMPARE(select.tmp_tizu_zntj, QStringLiteral("T"));
    }

    // Marks five papers of one group, has one score refused as too high, goes back in review to
    // change paper 3, then reports the last paper as exceptional, which ends the group.
    void markReviewReportAndFinish()
    {
        ReferenceServer server;
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        ClientFixture client(server.webBaseUrl(), server.tcpPort());
        QVERIFY(client.login("teacher1", Password));

        runWorkstation(client, QStringLiteral("第13题"), [&](TFormYueJuan *ws) {
            // The index passed to waitForPaper goes up by one for each accepted score, so a
            // refused score leaves it where it was.
            QVERIFY(waitForPaper(ws, 0));
            QCOMPARE(ws->windowTitle(), QStringLiteral("题组:第13题满分:10"));
            QVERIFY(panelTitle(ws).startsWith(
                QStringLiteral("  【试卷总数:5】【您已阅数:0】【平均分:0】........正在阅卷")));
            QCOMPARE(ws->sj_qukuai, (QStringList{"150", "150"}));

            typeScore(ws, "7");
            QVERIFY(waitForPaper(ws, 1));
            // "3+4" is accepted as a sum: the mark list at the end records 7 for paper 2.
            typeScore(ws, "3+4");
            QVERIFY(waitForPaper(ws, 2));
            // Paper 3 first gets 2.5. The review below replaces it with 3, and that is the value
            // the database keeps.
            typeScore(ws, "2.5");
            QVERIFY(waitForPaper(ws, 3));
            // Above the maximum: refused before anything is sent.
            typeScore(ws, "11");
            // Nothing was sent: the dialog shows the limit and the value typed, and the same paper
            // is still on screen.
            QCOMPARE(client.dialogs.lastText(), QStringLiteral("本题满分10 您输入的分值为:11"));
            QVERIFY(imageShown(ws));
            typeScore(ws, "10");
            QVERIFY(waitForPaper(ws, 4));

            // Review: the last paper first, then the one before; change it.
            ws->findChild<QCheckBox *>(QStringLiteral("chk_huiping"))->setChecked(true);
            // After four stored scores, review starts at the last one, so the position equals the
            // total.
            QTRY_VERIFY(panelTitle(ws).contains(QStringLiteral("【需要回评总数:4】【当前回评位置:4】")));
            QTRY_VERIFY(imageShown(ws));
            QCOMPARE(ws->SjView->ObjText(ws->SjView->GetObjFromName("o_score")), QStringLiteral("10"));
            // PageUp steps back one position. back_input_score then holds the score stored earlier
            // for paper 3.
            QTest::keyClick(ws->SjView, Qt::Key_PageUp);
            QTRY_VERIFY(panelTitle(ws).contains(QStringLiteral("【当前回评位置:3】")));
            QTRY_COMPARE(ws->back_input_score, QStringLiteral("2.5"));
            // Enter during review resubmits paper 3. Its row keeps pass 1 and marker teacher1,
            // with 3 in place of 2.5.
            typeScore(ws, "3");
            // The server answers with the next reviewed paper.
            QTRY_VERIFY(panelTitle(ws).contains(QStringLiteral("【当前回评位置:4】")));
            QTest::keyClick(ws->SjView, Qt::Key_PageDown); // past the last: is_end ends review
            // Leaving review clears back_flag and unticks the checkbox, and marking resumes at the
            // fifth paper, which is still unmarked.
            QTRY_VERIFY(!ws->back_flag);
            QTRY_VERIFY(!ws->findChild<QCheckBox *>(QStringLiteral("chk_huiping"))->isChecked());
            QVERIFY(waitForPaper(ws, 4));

            // The last paper is reported as exceptional; the workstation then
            // submits 0 for it.
            QMenu *menu = ws->findChild<QPushButton *>(QStringLiteral("btn_flag"))->menu();
            // The confirmation is queued before the menu action fires, so it is there when the
            // report dialog asks for it.
            client.dialogs.answers.enqueue(true); // the report is confirmed
            // The action is found by its text. If no action matches, nothing fires and the QTRY on
            // the success message times out.
            for (QAction *action : menu->actions())
                if (action->text() == QStringLiteral("【提交异常】"))
                    action->trigger();
            QTRY_VERIFY(client.dialogs.texts().contains(QStringLiteral("异常试卷提交成功!")));
            QTRY_COMPARE(client.dialogs.lastText(), QStringLiteral("该题组评卷结束!"));
            // Once the group is finished the view is cleared, not left on the reported paper.
            QVERIFY(ws->SjView->IsEmpty());
        });
        // The 0 the workstation sends after the report is not a mark: paper 5
        // is recorded as exceptional only.
        QCOMPARE(marksOf(server, "sx13"),
            QStringLiteral("1:1:teacher1:7 2:1:teacher1:7 3:1:teacher1:3 4:1:teacher1:10"));
        // Joins exceptions to papers to print number:marker. Only paper 5 appears.
        QCOMPARE(sqliteQuery(server.databasePath(),
                     "SELECT p.number || ':' || e.marker FROM mk_exceptions e JOIN mk_papers p ON p.id = e.paper_id"),
            QStringLiteral("5:teacher1"));
    }

    // Two markers each mark papers 1 to 3 through their own client, and then the arbitrator gets
    // paper 1. Paper 1 got 2 and 9, paper 2 got 5 and 5, paper 3 got 5 and 6; only paper 1 gains a
    // pass-3 row.
    void doubleMarkingReachesTheArbitrator()
    {
        ReferenceServer server;
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        const QList<std::pair<QString, QStringList>> markers{
            {"teacher1", {"2", "5", "5"}}, {"teacher2", {"9", "5", "6"}}};
        for (const auto &[user, scores] : markers) {
            // Each marker gets a fresh fixture, which is destroyed at the end of its loop turn
            // before the next marker logs in.
            ClientFixture client(server.webBaseUrl(), server.tcpPort());
            QVERIFY(client.login(user, Password));
            runWorkstation(client, QStringLiteral("第14题"), [&](TFormYueJuan *ws) {
                for (int i = 0; i < scores.size(); ++i) {
                    QVERIFY(waitForPaper(ws, i));
                    // teacher1 marks as pass "1" and teacher2 as pass "2", and the window title
                    // and tizu_shuangping_num both show that pass.
                    const QString pass = user == "teacher1" ? "1" : "2";
                    QCOMPARE(ws->tizu_shuangping_num, pass);
                    QCOMPARE(ws->windowTitle(),
                        QStringLiteral("正在评阅: 2026期末考试数学 题组:第14题(双评)%1评    本题满分:10")
                            .arg(pass));
                    typeScore(ws, scores[i]);
                }
                QTRY_COMPARE(client.dialogs.lastText(), QStringLiteral("该题组评卷结束!"));
            });
        }
        ClientFixture arbitrator(server.webBaseUrl(), server.tcpPort());
        QVERIFY(arbitrator.login("teacher3", Password));
        runWorkstation(arbitrator, QStringLiteral("第14题"), [&](TFormYueJuan *ws) {
            QVERIFY(waitForPaper(ws, 0));
            QCOMPARE(ws->windowTitle(),
                QStringLiteral("正在评阅: 2026期末考试数学 题组:第14题(双评)仲裁    本题满分:10"));
            // The arbitrator's paper carries a "2_score" object that lists both earlier markers
            // with their scores.
            const int second = ws->SjView->GetObjFromName(QStringLiteral("2_score"));
            QVERIFY(second >= 0);
            QCOMPARE(ws->SjView->ObjText(second), QStringLiteral("一评:teacher1(2)二评:teacher2(9)"));
            QVERIFY(
                panelTitle(ws).contains(QStringLiteral("【一评:teacher1 得分:2】【二评:teacher2 得分:9】")));
            typeScore(ws, "6");
            QTRY_COMPARE(arbitrator.dialogs.lastText(), QStringLiteral("该题组评卷结束!"));
        });
        // Each entry reads paper:pass:marker:score, sorted by paper and then pass.
        QCOMPARE(marksOf(server, "sx14"),
            QStringLiteral("1:1:teacher1:2 1:2:teacher2:9 1:3:teacher3:6 2:1:teacher1:5 2:2:teacher2:5 "
                           "3:1:teacher1:5 3:2:teacher2:6"));
    }

    // An administrator, connected through a raw WireClient, sends a message to the marker. The
    // message must reach the workstation without taking the current paper away.
    void administratorMessageReachesTheWorkstation()
    {
        ReferenceServer server;
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        ClientFixture client(server.webBaseUrl(), server.tcpPort());
        QVERIFY(client.login("teacher1", Password));
        runWorkstation(client, QStringLiteral("第13题"), [&](TFormYueJuan *ws) {
            QVERIFY(waitForPaper(ws, 0));
            WireClient manager;
            QVERIFY(manager.connectTo(server.tcpPort()));
            QVERIFY(!manager.login("manager1", Password).isEmpty());
            // Fields in order: setting, sendMsg, exam, subject, group, target user, message text.
            QVERIFY(manager.sendLine(
                {"setting", "sendMsg", "2026期末考试", "数学", "第13题", "teacher1", "请按评分细则给分"}));
            // The message arrives asynchronously, so the test polls until the dialog recorder has
            // one. Its caption marks it as coming from the administrator.
            QTRY_VERIFY(!client.dialogs.messages.isEmpty());
            QCOMPARE(
                client.dialogs.messages.last().text, QStringLiteral("来自管理员的消息:请按评分细则给分"));
            QCOMPARE(client.dialogs.messages.last().caption,
                QStringLiteral("网上阅卷客户端--来自管理员的消息   "));
            // The paper stays: marking goes on.
            QVERIFY(imageShown(ws));
            typeScore(ws, "5");
            QVERIFY(waitForPaper(ws, 1));
        });
    }

    // Kills the server after one answered score. Only that score must survive, and after a restart
    // and a fresh login the unanswered paper is handed out again.
    void serverLossKeepsAnsweredScores()
    {
        ReferenceServer server;
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        ClientFixture client(server.webBaseUrl(), server.tcpPort());
        QVERIFY(client.login("teacher1", Password));
        runWorkstation(client, QStringLiteral("第13题"), [&](TFormYueJuan *ws) {
            QVERIFY(waitForPaper(ws, 0));
            typeScore(ws, "4");
            QVERIFY(waitForPaper(ws, 1));
            // The kill comes after paper 1's score was answered and paper 2 is on screen, so paper
            // 2 is handed out but unmarked.
            server.kill();
            QTRY_VERIFY(client.dialogs.texts().contains(QStringLiteral("与服务器连接断开!")));
            // The window stays usable: typing and Enter send nothing and break nothing.
            QVERIFY(ws->isVisible());
            typeScore(ws, "5");
            QVERIFY(imageShown(ws));
        });
        // The client connects to a fixed port, so a restart on another port cannot be reached and
        // the rest of the test is skipped.
        const quint16 port = server.tcpPort();
        QVERIFY2(server.restart(), qPrintable(server.errorText()));
        if (server.tcpPort() != port)
            QSKIP("the restarted server could not take its old port again");
        // Logging in again goes through the main window's own fields and button, as a user would.
        client.window->userEdit()->setText("teacher1");
        client.window->passwordEdit()->setText(Password);
        client.window->serverLogin();
        QTRY_VERIFY(client.window->isOnManagementPage());
        QTRY_COMPARE(client.connection.state(), int(ServerConnection::Connected));
        // Only the score answered before the kill is stored. The 5 typed while the server was down
        // left no row.
        QCOMPARE(marksOf(server, "sx13"), QStringLiteral("1:1:teacher1:4"));
        runWorkstation(client, QStringLiteral("第13题"), [&](TFormYueJuan *ws) {
            // Paper 2 comes again: it was handed out but not answered.
            QVERIFY(waitForPaper(ws, 1));
            typeScore(ws, "6");
            QVERIFY(waitForPaper(ws, 2));
        });
        QCOMPARE(marksOf(server, "sx13"), QStringLiteral("1:1:teacher1:4 2:1:teacher1:6"));
    }
};

// QTEST_MAIN supplies main, creating the application object the widgets need before the slots run.
QTEST_MAIN(TestMarkingEndToEnd)
#include "test_marking_endtoend.moc"
