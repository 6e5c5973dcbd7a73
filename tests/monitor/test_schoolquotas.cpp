// Progress by school against the quotas of the marking tasks, end to end
// with the real windows and the reference server: the manager adds markers
// of three schools and gives them tasks with quotas in 语文 第16题 over the
// task requests, they mark over TCP, and 进度查询 shows the school behind its
// quota as 未完成任务 (in red), the one that made it as 完成任务, and the
// school that has not started with 0 marked; the school's marker window
// and the per-marker report (read back by xlrd) say the same.
#include "core/gbk.h"
#include "monitor/tfrmallprogress.h"
#include "session/sessionfixture.h"
#include "support/referenceserver.h"
#include "support/wireclient.h"
#include "uisupport/artifacts.h"
#include "uisupport/nextmodal.h"

#include <QComboBox>
#include <QProcess>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

namespace {

const QString Password = QStringLiteral("907718");
const QString Project = QStringLiteral("2026年高二期末联考");
const QString Listed = QStringLiteral("2026年高二期末联考(高二)");
const QString Subject = QStringLiteral("语文");
const QString GroupName = QStringLiteral("第16题");
const QString Key = QStringLiteral("gk26yw16");

QStringList readWithXlrd(const QString &path)
{
    const QString script
        = QStringLiteral("import sys, xlrd\n"
                         "book = xlrd.open_workbook(sys.argv[1])\n"
                         "for s in book.sheets():\n"
                         "    for r in range(s.nrows):\n"
                         "        print('|'.join(str(s.cell_value(r, c)) for c in range(s.ncols)))\n");
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return {QStringLiteral("<xlrd failed: %1>").arg(QString::fromUtf8(python.readAllStandardError()))};
    return QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// "cell|cell|..." of each row of a tree's top level, columns 0 to last.
QStringList rowsOf(QTreeWidget *grid, int last)
{
    QStringList rows;
    for (int i = 0; i < grid->topLevelItemCount(); ++i) {
        QStringList cells;
        for (int column = 0; column <= last; ++column)
            cells << grid->topLevelItem(i)->text(column);
        rows << cells.join(u'|');
    }
    return rows;
}

} // namespace

class TestSchoolQuotas : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ReferenceServer> m_server;
    QTemporaryDir m_dir;

    // Marks count papers of the group; the last score's answer may be the
    // end frame of a marker at his quota.
    bool mark(const QString &account, int count)
    {
        auto marker = WireClient::loggedIn(m_server->tcpPort(), account, Password);
        if (!marker || !marker->sendLine({"yuejuan", "next", Project, Subject, GroupName, Key})
            || marker->nextFrame().size() < 200)
            return false;
        for (int i = 0; i < count; ++i) {
            if (!marker->sendLine({"yuejuan", "score", Project, Subject, "4", Key, ""})
                || (i + 1 < count && marker->nextFrame().size() < 200))
                return false;
        }
        return !marker->nextFrame().isNull();
    }

private slots:
    void initTestCase()
    {
        ReferenceServer::Options options;
        options.demoExaminees = 12;
        m_server = std::make_unique<ReferenceServer>(options);
        QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
        auto manager = WireClient::loggedIn(m_server->tcpPort(), "manager1", Password);
        QVERIFY(manager);
        // Markers of three schools, each with a task and a quota in the group.
        const QList<QStringList> teachers{
            {"yz01", "一中"}, {"yz02", "一中"}, {"ez01", "二中"}, {"sz01", "三中"}};
        for (const QStringList &teacher : teachers)
            QCOMPARE(manager->ask({"setting", "InsertOneTeacher", teacher[0], teacher[0], Subject, teacher[1],
                         "高二"}),
                QString("InOneTeacher&success"));
        QCOMPARE(manager->ask({"setting", "InsertRenwulist", Project, ""}),
            QString("saving_renwu_login_success&ok"));
        QVERIFY(manager->sendBlock("setting&saving_renwu",
            moheng::toGbk(
                "[<yz01><语文><第16题><0><3>][<yz02><语文><第16题><0><2>][<ez01><语文><第16题><0><1>]"
                "[<sz01><语文><第16题><0><2>]")));
        QCOMPARE(manager->nextText(), QString("InsertRenwulistsuccess&4"));
        // 一中 marks 3 of its 5, 二中 its 1 (the server hands him no more),
        // 三中 nothing of its 2.
        QVERIFY(mark("yz01", 1));
        QVERIFY(mark("yz02", 2));
        QVERIFY(mark("ez01", 1));
    }
    void cleanupTestCase() { m_server.reset(); }

    void schoolsAgainstTheirQuotas()
    {
        ClientFixture client(m_server->webBaseUrl(), m_server->tcpPort());
        QVERIFY(client.login("manager1", Password));
        TFrmAllProgress window(*client.context, client.window.get());
        window.resize(1366, 768);
        window.show();
        QVERIFY(QTest::qWaitFor([&] { return window.projectCombo()->findText(Listed) >= 0; }, 5000));
        window.projectCombo()->setCurrentText(Listed);
        window.subjectCombo()->setCurrentText(Subject);
        window.query();
        QVERIFY(QTest::qWaitFor([&] { return window.schoolGrid()->topLevelItemCount() >= 3; }, 5000));
        QStringList schools = rowsOf(window.schoolGrid(), 4);
        schools.sort();
        QCOMPARE(schools,
            QStringList(
                {"一中|第16题|3|5|未完成任务", "三中|第16题|0|2|未完成任务", "二中|第16题|1|1|完成任务"}));
        for (int i = 0; i < window.schoolGrid()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *row = window.schoolGrid()->topLevelItem(i);
            QCOMPARE(
                row->foreground(4).color() == QColor(Qt::red), row->text(4) == QStringLiteral("未完成任务"));
        }
        saveScreenshot(&window, "TFrmAllProgress_quotas");

        // 一中's markers: yz01 behind his quota, yz02 at his.
        int behind = 0;
        while (!window.schoolGrid()->topLevelItem(behind)->text(0).startsWith(QStringLiteral("一中")))
            ++behind;
        onNextModal<TFrmSubjectGerenProgress>([&](TFrmSubjectGerenProgress *detail) {
            const auto closeIt = qScopeGuard([detail] { detail->close(); });
            QVERIFY(QTest::qWaitFor([&] { return detail->grid()->topLevelItemCount() == 2; }, 5000));
            QCOMPARE(rowsOf(detail->grid(), 3), QStringList({"yz01|1|3|未完成任务", "yz02|2|2|完成任务"}));
            QCOMPARE(detail->footerText(), QStringLiteral("完成总量: 3    教师人数: 2"));
            saveScreenshot(detail, "TFrmSubjectGerenProgress_quotas");
            detail->close();
        });
        window.schoolClicked(behind);

        // The per-marker report lists the markers behind in the schools behind.
        client.dialogs.fileNames.enqueue(m_dir.path());
        QTest::mouseClick(window.reportButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return client.dialogs.lastText() == Subject + "统计成功!"; }, 5000));
        const QStringList report = readWithXlrd(window.reportPath());
        QVERIFY2(report.contains("一中|yz01|语文|第16题|3.0|2.0"), qPrintable(report.join('\n')));
        QVERIFY2(report.contains("三中|sz01|语文|第16题|2.0|未开始"), qPrintable(report.join('\n')));
        QVERIFY2(report.filter("yz02").isEmpty() && report.filter("ez01").isEmpty(),
            qPrintable(report.join('\n')));
    }
};

QTEST_MAIN(TestSchoolQuotas)
#include "test_schoolquotas.moc"
