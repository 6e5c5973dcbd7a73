// 题组管理 against the reference server with its demo exam: the project
// list, the demo's printed front page with the question groups, sub-regions
// and objective blocks drawn on it, at 1366 x 768 with every control on
// screen (a screenshot is kept for people to look at); and the whole chain
// from a group drawn there to the paper a marker is shown.
#include "marking/markerclient.h"
#include "marking/markingcheck.h"
#include "marking/tformyuejuan.h"
#include "project/teacherlist.h"
#include "project/templatepage.h"
#include "project/tformfenbu.h"
#include "project/tformmanage.h"
#include "project/tformnewtizu.h"
#include "project/tformxuanzuosetting.h"
#include "session/sessionfixture.h"
#include "support/referenceserver.h"
#include "support/sqlitequery.h"
#include "support/wireclient.h"
#include "ui/editgrid.h"
#include "ui/imageview/imageview.h"
#include "uisupport/artifacts.h"
#include "uisupport/nextmodal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {
const QString AdminPassword = QStringLiteral("admin-test-pw");
const QString Exam = QStringLiteral("2026年高二期末联考(高二)");
const QString Project = QStringLiteral("2026年高二期末联考");
const QString Math = QStringLiteral("数学");

// The image as the user sees it, in one pixel format for comparing.
QImage rgb(const QImage &image)
{
    return image.convertToFormat(QImage::Format_RGB32);
}

// The front page of the demo's first sheet of a subject, as the server
// stored it, read by Qt's TIFF reader (libtiff) from a copy the sqlite3
// program writes out.
QImage storedFrontPage(const ReferenceServer &server, const QString &subject, const QString &folder)
{
    const QString path = folder + QStringLiteral("/front.tif");
    sqliteQuery(server.databasePath(),
        QStringLiteral(
            "SELECT writefile('%1', front) FROM exam_sheets WHERE project = '%2' AND subject = '%3'"
            " ORDER BY exam_number LIMIT 1")
            .arg(path, Project, subject));
    return QImage(path, "TIFF");
}

// "papers:pending" of the group with this name, as stored.
QString cutState(const ReferenceServer &server, const QString &group)
{
    return sqliteQuery(server.databasePath(),
        QStringLiteral(
            "SELECT (SELECT count(*) FROM mk_papers p WHERE p.group_id = g.id) || ':' || g.cut_pending"
            " FROM mk_groups g WHERE g.project = '%1' AND g.subject = '%2' AND g.name = '%3'")
            .arg(Project, Math, group));
}
} // namespace

class TestTemplateServer : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ReferenceServer> m_server;
    std::unique_ptr<ClientFixture> m_client;

