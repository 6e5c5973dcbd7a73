// The score windows end to end against the reference server, on the demo
// exam marked by scripted markers: 数据处理 stops a group and a marker gets
// the end frame; 成绩统计 arranges the streams, generates the total score
// file and downloads it, and xlrd reads every examinee's total, subject
// scores, stream total and ranks equal to what this test computes from the
// stored marks and objective scores; 拆分 splits 语文 and the next file has
// the new subjects; 总成绩参数设置 builds the pass-line file; 成绩文件
// downloads for an ordinary teacher. Screenshots of each window are kept.
#include "scores/droptree.h"
#include "scores/scorecheck.h"
#include "scores/scorefilelist.h"
#include "scores/tformchaif.h"
#include "scores/tformxmscore.h"
#include "scores/tfrmjyman.h"
#include "scores/tfrmscorefile.h"
#include "scores/tfrmsxlsetting.h"
#include "session/sessionfixture.h"
#include "support/referenceserver.h"
#include "support/scriptedmarking.h"
#include "support/sqlitequery.h"
#include "support/wireclient.h"
#include "uisupport/artifacts.h"
#include "uisupport/nextmodal.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <cmath>

namespace {

// Password logs in every scripted account. Exam is the project as the server stores it, Listed is
// how the windows list it with the grade in parentheses, and TotalFile is the name of the
// generated total-score file.
const QString Password = QStringLiteral("907718");
const QString Exam = QStringLiteral("2026年高二期末联考");
const QString Listed = QStringLiteral("2026年高二期末联考(高二)");
const QString Math = QStringLiteral("数学");
const QString Chinese = QStringLiteral("语文");
const QString TotalFile = QStringLiteral("2026年高二期末联考_总成绩.xls");

// Nine demo examinees, which is why checkTotals expects 9 rows and averages over 9.
ReferenceServerOptions options()
{
    ReferenceServerOptions o;
    o.demoExaminees = 9;
    return o;
}

// Scores read back from the xls are doubles, so they are compared within 1e-6 rather than exactly.
bool near(double a, double b)
{
    return std::abs(a - b) < 1e-6;
}

// Returns the first top-level item whose column-0 text matches, or nullptr. The callers use the
// result directly, so the subject must already be in the tree.
QTreeWidgetItem *topItem(QTreeWidget *tree, const QString &text)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->text(0) == text)
            return tree->topLevelItem(i);
    }
    return nullptr;
}

// std::min only ever shrinks the window. The 740-pixel height leaves part of the 768-pixel screen
// free.
void fitScreen(QWidget *window)
{
    // The screen of the screenshots: 1366 x 768, the window inside it.
    window->resize(std::min(window->width(), 1366), std::min(window->height(), 740));
}

} // namespace

// One server and one marked exam serve every slot, and the slots run in declaration order.
// scoreFilesForATeacher therefore expects the split file that scoreStatisticsGeneratesAndSplits
// left behind.
class TestScoreWindows : public QObject
{
    Q_OBJECT

    ReferenceServer m_server{options()};
    // Holds a separate subfolder for each download, so files from one run cannot satisfy a later
    // check.
    QTemporaryDir m_dir;

    QString db() const { return m_server.databasePath(); }

