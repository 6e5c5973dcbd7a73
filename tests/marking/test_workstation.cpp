// The workstation and the selection window driven with QTest keys and mouse
// clicks, against a scripted server on loopback that plays the paper frames:
// score entry rules, smart-submit intervals, one key per step, mouse
// scoring, captions and counters, message frames, review frames, the
// side-by-side layout, the score object across zoom, annotation buttons.
#include "core/gbk.h"
#include "image/tiffcodec.h"
#include "marking/tformyjselect.h"
#include "marking/tformyuejuan.h"
#include "net/serverconnection.h"
#include "net/sessionstate.h"
#include "session/clientsettings.h"
#include "ui/imageview/imageview.h"
#include "uisupport/artifacts.h"
#include "uisupport/scripteddialogs.h"
#include "uisupport/scriptedpeer.h"
#include "workstationfixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace moheng;

class TestWorkstation : public QObject
{
    Q_OBJECT

private slots:
    // Each row types keys on the paper view, presses Return, and names the score frame expected
    // and any message. For example, maximum 10 with step 2 turns away 3 with a message that lists
    // the allowed values, "3+4" and "3=4" both send 7, and "00" and "2..5" send 0 and 2.5.
    void typedScores_data()
    {
        QTest::addColumn<QString>("maxscore");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<bool>("answerYes"); // to the low-score question
        QTest::addColumn<QString>("sent"); // the score sent, empty when none
        QTest::addColumn<QString>("message");
        // Step 2 allows only 0, multiples of 2 and the maximum, so 3 sends nothing and leaves the
        // text on the paper.
        QTest::newRow("max 10 step 2: 3 is off-step") << "10"
                                                      << "2"
                                                      << "3" << false << ""
                                                      << "分值违法:只能输入0,2的倍数,10";
        QTest::newRow("max 10 step 2: 4") << "10"
                                          << "2"
                                          << "4" << false << "4"
                                          << "";
        QTest::newRow("max 10 step 3: 7") << "10"
                                          << "3"
                                          << "7" << false << "7"
                                          << "";
        // Under maximum 30, a typed 2 raises the low-score question; with the answer false nothing
        // goes out.
        QTest::newRow("max 30: 2 asks, cancel") << "30"
                                                << "0"
                                                << "2" << false << ""
                                                << "";
        QTest::newRow("max 30: 2 asks, OK") << "30"
                                            << "0"
                                            << "2" << true << "2"
                                            << "";
        QTest::newRow("max 30: 0") << "30"
                                   << "0"
                                   << "0" << false << "0"
                                   << "";
        QTest::newRow("max 30: 4") << "30"
                                   << "0"
                                   << "4" << false << "4"
                                   << "";
        QTest::newRow("3+4") << "10"
                             << "0"
                             << "3+4" << false << "7"
                             << "";
        // The '=' key adds like '+', so 3=4 sends 3 + 4 = 7, the same as the row above.
        QTest::newRow("3=4 as 3+4") << "10"
                                    << "0"
                                    << "3=4" << false << "7"
                                    << "";
        QTest::newRow("2.5") << "10"
                             << "0"
                             << "2.5" << false << "2.5"
                             << "";
        // 11 is above the maximum of 10, so the message names both numbers and no frame is sent.
        QTest::newRow("above the maximum") << "10"
                                           << "0"
                                           << "11" << false << ""
                                           << "本题满分10 您输入的分值为:11";
        // The second zero does not get in, so the entry stays 0 and 0 is sent.
        QTest::newRow("leading zeros kept out") << "10"
                                                << "0"
                                                << "00" << false << "0"
                                                << "";
        // The second dot is dropped, so "2..5" sends 2.5.
        QTest::newRow("two dots in a row") << "10"
                                           << "0"
                                           << "2..5" << false << "2.5"
                                           << "";
    }
    // Opens a station with the row's maximum and step, types the keys, presses Return, then checks
    // the frame sent, the paper view, and the dialog text.
    void typedScores()
    {
        QFETCH(QString, maxscore);
        QFETCH(QString, step);
        QFETCH(QString, keys);
        QFETCH(bool, answerYes);
        QFETCH(QString, sent);
        QFETCH(QString, message);
        Station s;
        QVERIFY(s.open(maxscore, step)); // the one-key-per-step question, when asked, is declined
        // Clearing what opening recorded makes the low-score question, if asked, the first entry
        // in questions; the one queued answer goes to that question.
        s.dialogs.clear();
        s.dialogs.answers.clear();
        s.dialogs.answers.enqueue(answerYes);
        QTest::keyClicks(s.ws->SjView, keys);
        QTest::keyClick(s.ws->SjView, Qt::Key_Return);
        if (!sent.isEmpty()) {
            // The expected frame is the score command with the exam, subject and score fields,
            // then k1, encoded with toGbk before comparing bytes.
            QVERIFY(s.peer.waitForReceived(
                toGbk(QStringLiteral("yuejuan&score&期末&数学&%1&k1&\r\n").arg(sent))));
            // After a score is sent the paper view is empty until the next paper frame comes.
            QVERIFY(s.ws->SjView->IsEmpty());
        } else {
            // The 50 ms wait gives a frame that should not have been sent time to arrive before
            // the check.
            QTest::qWait(50);
            QCOMPARE(s.sent(), QString());
            QVERIFY(!s.ws->SjView->IsEmpty());
        }
        if (!message.isEmpty())
            QCOMPARE(s.dialogs.lastText(), message);
        // Only the rows with maximum 30 and key 2 raise the low-score question, so only those
        // check its exact wording.
        if (maxscore == "30" && keys == "2")
            QCOMPARE(s.dialogs.questions.value(0),
                QStringLiteral("本题满分30\r您输入的分值为:2\r点 确定 给当前试卷 2分\r点 取消 重新输入分值"));
    }

