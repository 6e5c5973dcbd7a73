// The quality windows end to end: the real windows against the reference
// server while scripted markers mark a group of the demo exam over TCP (one
// scores everything 0, one takes no time over a paper and gives only half or
// full marks, one marks normally). The progress figures equal the stored
// marks and flag the two outliers (the second for speed and spread) but not
// the normal marker; the chart's series equal the figures; sampling with
// "> 4" shows only such papers; a changed score and a re-marked paper are
// seen by the marker's review and by the next marker, and the history lists
// both; a message reaches a marking workstation and one in review (when it
// asks for a paper again); forcing a marker off ends his session with the
// main window's message and his paper goes to another marker. Reports and
// exports are read back with xlrd. Every window is kept as a screenshot.
#include "core/gbk.h"
#include "core/markingframes.h"
#include "monitor/markergrid.h"
#include "monitor/samplingpaper.h"
#include "monitor/tformonline.h"
#include "monitor/tformyjprogress.h"
#include "monitor/tfrmallprogress.h"
#include "monitor/tfrmmsgsend.h"
#include "monitor/tfrmyjduizhao.h"
#include "monitor/tfrmzlcy.h"
#include "monitor/tfrmzlcyall.h"
#include "session/sessionfixture.h"
#include "support/referenceserver.h"
#include "support/sqlitequery.h"
#include "support/wireclient.h"
#include "uisupport/artifacts.h"
#include "uisupport/nextmodal.h"
#include "uisupport/scriptedpeer.h"

#include <QAbstractButton>
#include <QBarSet>
#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

using namespace moheng::marking;

namespace {

// Every account these tests log in with, the three markers and the manager alike, uses this one
// password.
const QString Password = QStringLiteral("907718");
// The bare project name goes into wire requests, combo choices and expected titles; Listed, the
// same name with the grade appended, is what TFrmAllProgress's project list shows.
const QString Project = QStringLiteral("2026年高二期末联考");
const QString Listed = QStringLiteral("2026年高二期末联考(高二)");
const QString Subject = QStringLiteral("语文");
const QString GroupName = QStringLiteral("第16题");
// The group's page key ends every marking request, matches mk_groups.page_key, and is what
// groupRow looks for in the progress grid's KeyColumn.
const QString Key = QStringLiteral("gk26yw16");

// Fields of a request for the group's next paper; the reply frame carries a paper, which the tests
// only recognise by its size being over 200 bytes.
QStringList next()
{
    return {"yuejuan", "next", Project, Subject, GroupName, Key};
}
// Scores the paper the connection holds: the group's place holds the value and the line ends with
// an empty field. The reply is again a paper frame, so each call both stores a mark and fetches
// the next paper.
QStringList score(const QString &value)
{
    return {"yuejuan", "score", Project, Subject, value, Key, ""};
}
// Asks to go back to the first paper this marker has marked; a review reply starts with "<score>",
// as the tests check.
QStringList reviewFirst()
{
    return {"yuejuan", "back_first", Project, Subject, GroupName, Key};
}

// Every sheet of a workbook as xlrd reads it: "#NAME" then "a|b|c" per row.
QStringList readWithXlrd(const QString &path)
{
    // str() of a numeric cell prints a float, so counts come back as "4.0" and the patterns below
    // match that form; cells already formatted as text, such as "0.00", stay as written.
    const QString script
        = QStringLiteral("import sys, xlrd\n"
                         "book = xlrd.open_workbook(sys.argv[1])\n"
                         "for s in book.sheets():\n"
                         "    print('#' + s.name)\n"
                         "    for r in range(s.nrows):\n"
                         "        print('|'.join(str(s.cell_value(r, c)) for c in range(s.ncols)))\n");
    QProcess python;
    // The workbook path becomes sys.argv[1] of the inline script.
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    // On a timeout of 60 s or a non-zero exit, one line carrying Python's stderr is returned, so
    // the assertion that prints the lines shows why reading failed.
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return {QStringLiteral("<xlrd failed: %1>").arg(QString::fromUtf8(python.readAllStandardError()))};
    // SkipEmptyParts drops the empty piece after the final newline.
    return QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// The progress grid has two levels, subjects at the top and their groups as children; nullptr when
// no group has this key, which lets qWaitFor use the call as a readiness test.
QTreeWidgetItem *groupRow(QTreeWidget *grid, const QString &name)
{
    for (int i = 0; i < grid->topLevelItemCount(); ++i) {
        QTreeWidgetItem *subject = grid->topLevelItem(i);
        for (int j = 0; j < subject->childCount(); ++j) {
            if (subject->child(j)->text(TFormYjProgress::KeyColumn) == name)
                return subject->child(j);
        }
    }
    return nullptr;
}

} // namespace

// QtTest runs the private slots in declaration order, and the slots share one server and three
// marker connections, so later slots depend on earlier ones: the group sampling slot reads the
// paper that samplingOneMarker sent back, and the review and held-paper states carry over.
class TestQualityWindows : public QObject
{
    Q_OBJECT

private:
    // Owns the reference server for the whole run; cleanupTestCase resets it.
    std::unique_ptr<ReferenceServer> m_server;
    // Kept open across slots, so each marker's held paper and review position carry from one slot
    // to the next.
    std::unique_ptr<WireClient> m_zero, m_fast, m_normal;
    // Receives every exported file; it lives as long as the test object.
    QTemporaryDir m_dir;

