// 题组管理 and its dialogs (题组设定, 分步设定, 选做题设定) through their real
// widgets, talking over loopback TCP to a scripted server that answers as the
// reference server does: the project list and the choosers, loading a page,
// drawing a group and its sub-regions, the delete rules, the block kind
// change, the save exchange with its summary and its refusal, the discard
// question, the teacher-list chain (an empty list does not stall it), the
// step and optional-question dialogs, the four buttons' windows, and the
// window at 1280 x 720 with a screenshot.
#include "core/gbk.h"
#include "core/request.h"
#include "core/tizurecord.h"
#include "image/streamall.h"
#include "project/teacherlist.h"
#include "project/templatefixture.h"
#include "project/templatepage.h"
#include "project/tformfenbu.h"
#include "project/tformnewtizu.h"
#include "project/tformxuanzuosetting.h"
#include "ui/editgrid.h"
#include "ui/imageview/imageview.h"
#include "ui/waitnotice.h"
#include "uisupport/artifacts.h"
#include "uisupport/nextmodal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QtEndian>
#include <QtTest>

using namespace moheng;

namespace {

// Drives the template-management window and its group, step and optional-question dialogs as a
// user would. Each test builds a fresh TemplateStation, opens it, loads a page of vector objects,
// then checks the requests the window sends and how it reacts to scripted replies. Modal dialogs
// are handled by onNextModal callbacks registered before the click that opens them, and answers to
// questions are queued on s.dialogs before the action that asks. Each reply is written with
// s.peer.writeFrame only after s.sent has matched its request, so every exchange runs request
// first, reply second. AnswerArea holds the point (500, 500), which the tests click to pick the
// demo group.
const QRect AnswerArea(120, 420, 900, 220);

// Index 0 is a choice block and index 1 is group 13 with full mark 12 over AnswerArea. Tests rely
// on that order: (300, 200) hits the block, and save expects duoxuan first and compares index 1's
// user data.
QList<VectorObject> demoObjects()
{
    return {choiceBlock(QRect(100, 100, 500, 250)),
        groupBox(QStringLiteral("13"), QStringLiteral("12"), AnswerArea)};
}

// Answers the teacher-list chain of 题组设定 as the server does: every marker
// of the subject, the group's markers, the school menu.
bool answerTeacherChain(TemplateStation &s, const QString &subject, const QString &group, const QString &all,
    const QString &markers)
{
    // Each reply goes out only after its exact request matched, in the order all teachers, group
    // markers, school menu. A false return means a request did not come, and the later replies are
    // not sent.
    if (!s.sent(QStringLiteral("setting&getTeacherUserList&%1\r\n").arg(subject)))
        return false;
    s.peer.writeFrame(headed(QStringLiteral("getTeacherUserListsuccess"), all));
    if (!s.sent(QStringLiteral("setting&getTizuUserList&期末(高二)&%1&%2\r\n").arg(subject, group)))
        return false;
    s.peer.writeFrame(headed(QStringLiteral("getTizuUserListsuccess"), markers));
    if (!s.sent(QStringLiteral("setting&getSchoolSubjectList&期末(高二)&%1&%2\r\n").arg(subject, group)))
        return false;
    // The school menu always has one school, grade and subject, which is what fills the dialog's
    // teacher menu.
    s.peer.writeFrame(headed(QStringLiteral("getSchoolSubjectListsuccess"),
        QStringLiteral("<school name=一中><grade name=高二><subject>数学</subject></grade></school>")));
    return true;
}

} // namespace

class TestTemplateWindows : public QObject
{
    Q_OBJECT

private slots:
    // Hides the wait notice after every test, so a save left mid-exchange cannot leave it shown
    // for a later test that checks WaitNotice::isShown.
    void cleanup() { WaitNotice::hide(); }