    // Each question of the workstation with its buttons and the button
    // Enter presses; Cancel where a reflex Enter would do harm.
    void questionButtons_data()
    {
        // action is either keys typed before Return or the text of a menu item; texts starting
        // with 【 are treated as menu items.
        QTest::addColumn<QString>("maxscore");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("action"); // keys typed then Enter, or a menu item
        QTest::addColumn<QString>("question");
        QTest::addColumn<bool>("cancelPreselected");
        // No action: opening with step 2 under maximum 10 is itself what asks the one-key-per-step
        // question.
        QTest::newRow("one key per step") << "10"
                                          << "2"
                                          << ""
                                          << "敲数字键1表示2分,同意点确定,放弃点取消!" << false;
        QTest::newRow("low score") << "30"
                                   << "0"
                                   << "2"
                                   << "本题满分30\r您输入的分值为:2\r点 确定 给当前试卷 2分\r点 取消 重新输入分值"
                                   << true;
        // This row triggers a menu item on the flag button, not typed keys.
        QTest::newRow("exceptional paper") << "10"
                                           << "0"
                                           << "【提交异常】"
                                           << "确定要将当前试卷提交为异常试卷么?提交后该试卷记0分。" << true;
    }
    // Each case must raise exactly one question. Its caption must be 提示 and its buttons OK and
    // Cancel. Cancel is preselected only where the row says so.
    void questionButtons()
    {
        QFETCH(QString, maxscore);
        QFETCH(QString, step);
        QFETCH(QString, action);
        QFETCH(QString, question);
        QFETCH(bool, cancelPreselected);
        Station s;
        QVERIFY(s.open(maxscore, step));
        // The flag button's menu holds the 【…】 items; each action whose text matches is triggered.
        if (action.startsWith(QStringLiteral("【"))) {
            for (QAction *item : s.child<QPushButton>(QStringLiteral("btn_flag"))->menu()->actions())
                if (item->text() == action)
                    item->trigger();
        } else if (!action.isEmpty()) {
            QTest::keyClicks(s.ws->SjView, action);
            QTest::keyClick(s.ws->SjView, Qt::Key_Return);
        }
        // Rows with step 0 ask nothing on opening, so the one question counted comes from the
        // action.
        QCOMPARE(s.dialogs.asked.size(), 1);
        const ScriptedDialogs::Asked &asked = s.dialogs.asked.first();
        QCOMPARE(asked.text, question);
        QCOMPARE(asked.caption, QStringLiteral("提示"));
        QCOMPARE(int(asked.answers), int(Dialogs::Answers::OkCancel));
        QCOMPARE(int(asked.preselect), int(cancelPreselected ? Dialogs::Preselect::Reject : Dialogs::Preselect::Accept));
        // Declined: nothing is sent.
        QTest::qWait(30);
        // Neither the exceptional-paper command nor a score command may have gone out after the
        // question is declined.
        QVERIFY(!s.sent().contains(QStringLiteral("except_sj")));
        QVERIFY(!s.sent().contains(QStringLiteral("&score&")));
    }

    // With smart submit on, the rows pair 1 under maximum 10 with a 2000 ms timer, and 10 under
    // maximum 10 and 5 under maximum 8 with 1200 ms. A further digit could still turn 1 into 10,
    // but could not extend the other two within their maximum.
    void smartSubmitIntervals_data()
    {
        QTest::addColumn<QString>("maxscore");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("interval");
        QTest::newRow("max 10, 1") << "10"
                                   << "1" << 2000;
        QTest::newRow("max 10, 10") << "10"
                                    << "10" << 1200;
        QTest::newRow("max 8, 5") << "8"
                                  << "5" << 1200;
    }
    // Typing a score with smart submit checked starts the check timer at the row's interval.
    void smartSubmitIntervals()
    {
        QFETCH(QString, maxscore);
        QFETCH(QString, keys);
        QFETCH(int, interval);
        Station s;
        QVERIFY(s.open(maxscore, "0"));
        s.ws->findChild<QCheckBox *>("chk_zntj")->setChecked(true);
        QTest::keyClicks(s.ws->SjView, keys);
        // The timer starts on the typed character alone, with no Return pressed.
        QVERIFY(s.ws->tmr_check->isActive());
        QCOMPARE(s.ws->tmr_check->interval(), interval);
        // A key before it fires stops it; the next character starts it again.
        QTest::keyClick(s.ws->SjView, Qt::Key_Shift);
        // Shift is not a character, yet pressing it stops the timer.
        QVERIFY(!s.ws->tmr_check->isActive());
    }