    // Runs the SQL on the server's database file and returns the result as text, so comparisons
    // are written against strings such as "1", "teacher1" or a comma-joined group_concat.
    QString stored(const QString &sql) { return sqliteQuery(m_server->databasePath(), sql); }
    QString groupId() { return stored("SELECT id FROM mk_groups WHERE page_key = '" + Key + "'"); }
    // Returns an empty QByteArray when the line cannot be sent, so size checks fail at once
    // instead of waiting for a frame.
    QByteArray ask(WireClient &client, const QStringList &fields)
    {
        return client.sendLine(fields) ? client.nextFrame() : QByteArray();
    }

    // The progress window at 1366 x 768 with the group's markers shown.
    std::unique_ptr<TFormYjProgress> progressWindow(ClientFixture &client)
    {
        // Parented to the client's main window.
        auto window = std::make_unique<TFormYjProgress>(*client.context, client.window.get());
        window->resize(1366, 768);
        window->show();
        // The wait's result is ignored: if the project never shows up in the list it is added by
        // hand, so the query still names it.
        QComboBox *combo = window->projectCombo();
        (void)QTest::qWaitFor([&] { return combo->count() > 0; }, 3000);
        if (combo->findText(Project) < 0)
            combo->addItem(Project);
        combo->setCurrentIndex(combo->findText(Project));
        // Clicking the group's NameColumn loads that group's markers into markerGrid; both waits
        // return nullptr on timeout so the caller's QVERIFY(window) fails.
        window->queryProgress();
        if (!QTest::qWaitFor([&] { return groupRow(window->progressGrid(), Key) != nullptr; }, 5000))
            return nullptr;
        window->cellClicked(groupRow(window->progressGrid(), Key), TFormYjProgress::NameColumn);
        if (!QTest::qWaitFor([&] { return window->markerGrid()->rowTexts().size() == 3; }, 5000))
            return nullptr;
        QTest::qWait(300); // the markers not started follow

        return window;
    }
    // Rows read "account|..."; the '|' keeps "teacher1" from matching a longer account name.
    // Returns -1 when the marker is not listed.
    int markerRow(TFormYjProgress &window, const QString &marker)
    {
        const QStringList rows = window.markerGrid()->rowTexts();
        for (int i = 0; i < rows.size(); ++i) {
            if (rows[i].startsWith(marker + u'|'))
                return i;
        }
        return -1;
    }

private slots:
    void initTestCase()
    {
        ReferenceServer::Options options;
        // Twenty examinees give the group 20 papers, the total the progress export and
        // TFrmAllProgress show.
        options.demoExaminees = 20;
        m_server = std::make_unique<ReferenceServer>(options);
        QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
        m_zero = WireClient::loggedIn(m_server->tcpPort(), "teacher1", Password);
        m_fast = WireClient::loggedIn(m_server->tcpPort(), "teacher2", Password);
        m_normal = WireClient::loggedIn(m_server->tcpPort(), "teacher3", Password);
        QVERIFY(m_zero && m_fast && m_normal);
        // The fast marker scores each paper the moment he is shown it, and
        // gives only the half and the full score (the same average as the
        // normal marker, a spread three times his).
        QVERIFY(ask(*m_fast, next()).size() > 200);
        // The fast marker sends each score right after receiving the paper, with no wait. His
        // marks 3, 6, 3, 6 average 4.5 with a standard deviation of 1.5.
        for (const QString value : {"3", "6", "3", "6"})
            QVERIFY(ask(*m_fast, score(value)).size() > 200);
        // The others look at each paper for a while.
        QVERIFY(ask(*m_zero, next()).size() > 200);
        QVERIFY(ask(*m_normal, next()).size() > 200);
        // Normal marks 4, 5, 5, 4 also average 4.5, with a deviation of 0.5; the zero marker's
        // four 0s give 0 and 0. That makes 12 marks in all, with a mean of (0 + 18 + 18) / 12 =
        // 3.0.
        for (const QString value : {"4", "5", "5", "4"}) {
            // One 1.2 s wait per round keeps the two slower markers' time per paper from being
            // flagged as fast.
            QTest::qWait(1200);
            QVERIFY(ask(*m_zero, score("0")).size() > 200);
            QVERIFY(ask(*m_normal, score(value)).size() > 200);
        }
    }
    void cleanupTestCase() { m_server.reset(); }

