// 选做填涂缺失处理: its rules by tables, and the real window opened by
// 题组管理's button through the program's window registry, on a scripted
// server: both pages, the per-row choices, the requests, and a reply to
// 处理 that is not the success word reported as a failure.
#include "core/gbk.h"
#include "project/templatefixture.h"
#include "project/tfrmxuanzuoprocess.h"
#include "ui/editgrid.h"
#include "ui/windowregistry.h"
#include "uisupport/artifacts.h"
#include "uisupport/nextmodal.h"
#include "windows/workingwindows.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QtTest>

using namespace moheng;

namespace {

// Tests the 选做 repair rules as plain functions, then drives the real TFrmXuanZuoProcess.
// withWindow registers the working windows, opens a TemplateStation and sets a handler for the
// next TFrmXuanZuoProcess modal. It then clicks the station's 选做填涂缺失处理 button, so each test body
// runs inside the modal window once the scripted peer has answered the list request. The bodies
// read the window's pages, grids and choosers, click 处理, check the exact request written and feed
// replies back through s.peer. items lists a combo box's entries so its offered choices can be
// compared in one QCOMPARE.
QStringList items(QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

} // namespace

class TestXuanZuoProcess : public QObject
{
    Q_OBJECT

    // Opens the window from 题组管理 and answers its list with listReply;
    // then runs body on it.
    void withWindow(
        const QString &listReply, const std::function<void(TemplateStation &, TFrmXuanZuoProcess *)> &body)
    {
        // The 选做 window is reached through this registry, so the working windows are registered
        // and the registry is handed to the station as its children before open().
        WindowRegistry windows;
        registerWorkingWindows(windows);
        TemplateStation s;
        s.children = &windows;
        QVERIFY(s.open());
        // Set at the end of the handler, so the check after the click fails if no
        // TFrmXuanZuoProcess was ever shown.
        bool ran = false;
        onNextModal<TFrmXuanZuoProcess>([&](TFrmXuanZuoProcess *d) {
            // The window asks for the groups of 期末(高二) 数学 as it opens; the handler answers with
            // listReply, GBK-encoded, before the body looks at the window.
            QVERIFY(s.sent("setting&getXuanzuoDetailList&期末(高二)&数学\r\n"));
            s.peer.writeFrame(toGbk(listReply));
            body(s, d);
            ran = true;
            // A window the body left open is closed so the modal returns and the click below can
            // finish; noGroups ends with the window already hidden, hence the check.
            if (d->isVisible())
                d->findChild<QPushButton *>("关闭")->click();
        });
        s.window->button("选做填涂缺失处理")->click();
        // Checked right after click() returns, so the body must have run while the window was
        // modal inside that click.
        QVERIFY(ran);
    }

private slots:
    void rules()
    {
        // Only the two well-formed <(...)(...)> groups are kept; junk and the one-part <(bad)> are
        // dropped.
        const auto groups = xuanzuorepair::parseGroups("<([22][23])(x)><([24][25])(y)>junk<(bad)>");
        QCOMPARE(groups.size(), 2);
        QCOMPARE(groups[1].questions, (QStringList{"24", "25"}));
        QVERIFY(!xuanzuorepair::isManyOfMany(groups));
        QVERIFY(xuanzuorepair::isManyOfMany(xuanzuorepair::parseGroups("<([22])()><([23])()>")));
        // Of 22, 23 and 24, the 23 already chosen is withheld while the empty choice withholds
        // nothing, leaving 22 and 24.
        QCOMPARE(xuanzuorepair::offered({"22", "23", "24"}, {"23", ""}, 1), (QStringList{"22", "24"}));
        // Only group 1 has a choice, 25, so one item joins that group's questions with it; the
        // group whose choice is empty adds nothing.
        QCOMPARE(xuanzuorepair::oneOfManyItems(groups, {"", "25"}), QStringLiteral("<[24][25];25>"));
        // Empty priorities are skipped and order is kept: 24, empty, 22 gives <24><22>.
        QCOMPARE(xuanzuorepair::manyOfManyItems({"24", "", "22"}), QStringLiteral("<24><22>"));
        // The flag picks the success word that counts: with true it is processDuoXuanzuosuccess,
        // still accepted with a leading space and a trailing CRLF.
        QCOMPARE(xuanzuorepair::processReply(" processDuoXuanzuosuccess\r\n", true),
            xuanzuorepair::Reply::Success);
        // The one-of-many success word fails when the flag asks for the many-of-many word.
        QCOMPARE(
            xuanzuorepair::processReply("processXuanzuoEmptysuccess", true), xuanzuorepair::Reply::Failure);
        // A reply shaped like the group list is a failure, not a list to show.
        QCOMPARE(xuanzuorepair::processReply("<([22][23])()>", false), xuanzuorepair::Reply::Failure);
    }