    // No Return is pressed: the score frame for 5 under maximum 8 can only come from the
    // smart-submit timer firing.
    void smartSubmitSubmits()
    {
        Station s;
        QVERIFY(s.open("8", "0"));
        s.ws->findChild<QCheckBox *>("chk_zntj")->setChecked(true);
        QTest::keyClicks(s.ws->SjView, "5");
        QVERIFY(s.peer.waitForReceived(toGbk(QStringLiteral("yuejuan&score&期末&数学&5&k1&\r\n"))));
        // Mouse scoring excludes it.
        s.ws->findChild<QCheckBox *>("chk_mouse")->setChecked(true);
        // Turning on mouse scoring unchecks smart submit and clears the flag as well as the box.
        QVERIFY(!s.ws->findChild<QCheckBox *>("chk_zntj")->isChecked());
        QVERIFY(!s.ws->is_zhineng_tijiao);
    }

    // The fourth open argument, "F", is the group's smart-submit permission; with it the box is
    // disabled.
    void smartSubmitForbidden()
    {
        Station s;
        QVERIFY(s.open("10", "0", paper(), "F"));
        QVERIFY(!s.ws->findChild<QCheckBox *>("chk_zntj")->isEnabled());
    }

    // The answer is queued before open because the one-key-per-step question is asked while
    // opening, and true accepts it.
    void oneKeyPerStep()
    {
        Station s;
        s.dialogs.answers.enqueue(true);
        QVERIFY(s.open("10", "2"));
        QCOMPARE(s.dialogs.questions, QStringList{QStringLiteral("敲数字键1表示2分,同意点确定,放弃点取消!")});
        QVERIFY(s.ws->is_one_key_one_buchang);
        // With step 2, the key 3 shows 3 × 2 = 6.
        QTest::keyClicks(s.ws->SjView, "3");
        QCOMPARE(s.scoreShown(), QStringLiteral("6"));
        // Backspace clears the whole single-key entry, not one character.
        QTest::keyClick(s.ws->SjView, Qt::Key_Backspace);
        QCOMPARE(s.scoreShown(), QString());
        // Key 2 stands for 2 × 2 = 4, which is the score sent.
        QTest::keyClicks(s.ws->SjView, "2");
        QTest::keyClick(s.ws->SjView, Qt::Key_Return);
        QVERIFY(s.peer.waitForReceived(toGbk(QStringLiteral("yuejuan&score&期末&数学&4&k1&\r\n"))));
    }

    // When the step equals the maximum (2 and 2), one key per step is turned on without asking,
    // and key 1 shows 2.
    void stepEqualToMaximumIsOneKey()
    {
        Station s;
        QVERIFY(s.open("2", "2"));
        QVERIFY(s.dialogs.questions.isEmpty());
        QVERIFY(s.ws->is_one_key_one_buchang);
        QTest::keyClicks(s.ws->SjView, "1");
        QCOMPARE(s.scoreShown(), QStringLiteral("2"));
    }

    // Maximum 2 and step 1 with mouse scoring: each left click adds a tick worth 1, so after two
    // clicks the score is at the maximum and the third left click adds no mark.
    void mouseScoring()
    {
        Station s;
        QVERIFY(s.open("2", "0"));
        s.ws->findChild<QCheckBox *>("chk_mouse")->setChecked(true);
        s.ws->findChild<QDoubleSpinBox *>("spin_step")->setValue(1);
        QWidget *viewport = s.ws->SjView->viewport();
        // Zoom 100 keeps the click offsets from the image's top-left equal to the positions that
        // reach the annotation records.
        s.ws->SjView->SetZoom(100);
        const QPoint origin = s.ws->SjView->imageScreenRect().topLeft();
        for (const QPoint &p : {QPoint(300, 150), QPoint(500, 150), QPoint(700, 250)})
            QTest::mouseClick(viewport, Qt::LeftButton, {}, origin + p);
        // Score marks are the view objects named "score_"; their texts are gathered in object
        // order.
        QStringList marks;
        for (int i = 0; i < s.ws->SjView->ObjectsCount(); ++i) {
            const int h = s.ws->SjView->GetObjFromIndex(i);
            if (s.ws->SjView->ObjName(h) == "score_")
                marks << s.ws->SjView->ObjText(h);
        }
        QCOMPARE(marks, (QStringList{"√+1", "√+1"}));
        QCOMPARE(s.scoreShown(), QStringLiteral("2"));
        QCOMPARE(s.ws->input_score, QStringLiteral("2"));
        // A right click beside: a cross, the score unchanged.
        QTest::mouseClick(viewport, Qt::RightButton, {}, origin + QPoint(100, 250));
        // The newest object is the right click's cross, which changes no score.
        QCOMPARE(s.ws->SjView->ObjText(s.ws->SjView->GetObjFromIndex(s.ws->SjView->ObjectsCount() - 1)),
            QStringLiteral("×"));
        QCOMPARE(s.scoreShown(), QStringLiteral("2"));
        // The marks go with the score as annotation records.
        QTest::keyClick(s.ws->SjView, Qt::Key_Return);
        // The tick and cross records follow k1& in the score frame, two ticks from the left clicks
        // at x 300 and 500, the cross from x 100.
        QVERIFY(s.peer.waitForReceived(toGbk(
            QStringLiteral("yuejuan&score&期末&数学&2&k1&<2;120;300;√+1><2;120;500;√+1><2;200;100;×>\r\n"))));
    }

