// What the workstation tells and keeps for the marker, against a scripted
// server: the key help panel, tooltips and accessible names of every
// control, the paper view's accessible value and description, the keys back
// on the paper after an annotation, the quiet confirmation of stored and
// changed scores, the question before leaving with an unsent score, and
// the selection window's remembered choice.
#include "core/gbk.h"
#include "marking/tformyjselect.h"
#include "ui/imageview/imageview.h"
#include "uisupport/artifacts.h"
#include "workstationfixture.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace moheng;

namespace {

// Counter fields for a paper frame: totals of 9 and the marked count given, with average 0.
QString counters(int marked)
{
    return QStringLiteral("<allsj>9</allsj><allsjown>9</allsjown><yiyue>%1</yiyue><avgscore>0</avgscore>")
        .arg(marked);
}

// A missing interface returns a visible marker text, so comparisons fail with a readable value
// instead of dereferencing null.
QString accessibleText(QWidget *w, QAccessible::Text role)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(w);
    return face ? face->text(role) : QStringLiteral("<no interface>");
}

// Two projects: A has two subjects with two groups each, B one subject with one group; the
// selection test picks A's second subject and its group Y2.
const QString Tree = QStringLiteral(
    "<xm name=\"A\"><subject name=数学><tizu name=G1><max_score page=p1>10</max_score></tizu>"
    "<tizu name=G2><max_score page=p2>20</max_score></tizu></subject>"
    "<subject name=语文><tizu name=Y1><max_score page=y1>50</max_score></tizu>"
    "<tizu name=Y2><max_score page=y2>30</max_score></tizu></subject></xm>"
    "<xm name=\"B\"><subject name=英语><tizu name=E1><max_score "
    "page=e1>15</max_score></tizu></subject></xm>");

} // namespace

class TestWorkstationHelp : public QObject
{
    Q_OBJECT

private slots:
    // The key help panel opens with F1 or its tool button, and closes with Escape or its close
    // button; afterwards digits score the paper again.
    void keyHelp()
    {
        Station s;
        QVERIFY(s.open("10", "0"));
        auto *panel = s.child<QWidget>(QStringLiteral("key_help"));
        QVERIFY(!panel->isVisible());
        QTest::keyClick(s.ws->SjView, Qt::Key_F1);
        QVERIFY(panel->isVisible());
        const QString text = s.child<QLabel>(QStringLiteral("lbl_keyhelp"))->text();
        // Each listed key must appear in the label in HTML-escaped form.
        for (const QString &key : TFormYueJuan::keyHelpKeys())
            QVERIFY2(text.contains(key.toHtmlEscaped()), qPrintable(key));
        // The four keys the marker needs most must be among the listed ones.
        for (const char *key : {"回车", "Backspace", "PageUp / PageDown", "F1"})
            QVERIFY(TFormYueJuan::keyHelpKeys().join(QLatin1Char(' ')).contains(QString::fromUtf8(key)));
        // The panel must lie inside the window's rectangle.
        QVERIFY(s.ws->rect().contains(panel->geometry()));
        saveScreenshot(s.ws.get(), QStringLiteral("workstation_keyhelp"));
        QTest::keyClick(s.ws->SjView, Qt::Key_Escape);
        QVERIFY(!panel->isVisible());
        QTest::mouseClick(s.child<QToolButton>(QStringLiteral("btn_keyhelp")), Qt::LeftButton);
        QVERIFY(panel->isVisible());
        QTest::mouseClick(s.child<QPushButton>(QStringLiteral("btn_keyhelp_close")), Qt::LeftButton);
        QVERIFY(!panel->isVisible());
        // The keys are the paper's again.
        QTest::keyClicks(s.ws->SjView, "4");
        QCOMPARE(s.scoreShown(), QStringLiteral("4"));
    }

