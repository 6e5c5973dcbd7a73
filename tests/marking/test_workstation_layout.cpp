// The workstation on a small screen (1280 x 720, or the size MOHENG_TEST_SCREEN
// gives, such as 1366x768): every mode in turn (marking, review, mouse
// scoring with the score list of a large question, the annotation bar, full
// screen, side by side, the key help), and after each the window is no wider
// than the screen and every control lies on the screen, in front, where a
// click reaches it. The full-marks score button is among them.
#include "ui/imageview/imageview.h"
#include "uisupport/artifacts.h"
#include "workstationfixture.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>

namespace {

QSize screenSize()
{
    const QStringList parts
        = qEnvironmentVariable("MOHENG_TEST_SCREEN", QStringLiteral("1280x720")).split(QLatin1Char('x'));
    return parts.size() == 2 ? QSize(parts[0].toInt(), parts[1].toInt()) : QSize(1280, 720);
}

QString sizeTag()
{
    const QSize size = screenSize();
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

// Every control shown, with where it is wrong; empty when all are right.
QStringList misplacedControls(QWidget *window)
{
    QStringList wrong;
    const QRect screen = window->screen()->geometry();
    if (window->frameGeometry().width() > screen.width()
        || window->frameGeometry().height() > screen.height())
        wrong << QStringLiteral("window %1x%2")
                     .arg(window->frameGeometry().width())
                     .arg(window->frameGeometry().height());
    const QList<QWidget *> widgets = window->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        if (!w->isVisible() || w->isWindow())
            continue;
        if (!qobject_cast<QAbstractButton *>(w) && !qobject_cast<QAbstractSpinBox *>(w)
            && !qobject_cast<QLineEdit *>(w))
            continue;
        // Fields inside a spin box are checked with it.
        if (qobject_cast<QAbstractSpinBox *>(w->parentWidget()))
            continue;
        const QRect rect(w->mapToGlobal(QPoint(0, 0)), w->size());
        const QString name = w->objectName().isEmpty()
            ? QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ')
                + (qobject_cast<QAbstractButton *>(w) ? qobject_cast<QAbstractButton *>(w)->text()
                                                      : QString())
            : w->objectName();
        if (!screen.contains(rect)) {
            wrong << QStringLiteral("%1 at %2,%3 %4x%5")
                         .arg(name)
                         .arg(rect.x())
                         .arg(rect.y())
                         .arg(rect.width())
                         .arg(rect.height());
            continue;
        }
        // In front: a click at its centre lands on it.
        QWidget *hit = window->childAt(window->mapFromGlobal(rect.center()));
        if (hit != w && !w->isAncestorOf(hit))
            wrong << name + QStringLiteral(" covered by ")
                    + (hit ? hit->objectName() : QStringLiteral("nothing"));
    }
    return wrong;
}

} // namespace