    // Checks the downloaded total file against the database.
    void checkTotals(const QString &path, bool split)
    {
        QString error;
        const QJsonObject book = scorecheck::readXls(path, &error);
        QVERIFY2(!book.isEmpty(), qPrintable(error));
        const scorecheck::Sheet total = scorecheck::sheetOf(book, QStringLiteral("总成绩"));
        const auto expected = scorecheck::expectedSubjectScores(db(), Exam);
        const auto people = scorecheck::roster(db(), QStringLiteral("高二"));
        QCOMPARE(total.rows.size(), 9);
        QMap<QString, double> sums;
        for (auto e = expected.cbegin(); e != expected.cend(); ++e) {
            sums[e.key()] = e->value(Math) + e->value(Chinese);
            QVERIFY(near(total.value(e.key(), Math).toDouble(), e->value(Math)));
            QVERIFY(near(total.value(e.key(), Chinese).toDouble(), e->value(Chinese)));
            QVERIFY2(near(total.value(e.key(), QStringLiteral("总分")).toDouble(), sums[e.key()]),
                qPrintable(e.key()));
            // Science: 数学 (no main subject); liberal arts: 语文.
            const double stream = people[e.key()].second == 1 ? e->value(Math) : e->value(Chinese);
            QVERIFY(near(total.value(e.key(), QStringLiteral("文理总分")).toDouble(), stream));
        }
        for (auto e = sums.cbegin(); e != sums.cend(); ++e) {
            // A rank is one more than the number of strictly higher sums, so equal sums share a
            // rank. For sums 180, 170 and 170 the ranks are 1, 2 and 2.
            const auto better = std::count_if(sums.cbegin(), sums.cend(), [&](double v) { return v > *e; });
            QCOMPARE(total.value(e.key(), QStringLiteral("总名次")).toInt(), int(better) + 1);
        }
        const scorecheck::Sheet stats = scorecheck::sheetOf(book, QStringLiteral("统计"));
        double mathSum = 0;
        for (const auto &e : expected)
            mathSum += e.value(Math);
        // The 统计 average is rounded to two decimals. For example, a 数学 sum of 1000 gives 1000 / 9
        // ≈ 111.111 and rounds to 111.11.
        QVERIFY(near(
            stats.value(Math, QStringLiteral("平均分")).toDouble(), std::round(mathSum / 9 * 100) / 100));
        // The 语文基础 column exists exactly when 语文 has been split.
        QCOMPARE(total.header.contains(QStringLiteral("语文基础")), split);
        if (split) {
            const auto groups = scorecheck::expectedGroupScores(db(), Exam, Chinese);
            const auto objective = scorecheck::expectedObjectiveScores(db(), Exam, Chinese);
            for (auto e = objective.cbegin(); e != objective.cend(); ++e) {
                // 语文基础 is the objective score plus the 第16题 group mark, and 语文写作 is the 作文 mark,
                // which matches how the split dialog later assigns the questions.
                QVERIFY(near(total.value(e.key(), QStringLiteral("语文基础")).toDouble(),
                    *e + groups[e.key()].value(QStringLiteral("第16题"))));
                QVERIFY(near(total.value(e.key(), QStringLiteral("语文写作")).toDouble(),
                    groups[e.key()].value(QStringLiteral("作文"))));
            }
        }
    }

    // Downloads the checked files of a window's list into a fresh folder.
    QString downloadInto(
        ClientFixture &client, ScoreFileList &files, QPushButton *download, const QString &name)
    {
        // The folder is queued as the answer to the folder dialog before the click that opens it.
        const QString folder = m_dir.filePath(name);
        QDir().mkpath(folder);
        client.dialogs.fileNames.enqueue(folder);
        QTest::mouseClick(download, Qt::LeftButton);
        // The chain is finished only when the end message is shown. A timeout returns an empty
        // string, and the caller's QVERIFY then fails.
        if (!QTest::qWaitFor(
                [&] { return client.dialogs.lastText() == QStringLiteral("成绩文件下载结束!"); }, 20000))
            return {};
        (void)files;
        return folder;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The slots cannot run without a started server.
        QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
        QString error;
        // The demo exam is marked by the scripted markers, and a positive result is required
        // before any window is opened.
        QVERIFY2(markDemoExam(m_server.tcpPort(), Password, &error) > 0, qPrintable(error));
        // The answer keys are saved once more: every sheet's objective score is stored.
        auto manager = WireClient::loggedIn(m_server.tcpPort(), "manager1", Password);
        QVERIFY(manager);
        for (const QString &subject : {Math, Chinese}) {
            // The first 120 bytes of the template frame are dropped and the rest is sent back as
            // the saved front page. The saving_tizu login reply has to arrive before the block is
            // sent.
            QVERIFY(manager->sendLine({"setting", "getTemplateImage_front", Listed, subject}));
            const QByteArray page = manager->nextFrame().mid(120);
            QCOMPARE(manager->ask({"saving_tizu", Exam, subject}), QString("saving_tizu_login_success"));
            QVERIFY(manager->sendBlock(QStringLiteral("setting&saving_tizu_front"), page));
            QVERIFY(manager->nextText(20000).startsWith("saving_tizu_front_ok&"));
        }
    }