    void tooltipsAndAccessibleNames()
    {
        Station s;
        QVERIFY(s.open("10", "0"));
        // Mouse scoring, the score list and 批注 are on while every control is checked.
        s.child<QCheckBox>(QStringLiteral("chk_mouse"))->setChecked(true);
        s.child<QCheckBox>(QStringLiteral("chk_showlist"))->setChecked(true);
        s.child<QCheckBox>(QStringLiteral("chk_pizhu"))->setChecked(true);
        QStringList missing;
        // Every tool and push button must have a tooltip; failures are gathered rather than
        // stopping at the first.
        for (QAbstractButton *button : s.ws->findChildren<QAbstractButton *>()) {
            if (qobject_cast<QToolButton *>(button) || qobject_cast<QPushButton *>(button))
                if (button->toolTip().isEmpty())
                    missing << QStringLiteral("tooltip of ") + button->text();
        }
        QList<QWidget *> controls;
        // Buttons, spin boxes and line edits are checked, but not a widget whose parent is a spin
        // box, such as its own line edit.
        for (QWidget *w : s.ws->findChildren<QWidget *>())
            if ((qobject_cast<QAbstractButton *>(w) || qobject_cast<QAbstractSpinBox *>(w)
                    || qobject_cast<QLineEdit *>(w))
                && !qobject_cast<QAbstractSpinBox *>(w->parentWidget()))
                controls << w;
        controls << s.ws->SjView;
        for (QWidget *w : controls) {
            const QString name = accessibleText(w, QAccessible::Name);
            // A name with leading or trailing spaces fails too; annotation buttons carry padded
            // captions, so their names must be trimmed.
            if (name.isEmpty() || name != name.trimmed())
                missing << QStringLiteral("name of %1 \"%2\"").arg(w->objectName(), name);
        }
        // All gaps are reported at once, joined by semicolons.
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral("; "))));
        QCOMPARE(accessibleText(s.child<QPushButton>(QStringLiteral("btn_exit")), QAccessible::Name),
            QStringLiteral("退出"));
        QCOMPARE(accessibleText(s.ws->SjView, QAccessible::Name), QStringLiteral("试卷"));
    }

    // The paper view's accessible value tracks the typed score, and its description carries the
    // counters and the last saved score.
    void paperAccessibleValueFollowsTyping()
    {
        Station s;
        QVERIFY(s.open("10", "0", paper(counters(3))));
        QCOMPARE(accessibleText(s.ws->SjView, QAccessible::Value), QString());
        QVERIFY(accessibleText(s.ws->SjView, QAccessible::Description)
                    .contains(QStringLiteral("【您已阅数:3】")));
        QTest::keyClicks(s.ws->SjView, "7");
        QCOMPARE(accessibleText(s.ws->SjView, QAccessible::Value), QStringLiteral("7"));
        QTest::keyClicks(s.ws->SjView, ".5");
        QCOMPARE(accessibleText(s.ws->SjView, QAccessible::Value), QStringLiteral("7.5"));
        // Two Backspaces take off ".5", so 7 is what Return sends.
        QTest::keyClick(s.ws->SjView, Qt::Key_Backspace);
        QTest::keyClick(s.ws->SjView, Qt::Key_Backspace);
        QTest::keyClick(s.ws->SjView, Qt::Key_Return);
        QVERIFY(s.next(paper(counters(4))));
        QCOMPARE(accessibleText(s.ws->SjView, QAccessible::Value), QString());
        const QString description = accessibleText(s.ws->SjView, QAccessible::Description);
        // The confirmation takes the next paper's marked count, 4, and the 7 sent.
        QVERIFY2(description.contains(QStringLiteral("已保存 第4份: 7分")), qPrintable(description));
    }

    // Pressing Return in the annotation field adds a button and hands the focus back to the paper,
    // so digits score again.
    void keysBackOnThePaperAfterAnAnnotation()
    {
        Station s;
        QVERIFY(s.open("10", "0"));
        s.child<QCheckBox>(QStringLiteral("chk_pizhu"))->setChecked(true);
        auto *field = s.child<QLineEdit>(QStringLiteral("annotation_field"));
        QTest::mouseClick(field, Qt::LeftButton);
        field->setFocus();
        field->insert(QStringLiteral("思路清晰"));
        QTest::keyClick(field, Qt::Key_Return);
        QToolButton *added = nullptr;
        for (QToolButton *button : s.ws->findChildren<QToolButton *>(QStringLiteral("annotation_button")))
            if (button->text().trimmed() == QStringLiteral("思路清晰"))
                added = button;
        QVERIFY(added);
        QVERIFY(s.ws->SjView->hasFocus());
        QTest::mouseClick(added, Qt::LeftButton);
        QVERIFY(added->isChecked());
        // Placing the note leaves the focus on the paper.
        s.clickImage(QPoint(400, 150));
        QCOMPARE(s.objectTexts(QStringLiteral("txt")), QStringList{QStringLiteral("思路清晰")});
        QVERIFY(s.ws->SjView->hasFocus());
        QTest::keyClicks(s.ws->SjView, "6");
        QTest::keyClick(s.ws->SjView, Qt::Key_Return);
        // Only the start of the frame is matched, since the note's record follows k1&.
        QVERIFY(s.peer.waitForReceived(toGbk(QStringLiteral("yuejuan&score&期末&数学&6&k1&"))));
    }

    void confirmations()
    {
        Station s;
        // After 9 is sent, the next paper's count of 128 gives the confirmation "第128份: 9分".
        QVERIFY(s.open("10", "0", paper(counters(127))));
        QTest::keyClicks(s.ws->SjView, "9");
        QTest::keyClick(s.ws->SjView, Qt::Key_Return);
        QVERIFY(s.next(paper(counters(128))));
        QCOMPARE(s.child<QLabel>(QStringLiteral("lbl_saved"))->text(), QStringLiteral("已保存 第128份: 9分"));
        // A score the server refused brings the same paper back, uncounted.
        QTest::keyClicks(s.ws->SjView, "3");
        QTest::keyClick(s.ws->SjView, Qt::Key_Return);
        // The same count, 128, coming back means the 3 was refused, and the label says so.
        QVERIFY(s.next(paper(counters(128))));
        QCOMPARE(s.child<QLabel>(QStringLiteral("lbl_saved"))->text(),
            QStringLiteral("分数 3分 未被服务器接受,请重新给分"));
        // Review: a changed score is confirmed when the server walks on.
        s.peer.clearReceived();
        s.child<QCheckBox>(QStringLiteral("chk_huiping"))->setChecked(true);
        QVERIFY(s.peer.waitForReceived("back_last"));
        s.peer.clearReceived();
        // A review paper with stored score 7; the typed 5 is sent as a back_score.
        s.peer.writeFrame(reviewPaper(QStringLiteral("7"), QString(), tiffOf(800, 300), "12", "12"));
        QTRY_COMPARE(s.ws->back_input_score, QStringLiteral("7"));
        QTest::keyClicks(s.ws->SjView, "5");
        QTest::keyClick(s.ws->SjView, Qt::Key_Return);
        QVERIFY(s.peer.waitForReceived("back_score"));
        // The next review paper holds 4, yet the confirmation names 12 and the 5 that was sent.
        s.peer.writeFrame(reviewPaper(QStringLiteral("4"), QString(), tiffOf(800, 300), "12", "11"));
        QTRY_COMPARE(
            s.child<QLabel>(QStringLiteral("lbl_saved"))->text(), QStringLiteral("已保存修改 第12份: 5分"));
    }

    // Leaving with a typed, unsent score asks first, with Cancel preselected. A refusal keeps the
    // window and the 8; consent closes it as Accepted.
    void leavingWithAnUnsentScoreAsks()
    {
        Station s;
        QVERIFY(s.open("10", "0"));
        QTest::keyClicks(s.ws->SjView, "8");
        s.dialogs.answers.enqueue(false);
        QTest::mouseClick(s.child<QPushButton>(QStringLiteral("btn_exit")), Qt::LeftButton);
        QCOMPARE(s.dialogs.asked.size(), 1);
        QVERIFY(s.dialogs.asked[0].text.startsWith(QStringLiteral("当前试卷的分数 8分 还没有提交")));
        QCOMPARE(int(s.dialogs.asked[0].preselect), int(Dialogs::Preselect::Reject));
        QVERIFY(s.ws->isVisible());
        QCOMPARE(s.scoreShown(), QStringLiteral("8"));
        s.dialogs.answers.enqueue(true);
        QTest::mouseClick(s.child<QPushButton>(QStringLiteral("btn_exit")), Qt::LeftButton);
        QVERIFY(!s.ws->isVisible());
        QCOMPARE(s.ws->result(), int(QDialog::Accepted));

        // Nothing typed: it leaves without a question.
        Station t;
        QVERIFY(t.open("10", "0"));
        QTest::mouseClick(t.child<QPushButton>(QStringLiteral("btn_exit")), Qt::LeftButton);
        QVERIFY(t.dialogs.asked.isEmpty());
        QVERIFY(!t.ws->isVisible());
    }

    // The drop as the marker meets it, line by line on a scripted server:
    // the bar counts down, Enter reconnects at once, the login goes out with
    // the session's credentials and the group asks for its paper again.
    void droppedConnectionReconnectsInPlace()
    {
        Station s;
        // The credentials set here are the ones the reconnect login must send.
        s.session.LoginUser = QStringLiteral("teacher1");
        s.session.LoginPassword = QStringLiteral("pw-in-memory");
        s.session.ServerAddress = QStringLiteral("127.0.0.1");
        QVERIFY(s.open("10", "0", paper(counters(3))));
        QTest::keyClicks(s.ws->SjView, "5");
        // The scripted peer closes its client side, which starts the countdown bar.
        s.peer.closeClient();
        auto *bar = s.child<QWidget>(QStringLiteral("connection_bar"));
        auto *line = s.child<QLabel>(QStringLiteral("lbl_connection"));
        QTRY_VERIFY(bar->isVisible());
        QVERIFY2(line->text().contains(QStringLiteral("试卷和分数仍保留")), qPrintable(line->text()));
        QVERIFY(line->text().contains(QStringLiteral("5秒后自动重新连接")));
        // Within 3 seconds the countdown must move from 5 to 4.
        QTRY_VERIFY_WITH_TIMEOUT(line->text().contains(QStringLiteral("4秒后")), 3000);
        QCOMPARE(s.scoreShown(), QStringLiteral("5"));
        QVERIFY(!s.ws->SjView->IsEmpty());
        s.peer.clearReceived();
        QTest::keyClick(s.ws->SjView, Qt::Key_Return); // reconnects now
        QVERIFY(s.peer.waitForReceived(toGbk(QStringLiteral("teacherlogin&teacher1&pw-in-memory\r\n"))));
        s.peer.clearReceived();
        // A successful login leads straight to a request for the group's next paper.
        s.peer.writeFrame("loginsuccess&IsNoManager");
        QVERIFY(s.peer.waitForReceived(toGbk(QStringLiteral("yuejuan&next&期末&数学&第1题&k1\r\n"))));
        QTRY_VERIFY(!bar->isVisible());
        // The same paper comes back: the typed score is on it again.
        s.peer.writeFrame(paper(counters(3)));
        QTRY_VERIFY(
            s.child<QLabel>(QStringLiteral("lbl_saved"))->text().startsWith(QStringLiteral("已重新连接")));
        QVERIFY2(s.child<QLabel>(QStringLiteral("lbl_saved"))->text().contains(QStringLiteral("已放回")),
            qPrintable(s.child<QLabel>(QStringLiteral("lbl_saved"))->text()));
        QCOMPARE(s.ws->input_score, QStringLiteral("5"));
        QCOMPARE(s.scoreShown(), QStringLiteral("5"));
        // The session ends up Active again.
        QCOMPARE(s.session.State, SessionState::Active);
    }

    // The last project, subject and group chosen are remembered per login user and restored when
    // the selection window opens again.
    void selectionRemembersTheLastChoicePerUser()
    {
        Station s;
        QVERIFY(s.connect());
        // Each call sets the user, builds a new selection window, answers its info request with
        // Tree and waits for the two projects.
        auto open = [&](const QString &user) {
            s.session.LoginUser = user;
            auto select = std::make_unique<TFormYjSelect>(s.context);
            s.peer.waitForReceived("getyuejuaninfo&main&form\r\n");
            s.peer.clearReceived();
            s.peer.writeFrame(toGbk("getyuejuaninfosuccess&" + Tree));
            // The caller's checks read the combo box, so a wait that ran out shows there.
            static_cast<void>(QTest::qWaitFor([&] { return select->findChild<QComboBox *>("xm_cmb")->count() == 2; }));
            return select;
        };
        auto choice = [](TFormYjSelect &select) {
            return QStringList{select.findChild<QComboBox *>("xm_cmb")->currentText(),
                select.findChild<QComboBox *>("SUBJECT_CMB")->currentText(),
                select.findChild<QComboBox *>("TIZU_CMB")->currentText()};
        };
        {
            auto select = open(QStringLiteral("teacher=1"));
            QCOMPARE(choice(*select), (QStringList{"A", "数学", "G1"}));
            select->findChild<QComboBox *>("SUBJECT_CMB")->setCurrentIndex(1);
            select->findChild<QComboBox *>("TIZU_CMB")->setCurrentIndex(1);
            // A no-op replaces the workstation runner, so the click records the choice without
            // opening a workstation.
            select->runWorkstation = [](TFormYueJuan *) {};
            QTest::mouseClick(select->findChild<QPushButton *>("btn_yuejuan"), Qt::LeftButton);
        }
        {
            // The same user gets 语文 and Y2 back, and the page follows the group.
            auto select = open(QStringLiteral("teacher=1"));
            QCOMPARE(choice(*select), (QStringList{"A", "语文", "Y2"}));
            QCOMPARE(select->GetTizuPage(), QStringLiteral("y2"));
        }
        {
            // Another user starts on the first entries.
            auto select = open(QStringLiteral("teacher2"));
            QCOMPARE(choice(*select), (QStringList{"A", "数学", "G1"}));
        }
    }
};

// QTEST_MAIN supplies main and runs every private slot in order.
QTEST_MAIN(TestWorkstationHelp)
#include "test_workstation_help.moc"