    void projectListAndPage()
    {
        TemplateStation s;
        QVERIFY(s.open());
        QCOMPARE(s.window->projectChooser()->currentText(), QStringLiteral("期末(高二)"));
        QCOMPARE(s.window->subjectChooser()->currentText(), QStringLiteral("数学"));
        // Before a page is loaded the editing buttons stay disabled, and the block-kind button
        // stays hidden until a block is selected.
        for (const QString &edit : {"新建", "删除", "保存", "子区域"})
            QVERIFY2(!s.window->button(edit)->isEnabled(), qPrintable(edit));
        QVERIFY(s.window->button("多选")->isHidden());
        // A project with round brackets is still found when chosen again.
        s.window->projectChooser()->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, so the signal is emitted by hand to run the
        // window's handler as a user pick would.
        emit s.window->projectChooser()->activated(1);
        QCOMPARE(s.window->subjectChooser()->currentText(), QStringLiteral("英语"));
        s.window->projectChooser()->setCurrentIndex(0);
        emit s.window->projectChooser()->activated(0);
        QCOMPARE(s.window->subjectChooser()->count(), 2);

        // No template yet.
        s.window->button("背面")->click();
        QVERIFY(s.sent("setting&getTemplateImage_back&期末(高二)&数学\r\n"));
        // The bare not-exist reply carries no page, so 新建 stays disabled.
        s.peer.writeFrame("getTemplateImageIsNotExist");
        QTRY_COMPARE(s.dialogs.lastText(), QStringLiteral("模板文件不存在,可能没上传!"));
        QVERIFY(!s.window->button("新建")->isEnabled());
        // A page that cannot be read is said, and nothing is enabled.
        s.window->button("正面")->click();
        QVERIFY(s.sent("setting&getTemplateImage_front&期末(高二)&数学\r\n"));
        // A reply whose content is not a page fails at reading, leaving nothing loaded.
        s.peer.writeFrame(templateReply("MHIV not a page"));
        QTRY_COMPARE(s.dialogs.lastText(), QStringLiteral("模板文件无法读取!"));
        QVERIFY(!s.window->page().isLoaded());
        QVERIFY(!s.window->button("保存")->isEnabled());

        QVERIFY(s.load(demoObjects()));
        QCOMPARE(s.window->page().loadedProject(), QStringLiteral("期末(高二)"));
        QCOMPARE(s.window->view()->ObjectsCount(), 2);
        QVERIFY(s.window->button("新建")->isEnabled());
        QVERIFY(s.window->button("保存")->isEnabled());
        QVERIFY(!s.window->page().isModified());

        // View tools: fitting is on until a zoom button is used.
        QVERIFY(s.window->view()->autoFit());
        const double fitted = s.window->view()->Zoom();
        s.window->button("放大10%")->click();
        QVERIFY(!s.window->view()->autoFit());
        // Zooming in by 10% is checked as fitted * 10 / 9 within 0.01; for example, a fitted zoom
        // of 45 becomes 50.
        QVERIFY(qAbs(s.window->view()->Zoom() - fitted * 10 / 9) < 0.01);
        s.window->button("实际大小")->click();
        QCOMPARE(s.window->view()->Zoom(), 100.0);
        s.window->button("拖动")->click();
        QCOMPARE(s.window->view()->mouseMode(), TImageV::MouseMode::Pan);
        s.window->button("选择")->click();
        QCOMPARE(s.window->view()->mouseMode(), TImageV::MouseMode::SelectObject);
    }

    // Another subject asks the discard question; the choice changes either way.
    void subjectChangeAsks()
    {
        TemplateStation s;
        QVERIFY(s.open());
        QVERIFY(s.load(demoObjects()));
        // Selecting the block and switching its kind marks the page modified, which is what makes
        // the subject change ask.
        s.click({300, 200});
        s.window->button("多选")->click();
        s.window->subjectChooser()->setCurrentIndex(1);
        // No answer is queued, so the question gets 取消. The chooser still moves to 语文, but the
        // edit is kept.
        emit s.window->subjectChooser()->activated(1); // answered 取消
        QCOMPARE(s.dialogs.questions.size(), 1);
        QCOMPARE(s.window->subjectChooser()->currentText(), QStringLiteral("语文"));
        QVERIFY(s.window->page().isModified());
        // With 确定 queued, the edit is dropped and the page is no longer modified.
        s.dialogs.answers.enqueue(true);
        s.window->subjectChooser()->setCurrentIndex(0);
        emit s.window->subjectChooser()->activated(0);
        QVERIFY(!s.window->page().isModified());
    }

