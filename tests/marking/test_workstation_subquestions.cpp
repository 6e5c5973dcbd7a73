// Sub-question mode of the workstation, driven through the real window
// against a scripted server on loopback: the fields and their checks, the
// submit buttons, score buttons filling the fields in turn, and mouse
// scoring with a running total per field.
#include "core/gbk.h"
#include "ui/imageview/imageview.h"
#include "uisupport/artifacts.h"
#include "workstationfixture.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace moheng;

namespace {

// "合计:" shows the total of the non-empty fields.
QString scoreText(const QStringList &fields)
{
    // Adds each field's text as a number; an empty field reads as 0 and so adds nothing.
    // QString::number drops a trailing ".0", so {"1", "2", "0"} gives "3" and {"2", ""} gives "2",
    // the same text the label shows.
    double total = 0;
    for (const QString &f : fields)
        total += f.toDouble();
    return QString::number(total);
}

} // namespace

// Each slot builds its own Station from the workstation fixture, opens one paper from the scripted
// server, drives the window's widgets, and checks the fields, dialogs and bytes sent.
class TestWorkstationSubQuestions : public QObject
{
    Q_OBJECT

private slots:
    // Two sub-questions worth 5 and 3. Typing 4 in A0 updates the total at once. Return moves
    // focus to A1. A 4 there is over 3, so it is refused with a message and the field is emptied.
    // Then 2.5 followed by Return in the last field submits "<4><2.5>".
    void subQuestionMode()
    {
        Station s;
        QVERIFY(s.open("10", "0", paper(QStringLiteral("<allsj>1</allsj><yiyue>0</yiyue>"), "<1:5><2:3>")));
        QVERIFY(s.ws->is_fenbu);
        QCOMPARE(s.ws->tizu_count, 1);
        auto *a0 = s.ws->findChild<QLineEdit *>("A0");
        auto *a1 = s.ws->findChild<QLineEdit *>("A1");
        QVERIFY(a0 && a1);
        // The first field sits at a fixed place in the window, so a change to the field layout
        // shows up here.
        QCOMPARE(a0->geometry(), QRect(80, 70, 100, 30));
        QCOMPARE(s.ws->findChild<QLabel *>("B1")->text(), QStringLiteral("2(3分):"));
        a0->setFocus();
        QTest::keyClicks(a0, "4");
        QCOMPARE(s.ws->findChild<QLabel *>("lbl_sum")->text(), QStringLiteral("合计:4"));
        QTest::keyClick(a0, Qt::Key_Return);
        QVERIFY(a1->hasFocus());
        QTest::keyClicks(a1, "4"); // above its maximum of 3
        QCOMPARE(s.dialogs.lastText(), QStringLiteral("第2题满分3 您输入的分值为:4"));
        QCOMPARE(a1->text(), QString());
        QTest::keyClicks(a1, "2.5");
        QTest::keyClick(a1, Qt::Key_Return);
        // The sub-scores go in field order, each in angle brackets, and the whole line is compared
        // as GBK bytes.
        QVERIFY(s.peer.waitForReceived(toGbk(QStringLiteral("yuejuan&score&期末&数学&<4><2.5>&k1\r\n"))));
        // After the send the fields are emptied for the next paper.
        QCOMPARE(a0->text(), QString());
    }

