// Marking tasks and quotas through the real windows against the real
// reference server (its demo exam with 100 examinees, so a group has 100
// papers): the task check finds a group nobody marks, 增加阅卷账号 adds two
// accounts who log in and mark it; a task workbook made by LibreOffice
// (headers in another order, a row with a bad quantity named) is imported;
// a marker with quota 3 gets three papers in the workstation and then the
// end; a marker sees in 阅卷选择 only the groups he has a task in; the task
// list exported and read back by xlrd; a subject's teachers saved and read
// back; 阅卷数量 from 题组管理 proposes 34 for 100 papers and 3 markers, and
// the saved quantity stops a marker. Screenshots of the task window's two
// tabs, the distribution dialog and the quantity window at 1366 x 768.
#include "../marking/markerclient.h"
#include "../marking/markingcheck.h"
#include "accounts/tformrenwu.h"
#include "accounts/tfrmaddyjzh.h"
#include "accounts/tfrmrwimport.h"
#include "accounts/tfrmsjcount.h"
#include "core/gbk.h"
#include "formats/workbook/workbookdata.h"
#include "formats/workbook/xlswriter.h"
#include "marking/markingframes.h"
#include "marking/tformyjselect.h"
#include "marking/tformyuejuan.h"
#include "project/teacherlist.h"
#include "project/tformmanage.h"
#include "project/tformsubjecttaskdis.h"
#include "session/groupbar.h"
#include "session/sessionfixture.h"
#include "support/referenceserver.h"
#include "support/sqlitequery.h"
#include "support/wireclient.h"
#include "ui/editgrid.h"
#include "ui/imageview/imageview.h"
#include "uisupport/artifacts.h"
#include "uisupport/nextmodal.h"
#include "windows/workingwindows.h"

#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

const QString AdminPassword = QStringLiteral("admin-test-pw");
const QString Password = QStringLiteral("907718");
const QString Project = QStringLiteral("2026年高二期末联考");
const QString Listed = QStringLiteral("2026年高二期末联考(高二)");
const QString Math = QStringLiteral("数学");

QPushButton *button(QWidget *window, const QString &caption)
{
    return window->findChild<QPushButton *>(caption);
}

int rowOf(EditGrid *grid, int column, const QString &text)
{
    for (int row = 0; row < grid->rowCount(); ++row) {
        if (grid->cellText(row, column) == text)
            return row;
    }
    return -1;
}

void clickRow(EditGrid *grid, int row)
{
    QTest::mouseClick(
        grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(row, 0)).center());
}

// The window fits a 1366 x 768 screen, and could be made small enough for a
// 1280 x 720 one.
bool fitsSchoolScreen(QWidget *window)
{
    const QSize least = window->minimumSizeHint();
    return window->width() <= 1366 && window->height() <= 768 && least.width() <= 1280
        && least.height() <= 720;
}

QByteArray nextPaper(WireClient &client, const QString &group, const QString &key)
{
    return client.sendLine({"yuejuan", "next", Project, Math, group, key}) ? client.nextFrame()
                                                                           : QByteArray();
}

QByteArray scorePaper(WireClient &client, const QString &key, const QString &score)
{
    return client.sendLine({"yuejuan", "score", Project, Math, score, key, ""}) ? client.nextFrame()
                                                                                : QByteArray();
}

bool isEnd(const QByteArray &frame)
{
    return frame == QByteArray("isover0").leftJustified(moheng::marking::MessageHeaderLength, ' ');
}

} // namespace

class TestTasksEndToEnd : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ReferenceServer> m_server;
    std::unique_ptr<ClientFixture> m_client;
    QTemporaryDir m_dir;

    std::unique_ptr<WireClient> wire(const QString &user, const QString &password = Password)
    {
        return WireClient::loggedIn(m_server->tcpPort(), user, password);
    }

    std::unique_ptr<TFormRenwu> openTaskWindow()
    {
        auto window = std::make_unique<TFormRenwu>(*m_client->context, m_client->window.get());
        window->resize(1366, 768);
        window->show();
        if (!QTest::qWaitFor([&] { return window->projectChooser()->findText(Listed) >= 0; }, 10000)
            || !pick(window->projectChooser(), Listed))
            return nullptr;
        return window;
    }

    // The task workbook as LibreOffice writes it from a CSV file: the
    // headers in another order than the sample's.
    QString libreOfficeWorkbook(const QString &csv)
    {
        const QString source = m_dir.filePath(QStringLiteral("tasks.csv"));
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(csv.toUtf8());
        file.close();
        QProcess soffice;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", m_dir.filePath("home"));
        soffice.setProcessEnvironment(env);
        soffice.start("soffice",
            {"--headless", "--infilter=CSV:44,34,76,1", "--convert-to", "xls", "--outdir", m_dir.path(),
                source});
        if (!soffice.waitForFinished(120000))
            return {};
        const QString made = m_dir.filePath(QStringLiteral("tasks.xls"));
        return QFile::exists(made) ? made : QString();
    }