    // A group drawn, set in 题组设定 (with an empty all-teachers list that
    // must not stall the chain), two sub-regions numbered, the delete rules.
    void drawGroupAndSubRegions()
    {
        TemplateStation s;
        QVERIFY(s.open());
        QVERIFY(s.load(demoObjects()));
        // The chooser moves on after loading: the dialog still gets the page's.
        s.window->projectChooser()->setCurrentIndex(1);
        emit s.window->projectChooser()->activated(1);

        QString dialogProject;
        bool chainDone = false;
        // Registered before 新建 is clicked. The callback runs while the dialog is modal and answers
        // the server chain itself.
        onNextModal<TFormNewTizu>([&](TFormNewTizu *d) {
            dialogProject = d->xm_name;
            // The subject has no teachers: the padded word alone.
            chainDone = answerTeacherChain(s, "数学", "", QString(), QString());
            // The menu is filled from the school-menu reply, so a non-empty menu shows the chain
            // reached its last step despite the empty first list.
            QTRY_VERIFY(!d->teacherMenuButton()->menu()->isEmpty());
            QVERIFY(d->nameBox()->isEnabled());
            d->nameBox()->setText("7");
            d->maxScoreBox()->setText("10");
            d->stepBox()->setText("3"); // does not divide 10
            d->okButton()->click();
        });
        s.window->button("新建")->click();
        s.draw({200, 700}, {280, 740}); // 80 x 40: becomes 100 x 50
        // The demo page already holds group 13, so a second tizu object is the new group 7.
        QTRY_VERIFY(s.objectsNamed("tizu").size() == 2);
        QVERIFY(chainDone);
        QCOMPARE(dialogProject, QStringLiteral("期末(高二)"));
        // New group 7 has no markers, so the saved list after front is empty.
        QVERIFY(s.sent("setting&saveTizuUserList&期末(高二)&数学&7&front&\r\n"));
        const int group = s.objectsNamed("tizu").last();
        QCOMPARE(s.window->view()->GetObjRect(group).size(), QSize(100, 50));
        QCOMPARE(s.window->view()->ObjText(group), QStringLiteral("题号:7  满分:10"));
        const auto record = tizurecord::decode(s.window->view()->ObjUserData(group));
        QVERIFY(record);
        QCOMPARE(record->tizu_name, QStringLiteral("7"));
        // The step box held 3, which does not divide 10, and the record keeps 0.
        QCOMPARE(record->tizu_buchang, QStringLiteral("0"));
        QCOMPARE(record->tizu_zntj, QStringLiteral("T"));
        QVERIFY(s.window->page().isModified());
        QCOMPARE(s.window->view()->mouseMode(), TImageV::MouseMode::SelectObject);

        // Sub-regions of 7, numbered from 1.
        s.click({250, 725});
        QVERIFY(s.window->button("子区域")->isEnabled());
        for (int n = 1; n <= 2; ++n) {
            s.window->button("子区域")->click();
            // Each pass draws a 120 x 100 sub-region 150 further right, then reselects the group
            // so the next 子区域 belongs to 7 again.
            s.draw({300 + 150 * n, 1000}, {420 + 150 * n, 1100});
            QTRY_COMPARE(s.objectsNamed("zi_tizu").size(), n);
            // Numbers follow the count of sub-regions already drawn: 7题子区域1, then 7题子区域2.
            QCOMPARE(s.window->view()->ObjText(s.objectsNamed("zi_tizu").last()),
                QStringLiteral("7题子区域%1").arg(n));
            s.click({250, 725}); // the group again
        }
        // Group 7 cannot go while its sub-regions are there.
        s.window->button("删除")->click();
        // The refusal names the group, and both groups stay.
        QCOMPARE(s.dialogs.lastText(), QStringLiteral("先删除7题子区域"));
        QCOMPARE(s.objectsNamed("tizu").size(), 2);
    }

