// The progress windows against the reference server while scripted markers
// mark the demo exam over raw TCP: the counts and percentages shown equal
// the stored marks, the markers of a group show count, average and speed,
// the markers who have not started are listed, and a marker whose progress
// is hidden (禁止查看进度) is told so.
#include "monitor/markergrid.h"
#include "monitor/tformsubjectprogress.h"
#include "monitor/tformyjprogress.h"
#include "session/sessionfixture.h"
#include "support/referenceserver.h"
#include "support/sqlitequery.h"
#include "support/wireclient.h"
#include "uisupport/artifacts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

namespace {

const QString Password = QStringLiteral("907718");
const QString AdminPassword = QStringLiteral("admin-test-pw");
const QString Project = QStringLiteral("2026期末考试");
const QString Subject = QStringLiteral("数学");

bool mark(WireClient &marker, const QStringList &scores)
{
    for (const QString &score : scores) {
        if (!marker.sendLine({"yuejuan", "next", Project, Subject, QStringLiteral("第13题"), "sx13"})
            || marker.nextFrame().size() < 200
            || !marker.sendLine({"yuejuan", "score", Project, Subject, score, "sx13", ""})
            || marker.nextFrame().isNull())
            return false;
    }
    return true;
}

// "NAME|TOTAL|MARKED|LEFT|PROGRESS" of each group row under item (or the tree).
QStringList groupRows(QTreeWidget *tree, QTreeWidgetItem *parent = nullptr)
{
    QStringList rows;
    const int count = parent ? parent->childCount() : tree->topLevelItemCount();
    for (int i = 0; i < count; ++i) {
        const QTreeWidgetItem *row = parent ? parent->child(i) : tree->topLevelItem(i);
        QStringList cells;
        for (int column = 0; column < 5; ++column)
            cells << row->text(column);
        rows << cells.join(u'|');
    }
    return rows;
}

} // namespace

// The project list names the projects of the project window; the demo's
// marking groups belong to a project of their own, added when missing.
void chooseProject(TFormYjProgress &window)
{
    QComboBox *combo = window.projectCombo();
    (void)QTest::qWaitFor([&] { return combo->count() > 0; }, 2000); // the list may name none of them
    if (combo->findText(Project) < 0)
        combo->addItem(Project);
    combo->setCurrentIndex(combo->findText(Project));
}

class TestProgressWindows : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ReferenceServer> m_server;

    // "MARKED|LEFT" of sx13 as stored: marks given, papers without a mark.
    QString storedSx13()
    {
        return sqliteQuery(m_server->databasePath(),
            "SELECT count(m.id) || '|' || (count(*) - count(m.id)) FROM mk_papers p"
            " JOIN mk_groups g ON g.id = p.group_id LEFT JOIN mk_marks m ON m.paper_id = p.id"
            " WHERE g.page_key = 'sx13'");
    }