    // With maximum 2.5 and step 1 the score bar shows 0, 1 and 2, then the maximum 2.5 as its own
    // button even though it is not a multiple of the step.
    void scoreButtons()
    {
        Station s;
        QVERIFY(s.open("2.5", "0"));
        s.ws->findChild<QCheckBox *>("chk_mouse")->setChecked(true);
        s.ws->findChild<QCheckBox *>("chk_showlist")->setChecked(true);
        s.ws->findChild<QDoubleSpinBox *>("spin_step")->setValue(1);
        QStringList captions;
        for (QPushButton *button : s.ws->findChild<QWidget *>("score_bar")->findChildren<QPushButton *>())
            captions << button->text().trimmed();
        QCOMPARE(captions, (QStringList{"0", "1", "2", "2.5"}));
    }

    // The paper's fields feed the window title and the image panel caption. Totals 120, marked 7
    // and average 6.5 show in the caption; the allsjown value of 60 does not.
    void paperCaptionsAndCounters()
    {
        Station s;
        QVERIFY(s.open("10", "0",
            paper("<sp>2</sp><allsj>120</allsj><allsjown>60</allsjown><yiyue>7</yiyue><avgscore>6.5</"
                  "avgscore>")));
        QCOMPARE(
            s.ws->windowTitle(), QStringLiteral("正在评阅: 期末数学 题组:第1题(双评)2评    本题满分:10"));
        QCOMPARE(s.ws->findChild<QGroupBox *>("image_panel")->title(),
            QStringLiteral("  【试卷总数:120】【您已阅数:7】【平均分:6.5】........正在阅卷"));
        // Block heights come from the first paper only.
        QTest::keyClicks(s.ws->SjView, "1");
        QTest::keyClick(s.ws->SjView, Qt::Key_Return);
        // Waiting for any frame end confirms the score went out before the next paper frame is
        // written.
        QVERIFY(s.peer.waitForReceived("\r\n"));
        // This paper carries the block list (100)(200), which becomes the stored block heights.
        s.peer.writeFrame(paper("<allsj>1</allsj><yiyue>1</yiyue>", "(100)(200)"));
        QTRY_VERIFY(s.shown());
        QCOMPARE(s.ws->sj_qukuai, (QStringList{"100", "200"}));
        s.peer.clearReceived();
        QTest::keyClicks(s.ws->SjView, "1");
        QTest::keyClick(s.ws->SjView, Qt::Key_Return);
        QVERIFY(s.peer.waitForReceived("\r\n"));
        // A later paper's (50) leaves the stored list at 100 and 200.
        s.peer.writeFrame(paper("<allsj>1</allsj><yiyue>2</yiyue>", "(50)"));
        QTRY_VERIFY(s.shown());
        QCOMPARE(s.ws->sj_qukuai, (QStringList{"100", "200"}));
    }