    void groupOf17DoesNotHoldBack7()
    {
        TemplateStation s;
        QVERIFY(s.open());
        // The names 17 and 7 share a trailing 7. The check is that 17's sub-region does not block
        // deleting group 7 at (600, 100, 400, 200).
        QVERIFY(s.load(
            {groupBox("17", "5", QRect(100, 100, 400, 200)), subRegionBox("17", 1, QRect(100, 400, 400, 200)),
                groupBox("7", "5", QRect(600, 100, 400, 200))}));
        // Group 7 is not held back by 17's sub-region.
        s.click({800, 200});
        s.window->button("删除")->click();
        QCOMPARE(s.objectsNamed("tizu").size(), 1);
        QVERIFY(s.dialogs.messages.isEmpty());
        QVERIFY(s.window->page().isModified());
    }

    void subRegionDeleteSetsModified()
    {
        TemplateStation s;
        QVERIFY(s.open());
        // The page holds only a sub-region. Deleting it empties the view and marks the page
        // modified.
        QVERIFY(s.load({subRegionBox("17", 1, QRect(100, 400, 400, 200))}));
        s.click({300, 500});
        s.window->button("删除")->click();
        QCOMPARE(s.window->view()->ObjectsCount(), 0);
        QVERIFY(s.window->page().isModified());
    }

    void cancelledGroupLeavesNothing()
    {
        TemplateStation s;
        QVERIFY(s.open());
        QVERIFY(s.load(demoObjects()));
        // The dialog is rejected at once, so the drawn rectangle must not stay: the count remains
        // at the two demo objects and the page unmodified.
        onNextModal<TFormNewTizu>([](TFormNewTizu *d) { d->reject(); });
        s.window->button("新建")->click();
        s.draw({200, 700}, {600, 900});
        QTRY_COMPARE(s.window->view()->ObjectsCount(), 2);
        QVERIFY(!s.window->page().isModified());
    }

    void blockKindAndImport()
    {
        TemplateStation s;
        QVERIFY(s.open());
        QVERIFY(s.load(demoObjects()));
        s.click({300, 200});
        QVERIFY(s.window->button("多选")->isVisible());
        QVERIFY(!s.window->button("删除")->isEnabled()); // blocks cannot be deleted
        s.window->button("多选")->click();
        // value(0, -1) gives -1 when no duoxuan object exists, so the next check fails instead of
        // reading an empty list.
        const int block = s.objectsNamed("duoxuan").value(0, -1);
        QVERIFY(block >= 0);
        QCOMPARE(s.window->view()->ObjBrushStyle(block), Qt::SolidPattern);
        QCOMPARE(s.window->view()->ObjBrushColor(block), QColor(0xC0, 0xC0, 0xE0));
        QVERIFY(s.window->page().isModified());
        // Clicking a group hides the button again.
        s.click({500, 500});
        QVERIFY(s.window->button("多选")->isHidden());

        // The buttons open their windows (not built yet: a visible empty one).
        QString title;
        // Any QDialog is caught. Object name and title are joined with | to tell which window
        // opened.
        onNextModal<QDialog>([&](QDialog *d) {
            title = d->objectName() + '|' + d->windowTitle();
            d->reject();
        });
        s.window->button("导入客观题答案")->click();
        QCOMPARE(title, QStringLiteral("TFormImportScore|导入客观题答案"));
        onNextModal<QDialog>([&](QDialog *d) {
            title = d->objectName() + '|' + d->windowTitle();
            d->reject();
        });
        s.window->button("单科阅卷任务分配")->click();
        QCOMPARE(title, QStringLiteral("TFormSubjectTaskDis|单科阅卷任务分配"));
    }

    void importWithoutBlocks()
    {
        TemplateStation s;
        QVERIFY(s.open());
        // With a group and no choice block, importing answers gives a message instead of a window.
        QVERIFY(s.load({groupBox("1", "5", AnswerArea)}));
        s.window->button("导入客观题答案")->click();
        QCOMPARE(s.dialogs.lastText(), QStringLiteral("模板不需要导入客观题!"));
    }