    void oneOfMany()
    {
        withWindow("<([22][23])(a)><([24][25])(b)>", [](TemplateStation &s, TFrmXuanZuoProcess *d) {
            QTRY_VERIFY(d->pages()->isVisible());
            QVERIFY(!d->showsManyOfMany());
            // One row per group, its questions in column 0 as the list wrote them.
            QCOMPARE(d->oneGrid()->rowCount(), 2);
            QCOMPARE(d->oneGrid()->cellText(1, 0), QStringLiteral("[24][25]"));
            // Each chooser starts empty and offers only its own group's questions.
            QCOMPARE(items(d->chooser(0)), (QStringList{"", "22", "23"}));
            QCOMPARE(items(d->chooser(1)), (QStringList{"", "24", "25"}));
            // Nothing chosen: nothing sent.
            d->findChild<QPushButton *>("处理")->click();
            QCOMPARE(s.dialogs.lastText(), QStringLiteral("没有需要处理的选做题"));
            // Only row 0 gets a choice; row 1 stays empty and is left out of the request.
            d->chooser(0)->setCurrentText("23");
            saveScreenshot(d, "tfrmxuanzuoprocess");
            d->findChild<QPushButton *>("处理")->click();
            QVERIFY(s.sent("setting&processXuanzuoEmpty&期末(高二)&数学&<[22][23];23>\r\n"));
            s.peer.writeFrame("processXuanzuoEmptysuccess");
            QTRY_COMPARE(s.dialogs.lastText(), QStringLiteral("处理成功!"));
            // A reply that is not the success word is a failure, not a list.
            d->findChild<QPushButton *>("处理")->click();
            // A second 处理 sends again; only the start of that request is checked.
            QVERIFY(s.sent("setting&processXuanzuoEmpty&"));
            s.peer.writeFrame(toGbk("processXuanzuoEmptyfailure&数据库忙"));
            // The failure message puts the whole reply after a carriage return, and the window
            // stays open.
            QTRY_COMPARE(
                s.dialogs.lastText(), QStringLiteral("处理失败!\rprocessXuanzuoEmptyfailure&数据库忙"));
            QVERIFY(d->isVisible());
        });
    }

    void manyOfMany()
    {
        withWindow("<([22])()><([23])()><([24])()>", [](TemplateStation &s, TFrmXuanZuoProcess *d) {
            QTRY_VERIFY(d->pages()->isVisible());
            QVERIFY(d->showsManyOfMany());
            // With 3 single-question groups the count box stops at 2.
            QCOMPARE(d->countBox()->maximum(), 2);
            QCOMPARE(d->countLabel()->text(), QStringLiteral("   3选"));
            d->countBox()->setValue(2);
            QCOMPARE(d->manyGrid()->rowCount(), 2);
            QCOMPARE(d->manyGrid()->cellText(1, 0), QStringLiteral("2"));
            d->chooser(0)->setCurrentText("23");
            // setCurrentText does not emit activated, so it is emitted by hand; the other choosers
            // are refreshed on that signal, as the next check shows.
            emit d->chooser(0)->activated(d->chooser(0)->currentIndex());
            QCOMPARE(items(d->chooser(1)), (QStringList{"", "22", "24"})); // 23 taken by priority 1
            d->chooser(1)->setCurrentText("22");
            emit d->chooser(1)->activated(d->chooser(1)->currentIndex());
            d->findChild<QPushButton *>("处理")->click();
            // Priorities go out in row order, <23><22>.
            QVERIFY(s.sent("setting&processDuoXuanzuo&期末(高二)&数学&<23><22>\r\n"));
            s.peer.writeFrame("processDuoXuanzuosuccess");
            QTRY_COMPARE(s.dialogs.lastText(), QStringLiteral("处理成功!"));
        });
    }

    void noGroups()
    {
        withWindow(" ", [](TemplateStation &s, TFrmXuanZuoProcess *d) {
            // A blank list reply gives this message and the window closes itself, which
            // withWindow's visibility check allows for.
            QTRY_COMPARE(s.dialogs.lastText(), QStringLiteral("无选做题,无需处理!!"));
            QTRY_VERIFY(!d->isVisible());
        });
    }
};

QTEST_MAIN(TestXuanZuoProcess)
#include "test_xuanzuoprocess.moc"