    void submitButtons_data()
    {
        QTest::addColumn<QString>("records");
        // One string per field, starting at A0; fewer strings than fields leave the rest empty.
        QTest::addColumn<QStringList>("typed"); // into the fields, before the action
        QTest::addColumn<QString>("action"); // a button's name, or the frame "except_sjok"
        QTest::addColumn<QString>("sent"); // the sub-scores, empty when nothing goes
        QTest::newRow("提交") << "<1:5><2:3>" << QStringList{"3", "1"} << "btn_sub_submit"
                              << "<3><1>";
        // With a field empty nothing is sent, and focus moves to that empty field.
        QTest::newRow("提交 with a field empty") << "<1:5><2:3>" << QStringList{"3", ""} << "btn_sub_submit"
                                                 << "";
        QTest::newRow("提交0分") << "<1:5><2:3>" << QStringList{"3", ""} << "btn_sub_zero"
                                 << "<0><0>";
        QTest::newRow("提交满分") << "<1:5><2:3><3:2.5>" << QStringList{} << "btn_sub_full"
                                  << "<5><3><2.5>";
        // The exceptional-paper frame sends zeros for every sub-question, whatever was typed; the
        // "2" in A0 is ignored.
        QTest::newRow("exceptional paper, two sub-questions")
            << "<1:5><2:3>" << QStringList{"2"} << "except_sjok"
            << "<0><0>";
        QTest::newRow("exceptional paper, one sub-question") << "<1:5>" << QStringList{} << "except_sjok"
                                                             << "<0>";
    }
    void submitButtons()
    {
        QFETCH(QString, records);
        QFETCH(QStringList, typed);
        QFETCH(QString, action);
        QFETCH(QString, sent);
        Station s;
        QVERIFY(s.open("10", "0", paper(defaultCounters(), records)));
        // 提交0分 and 提交满分 only with two or more sub-questions.
        QCOMPARE(s.child<QPushButton>("btn_sub_zero") != nullptr, s.ws->tizu_list.size() >= 2);
        for (int i = 0; i < typed.size(); ++i)
            QTest::keyClicks(s.child<QLineEdit>(QStringLiteral("A%1").arg(i)), typed[i]);
        if (action == "except_sjok") {
            // This action is a frame from the server, not a click, so success is judged by the
            // confirmation dialog.
            s.peer.writeFrame("except_sjok");
            QTRY_COMPARE(s.dialogs.lastText(), QStringLiteral("异常试卷提交成功!"));
        } else {
            QTest::mouseClick(s.child<QPushButton>(action), Qt::LeftButton);
        }
        if (sent.isEmpty()) {
            // 400 ms is longer than the 300 ms delay that the zero and full buttons use, so a late
            // send would still be seen.
            QTest::qWait(400);
            QCOMPARE(s.sent(), QString());
            QVERIFY(s.child<QLineEdit>("A1")->hasFocus()); // the empty field
            return;
        }
        if (action == "btn_sub_zero" || action == "btn_sub_full") {
            // The fields show the scores first; they go 300 ms later.
            QCOMPARE(s.child<QLineEdit>("A0")->text(), action == "btn_sub_zero" ? "0" : "5");
            QCOMPARE(s.sent(), QString());
        }
        const QString line = QStringLiteral("yuejuan&score&期末&数学&%1&k1\r\n").arg(sent);
        QVERIFY(s.peer.waitForReceived(toGbk(line)));
        QCOMPARE(s.sent(), line);
        // The fields are emptied once the line goes.
        QCOMPARE(s.child<QLineEdit>("A0")->text(), QString());
        // Nothing more goes until the next paper is there.
        QTest::mouseClick(s.child<QPushButton>("btn_sub_submit"), Qt::LeftButton);
        QTest::qWait(50);
        QCOMPARE(s.sent(), line);
    }