private slots:
    void initTestCase()
    {
        ReferenceServer::Options options;
        options.demoExaminees = 100;
        m_server = std::make_unique<ReferenceServer>(options);
        QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
        auto admin = wire("admin", AdminPassword);
        QVERIFY(admin);
        for (const QString &login : {"mk01", "mk02", "mk03", "mk04"})
            QCOMPARE(admin->ask({"setting", "InsertOneTeacher", login, login, Math, "一中", "高二"}),
                QString("InOneTeacher&success"));
        // 第18题's marker list saved empty in 题组设定: nobody marks it.
        QCOMPARE(admin->ask({"setting", "clearTizuUserList", Project, Math, "第18题", "front", ""}),
            QString("clearTizuUserListsuccess"));
        m_client = std::make_unique<ClientFixture>(m_server->webBaseUrl(), m_server->tcpPort());
        registerWorkingWindows(m_client->windows);
        QVERIFY(m_client->login("admin", AdminPassword));
    }
    void cleanupTestCase()
    {
        m_client.reset();
        m_server.reset();
    }

    void taskCheckAddsAccounts()
    {
        auto window = openTaskWindow();
        QVERIFY(window);
        QVERIFY(fitsSchoolScreen(window.get()));
        window->tabs()->setCurrentIndex(1);
        QVERIFY(!window->addAccountsButton()->isVisible());
        QVERIFY(!window->resetSubjectButton()->isVisible());
        button(window.get(), "校验")->click();
        EditGrid *check = window->checkGrid();
        QTRY_COMPARE(check->rowCount(), 7);
        const int short18 = rowOf(check, 1, "第18题");
        const int marked17 = rowOf(check, 1, "第17题");
        QVERIFY(short18 >= 0 && marked17 >= 0);
        // The group nobody marks is drawn red; a group with markers is not.
        QCOMPARE(check->cellText(short18, 3), QString("0"));
        QCOMPARE(check->item(short18, 3)->background().color(), QColor(Qt::red));
        QCOMPARE(check->cellText(marked17, 3), QString("2"));
        QVERIFY(check->item(marked17, 3)->background().style() == Qt::NoBrush);
        QVERIFY(!saveScreenshot(window.get(), "task_window_check_tab").isEmpty());

        // Its accounts: none, so accounts can be added at once.
        clickRow(check, short18);
        QTRY_VERIFY(window->addAccountsButton()->isVisible());
        QVERIFY(window->resetSubjectButton()->isVisible());
        QCOMPARE(window->teacherGrid()->rowCount(), 0);

        bool added = false;
        onNextModal<TFrmAddYjzh>([&](TFrmAddYjzh *dialog) {
            QCOMPARE(dialog->groupLabel()->text(), Listed + "_数学_第18题");
            dialog->countBox()->setValue(2);
            QCOMPARE(dialog->grid()->rowCount(), 2);
            QCOMPARE(dialog->grid()->cellText(1, 2), Math);
            dialog->grid()->setCellText(0, 0, "new0001");
            dialog->grid()->setCellText(1, 0, "ab");
            button(dialog, "增加阅卷账号")->click();
            QCOMPARE(m_client->dialogs.lastText(), QString("登录名长度为4-16!"));
            // A login already taken: the server's refusal is shown and
            // nothing is added.
            dialog->grid()->setCellText(1, 0, "teacher1");
            m_client->dialogs.clear();
            button(dialog, "增加阅卷账号")->click();
            QTRY_COMPARE(
                m_client->dialogs.lastText(), QString("增加账号失败!\r第2行 登录名teacher1已经存在"));
            dialog->grid()->setCellText(1, 0, "new0002");
            dialog->grid()->setCellText(1, 3, "二中");
            m_client->dialogs.clear();
            button(dialog, "增加阅卷账号")->click();
            QTRY_COMPARE(m_client->dialogs.lastText(), QString("导入成功,用户默认密码为907718"));
            QVERIFY(dialog->frameGeometry().width() <= 1366 && dialog->frameGeometry().height() <= 768);
            QVERIFY(!saveScreenshot(dialog, "add_marker_accounts").isEmpty());
            added = true;
            dialog->reject();
        });
        window->addAccountsButton()->click();
        QVERIFY(added);

        // Checked again: two accounts mark 第18题; they log in and mark it.
        button(window.get(), "校验")->click();
        QTRY_COMPARE(check->rowCount(), 7);
        QTRY_COMPARE(check->cellText(rowOf(check, 1, "第18题"), 3), QString("2"));
        clickRow(check, rowOf(check, 1, "第18题"));
        QTRY_COMPARE(window->teacherGrid()->rowCount(), 2);
        QCOMPARE(window->teacherGrid()->cellText(1, 0), QString("new0002"));
        QCOMPARE(window->teacherGrid()->cellText(1, 1), QString("二中"));
        for (const QString &login : {"new0001", "new0002"}) {
            auto marker = wire(login);
            QVERIFY2(marker, qPrintable(login));
            QVERIFY(marker->ask({"getyuejuaninfo", "main", "form"}).contains("<tizu name=第18题>"));
            QVERIFY(nextPaper(*marker, "第18题", "gk26sx18").size() > 100);
            QVERIFY(scorePaper(*marker, "gk26sx18", "3").size() > 100);
        }
    }

    void importedTasksAndQuota()
    {
        const QString workbook = libreOfficeWorkbook("任务量,登录名,是否仲裁,阅卷科目,阅卷题组\n"
                                                     "3,mk01,,数学,第17题\n"
                                                     "五,mk02,,数学,第19题\n"
                                                     "0,mk03,仲裁,数学,第21题\n");
        if (workbook.isEmpty())
            QSKIP("LibreOffice (soffice) does not run here");
        auto window = openTaskWindow();
        QVERIFY(window);
        // A grid never listed is not saved: nothing can wipe the tasks.
        m_client->dialogs.clear();
        button(window.get(), "保存修改")->click();
        QCOMPARE(m_client->dialogs.lastText(), QString("没有要保存的阅卷任务,请先查看阅卷任务!"));
        bool imported = false;
        onNextModal<TFrmrwimport>([&](TFrmrwimport *dialog) {
            QCOMPARE(dialog->windowTitle(), "导入阅卷任务到项目:" + Listed);
            m_client->dialogs.fileNames.enqueue(workbook);
            button(dialog, "打开任务表")->click();
            QCOMPARE(dialog->grid()->rowCount(), 3);
            QCOMPARE((QStringList{dialog->grid()->cellText(2, 0), dialog->grid()->cellText(2, 1),
                         dialog->grid()->cellText(2, 2), dialog->grid()->cellText(2, 3),
                         dialog->grid()->cellText(2, 4)}),
                (QStringList{"mk03", "数学", "第21题", "仲裁", "0"}));
            QVERIFY(dialog->sheetChooser()->isEnabled());
            // The bad quantity is named; nothing goes to the server.
            button(dialog, "导入任务")->click();
            QCOMPARE(m_client->dialogs.lastText(), QString("第2行 任务量必须是0或正整数,请修改后重新导入!"));
            dialog->grid()->setCellText(1, 4, "5");
            m_client->dialogs.clear();
            button(dialog, "导入任务")->click();
            QTRY_COMPARE(m_client->dialogs.lastText(), QString("导入成功!"));
            QVERIFY(dialog->frameGeometry().width() <= 1366 && dialog->frameGeometry().height() <= 768);
            QVERIFY(!saveScreenshot(dialog, "task_import").isEmpty());
            imported = true;
            dialog->reject();
        });
        button(window.get(), "导入任务")->click();
        QVERIFY(imported);

        // The list read back: new0001 and new0002 (added to 第18题) and the
        // three imported rows, the arbitrator's cell "仲裁".
        button(window.get(), "查看阅卷任务")->click();
        EditGrid *grid = window->taskGrid();
        QTRY_COMPARE(grid->rowCount(), 5);
        const int arbitrator = rowOf(grid, 0, "mk03");
        QVERIFY(arbitrator >= 0);
        QCOMPARE(grid->cellText(arbitrator, 3), QString("仲裁"));
        QCOMPARE(grid->cellText(rowOf(grid, 0, "mk01"), 4), QString("3"));
        QCOMPARE(grid->cellText(rowOf(grid, 0, "mk02"), 4), QString("5"));
        QVERIFY(!saveScreenshot(window.get(), "task_window_task_tab").isEmpty());

        // A quantity changed in the grid and saved, read back; the other
        // rows stay as they were.
        grid->setCellText(rowOf(grid, 0, "mk02"), 4, "6");
        m_client->dialogs.clear();
        button(window.get(), "保存修改")->click();
        QTRY_COMPARE(m_client->dialogs.lastText(), QString("保存成功!"));
        auto admin = wire("admin", AdminPassword);
        QVERIFY(admin);
        const QString list = admin->ask({"setting", "getRenwuList", Project});
        QVERIFY2(list.contains("<tz>mk02;数学;第19题;0;6</tz>")
                && list.contains("<tz>mk01;数学;第17题;0;3</tz>") && list.count("<tz>") == 5,
            qPrintable(list));

        // Exported, read back by xlrd.
        const QString exported = m_dir.filePath("exported.xls");
        m_client->dialogs.fileNames.enqueue(exported);
        button(window.get(), "导出到xls")->click();
        QCOMPARE(m_client->dialogs.lastText(), QString("导出成功!"));
        QProcess xlrd;
        xlrd.start("/usr/bin/python3",
            {"-c",
                "import json,sys,xlrd\n"
                "s=xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                "print(json.dumps([[str(c.value) if not isinstance(c.value,float) else str(int(c.value))"
                " for c in s.row(r)] for r in range(s.nrows)]))",
                exported});
        QVERIFY(xlrd.waitForFinished(30000));
        const QJsonArray rows = QJsonDocument::fromJson(xlrd.readAllStandardOutput()).array();
        QVERIFY2(rows.size() == 6, xlrd.readAllStandardError().constData());
        QCOMPARE(rows.at(0).toArray().toVariantList(),
            (QVariantList{"登录名", "阅卷科目", "阅卷题组", "是否仲裁", "任务量"}));
        QCOMPARE(rows.at(arbitrator + 1).toArray().toVariantList(),
            (QVariantList{"mk03", "数学", "第21题", "仲裁", "0"}));

        // mk01 has quota 3 in 第17题: three papers in the workstation, then
        // the end.
        MarkerClient mk01(*m_server);
        QVERIFY(mk01.client.login("mk01", Password));
        bool marked = false;
        QVERIFY(mk01.inSelection([&](TFormYjSelect *select) {
            QVERIFY(pick(select->findChild<QComboBox *>("xm_cmb"), Project));
            QVERIFY(pick(select->findChild<QComboBox *>("SUBJECT_CMB"), Math));
            auto *groups = select->findChild<QComboBox *>("TIZU_CMB");
            // Only the group of his task.
            QCOMPARE(groups->count(), 1);
            QVERIFY(pick(groups, "第17题"));
            onNextModal<TFormYueJuan>([&](TFormYueJuan *ws) {
                for (int i = 0; i < 3; ++i) {
                    QVERIFY(waitForPaper(ws, i));
                    typeScore(ws, "6");
                }
                QTRY_COMPARE(mk01.client.dialogs.lastText(), QString("该题组评卷结束!"));
                QVERIFY(ws->SjView->IsEmpty());
                marked = true;
                QTest::mouseClick(ws->findChild<QPushButton *>("btn_exit"), Qt::LeftButton);
            });
            QTest::mouseClick(select->findChild<QPushButton *>("btn_yuejuan"), Qt::LeftButton);
        }));
        QVERIFY(marked);
        QCOMPARE(marksOf(*m_server, "gk26sx17").count(":mk01:"), 3);

        // mk02 sees 第19题 of his task and not 第18题, which he has none in.
        MarkerClient mk02(*m_server);
        QVERIFY(mk02.client.login("mk02", Password));
        QVERIFY(mk02.inSelection([&](TFormYjSelect *select) {
            QVERIFY(pick(select->findChild<QComboBox *>("xm_cmb"), Project));
            QVERIFY(pick(select->findChild<QComboBox *>("SUBJECT_CMB"), Math));
            auto *groups = select->findChild<QComboBox *>("TIZU_CMB");
            QCOMPARE(groups->findText("第19题"), 0);
            QCOMPARE(groups->findText("第18题"), -1);
            QCOMPARE(groups->count(), 1);
        }));
    }

    void subjectDistribution()
    {
        // Opened from 题组管理 with the project and subject chosen there.
        TFormManage manage(*m_client->context, &m_client->windows, m_client->window.get());
        manage.resize(1366, 768);
        manage.show();
        QTRY_VERIFY_WITH_TIMEOUT(manage.projectChooser()->findText(Listed) >= 0, 10000);
        QVERIFY(pick(manage.projectChooser(), Listed));
        QTRY_VERIFY(manage.subjectChooser()->findText("语文") >= 0);
        QVERIFY(pick(manage.subjectChooser(), "语文"));
        bool saved = false;
        onNextModal<TFormSubjectTaskDis>([&](TFormSubjectTaskDis *window) {
            QCOMPARE(window->windowTitle(), Listed + "---语文");
            QVERIFY(fitsSchoolScreen(window));
            QTRY_VERIFY(window->allTeachers()->names().contains("mk04"));
            QVERIFY(window->markers()->names().isEmpty());
            const int mk04 = int(window->allTeachers()->names().indexOf("mk04"));
            window->markers()->dropFrom(window->allTeachers(), {mk04}, -1);
            QCOMPARE(window->markers()->names(), QStringList{"mk04"});
            m_client->dialogs.clear();
            button(window, "确定")->click();
            QTRY_COMPARE(m_client->dialogs.lastText(), QString("保存成功!"));
            QVERIFY(window->isVisible()); // 确定 does not close it
            QVERIFY(!saveScreenshot(window, "subject_distribution").isEmpty());
            saved = true;
            button(window, "关闭")->click();
        });
        manage.button(QStringLiteral("单科阅卷任务分配"))->click();
        QVERIFY(saved);

        // Read back when opened again: mk04 on the right only.
        bool readBack = false;
        onNextModal<TFormSubjectTaskDis>([&](TFormSubjectTaskDis *window) {
            QTRY_COMPARE(window->markers()->names(), QStringList{"mk04"});
            QVERIFY(!window->allTeachers()->names().contains("mk04"));
            QVERIFY(window->allTeachers()->names().contains("mk01"));
            readBack = true;
            window->reject();
        });
        manage.button(QStringLiteral("单科阅卷任务分配"))->click();
        QVERIFY(readBack);
        // He marks every group of the subject now.
        auto marker = wire("mk04");
        QVERIFY(marker);
        const QString tree = marker->ask({"getyuejuaninfo", "main", "form"});
        QVERIFY(tree.contains("<tizu name=第16题>") && tree.contains("<tizu name=作文>"));
        QVERIFY(!tree.contains("第17题"));
    }

    // The import dialog's sheets and sample, without the server: a sheet
    // without the five headers loads nothing and says nothing; the sample
    // read back by xlrd.
    void importSheetsAndSample()
    {
        moheng::workbook::WorkbookData book;
        moheng::workbook::SheetData *good = book.addSheet("任务分配");
        moheng::workbook::SheetData *other = book.addSheet("其它");
        const QStringList headers{"阅卷题组", "是否仲裁", "任务量", "阅卷科目", "登录名"};
        for (int c = 0; c < headers.size(); ++c) {
            good->setText(0, c, headers.at(c));
            if (c < 4)
                other->setText(0, c, headers.at(c));
        }
        const QStringList row{"第17题", "", "3", "数学", "mk01"};
        for (int c = 0; c < row.size(); ++c) {
            good->setText(1, c, row.at(c));
            other->setText(1, c, row.at(c));
        }
        const QString path = m_dir.filePath("two-sheets.xls");
        QVERIFY(moheng::workbook::writeXlsFile(book, path).ok());
        TFrmrwimport dialog(*m_client->context, Listed, m_client->window.get());
        dialog.show();
        m_client->dialogs.clear();
        dialog.openTableFile(path);
        QCOMPARE(dialog.grid()->rowCount(), 1);
        QCOMPARE(dialog.grid()->cellText(0, 0), QString("mk01"));
        QCOMPARE(dialog.sheetChooser()->count(), 2);
        emit dialog.sheetChooser()->activated(1);
        QCOMPARE(dialog.grid()->rowCount(), 0);
        QVERIFY(m_client->dialogs.messages.isEmpty());
        // Back to the first sheet: its rows again.
        emit dialog.sheetChooser()->activated(0);
        QCOMPARE(dialog.grid()->rowCount(), 1);

        const QString sample = m_dir.filePath("sample.xls");
        m_client->dialogs.fileNames.enqueue(sample);
        button(&dialog, "下载任务样表")->click();
        QCOMPARE(m_client->dialogs.lastText(), QString("样表下载结束!"));
        QProcess xlrd;
        xlrd.start("/usr/bin/python3",
            {"-c",
                "import json,sys,xlrd\n"
                "b=xlrd.open_workbook(sys.argv[1]);s=b.sheet_by_index(0)\n"
                "print(json.dumps([b.sheet_names()]+[[c.value for c in s.row(r)] for r in range(s.nrows)]))",
                sample});
        QVERIFY(xlrd.waitForFinished(30000));
        const QJsonArray rows = QJsonDocument::fromJson(xlrd.readAllStandardOutput()).array();
        QCOMPARE(rows.size(), 6);
        QCOMPARE(rows.at(0).toArray().toVariantList(), QVariantList{"任务分配"});
        QCOMPARE(rows.at(1).toArray().toVariantList(),
            (QVariantList{"登录名", "阅卷科目", "阅卷题组", "是否仲裁", "任务量"}));
        QCOMPARE(rows.at(3).toArray().toVariantList(), (QVariantList{"yw002", "语文", "作文", "仲裁", "30"}));
    }

    void quantitiesFromTheGroupWindow()
    {
        TFormManage manage(*m_client->context, &m_client->windows, m_client->window.get());
        manage.resize(1366, 768);
        manage.show();
        QTRY_VERIFY_WITH_TIMEOUT(manage.projectChooser()->findText(Listed) >= 0, 10000);
        QVERIFY(pick(manage.projectChooser(), Listed));
        QTRY_VERIFY(manage.subjectChooser()->findText(Math) >= 0);
        QVERIFY(pick(manage.subjectChooser(), Math));
        const auto stored = [this] {
            auto admin = wire("admin", AdminPassword);
            return admin ? admin->ask({"setting", "getSingleSubjectCount", Project, Math}) : QString();
        };
        // The demo's answer sheets leave a few examinees without a 数学
        // sheet, so the group's papers are counted as stored.
        const QString papers = sqliteQuery(m_server->databasePath(),
            QStringLiteral("SELECT count(*) FROM mk_papers p JOIN mk_groups g ON g.id = p.group_id"
                           " WHERE g.project = '%1' AND g.subject = '%2' AND g.name = '第17题'")
                .arg(Project, Math));
        const QString proposed = QString::number(papers.toInt() / 3 + papers.toInt() % 3);
        QCOMPARE(proposed, QStringLiteral("34")); // 98 or 100 papers, 3 markers
        bool saved = false;
        onNextModal<TfrmSjCount>([&](TfrmSjCount *window) {
            // Closed whatever the checks find, so a failure cannot stall the test.
            const auto closeIt = qScopeGuard([window] { window->reject(); });
            QCOMPARE(window->windowTitle(), "阅卷数量:" + Listed + " 数学");
            QVERIFY(fitsSchoolScreen(window));
            EditGrid *grid = window->grid();
            QTRY_COMPARE(grid->rowCount(), 5);
            // 第17题: its papers, teacher1, teacher2 and mk01: papers div 3 + papers mod 3.
            const int row = rowOf(grid, 0, "第17题");
            QCOMPARE((QStringList{grid->cellText(row, 1), grid->cellText(row, 2), grid->cellText(row, 3),
                         grid->cellText(row, 4)}),
                (QStringList{papers, "3", proposed, "0"}));
            button(window, "平均分配")->click();
            QCOMPARE(grid->cellText(row, 4), QString("34"));
            // 第18题 (new0001 and new0002): two papers each.
            grid->setCellText(rowOf(grid, 0, "第18题"), 4, "2");
            QVERIFY(!saveScreenshot(window, "quantity_window").isEmpty());
            // The same list once more replaces the rows, it does not add them.
            const QString again = QStringLiteral("getSingleSubjectCountsuccess&<tizu>第17题:100:3:0</tizu>");
            window->ProcessCommand(again);
            window->ProcessCommand(again);
            QCOMPARE(grid->rowCount(), 1);
            window->ProcessCommand(QStringLiteral("getSingleSubjectCount&failure&保存失败"));
            QCOMPARE(m_client->dialogs.lastText(), QString("读取阅卷数量失败!\r保存失败"));
            QCOMPARE(grid->rowCount(), 1);
            // Back to the server's list, the quantities set again.
            window->ProcessCommand(stored());
            QCOMPARE(grid->rowCount(), 5);
            button(window, "平均分配")->click();
            grid->setCellText(rowOf(grid, 0, "第18题"), 4, "2");
            m_client->dialogs.clear();
            button(window, "保存")->click();
            QTRY_COMPARE(m_client->dialogs.lastText(), QString("保存成功!"));
            saved = true;
            window->reject();
        });
        manage.button(QStringLiteral("阅卷数量分配"))->click();
        QVERIFY(saved);

        const QString after = stored();
        QVERIFY2(after.contains(QStringLiteral("<tizu>第17题:%1:3:34</tizu>").arg(papers))
                && after.contains(QStringLiteral("<tizu>第18题:%1:2:2</tizu>").arg(papers)),
            qPrintable(after));
        // Enforced: new0001 marked one paper of 第18题; one more, then the end.
        // mk01's own quota (3) stays his in 第17题.
        auto marker = wire("new0001");
        QVERIFY(marker);
        QVERIFY(nextPaper(*marker, "第18题", "gk26sx18").size() > 100);
        QVERIFY(isEnd(scorePaper(*marker, "gk26sx18", "4")));
        auto mk01 = wire("mk01");
        QVERIFY(isEnd(nextPaper(*mk01, "第17题", "gk26sx17")));
    }

    // Last, as it removes the tasks: 重置科目任务 after confirming, then the
    // list is empty; 重置阅卷任务 declined sends nothing; another project
    // chosen empties the grids.
    void resets()
    {
        auto window = openTaskWindow();
        QVERIFY(window);
        window->tabs()->setCurrentIndex(1);
        button(window.get(), "校验")->click();
        EditGrid *check = window->checkGrid();
        QTRY_COMPARE(check->rowCount(), 7);
        clickRow(check, rowOf(check, 1, "第17题"));
        QTRY_VERIFY(window->resetSubjectButton()->isVisible());
        QVERIFY(!window->addAccountsButton()->isVisible());
        m_client->dialogs.clear();
        m_client->dialogs.answers.enqueue(true);
        window->resetSubjectButton()->click();
        QCOMPARE(m_client->dialogs.questions, QStringList{"确定要重置数学任务么?"});
        QTRY_COMPARE(m_client->dialogs.lastText(), QString("重置单科任务成功!"));
        QVERIFY(!window->resetSubjectButton()->isVisible());
        auto admin = wire("admin", AdminPassword);
        QVERIFY(admin);
        QCOMPARE(admin->ask({"setting", "getRenwuList", Project}), QString("getRenwuList&success&"));

        window->tabs()->setCurrentIndex(0);
        m_client->dialogs.clear();
        m_client->dialogs.answers.enqueue(false);
        button(window.get(), "重置阅卷任务")->click();
        QCOMPARE(m_client->dialogs.questions, QStringList{"确定要重置阅卷任务么?"});
        QTest::qWait(300);
        QVERIFY(m_client->dialogs.messages.isEmpty());

        QVERIFY(check->rowCount() > 0);
        const int other = window->projectChooser()->findText(Listed) == 0 ? 1 : 0;
        window->projectChooser()->setCurrentIndex(other);
        QCOMPARE(check->rowCount(), 0);
        QCOMPARE(window->taskGrid()->rowCount(), 0);
    }
};

QTEST_MAIN(TestTasksEndToEnd)
#include "test_tasks_endtoend.moc"