private slots:
    void initTestCase()
    {
        m_server = std::make_unique<ReferenceServer>();
        QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
        m_client = std::make_unique<ClientFixture>(m_server->webBaseUrl(), m_server->tcpPort());
        QVERIFY(m_client->login("admin", AdminPassword));
    }
    void cleanupTestCase()
    {
        m_client.reset();
        m_server.reset();
    }

    // Opens 题组管理 at 1366 x 768 on the demo exam's 数学 front page.
    bool openMathFront(TFormManage &window)
    {
        window.resize(1366, 768);
        window.show();
        if (!QTest::qWaitFor([&] { return window.projectChooser()->findText(Exam) >= 0; }, 10000))
            return false;
        window.projectChooser()->setCurrentIndex(window.projectChooser()->findText(Exam));
        if (!QTest::qWaitFor([&] { return window.subjectChooser()->findText(Math) >= 0; }, 5000))
            return false;
        window.subjectChooser()->setCurrentIndex(window.subjectChooser()->findText(Math));
        window.button(QStringLiteral("正面"))->click();
        return QTest::qWaitFor([&] { return window.page().loadedSubject() == Math; }, 10000);
    }

    // A drag on the view between two points of the page.
    static void drag(TFormManage &window, const QPoint &from, const QPoint &to)
    {
        TImageV *view = window.view();
        const auto screen
            = [view](const QPoint &p) { return QPoint(view->XBmp2Scr(p.x()), view->YBmp2Scr(p.y())); };
        QWidget *viewport = view->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, screen(from));
        QTest::mouseMove(viewport, (screen(from) + screen(to)) / 2);
        QTest::mouseMove(viewport, screen(to));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, screen(to));
    }

    void demoTemplateOnSchoolScreen()
    {
        TFormManage window(*m_client->context, nullptr, m_client->window.get());
        QVERIFY(openMathFront(window));

        // Both printed sides: the question groups, the sub-regions of the
        // group written in blocks, the objective blocks.
        QMap<QString, int> kinds;
        const auto count = [&] {
            for (const auto &object : window.view()->Objects())
                ++kinds[object.name];
        };
        count();
        window.button(QStringLiteral("背面"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(window.view()->Objects().isEmpty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!window.view()->Objects().isEmpty(), 10000);
        count();
        QVERIFY2(kinds.value("tizu") >= 3, qPrintable(QStringList(kinds.keys()).join(',')));
        QVERIFY2(kinds.value("zi_tizu") >= 2, qPrintable(QString::number(kinds.value("zi_tizu"))));
        QVERIFY(kinds.value("danxuan") + kinds.value("duoxuan") >= 1);
        window.button(QStringLiteral("正面"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(window.view()->Objects().isEmpty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!window.view()->Objects().isEmpty(), 10000);
        QVERIFY(window.button(QStringLiteral("保存"))->isEnabled());

        // Nothing past a 1366 x 768 screen, every button on it.
        // The window can shrink to the screen (its client area is set to the
        // screen's size here) and never asks for more.
        QVERIFY2(window.minimumSizeHint().width() <= 1366 && window.minimumSizeHint().height() <= 768,
            qPrintable(QStringLiteral("needs %1 x %2")
                           .arg(window.minimumSizeHint().width())
                           .arg(window.minimumSizeHint().height())));
        QCOMPARE(window.size(), QSize(1366, 768));
        const QRect screen(QPoint(0, 0), QSize(1366, 768));
        for (QPushButton *button : window.findChildren<QPushButton *>()) {
            if (!button->isVisible())
                continue;
            const QRect on(button->mapTo(&window, QPoint(0, 0)), button->size());
            QVERIFY2(screen.contains(on), qPrintable(button->text()));
        }
        QVERIFY(!saveScreenshot(&window, QStringLiteral("tformmanage_demo_1366x768")).isEmpty());
    }

    // An administrator draws a new group over the written answer of 第19题,
    // sets its full marks and its marker (a 数学 teacher
    // the server offers) in 题组设定 and saves; the server
    // cuts every sheet at the rectangle, and the marker finds the group in
    // 阅卷选择 and is shown, pixel for pixel, the examinee's page at that
    // rectangle. Once marked, the group can no longer be moved, and the
    // window says so.
    void drawnGroupReachesTheMarker()
    {
        const QString group = QStringLiteral("第22题");
        // A 数学 teacher of the exam's grade, added as the account window
        // adds one (with the server's default password).
        const QString teacher = QStringLiteral("sx22");
        auto admin = WireClient::loggedIn(m_server->tcpPort(), "admin", AdminPassword);
        QVERIFY(admin);
        QCOMPARE(admin->ask({"setting", "InsertOneTeacher", teacher, "刘洋", Math, "第一中学", "高二"}),
            QStringLiteral("InOneTeacher&success"));
        TFormManage window(*m_client->context, nullptr, m_client->window.get());
        QVERIFY(openMathFront(window));
        QStringList offered;
        onNextModal<TFormNewTizu>([&](TFormNewTizu *d) {
            // The subject's teachers come from the server; the dialog is
            // closed whatever they are, so that a failure cannot stall.
            (void)QTest::qWaitFor([&] { return d->allTeachers()->names().contains(teacher); }, 10000);
            offered = d->allTeachers()->names();
            if (!offered.contains(teacher)) {
                d->reject();
                return;
            }
            d->nameBox()->setText(group);
            d->maxScoreBox()->setText("10");
            d->stepBox()->setText("1");
            d->markers()->dropFrom(d->allTeachers(), {int(offered.indexOf(teacher))}, 0);
            d->okButton()->click();
        });
        const int before = window.view()->ObjectsCount();
        window.button(QStringLiteral("新建"))->click();
        drag(window, {300, 1860}, {1500, 2300});
        QVERIFY2(offered.contains(teacher), qPrintable(offered.join(',')));
        QTRY_COMPARE(window.view()->ObjectsCount(), before + 1);
        const int drawn = window.view()->ObjectsCount() - 1;
        QCOMPARE(window.view()->ObjText(drawn), QStringLiteral("题号:%1  满分:10").arg(group));
        const QRect rect = window.view()->GetObjRect(drawn);
        QVERIFY2(qAbs(rect.left() - 300) < 10 && qAbs(rect.bottom() - 2300) < 10,
            qPrintable(QStringLiteral("%1,%2 %3x%4")
                           .arg(rect.x())
                           .arg(rect.y())
                           .arg(rect.width())
                           .arg(rect.height())));

        m_client->dialogs.messages.clear();
        window.button(QStringLiteral("保存"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!m_client->dialogs.messages.isEmpty(), 10000);
        QVERIFY2(!m_client->dialogs.lastText().contains(QStringLiteral("没有保存")),
            qPrintable(m_client->dialogs.lastText()));
        QVERIFY(!window.page().isModified());
        // The one sheet of the demo is cut for the new group.
        QTRY_COMPARE_WITH_TIMEOUT(cutState(*m_server, group), QStringLiteral("1:0"), 10000);

        QTemporaryDir dir;
        const QImage page = storedFrontPage(*m_server, Math, dir.path());
        QCOMPARE(page.size(), QSize(2480, 3508));
        const QImage expected = rgb(page.copy(rect));
        MarkerClient marker(*m_server);
        QVERIFY(marker.client.login(teacher, QStringLiteral("907718")));
        QVERIFY(marker.mark(Project, Math, group, [&](TFormYueJuan *ws) {
            QVERIFY(waitForPaper(ws, 0));
            QCOMPARE(ws->windowTitle(), QStringLiteral("题组:%1满分:10").arg(group));
            const QImage shown = rgb(ws->SjView->bitmap().image());
            QCOMPARE(shown.size(), rect.size());
            QVERIFY(shown == expected);
            // Not a blank region: the examinee's writing is in it.
            int black = 0;
            for (int y = 0; y < expected.height(); ++y)
                for (int x = 0; x < expected.width(); ++x)
                    black += qGray(expected.pixel(x, y)) < 128;
            QVERIFY(black > 1000);
            typeScore(ws, "7");
            QTRY_COMPARE(marker.client.dialogs.lastText(), QStringLiteral("该题组评卷结束!"));
        }));
        const QString pageKey = sqliteQuery(m_server->databasePath(),
            QStringLiteral(
                "SELECT page_key FROM mk_groups WHERE project = '%1' AND subject = '%2' AND name = '%3'")
                .arg(Project, Math, group));
        QCOMPARE(marksOf(*m_server, pageKey), QStringLiteral("1:1:sx22:7"));

        // Moving the marked group is refused by the server and said; the
        // window keeps the change unsaved.
        const QPoint centre = rect.center();
        window.view()->setMouseMode(TImageV::MouseMode::SelectObject);
        drag(window, centre, centre + QPoint(200, 0));
        QTRY_VERIFY(window.view()->GetObjRect(drawn).left() > rect.left() + 100);
        QVERIFY(window.page().isModified());
        m_client->dialogs.messages.clear();
        window.button(QStringLiteral("保存"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!m_client->dialogs.messages.isEmpty(), 10000);
        QVERIFY2(
            m_client->dialogs.lastText().contains(QStringLiteral("题组 %1 已有评分，不能移动").arg(group)),
            qPrintable(m_client->dialogs.lastText()));
        QVERIFY(window.page().isModified());
        QCOMPARE(marksOf(*m_server, pageKey), QStringLiteral("1:1:sx22:7"));
        m_client->dialogs.answers.enqueue(true); // closing: leave without saving
    }

    // A group with a step breakdown set in 分步设定 (from 题组设定) reaches
    // the marker as one field a step, and the steps' scores are stored.
    void stepBreakdownReachesTheMarker()
    {
        const QString group = QStringLiteral("第23题");
        const QString teacher = QStringLiteral("sx23");
        auto admin = WireClient::loggedIn(m_server->tcpPort(), "admin", AdminPassword);
        QVERIFY(admin);
        QCOMPARE(admin->ask({"setting", "InsertOneTeacher", teacher, "王芳", Math, "第一中学", "高二"}),
            QStringLiteral("InOneTeacher&success"));
        TFormManage window(*m_client->context, nullptr, m_client->window.get());
        QVERIFY(openMathFront(window));
        QString details, fullMarks, stepCount;
        bool stepsOpened = false;
        onNextModal<TFormNewTizu>([&](TFormNewTizu *d) {
            const auto closeIt = qScopeGuard([d] {
                if (d->isVisible())
                    d->reject();
            });
            (void)QTest::qWaitFor([&] { return d->allTeachers()->names().contains(teacher); }, 10000);
            const QStringList offered = d->allTeachers()->names();
            if (!offered.contains(teacher))
                return;
            onNextModal<TFormFenbu>([&](TFormFenbu *f) {
                const auto closeSteps = qScopeGuard([f] {
                    if (f->isVisible())
                        f->reject();
                });
                stepsOpened = true;
                f->stepCount()->setValue(2);
                f->grid()->setCellText(0, 1, "2");
                f->grid()->setCellText(1, 1, "3.5");
                QVERIFY(f->frameGeometry().width() <= 1366 && f->frameGeometry().height() <= 768);
                QVERIFY(!saveScreenshot(f, QStringLiteral("tformfenbu_demo")).isEmpty());
                f->saveButton()->click();
            });
            d->stepsButton()->click();
            details = d->tizu_details;
            fullMarks = d->maxScoreBox()->text();
            stepCount = d->stepCountLabel()->text();
            d->nameBox()->setText(group);
            d->stepBox()->setText("0.5");
            d->markers()->dropFrom(d->allTeachers(), {int(offered.indexOf(teacher))}, 0);
            d->okButton()->click();
        });
        const int before = window.view()->ObjectsCount();
        window.button(QStringLiteral("新建"))->click();
        drag(window, {1600, 1860}, {2400, 2300});
        QVERIFY(stepsOpened);
        QCOMPARE(details, QStringLiteral("{1:2}{2:3.5}"));
        QCOMPARE(fullMarks, QStringLiteral("5.5"));
        QCOMPARE(stepCount, QStringLiteral("2"));
        QTRY_COMPARE(window.view()->ObjectsCount(), before + 1);

        m_client->dialogs.messages.clear();
        window.button(QStringLiteral("保存"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!m_client->dialogs.messages.isEmpty(), 10000);
        QVERIFY2(!m_client->dialogs.lastText().contains(QStringLiteral("没有保存")),
            qPrintable(m_client->dialogs.lastText()));
        QTRY_COMPARE_WITH_TIMEOUT(cutState(*m_server, group), QStringLiteral("1:0"), 10000);

        MarkerClient marker(*m_server);
        QVERIFY(marker.client.login(teacher, QStringLiteral("907718")));
        QVERIFY(marker.mark(Project, Math, group, [&](TFormYueJuan *ws) {
            QVERIFY(waitForPaper(ws, 0));
            QVERIFY(ws->is_fenbu);
            QList<QLineEdit *> fields;
            for (int i = 0; auto *field = ws->findChild<QLineEdit *>(QStringLiteral("A%1").arg(i)); ++i)
                fields << field;
            QCOMPARE(fields.size(), 2);
            QTRY_VERIFY(fields[0]->hasFocus());
            QTest::keyClicks(fields[0], "2");
            QTest::keyClick(fields[0], Qt::Key_Return);
            QTest::keyClicks(fields[1], "3");
            QTest::keyClick(fields[1], Qt::Key_Return);
            QTRY_COMPARE(marker.client.dialogs.lastText(), QStringLiteral("该题组评卷结束!"));
        }));
        const QString pageKey = sqliteQuery(m_server->databasePath(),
            QStringLiteral(
                "SELECT page_key FROM mk_groups WHERE project = '%1' AND subject = '%2' AND name = '%3'")
                .arg(Project, Math, group));
        QCOMPARE(marksOf(*m_server, pageKey), QStringLiteral("1:1:sx23:<2><3>"));
    }

    // 选做题设定 from 题组设定 on the real server: the optional-question marks
    // offered are the ones scanned on the subject's sheets. The dialog fits a
    // school screen; a picture is kept.
    void stepsAndOptionalMarksFromTheServer()
    {
        TFormManage window(*m_client->context, nullptr, m_client->window.get());
        QVERIFY(openMathFront(window));
        QStringList offered;
        bool optionalOpened = false;
        onNextModal<TFormNewTizu>([&](TFormNewTizu *d) {
            const auto closeIt = qScopeGuard([d] { d->reject(); });
            // The teacher lists come from the server first.
            (void)QTest::qWaitFor(
                [d] { return d->stepsButton()->isEnabled() && !d->teacherMenuButton()->menu()->isEmpty(); },
                10000);
            QTest::qWait(300);
            onNextModal<TFormXuanZuoSetting>([&](TFormXuanZuoSetting *x) {
                const auto closeOptional = qScopeGuard([x] { x->reject(); });
                optionalOpened = true;
                QTest::qWait(1000); // the marks come from the server
                offered = x->markChoices();
                QVERIFY(x->frameGeometry().width() <= 1366 && x->frameGeometry().height() <= 768);
                QVERIFY(!saveScreenshot(x, QStringLiteral("tformxuanzuosetting_demo")).isEmpty());
            });
            d->optionalCheck()->setEnabled(true);
            d->optionalCheck()->click();
        });
        window.button(QStringLiteral("新建"))->click();
        drag(window, {300, 2800}, {1200, 3100});
        QVERIFY(optionalOpened);
        // What the sheets of the subject carry, as the server stored them.
        QStringList scanned;
        const QString marks = sqliteQuery(m_server->databasePath(),
            QStringLiteral("SELECT group_concat(optional_mark, '') FROM exam_sheets WHERE project = '%1'"
                           " AND subject = '%2'")
                .arg(Project, Math));
        for (const QChar c : marks) {
            if (c.isLetter() && !scanned.contains(QString(c).toUpper()))
                scanned << QString(c).toUpper();
        }
        scanned.sort();
        QStringList shown;
        for (const QString &m : offered)
            if (!m.trimmed().isEmpty())
                shown << m.trimmed().toUpper();
        shown.sort();
        QCOMPARE(shown, scanned);
        m_client->dialogs.answers.enqueue(true); // closing: leave without saving
    }
};

QTEST_MAIN(TestTemplateServer)
#include "test_template_server.moc"