    void save_data()
    {
        // Columns are the page side, the server replies after the upload, the expected message,
        // and whether the page stays modified.
        QTest::addColumn<bool>("front");
        QTest::addColumn<QStringList>("answer");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("modifiedAfter");
        QTest::newRow("front, plain ok")
            << true << QStringList{"saving_tizu_front_ok"} << "保存成功!" << false;
        // A reply with four numbers gives the summary: 20 choice questions worth 40, 8 subjective
        // worth 110, whole paper 40 + 110 = 150.
        QTest::newRow("back, summary")
            << false << QStringList{"saving_tizu_front_ok&20&40&8&110"}
            << " 保存成功!\r\r【选择题】:数量20   满分40\r【主观题】:数量8   满分110\r【全  卷】:满分150"
            << false;
        // Both refusals keep the page modified, so the edit can be saved again.
        QTest::newRow("refused with a reason")
            << true << QStringList{"saving_tizu_refused&题组13已有评分,不能移动"}
            << "保存失败!\r题组13已有评分,不能移动" << true;
        QTest::newRow("refused in the words of the list saves")
            << true << QStringList{"saving_tizu&failure"} << "保存失败!" << true;
    }
    void save()
    {
        QFETCH(bool, front);
        QFETCH(QStringList, answer);
        QFETCH(QString, message);
        QFETCH(bool, modifiedAfter);
        TemplateStation s;
        QVERIFY(s.open());
        // front picks which side the page is loaded as, and so which upload command follows.
        QVERIFY(s.load(demoObjects(), front));
        s.click({300, 200});
        s.window->button("多选")->click();
        QVERIFY(s.window->page().isModified());
        // The choosers moved on; the save names the page shown.
        s.window->projectChooser()->setCurrentIndex(1);
        emit s.window->projectChooser()->activated(1);
        s.window->button("保存")->click();
        // The request names the loaded page's project although the chooser moved, and the chooser
        // is set back to it.
        QVERIFY(s.sent("saving_tizu&期末(高二)&数学\r\n"));
        QCOMPARE(s.window->projectChooser()->currentText(), QStringLiteral("期末(高二)"));
        QVERIFY(WaitNotice::isShown());
        QCOMPARE(WaitNotice::text(), QStringLiteral("正在保存..."));
        QVERIFY(s.window->page().isModified()); // not before the server says so
        // The login reply is what starts the upload.
        s.peer.writeFrame("saving_tizu_login_success");
        const QByteArray command
            = paddedGbk(front ? "setting&saving_tizu_front" : "setting&saving_tizu_back", 40);
        QVERIFY(s.peer.waitForReceived(command));
        // The block is the page with its objects, read by the stream reader.
        QTRY_VERIFY(s.peer.received().size() >= 4);
        const QByteArray bytes = s.peer.received();
        const qsizetype at = bytes.indexOf(command);
        // The four bytes before the command are read as a little-endian length that covers the
        // command and the page. For example, 5000 means the block runs from at to at + 5000, and
        // its first 40 bytes are the command.
        const quint32 count = qFromLittleEndian<quint32>(bytes.constData() + at - 4);
        QTRY_VERIFY(s.peer.received().size() >= at + qsizetype(count));
        const QByteArray block = s.peer.received().mid(at, count);
        streamall::Content content;
        QString error;
        // After the 40-byte command, the rest reads back as the page: the two objects in order,
        // the block renamed duoxuan, the group's user data unchanged, and the same bitmap.
        QVERIFY2(streamall::decode(block.mid(40), content, error), qPrintable(error));
        QCOMPARE(content.objects.size(), 2);
        QCOMPARE(content.objects.at(0).name, QStringLiteral("duoxuan"));
        QCOMPARE(content.objects.at(1).userData, demoObjects().at(1).userData);
        QCOMPARE(content.bitmap.image(), templateBitmap().image());
        // Clears what was received so that later checks see only new bytes.
        s.peer.clearReceived();

        for (const QString &reply : answer)
            s.peer.writeFrame(toGbk(reply));
        QTRY_COMPARE(s.dialogs.lastText(), message);
        // The wait notice is gone once the final reply has been shown.
        QVERIFY(!WaitNotice::isShown());
        QCOMPARE(s.window->page().isModified(), modifiedAfter);
    }