    // Each row is a raw server frame and the text and caption of the one message it must show.
    void messageFrames_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("caption");
        const QString admin = QStringLiteral("网上阅卷客户端--来自管理员的消息   ");
        // isover with 0 reports the group finished; with 3 it reports three papers missing and
        // asks the marker to re-enter.
        QTest::newRow("isover 0") << padded("isover0", 40) << "该题组评卷结束!"
                                  << "网上阅卷客户端";
        QTest::newRow("isover 3") << padded("isover3", 40) << "遗漏3份试卷,请退出阅卷界面,重新进入该题组!"
                                  << "网上阅卷客户端";
        QTest::newRow("MsgAdmin 39") << toGbk("MsgAdmin&" + QString(30, 'a'))
                                     << "来自管理员的消息:" + QString(30, 'a') << admin;
        // A MsgAdmin frame of 9 + 51 = 60 characters shows only 31 of its b's, while the
        // 39-character frame above shows all 30 a's.
        QTest::newRow("MsgAdmin 60") << toGbk("MsgAdmin&" + QString(51, 'b'))
                                     << "来自管理员的消息:" + QString(31, 'b') << admin;
    }
    // QTEST compares each recorded message field against the row column of that name.
    void messageFrames()
    {
        QFETCH(QByteArray, frame);
        Station s;
        QVERIFY(s.open("10", "0"));
        s.peer.writeFrame(frame);
        QTRY_COMPARE(s.dialogs.messages.size(), 1);
        QTEST(s.dialogs.messages[0].text, "text");
        QTEST(s.dialogs.messages[0].caption, "caption");
    }

    // Walks review from PageUp through a stored score resent with Enter, a filtered request, and
    // the ishead frame that leaves review.
    void reviewFlow()
    {
        Station s;
        QVERIFY(s.open("10", "0"));
        // With the filter off, the review request carries no range; compare the &0&0 added below
        // once it is on.
        s.ws->findChild<QCheckBox *>("chk_filter")->setChecked(false);
        QTest::keyClick(s.ws->SjView, Qt::Key_PageUp); // enters review: the last paper
        QVERIFY(s.peer.waitForReceived(toGbk(QStringLiteral("yuejuan&back_last&期末&数学&第1题&k1\r\n"))));
        s.peer.writeFrame(
            reviewPaper(QStringLiteral("7.5"), QStringLiteral("<1;120;40;错别字><2;30;500;√+2>")));
        QTRY_VERIFY(s.shown());
        QCOMPARE(s.ws->findChild<QGroupBox *>("image_panel")->title(),
            QStringLiteral("  【需要回评总数:12】【当前回评位置:3】........正在回评"));
        // The stored score appears on the o_score object.
        QCOMPARE(s.ws->SjView->ObjText(s.ws->SjView->GetObjFromName("o_score")), QStringLiteral("7.5"));
        const int note = s.ws->SjView->GetObjFromName("txt");
        QVERIFY(note >= 0);
        // The note record's 120 and 40 give the text object top 120 and left 40, with a rectangle
        // 240 wide and 45 tall.
        QCOMPARE(s.ws->SjView->GetObjRect(note), QRect(40, 120, 40 * 6, 45));
        // Enter alone keeps the stored score.
        s.peer.clearReceived();
        QTest::keyClick(s.ws->SjView, Qt::Key_Return);
        QVERIFY(s.peer.waitForReceived(toGbk(
            QStringLiteral("yuejuan&back_score&期末&数学&7.5&k1&<1;120;40;错别字><2;30;500;√+2>\r\n"))));
        // With the filter the range goes with every review request.
        s.ws->findChild<QCheckBox *>("chk_filter")->setChecked(true);
        s.peer.clearReceived();
        s.ws->findChild<QPushButton *>("btn_last")->click();
        // The filter's range appears as &0&0 before k1 in the back_last request.
        QVERIFY(
            s.peer.waitForReceived(toGbk(QStringLiteral("yuejuan&back_last&期末&数学&第1题&0&0&k1\r\n"))));
        // "ishead" ends review and restarts marking.
        s.peer.clearReceived();
        s.peer.writeFrame("ishead");
        // After ishead the window asks for the next paper instead of a review paper.
        QVERIFY(s.peer.waitForReceived(toGbk(QStringLiteral("yuejuan&next&期末&数学&第1题&k1\r\n"))));
        // Leaving review clears the review flag and unchecks the review box.
        QVERIFY(!s.ws->back_flag);
        QVERIFY(!s.ws->findChild<QCheckBox *>("chk_huiping")->isChecked());
    }

    // With a step equal to the maximum, one click that gives full marks
    // submits the paper by itself after 900 ms.
    void fullMarksByMouse_data()
    {
        // records are the paper's sub-question records, step is the mouse step, clicks how many
        // left clicks are made 200 pixels apart.
        QTest::addColumn<QString>("records");
        QTest::addColumn<double>("step");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<QString>("sent"); // empty: the paper waits for the marker
        // Step 4 equals maximum 4, so one click gives full marks and the tick record goes with the
        // score.
        QTest::newRow("whole score") << "" << 4.0 << 1 << "yuejuan&score&期末&数学&4&k1&<2;120;300;√+4>\r\n";
        QTest::newRow("whole score, smaller step") << "" << 2.0 << 2 << "";
        // With one sub-question record, the score goes out as <4> and the frame carries no
        // annotation records.
        QTest::newRow("one sub-question") << "<1:4>" << 4.0 << 1 << "yuejuan&score&期末&数学&<4>&k1\r\n";
        QTest::newRow("one sub-question, smaller step") << "<1:4>" << 2.0 << 2 << "";
    }
    // The mouse check timer is running only in rows that expect an automatic submit; the others
    // must send nothing.
    void fullMarksByMouse()
    {
        QFETCH(QString, records);
        QFETCH(double, step);
        QFETCH(int, clicks);
        QFETCH(QString, sent);
        Station s;
        QVERIFY(s.open("4", "0", paper(defaultCounters(), records)));
        s.child<QCheckBox>("chk_mouse")->setChecked(true);
        s.child<QDoubleSpinBox>("spin_step")->setValue(step);
        s.ws->SjView->SetZoom(100);
        for (int i = 0; i < clicks; ++i)
            s.clickImage(QPoint(300 + 200 * i, 150));
        QCOMPARE(s.ws->tmr_mouse_check->isActive(), !sent.isEmpty());
        if (sent.isEmpty()) {
            QTest::qWait(50);
            QCOMPARE(s.sent(), QString());
        } else {
            QVERIFY(s.peer.waitForReceived(toGbk(sent)));
            // The whole sent text must equal the expected frame, so nothing else went out before
            // it.
            QCOMPARE(s.sent(), sent);
        }
    }

    // Covers a download that succeeds, one the server refuses, and one where no folder is chosen.
    void excellentPaperDownload()
    {
        Station s;
        QVERIFY(s.open("10", "0"));
        QTemporaryDir folder;
        QMenu *menu = s.ws->findChild<QPushButton *>("btn_flag")->menu();
        auto trigger = [menu](const QString &text) {
            for (QAction *action : menu->actions())
                if (action->text() == text)
                    action->trigger();
        };
        // The queued name answers the folder dialog, so the archive is written into the temporary
        // directory.
        s.dialogs.fileNames.enqueue(folder.path());
        trigger(QStringLiteral("【下载优秀】"));
        QVERIFY(s.peer.waitForReceived(toGbk(QStringLiteral("yuejuan&downGoodSj&期末&数学\r\n"))));
        // The bytes after downok become the file's content, written under a fixed name in the
        // chosen folder.
        s.peer.writeFrame(QByteArray("downok") + QByteArray("PK\3\4archive"));
        QTRY_COMPARE(s.dialogs.lastText(), QStringLiteral("优秀试卷下载成功!"));
        QFile zip(folder.filePath(QStringLiteral("优秀试卷.zip")));
        QVERIFY(zip.open(QIODevice::ReadOnly));
        QCOMPARE(zip.readAll(), QByteArray("PK\3\4archive"));
        // The paper handler is bound again: the next frame is a paper.
        s.dialogs.fileNames.enqueue(folder.path());
        s.peer.clearReceived();
        trigger(QStringLiteral("【下载优秀】"));
        // Only the command name is matched here, since the full frame was checked above.
        QVERIFY(s.peer.waitForReceived("downGoodSj"));
        s.peer.writeFrame("downno");
        QTRY_COMPARE(s.dialogs.lastText(), QStringLiteral("优秀试卷不存在!"));
        // No folder chosen: nothing is asked.
        s.peer.clearReceived();
        // The folder queue is empty now, so the dialog returns no folder and no request goes out.
        trigger(QStringLiteral("【下载优秀】"));
        QTest::qWait(50);
        QCOMPARE(s.sent(), QString());
    }

    // Maximum 12.5 gives a level spin box whose maximum and starting value are both 12.
    void excellentPaperLevel()
    {
        Station s;
        QVERIFY(s.open("12.5", "0"));
        bool seen = false;
        // The modal dialog runs its own event loop inside trigger, so this zero-delay callback
        // runs while that dialog is open.
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(QApplication::activeModalWidget());
            QWidget *dialog = QApplication::activeModalWidget();
            QCOMPARE(dialog->windowTitle(), QStringLiteral("优秀试卷设定"));
            auto *spin = dialog->findChild<QSpinBox *>();
            QCOMPARE(spin->maximum(), 12);
            QCOMPARE(spin->value(), 12);
            spin->setValue(9);
            QTest::mouseClick(dialog->findChild<QPushButton *>("btn_create"), Qt::LeftButton);
            // Choosing 9 and pressing create sends the level in a setting command.
            QVERIFY(s.peer.waitForReceived(toGbk(QStringLiteral("setting&CreateGoodSj&期末&数学&9\r\n"))));
            s.peer.writeFrame(toGbk(QStringLiteral("优秀试卷生成成功,共3份")));
            QTRY_COMPARE(s.dialogs.lastText(), QStringLiteral("优秀试卷生成成功,共3份"));
            seen = true;
            dialog->close();
        });
        QMenu *menu = s.ws->findChild<QPushButton *>("btn_flag")->menu();
        for (QAction *action : menu->actions())
            if (action->text() == QStringLiteral("【优秀试卷】"))
                action->trigger();
        // seen is checked right after the trigger, so the callback must have run inside the
        // dialog's loop.
        QVERIFY(seen);
        // Back in the workstation, papers go to the paper handler again.
        s.peer.writeFrame(padded("isover0", 40));
        QTRY_COMPARE(s.dialogs.lastText(), QStringLiteral("该题组评卷结束!"));
    }

    // Two blocks of 300 and 200 rows are laid side by side at height 300 in an output 1620 wide,
    // two 800 columns with 20 between; the right column starts at x 820.
    void sideBySideLayouts()
    {
        QImage source(800, 500, QImage::Format_Grayscale8);
        source.fill(Qt::white);
        for (int x = 0; x < 800; ++x)
            source.setPixel(x, 300, qRgb(0, 0, 0)); // first row of the second block
        const QImage two = TFormYueJuan::sideBySide(source, {300, 200}, 300);
        QCOMPARE(two.size(), QSize(1620, 300));
        // The second block starts on the black row 300, so the right column's first row is black
        // and its second white.
        QCOMPARE(qGray(two.pixel(850, 0)), 0);
        QCOMPARE(qGray(two.pixel(850, 1)), 255);

        QImage tall(800, 1000, QImage::Format_Grayscale8);
        tall.fill(Qt::white);
        for (int x = 0; x < 800; ++x)
            tall.setPixel(x, 500, qRgb(0, 0, 0));
        // With no blocks and height 0, the 1000-row image is split with the right half starting at
        // row 500.
        const QImage one = TFormYueJuan::sideBySide(tall, {}, 0);
        QCOMPARE(one.size(), QSize(1620, 600));
        QCOMPARE(qGray(one.pixel(820 + 10, 0)), 0); // the right half starts with row 500
        // The black row 500 also appears on the left at y 500, so rows near the split show in both
        // halves.
        QCOMPARE(qGray(one.pixel(10, 500)), 0); // the left half runs to row 549
    }

    // Clicking the layout button switches its caption to 竖排 and asks for the next paper, which is
    // then shown side by side.
    void sideBySideThroughTheWindow()
    {
        Station s;
        QVERIFY(s.open("10", "0",
            paper(QStringLiteral("<allsj>1</allsj><yiyue>0</yiyue>"), "(300)(200)", tiffOf(800, 500))));
        s.ws->findChild<QPushButton *>("btn_hengpai")->click();
        QCOMPARE(s.ws->findChild<QPushButton *>("btn_hengpai")->text(), QStringLiteral("竖排"));
        QVERIFY(s.peer.waitForReceived(toGbk(QStringLiteral("yuejuan&next&期末&数学&第1题&k1\r\n"))));
        s.peer.writeFrame(
            paper(QStringLiteral("<allsj>1</allsj><yiyue>0</yiyue>"), "(300)(200)", tiffOf(800, 500)));
        QTRY_VERIFY(s.shown());
        // Blocks of 300 and 200 on an 800 × 500 image give the same 1620 × 300 bitmap as the
        // direct call.
        QCOMPARE(s.ws->SjView->bitmap().Width(), 1620);
        QCOMPARE(s.ws->SjView->bitmap().Height(), 300);
    }

    // At zoom 100 the score object is 240 × 60; at zoom 50 it doubles to 480 × 120 in image units,
    // so its size on screen stays the same.
    void scoreObjectKeepsItsScreenSize()
    {
        Station s;
        QVERIFY(s.open("10", "0"));
        const int h = s.ws->SjView->GetObjFromName("score");
        s.ws->SjView->SetZoom(100);
        QCOMPARE(s.ws->SjView->GetObjRect(h).size(), QSize(240, 60));
        s.ws->SjView->SetZoom(50);
        QCOMPARE(s.ws->SjView->GetObjRect(h).size(), QSize(480, 120));
        QCOMPARE(s.ws->SjView->ObjFontHeight(h), 100);
        // Moved by the marker, it comes back at the same place on the next paper.
        s.ws->SjView->SetObjLeft(h, 300);
        s.ws->SjView->SetObjTop(h, 100);
        // The signal is emitted by hand after moving the object, as dragging would, so the window
        // records the new place.
        emit s.ws->SjView->objectMoveResize(h);
        QTest::keyClicks(s.ws->SjView, "1");
        QTest::keyClick(s.ws->SjView, Qt::Key_Return);
        QVERIFY(s.peer.waitForReceived("\r\n"));
        s.peer.writeFrame(paper());
        QTRY_VERIFY(s.shown());
        const int again = s.ws->SjView->GetObjFromName("score");
        // The next paper's score object starts at the recorded 300, 100.
        QCOMPARE(s.ws->SjView->GetObjRect(again).topLeft(), QPoint(300, 100));
    }

    // Starts with seven annotation texts, the separator line included; of the two added, only 好
    // becomes a new button.
    void annotationButtons()
    {
        Station s;
        QVERIFY(s.open("10", "0"));
        QCOMPARE(s.ws->annotationButtonTexts(),
            (QStringList{"--------------------", "错别字", "单词错误", "公式错误", "语法错误", "语句不通",
                "字数不够"}));
        auto *field = s.ws->findChild<QLineEdit *>("annotation_field");
        auto *add = s.ws->findChild<QPushButton *>("btn_addannotation");
        field->setText(QStringLiteral("好"));
        add->click();
        field->setText(QStringLiteral("x"));
        add->click();
        QCOMPARE(s.ws->annotationButtonTexts().size(), 8);
        QToolButton *last = nullptr;
        for (QToolButton *button : s.ws->findChildren<QToolButton *>("annotation_button"))
            if (button->text().trimmed() == QStringLiteral("好"))
                last = button;
        QVERIFY(last);
        // Its trimmed text is the single character, yet gbkLength reports 21, so the caption
        // carries padding.
        QCOMPARE(gbkLength(last->text()), 21);
        // Placing it: a left click with 批注 on puts the text at (x, y - 30).
        s.ws->findChild<QCheckBox *>("chk_pizhu")->setChecked(true);
        last->setChecked(true);
        s.ws->SjView->SetZoom(100);
        const QPoint origin = s.ws->SjView->imageScreenRect().topLeft();
        // With 批注 on and the button down, a click at 400, 200 puts the note 30 above, at 400, 170.
        QTest::mouseClick(s.ws->SjView->viewport(), Qt::LeftButton, {}, origin + QPoint(400, 200));
        const int note = s.ws->SjView->GetObjFromName("txt");
        QVERIFY(note >= 0);
        QCOMPARE(s.ws->SjView->ObjText(note), QStringLiteral("好"));
        QCOMPARE(s.ws->SjView->GetObjRect(note).topLeft(), QPoint(400, 170));
        // 删除批注文本 removes the buttons that are down.
        s.ws->findChild<QPushButton *>("btn_removeannotation")->click();
        // The removal takes out the checked 好 button and leaves the seven initial texts.
        QCOMPARE(s.ws->annotationButtonTexts().size(), 7);
    }

    // Pictures for people to look at: a paper with the score, marks and an
    // annotation, the side-by-side layout, and review.
    void screenshots()
    {
        // Sets up a paper with the score, two kinds of marks and a note, then saves three
        // pictures: marking, side by side, and review.
        Station s;
        QVERIFY(s.open("10", "0",
            paper(QStringLiteral("<sp>1</sp><allsj>120</allsj><allsjown>60</allsjown><yiyue>7</"
                                 "yiyue><avgscore>6.5</avgscore>"),
                "(300)(200)", tiffOf(800, 500, true))));
        s.ws->resize(1280, 800);
        s.ws->findChild<QCheckBox *>("chk_mouse")->setChecked(true);
        s.ws->findChild<QCheckBox *>("chk_showlist")->setChecked(true);
        s.ws->findChild<QDoubleSpinBox *>("spin_step")->setValue(1);
        s.ws->SjView->SetZoom(100);
        const QPoint origin = s.ws->SjView->imageScreenRect().topLeft();
        // With step 1, one click at 300, 150 and two at 500, 250 add 1 each, giving 3.
        QTest::mouseClick(s.ws->SjView->viewport(), Qt::LeftButton, {}, origin + QPoint(300, 150));
        QTest::mouseClick(s.ws->SjView->viewport(), Qt::LeftButton, {}, origin + QPoint(500, 250));
        QTest::mouseClick(s.ws->SjView->viewport(), Qt::LeftButton, {}, origin + QPoint(500, 250));
        QCOMPARE(s.scoreShown(), QStringLiteral("3"));
        // With 批注 on, a click on an empty place puts the chosen annotation (no scoring).
        s.ws->findChild<QCheckBox *>("chk_pizhu")->setChecked(true);
        for (QToolButton *button : s.ws->findChildren<QToolButton *>("annotation_button"))
            if (button->text().trimmed() == QStringLiteral("错别字"))
                button->setChecked(true);
        // Mouse scoring goes off, so the next click only places the checked 错别字 note.
        s.ws->findChild<QCheckBox *>("chk_mouse")->setChecked(false);
        QTest::mouseClick(s.ws->SjView->viewport(), Qt::LeftButton, {}, origin + QPoint(450, 420));
        // A non-empty path means the picture was written.
        QVERIFY(!saveScreenshot(s.ws.get(), "workstation_paper").isEmpty());

        // The layout button requests the next paper; its frame end is awaited before the paper is
        // written.
        s.ws->findChild<QPushButton *>("btn_hengpai")->click();
        QVERIFY(s.peer.waitForReceived("\r\n"));
        s.peer.writeFrame(paper(QStringLiteral("<allsj>120</allsj><yiyue>7</yiyue><avgscore>6.5</avgscore>"),
            "(300)(200)", tiffOf(800, 500, true)));
        QTRY_VERIFY(s.shown());
        s.ws->SjView->Fit();
        QVERIFY(!saveScreenshot(s.ws.get(), "workstation_side_by_side").isEmpty());

        s.peer.clearReceived();
        // Checking the review box sends a back_last request.
        s.ws->findChild<QCheckBox *>("chk_huiping")->setChecked(true);
        QVERIFY(s.peer.waitForReceived("back_last"));
        s.peer.writeFrame(
            reviewPaper(QStringLiteral("7.5"), QStringLiteral("<1;420;450;错别字><2;120;300;√+2>"),
                tiffOf(800, 500, true), QStringLiteral("12"), QStringLiteral("12")));
        QTRY_VERIFY(s.shown());
        QVERIFY(!saveScreenshot(s.ws.get(), "workstation_review").isEmpty());
    }

    // Drives the selection window through its info frame, its three combo boxes, and the group
    // options it reads.
    void selectionLists()
    {
        Station s;
        // Only the connection is made; constructing the selection window sends the info request by
        // itself.
        QVERIFY(s.connect());
        TFormYjSelect select(s.context);
        QVERIFY(s.peer.waitForReceived("getyuejuaninfo&main&form\r\n"));
        auto tree = QStringLiteral(
            "<xm name=\"A(1)\"><subject name=数学><tizu name=G1><max_score page=p1>10</max_score></tizu>"
            "<tizu yjxx=G1><bc>2</bc><zntj>F</zntj></yjxx><tizu name=G2><max_score "
            "page=p2>20</max_score></tizu></subject>"
            "<subject name=语文><tizu name=Y1><max_score page=y1>50</max_score></tizu></subject></xm>"
            "<xm name=\"B\"><subject name=英语></subject></xm>");
        // A third field: ignored.
        s.peer.writeFrame(toGbk("getyuejuaninfosuccess&" + tree + "&x"));
        s.peer.writeFrame(toGbk("getYuejuanInfoSuccess&" + tree));
        auto *xm = select.findChild<QComboBox *>("xm_cmb");
        auto *subjects = select.findChild<QComboBox *>("SUBJECT_CMB");
        auto *groups = select.findChild<QComboBox *>("TIZU_CMB");
        // The frames are handled asynchronously, so the first count is polled until the two
        // projects are listed.
        QTRY_COMPARE(xm->count(), 2);
        QCOMPARE(subjects->count(), 2);
        // Project A's first subject lists G1 and G2.
        QCOMPARE(groups->count(), 2);
        QCOMPARE(select.GetTizuPage(), QStringLiteral("p1"));
        // GetBuchang reads G1's options into the temporary fields: step 2 and smart-submit
        // permission F.
        select.GetBuchang();
        QCOMPARE(select.tmp_tizu_buchang, QStringLiteral("2"));
        QCOMPARE(select.tmp_tizu_zntj, QStringLiteral("F"));
        groups->setCurrentIndex(1); // G2 has no marking options: step and permission stay
        // Preset values are kept when the current group has no options to read.
        select.tmp_tizu_buchang = "0";
        select.tmp_tizu_zntj = "T";
        select.GetBuchang();
        QCOMPARE(select.tmp_tizu_buchang, QStringLiteral("0"));
        QCOMPARE(select.GetMaxScore(), QStringLiteral("20"));
        // Choosing the second subject refills the groups with Y1 alone, whose page is y1.
        subjects->setCurrentIndex(1);
        QCOMPARE(groups->count(), 1);
        QCOMPARE(select.GetTizuPage(), QStringLiteral("y1"));
        // Project B has one subject with no groups, so the group box is empty.
        xm->setCurrentIndex(1);
        QCOMPARE(subjects->count(), 1);
        QCOMPARE(groups->count(), 0);
        // No group: the workstation does not open.
        QTest::mouseClick(select.findChild<QPushButton *>("btn_yuejuan"), Qt::LeftButton);
        QCOMPARE(s.dialogs.lastText(), QStringLiteral("该科没有设置题组,暂不能阅卷!"));
    }
};

// QTEST_MAIN supplies main, creating the application and running every private slot in order.
QTEST_MAIN(TestWorkstation)
#include "test_workstation.moc"