    void progressFlagsChartAndExports()
    {
        // Logs in as the manager over both the web address and the TCP port.
        ClientFixture client(m_server->webBaseUrl(), m_server->tcpPort());
        QVERIFY(client.login("manager1", Password));
        auto window = progressWindow(client);
        QVERIFY(window);
        QTreeWidgetItem *row = groupRow(window->progressGrid(), Key);
        QCOMPARE(row->text(TFormYjProgress::MarkedColumn),
            stored("SELECT count(*) FROM mk_marks m JOIN mk_papers p ON p.id = m.paper_id WHERE p.group_id = "
                + groupId()));
        // Papers that markers hold count as left, alongside the queued ones: 20 papers minus 12
        // marks leaves the three held papers plus five in the queue, 8 in all.
        QCOMPARE(row->text(TFormYjProgress::LeftColumn),
            stored("SELECT (SELECT count(*) FROM mk_queue WHERE group_id = " + groupId()
                + ") + (SELECT count(*) FROM mk_holds WHERE group_id = " + groupId() + ")"));
        // 12 of 20 papers marked is 60.00%.
        QCOMPARE(row->text(TFormYjProgress::ProgressColumn), QStringLiteral("60.00%"));
        // The zero scorer and the fast marker are flagged, the fast one for
        // his spread too; the normal one is not.
        QCOMPARE(window->markerFlags(),
            QStringList({"teacher1|均分偏低", "teacher2|分差过大、速度过快", "teacher3|"}));
        // The rule text explains the flags: it names the median and the spread rule, too large or
        // too small.
        QVERIFY(window->ruleText().contains(QStringLiteral("中位数")));
        QVERIFY(window->ruleText().contains(QStringLiteral("分差过大/过小")));
        // markerGrid groups markers under schools; each marker's AverageColumn tooltip carries the
        // standard deviation of his scores.
        QStringList spreads;
        for (int i = 0; i < window->markerGrid()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *school = window->markerGrid()->topLevelItem(i);
            for (int j = 0; j < school->childCount(); ++j)
                spreads << school->child(j)->toolTip(MarkerGrid::AverageColumn);
        }
        // 0.00, 1.50 and 0.50 are the deviations worked out for the three markers' scripted
        // scores.
        QCOMPARE(spreads, QStringList({"给分标准差: 0.00", "给分标准差: 1.50", "给分标准差: 0.50"}));
        saveScreenshot(window.get(), "TFormYjProgress_flags");

        // The chart's series are the progress figures.
        const QString picture = m_dir.filePath("chart.png");
        // The file name is queued before the chart opens, so the export button's save dialog takes
        // it.
        client.dialogs.fileNames.enqueue(picture);
        // Runs when the chart is shown modally by the ChartColumn click below. The scope guard
        // closes the chart even when a QVERIFY returns early, so the modal call returns and the
        // test does not hang.
        onNextModal<TFrmYjDuiZhao>([&](TFrmYjDuiZhao *chart) {
            const auto closeIt = qScopeGuard([chart] { chart->close(); });
            chart->resize(1366, 768);
            // The bar set holds one value per marker, so three values means the data has arrived.
            QVERIFY(QTest::qWaitFor([&] { return chart->counts()->count() == 3; }, 5000));
            QCOMPARE(chart->data().labels, QStringList({"teacher1", "teacher2", "teacher3"}));
            QList<double> counts;
            for (int i = 0; i < chart->counts()->count(); ++i)
                counts << chart->counts()->at(i);
            QCOMPARE(counts, QList<double>({4, 4, 4}));
            QList<double> averages;
            for (const QPointF &point : chart->averages()->points())
                averages << point.y();
            // Per-marker averages: 0 for the zero scorer, 4.5 for the other two.
            QCOMPARE(averages, QList<double>({0, 4.5, 4.5}));
            // The mean line sits at 3.0, the average of all 12 marks.
            QCOMPARE(chart->mean()->points().first().y(), 3.0);
            QCOMPARE(chart->chart()->title(), Project + "->" + Subject + "->" + GroupName + "阅卷教师对比图");
            // Lets the scene lay out its text items before they are read.
            QTest::qWait(300);
            // Both axis titles are drawn whole, not cut to "...".
            QStringList texts;
            for (QGraphicsItem *item : chart->chart()->scene()->items()) {
                if (auto *text = dynamic_cast<QGraphicsTextItem *>(item); text && text->isVisible())
                    texts << text->toPlainText();
            }
            QVERIFY2(texts.contains("阅卷量") && texts.contains("平均分"), qPrintable(texts.join('|')));
            saveScreenshot(chart, "TFrmYjDuiZhao");
            QTest::mouseClick(chart->exportButton(), Qt::LeftButton);
            chart->close();
        });
        window->cellClicked(row, TFormYjProgress::ChartColumn);
        // Checked after the modal chart returns; a file over 1000 bytes shows the picture was
        // written.
        QVERIFY(QFileInfo(picture).size() > 1000);

        // The quality workbook: one sheet per subject, the markers of each group.
        const QString quality = m_dir.filePath("quality.xls");
        // The quality export asks for a file name and reports "导出成功" (exported) when done.
        client.dialogs.fileNames.enqueue(quality);
        QTest::mouseClick(window->qualityExportButton(), Qt::LeftButton);
        QVERIFY(
            QTest::qWaitFor([&] { return client.dialogs.lastText() == QStringLiteral("导出成功"); }, 10000));
        const QStringList sheets = readWithXlrd(quality);
        // The demo exam has both subjects, and each subject gets its own sheet.
        QVERIFY2(sheets.contains("#语文") && sheets.contains("#数学"), qPrintable(sheets.join('\n')));
        QVERIFY2(sheets.contains("题组|用户名|数量|平均分|速度|学校"), qPrintable(sheets.join('\n')));
        // The count comes back as a float (4.0), while the average is written as text with two
        // decimals.
        QVERIFY2(sheets.filter(QRegularExpression("^第16题\\|teacher1\\|4\\.0\\|0\\.00\\|")).size() == 1,
            qPrintable(sheets.join('\n')));
        QVERIFY(sheets.filter(QRegularExpression("^第16题\\|teacher3\\|4\\.0\\|4\\.50\\|")).size() == 1);

        const QString progress = m_dir.filePath("progress.xls");
        client.dialogs.fileNames.enqueue(progress);
        QTest::mouseClick(window->progressExportButton(), Qt::LeftButton);
        const QStringList table = readWithXlrd(progress);
        // The regex accepts 20 or 20.0 whether the cells hold text or numbers: 20 papers, 12
        // marked, 8 left, 60.00%.
        QVERIFY2(
            table.filter(QRegularExpression("^第16题\\|20(\\.0)?\\|12(\\.0)?\\|8(\\.0)?\\|60\\.00%")).size()
                == 1,
            qPrintable(table.join('\n')));
    }