    void discardQuestion()
    {
        TemplateStation s;
        QVERIFY(s.open());
        QVERIFY(s.load(demoObjects()));
        s.click({300, 200});
        s.window->button("多选")->click();
        s.dialogs.answers.enqueue(false); // 取消: keep editing
        s.window->button("正面")->click();
        QCOMPARE(
            s.dialogs.questions.last(), QStringLiteral("还没保存修改! \r\r确定 忽略提示\r\r取消 继续修改"));
        // For 300 ms no page request goes out, because editing was kept.
        QVERIFY(!s.peer.waitForReceived("getTemplateImage", 300));
        QVERIFY(s.window->page().isModified());
        // The queued 确定 lets the next load drop the edit, so the reloaded page has no duoxuan
        // block.
        s.dialogs.answers.enqueue(true);
        QVERIFY(s.load(demoObjects()));
        QVERIFY(!s.window->page().isModified());
        QCOMPARE(s.objectsNamed("duoxuan").size(), 0);
    }

    // Double-clicking a group opens 题组设定 with its record: the name kept,
    // the group's markers from the server, drag and clear, steps.
    void editExistingGroup()
    {
        TemplateStation s;
        QVERIFY(s.open());
        QVERIFY(s.load(demoObjects()));
        QStringList left, right;
        bool nameEnabled = true;
        onNextModal<TFormNewTizu>([&](TFormNewTizu *d) {
            // Group 13 has four teachers in the subject, and t3 is already its marker.
            QVERIFY(answerTeacherChain(s, "数学", "13", "t1&t2&t3&t4&", "t3"));
            QTRY_COMPARE(d->markers()->names(), QStringList{"t3"});
            nameEnabled = d->nameBox()->isEnabled();
            QCOMPARE(d->maxScoreBox()->text(), QStringLiteral("12"));
            // t1 and t4 dragged onto t3: before it, in their order.
            d->markers()->dropFrom(d->allTeachers(), {2, 0}, 0);
            left = d->allTeachers()->names();
            right = d->markers()->names();
            // A school picked from 教师名单: that school's teachers, and the chain again.
            d->pickSubject("一中   ", "高二   ", "数学   ");
            QVERIFY(s.sent("setting&getSchoolSubjectUserList&一中&高二&数学\r\n"));
            s.peer.writeFrame(headed("getTeacherUserListsuccess", "t1&t9"));
            QVERIFY(s.sent("setting&getTizuUserList&期末(高二)&数学&13\r\n"));
            s.peer.writeFrame(headed("getTizuUserListsuccess", "t3"));
            // t1 is already among the dragged markers, so only t9 is listed.
            QTRY_COMPARE(d->allTeachers()->names(), QStringList{"t9"});
            d->maxScoreBox()->setText("12a"); // not a number: the letter goes
            QCOMPARE(d->maxScoreBox()->text(), QStringLiteral("12"));
            d->okButton()->click();
        });
        // The second argument makes this the double click that opens 题组设定 on group 13.
        s.click({500, 500}, true);
        // An existing group's name box stays disabled.
        QVERIFY(!nameEnabled);
        QCOMPARE(left, (QStringList{"t2"}));
        QCOMPARE(right, (QStringList{"t1", "t4", "t3"}));
        // The markers are saved in their dragged order, each one in angle brackets.
        QVERIFY(s.sent("setting&saveTizuUserList&期末(高二)&数学&13&front&<t1><t4><t3>\r\n"));
        // The dialog has closed; a refusal of the marker list is still said.
        s.peer.writeFrame(toGbk("saveTizuUserList&failure&不是阅卷账号:t4"));
        QTRY_COMPARE(s.dialogs.lastText(), QStringLiteral("阅卷名单保存失败!\r不是阅卷账号:t4"));
        QVERIFY(s.window->page().isModified());
        // The view is not left dragging after the dialog took the release.
        const QRect before = s.window->view()->GetObjRect(1);
        QTest::mouseMove(s.window->view()->viewport(), s.screenPoint({700, 700}));
        QCOMPARE(s.window->view()->GetObjRect(1), before);
    }