    void dataProcessingStopsAGroup()
    {
        ClientFixture client(m_server.webBaseUrl(), m_server.tcpPort());
        QVERIFY(client.login("manager1", Password));
        TFrmJyMan window(*client.context, client.window.get());
        window.show();
        // The project list fills asynchronously, so the selection waits until the listed project
        // is there.
        QTRY_VERIFY_WITH_TIMEOUT(window.projectCombo()->findText(Listed) >= 0, 20000);
        window.projectCombo()->setCurrentText(Listed);
        window.subjectCombo()->setCurrentText(Math);
        QTest::mouseClick(window.button("control_query"), Qt::LeftButton);
        // The grid has 5 rows once queried. Row 1 is 第18题 and is in progress.
        QTRY_COMPARE_WITH_TIMEOUT(window.controlGrid()->rowCount(), 5, 20000);
        QCOMPARE(window.controlGrid()->item(1, 0)->text(), QStringLiteral("第18题"));
        QCOMPARE(window.controlGrid()->item(1, 1)->text(), QStringLiteral("进行状态"));
        // Emitting cellClicked selects row 1 the way a click would, and stop then acts on that
        // group.
        window.controlGrid()->cellClicked(1, 0);
        QTest::mouseClick(window.button("stop"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(client.dialogs.lastText(), QStringLiteral("处理成功!!"), 20000);
        QTest::mouseClick(window.button("control_query"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(
            window.controlGrid()->item(1, 1)->text(), QStringLiteral("停止状态"), 20000);
        // A stopped group is painted magenta (255, 0, 255).
        QCOMPARE(window.controlGrid()->item(1, 1)->background().color(), QColor(255, 0, 255));
        fitScreen(&window);
        saveScreenshot(&window, "TFrmJyMan_control");
        // A marker asking for a paper of the stopped group gets the end frame.
        auto marker = WireClient::loggedIn(m_server.tcpPort(), "teacher2", Password);
        QVERIFY(marker);
        QVERIFY(marker->sendLine({"yuejuan", "next", Exam, Math, QStringLiteral("第18题"), "gk26sx18"}));
        // The end frame is "isover0" padded with blanks to 40 bytes.
        QCOMPARE(marker->nextFrame(), QByteArray("isover0").leftJustified(40, ' '));
        // The earlier 处理成功!! is cleared so that the wait below only sees the reply to start_all.
        client.dialogs.clear();
        QTest::mouseClick(window.button("start_all"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(client.dialogs.lastText(), QStringLiteral("处理成功!!"), 20000);
        // total() gives a float, so a sum of zero reads back as "0.0" once every group is running
        // again.
        QCOMPARE(sqliteQuery(db(), "SELECT total(marking_stopped) FROM mk_groups"), QString("0.0"));

        // 数据清理: the uploads per school with the sums.
        window.pages()->setCurrentIndex(1);
        QTest::mouseClick(window.button("upload_query"), Qt::LeftButton);
        // 4 rows, and the last one holds the sums: 9 uploads in all.
        QTRY_COMPARE_WITH_TIMEOUT(window.uploadGrid()->rowCount(), 4, 20000);
        QCOMPARE(window.uploadGrid()->item(3, 1)->text(), QStringLiteral("9"));
        window.uploadCellChosen(3, 1); // the sums row is no school
        QCOMPARE(window.sel_school, QString());
        fitScreen(&window);
        saveScreenshot(&window, "TFrmJyMan_uploads");
    }

    void scoreStatisticsGeneratesAndSplits()
    {
        ClientFixture client(m_server.webBaseUrl(), m_server.tcpPort());
        QVERIFY(client.login("manager1", Password));
        TFormXmScore window(*client.context, client.window.get());
        window.show();
        // The tree may fill for the current project, or the combo may offer other projects. Either
        // condition ends the wait.
        QTRY_VERIFY_WITH_TIMEOUT(
            window.subjectTree()->topLevelItemCount() == 2 || window.projectCombo()->count() > 1, 20000);
        if (window.projectCombo()->currentText() != Listed) {
            window.projectCombo()->setCurrentIndex(window.projectCombo()->findText(Listed));
            // setCurrentIndex does not emit activated, so the signal is emitted by hand to load
            // the listed project.
            emit window.projectCombo()->activated(window.projectCombo()->currentIndex());
        }
        QTRY_COMPARE_WITH_TIMEOUT(window.subjectTree()->topLevelItemCount(), 2, 20000);
        // 数学 to science, 语文 to liberal arts, as the drops do.
        topItem(window.subjectTree(), Math)->setCheckState(0, Qt::Checked);
        // dropOnto moves the checked subjects into the given tree, and each subject is checked
        // just before its own drop.
        window.dropOnto(window.scienceTree());
        topItem(window.subjectTree(), Chinese)->setCheckState(0, Qt::Checked);
        window.dropOnto(window.artsTree());
        QCOMPARE(window.scienceTree()->topLevelItem(0)->text(0), Math);
        QCOMPARE(window.artsTree()->topLevelItem(0)->text(0), Chinese);
        // A subject's settings.
        window.subjectTree()->itemClicked(topItem(window.subjectTree(), Math), 0);
        QTRY_COMPARE_WITH_TIMEOUT(window.detailGrid()->rowCount(), 1, 20000);
        QCOMPARE(window.detailGrid()->item(0, 1)->text(), QStringLiteral("118"));

        QTest::mouseClick(window.button(QStringLiteral("生成总成绩")), Qt::LeftButton);
        // The status text and busy bar appear as soon as the button is clicked, before the server
        // replies.
        QCOMPARE(window.statusLabel()->text(), QStringLiteral("正在生成考试成绩"));
        QVERIFY(window.busy()->isVisibleTo(&window));
        QTRY_COMPARE_WITH_TIMEOUT(client.dialogs.lastText(), QStringLiteral("生成成绩成功!"), 30000);
        QVERIFY(!window.busy()->isVisibleTo(&window));
        // The new file shows up in the list only after the list is reloaded, so the test waits for
        // it before checking it.
        QTRY_VERIFY_WITH_TIMEOUT(!window.fileList()->findItems(TotalFile, Qt::MatchExactly).isEmpty(), 20000);
        window.fileList()->findItems(TotalFile, Qt::MatchExactly).first()->setCheckState(Qt::Checked);
        fitScreen(&window);
        saveScreenshot(&window, "TFormXmScore");
        QString folder = downloadInto(client, window.files(), window.button(QStringLiteral("下载")), "first");
        QVERIFY(!folder.isEmpty());
        checkTotals(QDir(folder).filePath(TotalFile), false);

        // 拆分 语文: two new subjects through the dialog.
        window.subjectTree()->setCurrentItem(topItem(window.subjectTree(), Chinese));
        // The handler is registered before the click at 488, because the modal dialog blocks until
        // it is closed.
        onNextModal<TFormChaiF>([](TFormChaiF *dialog) {
            QTRY_COMPARE_WITH_TIMEOUT(dialog->questionList()->count(), 3, 20000);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("语文"));
            for (const QString &name : {QStringLiteral("语文基础"), QStringLiteral("语文写作")}) {
                dialog->nameEdit()->setText(name);
                QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
            }
            QCOMPARE(dialog->subjectTree()->topLevelItemCount(), 2);
            // 选择1-12 and 第16题 to the first, 作文 to the second.
            for (int i = 0; i < dialog->questionList()->count(); ++i) {
                const QString text = dialog->questionList()->item(i)->text();
                dialog->questionList()->item(i)->setCheckState(
                    text == QStringLiteral("作文") ? Qt::Unchecked : Qt::Checked);
            }
            dialog->dropOn(dialog->subjectTree()->topLevelItem(0));
            dialog->questionList()->item(0)->setCheckState(Qt::Checked);
            dialog->dropOn(dialog->subjectTree()->topLevelItem(1));
            QCOMPARE(dialog->questionList()->count(), 0);
            dialog->resize(620, 480);
            saveScreenshot(dialog, "TFormChaiF");
            QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
        });
        QTest::mouseClick(window.button(QStringLiteral("拆分")), Qt::LeftButton);
        // After OK, 语文 has the two new subjects as children in the order they were added.
        QTRY_COMPARE_WITH_TIMEOUT(topItem(window.subjectTree(), Chinese)->childCount(), 2, 20000);
        QCOMPARE(topItem(window.subjectTree(), Chinese)->child(0)->text(0), QStringLiteral("语文基础"));
        // The earlier 生成成绩成功! is cleared so that the wait sees the second generation.
        client.dialogs.clear();
        QTest::mouseClick(window.button(QStringLiteral("生成总成绩")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(client.dialogs.lastText(), QStringLiteral("生成成绩成功!"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!window.fileList()->findItems(TotalFile, Qt::MatchExactly).isEmpty(), 20000);
        window.fileList()->findItems(TotalFile, Qt::MatchExactly).first()->setCheckState(Qt::Checked);
        folder = downloadInto(client, window.files(), window.button(QStringLiteral("下载")), "split");
        QVERIFY(!folder.isEmpty());
        checkTotals(QDir(folder).filePath(TotalFile), true);

        // 其它报表: pass lines by count, built by the server.
        onNextModal<TFrmSxlSetting>([&client](TFrmSxlSetting *lines) {
            const QStringList counts{"1", "2", "3", "1", "2", "3"};
            for (int i = 0; i < 6; ++i)
                lines->countEdits()[i]->setText(counts[i]);
            // The count edit keeps only digits, so "2a" reads back as "2".
            lines->countEdits()[0]->setText("2a"); // whole numbers only
            QCOMPARE(lines->countEdits()[0]->text(), QStringLiteral("2"));
            QTest::mouseClick(lines->countButton(), Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(client.dialogs.lastText(), QStringLiteral("生成上线率成功!"), 20000);
            lines->pages()->setCurrentIndex(2);
            QTest::mouseClick(lines->schoolListButton(), Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(lines->schoolTree()->topLevelItemCount(), 3, 20000);
            lines->schoolTree()->topLevelItem(0)->setCheckState(0, Qt::Checked);
            for (int t = 0; t < 3; ++t)
                lines->schoolCounts()[t]->setText(QString::number(t + 1));
            QTest::mouseClick(lines->linesButton(), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(
                lines->linesMemo()->toPlainText().startsWith(QStringLiteral("一本分数线:")), 20000);
            saveScreenshot(lines, "TFrmSxlSetting");
            lines->accept();
        });
        QTest::mouseClick(window.button(QStringLiteral("其它报表")), Qt::LeftButton);
        // The wait ends when either the window lists the pass-line file or the database holds it.
        // The database count is then required to be exactly 1.
        QTRY_VERIFY_WITH_TIMEOUT(
            !window.fileList()
                    ->findItems(QStringLiteral("2026年高二期末联考_上线率.xls"), Qt::MatchExactly)
                    .isEmpty()
                || sqliteQuery(db(), "SELECT count(*) FROM score_files WHERE name LIKE '%上线率%'") == "1",
            20000);
        QCOMPARE(
            sqliteQuery(db(), "SELECT count(*) FROM score_files WHERE name LIKE '%上线率%'"), QString("1"));

        // 删除 with nothing checked clears nothing.
        window.files().checkAll(false);
        QTest::mouseClick(window.button(QStringLiteral("删除")), Qt::LeftButton);
        QCOMPARE(client.dialogs.lastText(), QStringLiteral("请先勾选要删除的成绩文件!"));
        QVERIFY(sqliteQuery(db(), "SELECT count(*) FROM score_files").toInt() >= 2);
    }

    void scoreFilesForATeacher()
    {
        // The admin's server setting has to be acknowledged with success before the teacher logs
        // in.
        auto admin = WireClient::loggedIn(m_server.tcpPort(), "admin", QStringLiteral("admin-test-pw"));
        QVERIFY(admin);
        QCOMPARE(admin->ask({"setting", "servercfg", "YuMingSvrCfgSave", "test", "<op>3;no</op>"}),
            QString("YMSvrCfgSave&success"));
        ClientFixture client(m_server.webBaseUrl(), m_server.tcpPort());
        QVERIFY(client.login("teacher1", Password));
        TFrmScoreFile window(*client.context, client.window.get());
        window.show();
        // An ordinary teacher names the project himself (the project list is a manager's).
        window.projectCombo()->setEditText(Listed);
        QTRY_VERIFY_WITH_TIMEOUT(!window.fileList()->findItems(TotalFile, Qt::MatchExactly).isEmpty(), 20000);
        window.fileList()->findItems(TotalFile, Qt::MatchExactly).first()->setCheckState(Qt::Checked);
        fitScreen(&window);
        saveScreenshot(&window, "TFrmScoreFile");
        const QString folder = downloadInto(client, window.files(), window.downloadButton(), "teacher");
        QVERIFY(!folder.isEmpty());
        // The file is expected to be split because the previous slot split 语文.
        checkTotals(QDir(folder).filePath(TotalFile), true);
    }
};

QTEST_MAIN(TestScoreWindows)
#include "test_scorewindows.moc"