private slots:
    void init()
    {
        m_server = std::make_unique<ReferenceServer>();
        QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
        auto first = WireClient::loggedIn(m_server->tcpPort(), "teacher1", Password);
        auto second = WireClient::loggedIn(m_server->tcpPort(), "teacher2", Password);
        QVERIFY(first && second);
        QVERIFY(mark(*first, {"4", "6", "8"}));
        QVERIFY(mark(*second, {"10"}));
    }
    void cleanup() { m_server.reset(); }

    void projectWindowShowsTheStoredMarks()
    {
        ClientFixture client(m_server->webBaseUrl(), m_server->tcpPort());
        QVERIFY(client.login("manager1", Password));
        TFormYjProgress window(*client.context, client.window.get());
        window.show();
        // The project list comes from the exam-model requests; without them
        // the combo is filled here.
        chooseProject(window);
        QTest::mouseClick(window.queryButton(), Qt::LeftButton);
        QTreeWidget *grid = window.progressGrid();
        QVERIFY(QTest::qWaitFor([&] { return grid->topLevelItemCount() == 1; }, 5000));
        QTreeWidgetItem *subject = grid->topLevelItem(0);
        QCOMPARE(QStringLiteral("4|1"), storedSx13());
        QCOMPARE(groupRows(grid, subject), QStringList({"第13题|5|4|1|80.00%", "第14题|6|0|6|00.00%"}));
        QCOMPARE(subject->text(0), QStringLiteral("数学-------------进度 36.36%"));
        QCOMPARE(subject->foreground(0).color(), QColor(Qt::red));

        // The first group's markers; then the second's, nobody started.
        window.rowClicked(subject->child(0));
        MarkerGrid *markers = window.markerGrid();
        QVERIFY(QTest::qWaitFor([&] { return markers->rowTexts().size() == 2; }, 5000));
        const QStringList rows = markers->rowTexts();
        QVERIFY2(rows[0].startsWith("teacher1|3|6.00|") && rows[0].endsWith("秒|"), qPrintable(rows[0]));
        QVERIFY2(rows[1].startsWith("teacher2|1|10.00|"), qPrintable(rows[1]));
        QCOMPARE(markers->topLevelItem(0)->text(0), QStringLiteral("已完成数量:4"));
        QTest::qWait(300);
        QCOMPARE(window.notStartedGrid()->accounts(), QStringList());
        saveScreenshot(&window, "TFormYjProgress");

        window.rowClicked(subject->child(1));
        QVERIFY(QTest::qWaitFor(
            [&] {
                return window.notStartedGrid()->accounts()
                    == QStringList({"teacher1", "teacher2", "teacher3"});
            },
            5000));
        QCOMPARE(markers->rowTexts(), QStringList());
        // A subject header asks for nothing.
        window.rowClicked(subject);
        QTest::qWait(200);
        QCOMPARE(window.notStartedGrid()->accounts().size(), 3);
    }

    // Ticking the box asks for one refresh the spin box's minutes ahead;
    // changing the minutes later does not move it; unticking cancels it.
    void refreshOnceAfterTheInterval()
    {
        ClientFixture client(m_server->webBaseUrl(), m_server->tcpPort());
        QVERIFY(client.login("manager1", Password));
        TFormYjProgress window(*client.context, client.window.get());
        window.show();
        chooseProject(window);
        QCOMPARE(window.refreshMinutes()->value(), 10);
        QVERIFY(!window.refreshTimer()->isActive());
        QTest::mouseClick(window.refreshSwitch(), Qt::LeftButton);
        QVERIFY(window.refreshTimer()->isActive());
        QCOMPARE(window.refreshTimer()->interval(), 10 * 60000);
        window.refreshMinutes()->setValue(30);
        QCOMPARE(window.refreshTimer()->interval(), 10 * 60000);
        // Time passes: the timer is let run out at once.
        window.refreshTimer()->start(1);
        QVERIFY(QTest::qWaitFor([&] { return window.progressGrid()->topLevelItemCount() == 1; }, 5000));
        QVERIFY(!window.refreshTimer()->isActive());
        QVERIFY(window.refreshSwitch()->isChecked());
        // Unticked then ticked again: the new minutes count; unticking stops it.
        QTest::mouseClick(window.refreshSwitch(), Qt::LeftButton);
        QTest::mouseClick(window.refreshSwitch(), Qt::LeftButton);
        QCOMPARE(window.refreshTimer()->interval(), 30 * 60000);
        QTest::mouseClick(window.refreshSwitch(), Qt::LeftButton);
        QVERIFY(!window.refreshTimer()->isActive());
    }

    void subjectWindowForTheMarker()
    {
        ClientFixture client(m_server->webBaseUrl(), m_server->tcpPort());
        QVERIFY(client.login("teacher1", Password));
        TFormSubjectProgress window(*client.context, client.window.get());
        window.xm_name = Project;
        window.xm_subject = Subject;
        window.show();
        QCOMPARE(window.windowTitle(), QStringLiteral("科目:2026期末考试 数学"));
        QTreeWidget *grid = window.progressGrid();
        QVERIFY(QTest::qWaitFor([&] { return grid->topLevelItemCount() == 2; }, 5000));
        QCOMPARE(groupRows(grid), QStringList({"第13题|5|4|1|80.00%", "第14题|6|0|6|00.00%"}));
        window.rowClicked(grid->topLevelItem(0));
        QVERIFY(QTest::qWaitFor([&] { return window.markerGrid()->rowTexts().size() == 2; }, 5000));
        QCOMPARE(window.markerGrid()->rowTexts(), QStringList({"teacher1|3|6.00|", "teacher2|1|10.00|"}));
        saveScreenshot(&window, "TFormSubjectProgress");
    }

    void hiddenProgressIsSaid()
    {
        auto admin = WireClient::loggedIn(m_server->tcpPort(), "admin", AdminPassword);
        QVERIFY(admin);
        QCOMPARE(admin->ask({"setting", "servercfg", "YuMingSvrCfgSave", "test", "<op>2;yes</op>"}),
            QString("YMSvrCfgSave&success"));
        ClientFixture client(m_server->webBaseUrl(), m_server->tcpPort());
        QVERIFY(client.login("teacher1", Password));
        TFormSubjectProgress window(*client.context, client.window.get());
        window.xm_name = Project;
        window.xm_subject = Subject;
        window.show();
        QVERIFY(QTest::qWaitFor([&] { return !client.dialogs.messages.isEmpty(); }, 5000));
        QCOMPARE(client.dialogs.messages.last().text, QStringLiteral("没有查看进度的权限!"));
        QCOMPARE(window.progressGrid()->topLevelItemCount(), 0);
    }
};

QTEST_MAIN(TestProgressWindows)
#include "test_progresswindows.moc"