    void clearTasks()
    {
        TemplateStation s;
        QVERIFY(s.open());
        QVERIFY(s.load(demoObjects()));
        onNextModal<TFormNewTizu>([&](TFormNewTizu *d) {
            QVERIFY(answerTeacherChain(s, "数学", "13", "t1&t2", "t2"));
            QTRY_COMPARE(d->markers()->names(), QStringList{"t2"});
            // 确定 is queued before the clear button is pressed, so the question is answered yes.
            s.dialogs.answers.enqueue(true);
            d->clearButton()->click();
            QCOMPARE(s.dialogs.questions.last(), QStringLiteral("确定要清除该题组的阅卷任务么?"));
            QVERIFY(s.sent("setting&clearTizuUserList&期末(高二)&数学&13&front&\r\n"));
            QVERIFY(d->markers()->names().isEmpty());
            d->reject();
        });
        s.click({500, 500}, true);
        // Clearing a group's markers does not mark the page modified.
        QVERIFY(!s.window->page().isModified());
    }

    // 分步设定 and 选做题设定 from 题组设定.
    void stepsAndOptionalQuestions()
    {
        TemplateStation s;
        QVERIFY(s.open());
        QVERIFY(s.load(demoObjects()));
        QString fullMarks, stepCount, optionalName;
        QStringList marks;
        bool doubleEnabled = true;
        onNextModal<TFormNewTizu>([&](TFormNewTizu *d) {
            QVERIFY(answerTeacherChain(s, "数学", "", "", ""));
            // Nested inside the group dialog, so it catches 分步设定 opened by stepsButton.
            onNextModal<TFormFenbu>([](TFormFenbu *f) {
                QCOMPARE(f->grid()->rowCount(), 1);
                // Asking for 7 steps gives 6 rows.
                f->stepCount()->setValue(7); // 6 at most
                QCOMPARE(f->grid()->rowCount(), 6);
                f->stepCount()->setValue(2);
                // Column 1 holds each step's mark. 1.2.3 is refused as not a number, and then 3.5
                // saves, so the full mark is 2 + 3.5 = 5.5 and the details read {1:2}{2:3.5}.
                f->grid()->setCellText(0, 1, "2");
                f->grid()->setCellText(1, 1, "1.2.3");
                f->saveButton()->click(); // not a number
                f->grid()->setCellText(1, 1, "3.5");
                f->saveButton()->click();
            });
            d->stepsButton()->click();
            fullMarks = d->maxScoreBox()->text();
            stepCount = d->stepCountLabel()->text();
            doubleEnabled = d->doubleCheck()->isEnabled();
            QCOMPARE(d->tizu_details, QStringLiteral("{1:2}{2:3.5}"));

            onNextModal<TFormXuanZuoSetting>([&](TFormXuanZuoSetting *x) {
                QVERIFY(s.sent("setting&getXuanzuoList&期末(高二)&数学\r\n"));
                // The reply <a><B> gives the choices A and B.
                s.peer.writeFrame(toGbk("<a><B>"));
                QTRY_COMPARE(x->markChoices(), (QStringList{"A", "B"}));
                x->questionCount()->setValue(2);
                // Each row is a question number and a mark choice. Two rows on A are refused as
                // duplicates; with B the save goes through, and the name becomes [22][23].
                x->grid()->setCellText(0, 0, "22");
                x->grid()->setCellText(0, 1, "A");
                x->grid()->setCellText(1, 0, "23");
                x->grid()->setCellText(1, 1, "A");
                x->saveButton()->click();
                QCOMPARE(s.dialogs.lastText(), QStringLiteral("对应扫描选做题号重复"));
                x->grid()->setCellText(1, 1, "B");
                x->saveButton()->click();
            });
            // The check is enabled by hand before it is clicked.
            d->optionalCheck()->setEnabled(true);
            d->optionalCheck()->click();
            optionalName = d->nameBox()->text();
            d->reject();
        });
        s.window->button("新建")->click();
        s.draw({200, 700}, {600, 900});
        QTRY_COMPARE(s.window->view()->ObjectsCount(), 2);
        QCOMPARE(fullMarks, QStringLiteral("5.5"));
        QCOMPARE(stepCount, QStringLiteral("2"));
        QVERIFY(!doubleEnabled);
        QVERIFY(s.dialogs.texts().contains(QStringLiteral("分值必须是数字!")));
        QCOMPARE(optionalName, QStringLiteral("[22][23]"));
    }