    // Score buttons in sub-question mode fill the selected field and move
    // on; the button after the last field sends the sub-scores.
    void subQuestionScoreButtons_data()
    {
        QTest::addColumn<QString>("records");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QStringList>("fields"); // after the buttons, before the one that submits
        QTest::addColumn<QString>("message");
        QTest::newRow("fills in order")
            << "<1:5><2:3><3:4>" << QStringList{"3", "2", "4"} << QStringList{"3", "2", "4"} << "";
        QTest::newRow("one field") << "<1:5>" << QStringList{"4"} << QStringList{"4"} << "";
        // Trace: with maxima 2 and 5, pressing 3 is over A0's maximum, so a message shows and A0
        // stays selected. Then 2 fills A0 and 5 fills A1, giving {"2", "5"}.
        QTest::newRow("above the first field's maximum: it stays selected")
            << "<1:2><2:5>" << QStringList{"3", "2", "5"} << QStringList{"2", "5"}
            << "第1题满分2 您输入的分值为:3";
        QTest::newRow("above a later field's maximum")
            << "<1:5><2:2><3:5>" << QStringList{"1", "4", "2", "0"} << QStringList{"1", "2", "0"}
            << "第2题满分2 您输入的分值为:4";
    }
    // Runs with mouse scoring and the score list on. With the step set to 1 the list holds buttons
    // captioned by whole scores, such as "1" or "4".
    void subQuestionScoreButtons()
    {
        QFETCH(QString, records);
        QFETCH(QStringList, buttons);
        QFETCH(QStringList, fields);
        QFETCH(QString, message);
        Station s;
        QVERIFY(s.open("10", "0", paper(defaultCounters(), records)));
        s.child<QCheckBox>("chk_mouse")->setChecked(true);
        s.child<QCheckBox>("chk_showlist")->setChecked(true);
        s.child<QDoubleSpinBox>("spin_step")->setValue(1);
        // Returns false when no button has that caption, and the QVERIFY then fails the row.
        auto press = [&](const QString &caption) {
            for (QPushButton *button : s.child<QWidget>("score_bar")->findChildren<QPushButton *>())
                if (button->text().trimmed() == caption) {
                    QTest::mouseClick(button, Qt::LeftButton);
                    return true;
                }
            return false;
        };
        for (const QString &caption : buttons)
            QVERIFY(press(caption));
        QStringList texts;
        for (int i = 0; i < fields.size(); ++i)
            texts << s.child<QLineEdit>(QStringLiteral("A%1").arg(i))->text();
        QCOMPARE(texts, fields);
        QCOMPARE(s.dialogs.lastText(), message);
        QCOMPARE(s.sent(), QString());
        // The total label must match the filled fields before anything is sent.
        QCOMPARE(s.child<QLabel>("lbl_sum")->text(), QStringLiteral("合计:") + scoreText(fields));
        // Past the last field the next button sends the sub-scores, once:
        // a second button at once finds the paper gone.
        QVERIFY(press("1"));
        // The second press comes with the paper already gone, so it must send nothing; the 100 ms
        // wait below gives a stray send time to show.
        QVERIFY(press("1"));
        QString expected;
        // Builds the expected sub-scores from the fields, e.g. {"3", "2", "4"} gives "<3><2><4>".
        for (const QString &f : fields)
            expected += "<" + f + ">";
        QVERIFY(
            s.peer.waitForReceived(toGbk(QStringLiteral("yuejuan&score&期末&数学&%1&k1\r\n").arg(expected))));
        QTest::qWait(100);
        QCOMPARE(s.sent(), QStringLiteral("yuejuan&score&期末&数学&%1&k1\r\n").arg(expected));
        // The view is emptied after the send.
        QVERIFY(s.ws->SjView->IsEmpty());
        // The next paper starts again at the first field.
        s.peer.clearReceived();
        s.peer.writeFrame(paper(defaultCounters(), records));
        QTRY_VERIFY(!s.ws->SjView->IsEmpty());
        // On a new paper the first button fills A0 again, not where the last paper stopped.
        QVERIFY(press("1"));
        QCOMPARE(s.child<QLineEdit>("A0")->text(), QStringLiteral("1"));
    }