class TestWorkstationLayout : public QObject
{
    Q_OBJECT

private:
    void check(Station &s, const QString &mode)
    {
        QApplication::processEvents();
        const QStringList wrong = misplacedControls(s.ws.get());
        QVERIFY2(wrong.isEmpty(), qPrintable(mode + QStringLiteral(": ") + wrong.join(QStringLiteral("; "))));
    }

private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::primaryScreen()->size(), screenSize()); }

    void everyModeFitsTheScreen()
    {
        Station s;
        // A large question with the smallest step: the longest score list.
        QVERIFY(s.open("60", "0.5", paper(defaultCounters(), QString(), tiffOf(1600, 900, true))));
        QTRY_VERIFY(s.ws->isVisible());
        check(s, QStringLiteral("marking"));
        saveScreenshot(s.ws.get(), QStringLiteral("layout_marking_") + sizeTag());

        auto *mouse = s.child<QCheckBox>(QStringLiteral("chk_mouse"));
        mouse->setChecked(true);
        s.child<QCheckBox>(QStringLiteral("chk_showlist"))->setChecked(true);
        check(s, QStringLiteral("mouse scoring with the score list"));
        // Full marks can be given from the list.
        QPushButton *full = nullptr;
        for (QPushButton *b : s.child<QWidget>(QStringLiteral("score_bar"))->findChildren<QPushButton *>())
            if (b->text().trimmed() == QStringLiteral("60"))
                full = b;
        QVERIFY(full);
        QVERIFY(full->isVisible());
        saveScreenshot(s.ws.get(), QStringLiteral("layout_mouse_list_") + sizeTag());

        s.child<QCheckBox>(QStringLiteral("chk_pizhu"))->setChecked(true);
        check(s, QStringLiteral("mouse scoring, score list, annotation bar"));

        // The smallest step again, after a larger one: the list never leaves
        // the window wider than before.
        s.child<QDoubleSpinBox>(QStringLiteral("spin_step"))->setValue(2);
        s.child<QDoubleSpinBox>(QStringLiteral("spin_step"))->setValue(0.5);
        check(s, QStringLiteral("step changed"));

        s.child<QToolButton>(QStringLiteral("btn_fullscreen"))->click();
        QVERIFY(s.ws->is_fullscreen);
        check(s, QStringLiteral("full screen with every bar"));
        s.child<QToolButton>(QStringLiteral("btn_fullscreen"))->click();
        check(s, QStringLiteral("full screen left"));

        mouse->setChecked(false);
        s.child<QCheckBox>(QStringLiteral("chk_pizhu"))->setChecked(false);
        check(s, QStringLiteral("options off"));

        // Side by side, with a paper of three blocks.
        s.peer.clearReceived();
        s.child<QPushButton>(QStringLiteral("btn_hengpai"))->click();
        QVERIFY(s.next(paper(defaultCounters(), QString(), tiffOf(1600, 900, true))));
        check(s, QStringLiteral("side by side"));
        s.child<QPushButton>(QStringLiteral("btn_hengpai"))->click();
        QVERIFY(s.next());

        // Review, and back.
        s.peer.clearReceived();
        s.child<QCheckBox>(QStringLiteral("chk_huiping"))->setChecked(true);
        QVERIFY(s.peer.waitForReceived("\r\n"));
        s.peer.clearReceived();
        s.peer.writeFrame(reviewPaper(QStringLiteral("8"), QString(), tiffOf(1600, 900, true)));
        QTRY_VERIFY(!s.ws->SjView->IsEmpty());
        check(s, QStringLiteral("review"));
        saveScreenshot(s.ws.get(), QStringLiteral("layout_review_") + sizeTag());
        s.child<QCheckBox>(QStringLiteral("chk_filter"))->setChecked(true);
        check(s, QStringLiteral("review with the filter"));
        s.child<QToolButton>(QStringLiteral("btn_fullscreen"))->click();
        check(s, QStringLiteral("review in full screen"));
        s.child<QToolButton>(QStringLiteral("btn_fullscreen"))->click();
        s.child<QCheckBox>(QStringLiteral("chk_huiping"))->setChecked(false);
        QVERIFY(s.next());
        check(s, QStringLiteral("after review"));

        // The key help lies on the screen, its close button within reach.
        QTest::keyClick(s.ws->SjView, Qt::Key_F1);
        auto *help = s.child<QWidget>(QStringLiteral("key_help"));
        QVERIFY(help->isVisible());
        QVERIFY(s.ws->screen()->geometry().contains(QRect(help->mapToGlobal(QPoint(0, 0)), help->size())));
        auto *close = s.child<QPushButton>(QStringLiteral("btn_keyhelp_close"));
        const QPoint centre = close->mapTo(s.ws.get(), close->rect().center());
        QCOMPARE(s.ws->childAt(centre), static_cast<QWidget *>(close));
        saveScreenshot(s.ws.get(), QStringLiteral("layout_keyhelp_") + sizeTag());
        QTest::keyClick(s.ws->SjView, Qt::Key_F1);
        QVERIFY(!help->isVisible());
        check(s, QStringLiteral("key help closed"));
    }

    void subQuestionModeFitsTheScreen()
    {
        Station s;
        QVERIFY(s.open("20", "0",
            paper(defaultCounters(), QStringLiteral("<1:5><2:5><3:4><4:3><5:3>"), tiffOf(1600, 900, true))));
        QVERIFY(s.ws->is_fenbu);
        check(s, QStringLiteral("sub-questions"));
        s.child<QCheckBox>(QStringLiteral("chk_mouse"))->setChecked(true);
        s.child<QCheckBox>(QStringLiteral("chk_showlist"))->setChecked(true);
        s.child<QCheckBox>(QStringLiteral("chk_pizhu"))->setChecked(true);
        check(s, QStringLiteral("sub-questions with the score list and annotations"));
        saveScreenshot(s.ws.get(), QStringLiteral("layout_subquestions_") + sizeTag());
    }
};

int main(int argc, char *argv[])
{
    // The offscreen platform takes its screen from a configuration file.
    const QSize size = screenSize();
    const QString config = QDir::temp().filePath(QStringLiteral("moheng_screen_%1.json").arg(sizeTag()));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return 2;
    file.write(QStringLiteral("{\"screens\":[{\"name\":\"screen\",\"x\":0,\"y\":0,\"width\":%1,\"height\":%2,"
                              "\"logicalDpi\":96,\"logicalBaseDpi\":96,\"dpr\":1}]}")
                   .arg(size.width())
                   .arg(size.height())
                   .toUtf8());
    file.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
    QApplication app(argc, argv);
    TestWorkstationLayout test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_workstation_layout.moc"