    void nameTooLongRefusedAtEntry()
    {
        TemplateStation s;
        QVERIFY(s.open());
        QVERIFY(s.load(demoObjects()));
        QString kept;
        onNextModal<TFormNewTizu>([&](TFormNewTizu *d) {
            QVERIFY(answerTeacherChain(s, "数学", "", "", ""));
            // The box is filled with 33 copies of one character, and typing one more letter leaves
            // the text unchanged.
            d->nameBox()->setText(QString(33, QChar(0x9898)));
            QTest::keyClicks(d->nameBox(), "x");
            kept = d->nameBox()->text();
            d->reject();
        });
        s.window->button("新建")->click();
        s.draw({200, 700}, {600, 900});
        QTRY_COMPARE(kept, QString(33, QChar(0x9898)));
    }

    void fitsSmallScreens()
    {
        TemplateStation s;
        QVERIFY(s.open());
        // A fuller page: two blocks, group 13 with two sub-regions, and group 14.
        QVERIFY(s.load({choiceBlock(QRect(100, 100, 500, 250)), choiceBlock(QRect(640, 100, 500, 250)),
            groupBox("13", "12", AnswerArea), subRegionBox("13", 1, QRect(120, 700, 900, 200)),
            subRegionBox("13", 2, QRect(120, 950, 900, 200)),
            groupBox("14", "8", QRect(120, 1220, 900, 240))}));
        s.click({300, 200});
        s.window->button("多选")->click();
        // All objects are unselected before the size checks and the screenshot.
        s.window->view()->UnSelAllObjects();
        // At both sizes, the minimum size hint must fit 1280 x 720, and every shown push button
        // must lie inside the window.
        for (const QSize size : {QSize(1280, 720), QSize(1366, 768)}) {
            s.window->resize(size);
            QVERIFY(s.window->minimumSizeHint().width() <= 1280);
            QVERIFY(s.window->minimumSizeHint().height() <= 720);
            QCoreApplication::processEvents();
            for (QPushButton *b : s.window->findChildren<QPushButton *>()) {
                if (b->isHidden())
                    continue;
                const QRect r(b->mapTo(s.window.get(), QPoint(0, 0)), b->size());
                QVERIFY2(s.window->rect().contains(r), qPrintable(b->text()));
            }
        }
        s.window->resize(1280, 720);
        QCoreApplication::processEvents();
        const QString path = saveScreenshot(s.window.get(), "tformmanage_1280x720");
        QVERIFY(!path.isEmpty());
        s.window->grab().save("/tmp/tformmanage_1280x720.png");
        // The dialog is built alone. Its height must stay within 720 even with the gap panel
        // shown, and the name lists are filled for the screenshot.
        TFormNewTizu dialog(s.context);
        QVERIFY(dialog.minimumSizeHint().height() <= 720);
        QVERIFY(dialog.sizeHint().height() <= 720);
        dialog.doubleCheck()->click(); // the gap panel shown: still fits
        QVERIFY(dialog.height() <= 720);
        dialog.allTeachers()->setNames({"t1", "t2", "t3"});
        dialog.markers()->setNames({"t4"});
        saveScreenshot(&dialog, "tformnewtizu");
        dialog.grab().save("/tmp/tformnewtizu.png");
    }
};

QTEST_MAIN(TestTemplateWindows)
#include "test_templatewindows.moc"