    // Clicks on the image in sub-question mode keep a running total for the
    // selected field. Actions: "L x y" / "R x y" click at an image point,
    // "F i" enters field i.
    void subQuestionMouseClicks_data()
    {
        // Each action is split on spaces. "F i" clicks field Ai. "L x y" or "R x y" is a left or
        // right click at that image point.
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("marks");
        QTest::newRow("ticks add up")
            << QStringList{"L 300 150", "L 500 150"} << QStringList{"2", ""} << QStringList{"√+1", "√+1"};
        QTest::newRow("a cross alone gives 0")
            << QStringList{"R 300 150"} << QStringList{"0", ""} << QStringList{"×"};
        QTest::newRow("a cross after a tick keeps the total")
            << QStringList{"L 300 150", "R 500 250"} << QStringList{"1", ""} << QStringList{"√+1", "×"};
        // Field 1 is worth 3, so the fourth tick adds no mark and the total stays at 3.
        QTest::newRow("bounded by the field's maximum") << QStringList{"L 100 150", "L 300 150", "L 500 150",
            "L 700 150"} << QStringList{"3", ""} << QStringList{"√+1", "√+1", "√+1"};
        // A tick close to an earlier tick raises that mark to √+2 instead of adding a second mark.
        QTest::newRow("a tick on a tick")
            << QStringList{"L 300 150", "L 310 125"} << QStringList{"2", ""} << QStringList{"√+2"};
        QTest::newRow("right on a tick takes one back") << QStringList{"L 300 150", "L 310 125", "R 310 125"}
                                                        << QStringList{"1", ""} << QStringList{"√+1"};
        QTest::newRow("right on a cross removes it") << QStringList{"L 300 150", "R 500 250", "R 510 210"}
                                                     << QStringList{"1", ""} << QStringList{"√+1"};
        QTest::newRow("another field starts a new total") << QStringList{"L 300 150", "L 500 150", "F 1",
            "L 300 250"} << QStringList{"2", "1"} << QStringList{"√+1"};
        // Back on A0 a tick adds 1 to the value the field already holds, 1 + 1 = 2, and starts a
        // new mark.
        QTest::newRow("back to the first field: a new total on its value") << QStringList{"L 300 150", "F 1",
            "L 300 250", "F 0", "L 500 250"} << QStringList{"2", "1"} << QStringList{"√+1"};
    }
    void subQuestionMouseClicks()
    {
        QFETCH(QStringList, actions);
        QFETCH(QStringList, fields);
        QFETCH(QStringList, marks);
        Station s;
        // Field maxima are 3 and 5, which the bounding row depends on.
        QVERIFY(s.open("10", "0", paper(defaultCounters(), "<1:3><2:5>")));
        s.child<QCheckBox>("chk_mouse")->setChecked(true);
        s.child<QDoubleSpinBox>("spin_step")->setValue(1);
        // The rows' points are image coordinates. The zoom is fixed at 100 before any click so
        // they land on the same image places each run.
        s.ws->SjView->SetZoom(100);
        // Clicks count toward the selected field, so the run waits until A0 holds focus.
        QTRY_VERIFY(s.child<QLineEdit>("A0")->hasFocus());
        for (const QString &action : actions) {
            const QStringList part = action.split(' ');
            if (part[0] == "F")
                QTest::mouseClick(s.child<QLineEdit>("A" + part[1]), Qt::LeftButton);
            else
                s.clickImage(QPoint(part[1].toInt(), part[2].toInt()),
                    part[0] == "L" ? Qt::LeftButton : Qt::RightButton);
        }
        QCOMPARE((QStringList{s.child<QLineEdit>("A0")->text(), s.child<QLineEdit>("A1")->text()}), fields);
        // The marks on the image, as their texts, in the order the fixture lists them.
        QCOMPARE(s.objectTexts("score_"), marks);
        QCOMPARE(s.child<QLabel>("lbl_sum")->text(), QStringLiteral("合计:") + scoreText(fields));
        // Hitting a field's maximum by clicks caps the score silently, with no dialog.
        QVERIFY(s.dialogs.messages.isEmpty());
        // Mouse scoring alone never submits.
        QCOMPARE(s.sent(), QString());
        saveScreenshot(s.ws.get(), QStringLiteral("workstation_subquestion_marks"));
    }
};

// QTEST_MAIN builds the application and runs every private slot in turn, each _data slot feeding
// the test of the same name.
QTEST_MAIN(TestWorkstationSubQuestions)
#include "test_workstation_subquestions.moc"