    void samplingOneMarker()
    {
        ClientFixture client(m_server->webBaseUrl(), m_server->tcpPort());
        QVERIFY(client.login("manager1", Password));
        auto window = progressWindow(client);
        QVERIFY(window);
        // teacher2 reviews his marks; teacher3 marks.
        QCOMPARE(QString::fromLatin1(ask(*m_fast, reviewFirst()).left(7)), QStringLiteral("<score>"));
        // Both ids are filled in inside the modal handler and used after it returns.
        QString changedPaper;
        QString sentBackPaper;
        // Runs when viewMarker, further down, opens teacher3's sampling window.
        onNextModal<TFrmZlCY>([&](TFrmZlCY *sampling) {
            const auto closeIt = qScopeGuard([sampling] { sampling->close(); });
            sampling->resize(1366, 768);
            // The third figure is the marker's own count; once it reads 4, both the group and the
            // marker figures have arrived.
            QVERIFY(
                QTest::qWaitFor([&] { return sampling->figureTexts().value(2) == "已评总数:4 份"; }, 5000));
            // Group figures first, 12 marked with a mean of 3.00, then teacher3's 4 marked with a
            // mean of 4.50.
            QCOMPARE(sampling->figureTexts(),
                QStringList({"已评总数:12 份", "已评均分:3.00 分", "已评总数:4 份", "已评均分:4.50 分"}));
            // Only papers above 4.
            sampling->filterSwitch()->setChecked(true);
            // Of teacher3's marks 4, 5, 5, 4, only the two 5s are above 4, so every sample must be
            // a 5.
            sampling->filterOperator()->setCurrentText(">");
            sampling->filterValue()->setText("4");
            // The paper is cleared before each sample, so hasPaper waits for the new paper rather
            // than seeing the old one.
            for (int i = 0; i < 4; ++i) {
                sampling->paper()->clearPaper();
                QTest::mouseClick(sampling->sampleButton(), Qt::LeftButton);
                QVERIFY(QTest::qWaitFor([&] { return sampling->paper()->hasPaper(); }, 5000));
                QCOMPARE(sampling->paper()->input_score, QString("5"));
            }
            // The history loads after the paper does.
            QVERIFY(QTest::qWaitFor([&] { return !sampling->paper()->historyLines().isEmpty(); }, 5000));
            QVERIFY2(sampling->paper()->historyLines().first().contains("teacher3 现分 5"),
                qPrintable(sampling->paper()->historyLines().join('\n')));
            saveScreenshot(sampling, "TFrmZlCY");

            // A new score above the group's maximum (6) is refused and said.
            sampling->newScore()->setText("7");
            // Answers the confirmation with yes.
            client.dialogs.answers.enqueue(true);
            QTest::mouseClick(sampling->submitButton(), Qt::LeftButton);
            QVERIFY(QTest::qWaitFor([&] { return client.dialogs.lastText().startsWith("改分失败"); }, 5000));
            // A score within it is stored; the next sample follows.
            sampling->filterOperator()->setCurrentText("=");
            sampling->filterValue()->setText("5");
            sampling->paper()->clearPaper();
            QTest::mouseClick(sampling->sampleButton(), Qt::LeftButton);
            QVERIFY(QTest::qWaitFor([&] { return sampling->paper()->hasPaper(); }, 5000));
            QVERIFY(QTest::qWaitFor([&] { return !sampling->paper()->historyLines().isEmpty(); }, 5000));
            // The papers teacher3 scored 5, recorded to show that the changed paper was one of
            // them.
            const QString before = stored(
                "SELECT group_concat(paper_id) FROM mk_marks WHERE marker = 'teacher3' AND score_value = 5");
            sampling->newScore()->setText("3");
            client.dialogs.answers.enqueue(true);
            QTest::mouseClick(sampling->submitButton(), Qt::LeftButton);
            QVERIFY(QTest::qWaitFor(
                [&] {
                    // Before the change none of teacher3's marks is 3, so a count of 1 means the
                    // new score is stored.
                    return stored(
                               "SELECT count(*) FROM mk_marks WHERE marker = 'teacher3' AND score_value = 3")
                        == "1";
                },
                5000));
            changedPaper
                = stored("SELECT paper_id FROM mk_marks WHERE marker = 'teacher3' AND score_value = 3");
            QVERIFY(before.split(',').contains(changedPaper));
            // The next sample came by itself: send it back.
            QVERIFY(QTest::qWaitFor([&] { return sampling->paper()->hasPaper(); }, 5000));
            QTest::qWait(200);
            client.dialogs.answers.enqueue(true);
            // Sending the paper back removes teacher3's mark, so a change in his count shows the
            // request took effect.
            const QString marksBefore = stored("SELECT count(*) FROM mk_marks WHERE marker = 'teacher3'");
            QTest::mouseClick(sampling->remarkButton(), Qt::LeftButton);
            QVERIFY(QTest::qWaitFor(
                [&] {
                    return stored("SELECT count(*) FROM mk_marks WHERE marker = 'teacher3'") != marksBefore;
                },
                5000));
            // The change recorded with reason "抽检重评" (re-mark by sampling) identifies the paper
            // sent back.
            sentBackPaper = stored("SELECT paper_id FROM mk_score_changes WHERE reason = '抽检重评'");

            // A message to the marker.
            onNextModal<TfrmMsgSend>([&](TfrmMsgSend *dialog) {
                const auto closeIt = qScopeGuard([dialog] { dialog->close(); });
                QCOMPARE(dialog->windowTitle(), QStringLiteral("发送消息给:teacher3"));
                dialog->memo()->setPlainText(QStringLiteral("请注意第16题的给分标准"));
                saveScreenshot(dialog, "TfrmMsgSend");
                QTest::mouseClick(dialog->sendButton(), Qt::LeftButton);
            });
            QTest::mouseClick(sampling->messageButton(), Qt::LeftButton);
            QTest::qWait(300);
            sampling->close();
        });
        // Opens the sampling window for teacher3's row, which runs the handler above.
        window->viewMarker(markerRow(*window, "teacher3"));

        // The marking workstation gets the message as it comes.
        const QByteArray message = m_normal->nextFrame();
        QVERIFY(message.startsWith("MsgAdmin&"));
        // The frame must fit within MaxAdminMessageFrame.
        QVERIFY(message.size() <= MaxAdminMessageFrame);

        // The changed score is what the marker's review shows.
        QStringList reviewed;
        // Walks back through at most six reviewed papers, collecting their scores, and stops at
        // the first frame that is not a paper.
        ReviewFrame review = parseReviewFrame(ask(*m_normal, reviewFirst()));
        for (int i = 0; i < 6 && review.kind == ReviewKind::Paper; ++i) {
            reviewed << review.score;
            review = parseReviewFrame(
                ask(*m_normal, {"yuejuan", "back_next", Project, Subject, GroupName, Key}));
        }
        QVERIFY2(reviewed.contains("3"), qPrintable(reviewed.join(',')));
        // The paper sent back goes to the next marker who asks.
        QVERIFY(!sentBackPaper.isEmpty());
        // teacher1 keeps scoring 0, at most eight times, until the sent-back paper has a mark.
        for (int i = 0;
             i < 8 && stored("SELECT count(*) FROM mk_marks WHERE paper_id = " + sentBackPaper) == "0"; ++i)
            QVERIFY(ask(*m_zero, score("0")).size() > 0);
        // The sent-back paper was marked by teacher1, the only marker still asking for papers.
        QCOMPARE(
            stored("SELECT marker FROM mk_marks WHERE paper_id = " + sentBackPaper), QString("teacher1"));
    }

    void groupSamplingShowsTheHistory()
    {
        ClientFixture client(m_server->webBaseUrl(), m_server->tcpPort());
        QVERIFY(client.login("manager1", Password));
        auto window = progressWindow(client);
        QVERIFY(window);
        // Depends on samplingOneMarker: the paper it sent back now carries teacher1's mark of 0.
        const QString sentBack = stored("SELECT paper_id FROM mk_score_changes WHERE reason = '抽检重评'");
        const QString markId = stored("SELECT id FROM mk_marks WHERE paper_id = " + sentBack);
        // Runs when the SamplingColumn click below opens the group sampling window.
        onNextModal<TFrmZlCYAll>([&](TFrmZlCYAll *sampling) {
            const auto closeIt = qScopeGuard([sampling] { sampling->close(); });
            sampling->resize(1366, 768);
            QCOMPARE(sampling->windowTitle(), QStringLiteral("题组质量抽检-语文-第16题"));
            QVERIFY(QTest::qWaitFor([&] { return sampling->scoreList()->count() > 0; }, 5000));
            // The first score offered is 0; choosing it fetches the group's papers scored 0, all
            // of them teacher1's.
            QCOMPARE(sampling->scoreList()->itemText(0), QString("0"));
            sampling->scoreList()->setCurrentIndex(0);
            QTest::mouseClick(sampling->fetchButton(), Qt::LeftButton);
            QTableWidget *grid = sampling->paperGrid();
            QVERIFY(QTest::qWaitFor([&] { return grid->rowCount() > 0; }, 5000));
            int row = -1;
            // Every row must be teacher1's; the row whose first column holds the sent-back paper's
            // mark id is kept for clicking.
            for (int i = 0; i < grid->rowCount(); ++i) {
                QCOMPARE(grid->item(i, 1)->text(), QString("teacher1"));
                if (grid->item(i, 0)->text() == markId)
                    row = i;
            }
            QVERIFY(row >= 0);
            // The rows are numbered from 1 under the heading 序号.
            QVERIFY(grid->verticalHeader()->isVisible());
            // The table's corner button is a direct QAbstractButton child; it must read "序号"
            // (number) and be wide enough to show it whole.
            auto *corner = grid->findChild<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly);
            QVERIFY(corner);
            QCOMPARE(corner->text(), QString("序号"));
            QVERIFY(corner->width() >= corner->fontMetrics().horizontalAdvance("序号"));
            // Vertical header numbers run from 1 to the row count.
            QCOMPARE(grid->model()->headerData(0, Qt::Vertical).toString(), QString("1"));
            QCOMPARE(grid->model()->headerData(grid->rowCount() - 1, Qt::Vertical).toString(),
                QString::number(grid->rowCount()));
            // The footer reads "总数:" (total) followed by the row count.
            QCOMPARE(sampling->footer()->text(), "总数:" + QString::number(grid->rowCount()));
            sampling->rowClicked(row);
            // Two history lines: the re-mark that sent back teacher3's 5, and teacher1's current
            // 0.
            QVERIFY(QTest::qWaitFor([&] { return sampling->paper()->historyLines().size() == 2; }, 5000));
            const QStringList lines = sampling->paper()->historyLines();
            QVERIFY2(lines[0].contains("抽检重评") && lines[0].contains("teacher3的5分发回重评"),
                qPrintable(lines.join('\n')));
            QVERIFY2(lines[1].contains("teacher1 现分 0"), qPrintable(lines.join('\n')));
            QCOMPARE(sampling->paper()->input_score, QString("0"));
            saveScreenshot(sampling, "TFrmZlCYAll");
            // The picture is saved as JPEG with the score on it.
            const QString picture = m_dir.filePath("paper.bmp");
            // The chosen name ends in .bmp, and the check looks for the same name ending in .jpg,
            // the form the window writes.
            client.dialogs.fileNames.enqueue(picture);
            QTest::mouseClick(sampling->saveButton(), Qt::LeftButton);
            QVERIFY(QFileInfo(m_dir.filePath("paper.jpg")).size() > 1000);
            sampling->close();
        });
        window->cellClicked(groupRow(window->progressGrid(), Key), TFormYjProgress::SamplingColumn);
        // The history of the changed paper lists the change.
        const QString changed = stored("SELECT paper_id FROM mk_score_changes WHERE reason = '抽检改分'");
        QCOMPARE(stored("SELECT old_score || '>' || new_score || ':' || changed_by FROM mk_score_changes"
                        " WHERE paper_id = "
                     + changed),
            QString("5>3:manager1"));
    }

    void messagesWaitForAReviewAndKickEndsASession()
    {
        // teacher2 is still in review: the message waits for his next paper.
        ClientFixture client(m_server->webBaseUrl(), m_server->tcpPort());
        QVERIFY(client.login("manager1", Password));
        // teacher2 goes back into review, so a message to him must wait.
        QCOMPARE(QString::fromLatin1(ask(*m_fast, reviewFirst()).left(7)), QStringLiteral("<score>"));
        // A separate wire connection for the manager sends the message.
        auto manager = WireClient::loggedIn(m_server->tcpPort(), "manager1", Password);
        QVERIFY(manager);
        QCOMPARE(manager->ask({"setting", "sendMsg", Project, Subject, Key, "teacher2", "请暂停"}),
            QStringLiteral("sendMsg&success"));
        // No frame arrives while he reviews; his next request brings the GBK-encoded message
        // first, then the paper.
        QVERIFY(m_fast->noFrameWithin(300));
        QVERIFY(m_fast->sendLine(next()));
        QCOMPARE(m_fast->nextFrame(), moheng::toGbk(QStringLiteral("MsgAdmin&请暂停")));
        QVERIFY(m_fast->nextFrame().size() > 200);

        // The online list: teacher3 reviews, teacher2 and teacher1 mark.
        QVERIFY(ask(*m_normal, reviewFirst()).size() > 150);
        // A second teacher2 session, through the client, is listed as idle with no project.
        ClientFixture marker(m_server->webBaseUrl(), m_server->tcpPort());
        QVERIFY(marker.login("teacher2", Password));
        TFormOnline online(*client.context, client.window.get());
        online.resize(1366, 768);
        online.show();
        // Waits until at least six sessions are listed.
        QVERIFY(QTest::qWaitFor([&] { return online.rowTexts().size() >= 6; }, 5000));
        const QStringList rows = online.rowTexts();
        // account|state|marked|re-marked|project
        const auto has
            = [&rows](const QString &pattern) { return !rows.filter(QRegularExpression(pattern)).isEmpty(); };
        // The fields are account|state|marked|re-marked|project, where 阅卷 is marking, 空闲 is idle
        // and 回评 is review; teacher2 has marked 4.
        QVERIFY2(has("^teacher1\\|阅卷\\|\\d+\\|0\\|" + Project + "$"), qPrintable(rows.join('\n')));
        QVERIFY2(has("^teacher2\\|阅卷\\|4\\|0\\|" + Project + "$"), qPrintable(rows.join('\n')));
        QVERIFY2(has("^teacher2\\|空闲\\|4\\|0\\|$"), qPrintable(rows.join('\n')));
        QVERIFY2(has("^teacher3\\|回评\\|\\d+\\|0\\|" + Project + "$"), qPrintable(rows.join('\n')));
        // The label shows the number of rows followed by "人" (people).
        QCOMPARE(online.countLabel()->text(), QStringLiteral("%1人").arg(rows.size()));
        saveScreenshot(&online, "TFormOnline");

        // teacher2 forced off: his sessions end, the main window says so,
        // and the paper he held goes to the next marker who asks.
        const QString held
            = stored("SELECT paper_id FROM mk_holds WHERE marker = 'teacher2' AND group_id = " + groupId());
        QVERIFY(!held.isEmpty());
        int row = 0;
        // Stops at the first teacher2 row, whichever of his two sessions it is.
        while (!online.rowTexts().value(row).startsWith("teacher2|"))
            ++row;
        online.kick(row);
        // The kicked row leaves the list at once.
        QCOMPARE(online.rowTexts().size(), rows.size() - 1);
        QTest::qWait(300); // the request leaves through the event loop
        // If the server does not close the connection, the last 2000 characters of its log are
        // printed before failing.
        if (!m_fast->waitForClosedByServer()) {
            QFile log(m_server->logPath());
            log.open(QIODevice::ReadOnly);
            qWarning().noquote() << log.readAll().right(2000);
            QFAIL("teacher2's marking connection is still open");
        }
        // The client session's dialogs show "与服务器连接断开!", the disconnected message.
        QVERIFY(QTest::qWaitFor(
            [&] { return marker.dialogs.texts().contains(QStringLiteral("与服务器连接断开!")); }, 5000));
        // The paper teacher2 held is back in the queue.
        QCOMPARE(stored("SELECT count(*) FROM mk_queue WHERE paper_id = " + held), QString("1"));
        // teacher1 scores 0, at most eight times, until he holds the paper or has marked it;
        // either outcome passes.
        for (int i = 0; i < 8 && stored("SELECT marker FROM mk_holds WHERE paper_id = " + held) != "teacher1"
             && stored("SELECT count(*) FROM mk_marks WHERE paper_id = " + held) == "0";
             ++i)
            QVERIFY(!ask(*m_zero, score("0")).isNull());
        QVERIFY(stored("SELECT marker FROM mk_holds WHERE paper_id = " + held) == "teacher1"
            || stored("SELECT marker FROM mk_marks WHERE paper_id = " + held) == "teacher1");
    }

    // The project tree names the project with its grade, as every project
    // list does.
    void progressBySchoolAndItsSummary()
    {
        ClientFixture client(m_server->webBaseUrl(), m_server->tcpPort());
        QVERIFY(client.login("manager1", Password));
        TFrmAllProgress window(*client.context, client.window.get());
        window.resize(1366, 768);
        window.show();
        // This list shows the project with its grade, so the Listed form is looked for.
        QVERIFY(QTest::qWaitFor([&] { return window.projectCombo()->findText(Listed) >= 0; }, 5000));
        window.projectCombo()->setCurrentText(Listed);
        window.subjectCombo()->setCurrentText(Subject);
        window.query();
        QVERIFY(QTest::qWaitFor([&] { return window.schoolGrid()->topLevelItemCount() > 0; }, 5000));
        QCOMPARE(window.windowTitle(), "科目:" + Listed + " " + Subject);
        QTreeWidget *groups = window.groupGrid();
        QString yw16;
        // Group grid columns are name, total, marked and left, so the group reads 20, the stored
        // mark count, and 20 minus that count.
        for (int i = 0; i < groups->topLevelItemCount(); ++i) {
            if (groups->topLevelItem(i)->text(0) == GroupName)
                yw16 = QStringList{groups->topLevelItem(i)->text(1), groups->topLevelItem(i)->text(2),
                    groups->topLevelItem(i)->text(3)}
                           .join('|');
        }
        const QString marked = stored(
            "SELECT count(*) FROM mk_marks m JOIN mk_papers p ON p.id = m.paper_id WHERE p.group_id = "
            + groupId());
        QCOMPARE(yw16, QString("20|%1|%2").arg(marked).arg(20 - marked.toInt()));
        saveScreenshot(&window, "TFrmAllProgress");

        // Runs when schoolClicked opens the per-school detail; its footer starts with "完成总量: "
        // (total done).
        onNextModal<TFrmSubjectGerenProgress>([&](TFrmSubjectGerenProgress *detail) {
            const auto closeIt = qScopeGuard([detail] { detail->close(); });
            QVERIFY(QTest::qWaitFor([&] { return detail->grid()->topLevelItemCount() > 0; }, 5000));
            QVERIFY(detail->footerText().startsWith(QStringLiteral("完成总量: ")));
            saveScreenshot(detail, "TFrmSubjectGerenProgress");
            detail->close();
        });
        window.schoolClicked(0);

        // The summary goes to the chosen folder, in a folder named after the project.
        client.dialogs.fileNames.enqueue(m_dir.path());
        QTest::mouseClick(window.summaryButton(), Qt::LeftButton);
        // Success starts with "复制成功科目:" (copied subject).
        QVERIFY(QTest::qWaitFor([&] { return client.dialogs.lastText().startsWith("复制成功科目:"); }, 5000));
        QVERIFY2(window.summaryPath().startsWith(m_dir.path() + "/" + Listed + "/"),
            qPrintable(window.summaryPath()));
        const QStringList summary = readWithXlrd(window.summaryPath());
        QVERIFY2(summary.join('\n').contains("科目:语文") && summary.join('\n').contains("题:第16题|余:"),
            qPrintable(summary.join('\n')));
        // A second summary of the same subject is refused with "已经复制过科目:语文 " (already copied).
        QTest::mouseClick(window.summaryButton(), Qt::LeftButton);
        QCOMPARE(client.dialogs.lastText(), QStringLiteral("已经复制过科目:语文 "));
    }

    // The per-marker report with names to mask and a project name holding a
    // path character, given by a scripted server; the same report from the
    // reference server's task quotas is checked in test_schoolquotas.
    void unfinishedReportMasksNames()
    {
        // A scripted peer plays the server, and the context is built by hand around it.
        ScriptedPeer peer;
        ServerConnection connection;
        SessionValues session;
        // The session's server address becomes the prefix of the report's file name.
        session.ServerAddress = QStringLiteral("10.0.0.8");
        ScriptedDialogs dialogs;
        QTemporaryDir dir;
        ClientSettings settings(dir.filePath(QStringLiteral("client_setting.ini")));
        AppContext context{connection, session, dialogs, settings};
        connection.setAddr(QStringLiteral("127.0.0.1"));
        connection.setPort(QString::number(peer.port()));
        connection.Connect();
        QVERIFY(peer.waitForClient() && QTest::qWaitFor([&] { return connection.isConnected(); }, 5000));
        TFrmAllProgress window(context);
        window.show();
        // Showing the window requests the project and subject list.
        QVERIFY(peer.waitForReceived("getxmsubject&main&form\r\n"));
        // The project name holds a '/', and the single subject is 数学.
        peer.writeFrame(moheng::toGbk(QStringLiteral(
            "getxmsubjectsuccess&<xm name=\"期末/联考\"><subject name=数学>x</subject></xm>")));
        QVERIFY(QTest::qWaitFor([&] { return window.subjectCombo()->currentText() == "数学"; }, 5000));
        window.query();
        QVERIFY(peer.waitForReceived(
            moheng::toGbk(QStringLiteral("setting&getAllProgressDetail&期末/联考&数学\r\n"))));
        // The reply gives group G2's counts, each school's marks (school), and each school's task
        // quota (school_renwu): B has marked 1 of 5 and C 0 of 3.
        peer.writeFrame(moheng::toGbk(QStringLiteral(
            "getYjProgress&success&<tizu name=G2><yj_count>5</yj_count><no_count>5</no_count></tizu>"
            "<school name=B><tz>G2</tz><yj_count>1</yj_count></school><school "
            "name=C><tz>G2</tz><yj_count>0</yj_count></school>"
            "<school_renwu name=B><tz>G2</tz><yj_count>5</yj_count></school_renwu>"
            "<school_renwu name=C><tz>G2</tz><yj_count>3</yj_count></school_renwu>")));
        QVERIFY(QTest::qWaitFor([&] { return window.schoolGrid()->topLevelItemCount() == 2; }, 5000));
        // Column 4 of the first school row says "未完成任务" (task unfinished).
        QCOMPARE(window.schoolGrid()->topLevelItem(0)->text(4), QStringLiteral("未完成任务"));
        dialogs.fileNames.enqueue(dir.path());
        QTest::mouseClick(window.reportButton(), Qt::LeftButton);
        QVERIFY(
            peer.waitForReceived(moheng::toGbk(QStringLiteral("setting&getDankeNotAll&期末/联考&数学\r\n"))));
        // One marker has marked 1 of a task of 5; the other has a task of 3 and no marked entry.
        peer.writeFrame(moheng::toGbk(QStringLiteral(
            "getDankeNotAll&success&<yjer "
            "name=13912345678王五><sc>B</sc><tizu>G2</tizu><yj_count>1</yj_count></yjer>"
            "<rw_yjer name=13912345678王五><sc>B</sc><tizu>G2</tizu><yj_count>5</yj_count></rw_yjer>"
            "<rw_yjer name=李四><sc>C</sc><tizu>G2</tizu><yj_count>3</yj_count></rw_yjer>")));
        QVERIFY(QTest::qWaitFor([&] { return dialogs.lastText() == QStringLiteral("数学统计成功!"); }, 5000));
        // The project's name loses its path character in the folder's name.
        QCOMPARE(window.reportPath(), dir.filePath("期末联考/10.0.0.8_单科任务未完成个人详情.xls"));
        const QStringList report = readWithXlrd(window.reportPath());
        QVERIFY2(report.contains("#单科任务未完成个人详情"), qPrintable(report.join('\n')));
        QVERIFY2(report.contains("学校|账号/姓名|科目|题组|任务|剩余"), qPrintable(report.join('\n')));
        // A name led by eleven digits keeps the first seven and masks the last four; the remaining
        // count is 5 minus 1, which is 4.
        QVERIFY2(report.contains("B|1391234****王五|数学|G2|5.0|4.0"), qPrintable(report.join('\n')));
        // A name without digits gets "****" in front, and a marker with no marks shows "未开始" (not
        // started).
        QVERIFY2(report.contains("C|****李四|数学|G2|3.0|未开始"), qPrintable(report.join('\n')));
        // Reporting the same subject again gets the message "数学 已经复制过了!" (already copied).
        QTest::mouseClick(window.reportButton(), Qt::LeftButton);
        QVERIFY(peer.waitForReceived(moheng::toGbk(QStringLiteral("setting&getDankeNotAll"))));
        peer.writeFrame(moheng::toGbk(QStringLiteral("getDankeNotAll&success&")));
        QVERIFY(QTest::qWaitFor(
            [&] { return dialogs.lastText() == QStringLiteral("数学 已经复制过了!"); }, 5000));
    }
};

// Creates the application and runs the private slots in declaration order.
QTEST_MAIN(TestQualityWindows)
#include "test_qualitywindows.moc"
