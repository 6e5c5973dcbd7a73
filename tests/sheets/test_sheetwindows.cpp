// 试卷查询 and 试卷图像查询 through their widgets against the real server on
// the demo exam (with sheets missing, absent examinees with scores and
// exceptional sheets): every page's figures against the database (read with
// sqlite3), the marks where the markers put them, files read back by outside
// readers (Python's zipfile and xlrd, ImageMagick's identify), and a
// screenshot of every page with data at 1366 x 768.
#include "core/gbk.h"
#include "server/demo/sheetdemo.h"
#include "session/sessionfixture.h"
#include "sheets/tfrmsjimagesearch.h"
#include "sheets/tfrmsjsearch.h"
#include "support/referenceserver.h"
#include "support/sqlitequery.h"
#include "ui/imageview/imageview.h"
#include "uisupport/artifacts.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString AdminPassword = QStringLiteral("admin-test-pw");
const QString Password = QStringLiteral("907718");
const QString Project = QStringLiteral("2026年高二期末联考");
// The project as the project lists name it, with its grade.
const QString Listed = QStringLiteral("2026年高二期末联考(高二)");
const QString Math = QStringLiteral("数学");
// The server's demo and m_plan are built from this one count, so the plan's lists name the
// examinees the server actually loaded.
const int Examinees = moheng::server::SheetDemoPlan::MinExaminees;

// On a timeout after 20 s or a nonzero exit, returns "<program failed: stderr>" instead of output,
// so the comparison that follows fails and shows why. Output is trimmed, dropping the newline that
// print adds.
QString run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(20000) || process.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>")
            .arg(program, QString::fromUtf8(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Exact text match; returns false when the entry is absent, so the caller's QVERIFY fails instead
// of the box silently keeping its current item.
bool pick(QComboBox *box, const QString &text)
{
    const int index = box->findText(text);
    if (index < 0)
        return false;
    box->setCurrentIndex(index);
    return true;
}

// A missing item gives an empty string, so the list keeps one entry per row and lines up with the
// expected list.
QStringList column(QTableWidget *grid, int c)
{
    QStringList values;
    for (int r = 0; r < grid->rowCount(); ++r)
        values << (grid->item(r, c) ? grid->item(r, c)->text() : QString());
    return values;
}

// Each row becomes its first `columns` cells joined with '|', one row per line: the shape the
// tests compare against the db() results.
QString rows(QTableWidget *grid, int columns)
{
    QStringList lines;
    for (int r = 0; r < grid->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < columns; ++c)
            cells << (grid->item(r, c) ? grid->item(r, c)->text() : QString());
        lines << cells.join(u'|');
    }
    return lines.join(u'\n');
}

void doubleClickCell(QTableWidget *grid, int row, int c)
{
    // A double-click is a press and release, then the second press: the
    // view acts on the cell pressed first.
    const QRect rect = grid->visualItemRect(grid->item(row, c));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
}

} // namespace

// Qt Test runs these slots in declaration order on one server, client and search window, and later
// slots build on earlier ones. The image-window slot expects 第17题 and 第19题 of 20260002 to be at 9
// each, which the re-marking slot sets; the project and subject picked in initTestCase stay
// selected throughout.
class TestSheetWindows : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ReferenceServer> m_server;
    std::unique_ptr<ClientFixture> m_client;
    std::unique_ptr<TFrmSjSearch> m_window;
    // Examinees lists (absent with scores, missing, exceptional) and the score the demo data was
    // made with.
    moheng::server::SheetDemoPlan m_plan = moheng::server::sheetDemoPlan(Examinees);
    // Files chosen through the scripted dialogs go here and vanish with the test.
    QTemporaryDir m_files;

    QString db(const QString &sql) { return sqliteQuery(m_server->databasePath(), sql); }
    ScriptedDialogs &dialogs() { return m_client->dialogs; }
    // Polls the texts the scripted dialogs have shown for up to 20 s. Callers usually clear the
    // dialogs first, so that an identical earlier message cannot satisfy the wait.
    bool waitMessage(const QString &text)
    {
        return QTest::qWaitFor([&] { return dialogs().texts().contains(text); }, 20000);
    }
    void shot(QWidget *window, const QString &name)
    {
        // A short pause lets the page repaint before it is captured.
        QTest::qWait(150);
        QVERIFY(!saveScreenshot(window, name).isEmpty());
    }
    void openPage(int page)
    {
        // The brief wait lets the page's show handling run before buttons are searched.
        m_window->pages()->setCurrentIndex(page);
        QTest::qWait(50);
    }
    QPushButton *button(const QString &text)
    {
        // Only the current page's buttons, matched on the exact text: openPage() must come first,
        // and leading spaces such as in " 调取试卷" are part of the text.
        for (QPushButton *b : m_window->pages()->currentWidget()->findChildren<QPushButton *>()) {
            if (b->text() == text)
                return b;
        }
        return nullptr;
    }
    void click(const QString &text)
    {
        QPushButton *b = button(text);
        // On a missing button the failure message names the text looked for.
        QVERIFY2(b, qPrintable(text));
        QTest::mouseClick(b, Qt::LeftButton);
    }

private slots:
    void initTestCase()
    {
        ReferenceServer::Options options;
        options.demoExaminees = Examinees;
        // Demo examinees as in m_plan, so the database and the plan describe the same exam.
        m_server = std::make_unique<ReferenceServer>(options);
        QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
        m_client = std::make_unique<ClientFixture>(m_server->webBaseUrl(), m_server->tcpPort());
        QVERIFY(m_client->login("admin", AdminPassword));
        // Built on the logged-in client's context, with the client's main window as parent.
        m_window = std::make_unique<TFrmSjSearch>(*m_client->context, m_client->window.get());
        // The screenshot size; the re-marking slot checks the window returns to it after full
        // screen.
        m_window->resize(1366, 768);
        m_window->show();
        // The project list loads asynchronously; picking before it is filled would fail.
        QVERIFY(QTest::qWaitFor([&] { return m_window->projectCombo()->count() > 0; }, 10000));
        QVERIFY(pick(m_window->projectCombo(), Listed));
        QVERIFY(pick(m_window->subjectCombo(), Math));
    }
    void cleanupTestCase()
    {
        // Reverse order of creation: the window uses the client's context, and the client talks to
        // the server.
        m_window.reset();
        m_client.reset();
        m_server.reset();
    }

    void fitsSmallScreens()
    {
        // The minimum hint must fit 1280 x 720, so the window can shrink below the 1366 x 768 it
        // is tested at.
        const QSize hint = m_window->minimumSizeHint();
        QVERIFY2(hint.width() <= 1280 && hint.height() <= 720,
            qPrintable(QStringLiteral("%1x%2").arg(hint.width()).arg(hint.height())));
    }

    // An absent examinee's front carries the score a marker gave on 第17题:
    // it is drawn at the group's rectangle, and the saved JPEG is the page.
    void searchShowsTheMarksWhereTheyWereGiven()
    {
        openPage(TFrmSjSearch::SearchPage);
        const QString number = m_plan.absentWithScores[0];
        // A too-short number, which the front button must ignore.
        m_window->examNumberEdit()->setText("20");
        QTest::mouseClick(m_window->frontButton(), Qt::LeftButton);
        // Gives any reply time to arrive, so the emptiness check below means something.
        QTest::qWait(200);
        QVERIFY(m_window->sheetView()->IsEmpty()); // two characters: nothing was sent
        m_window->examNumberEdit()->setText(number);
        QTest::mouseClick(m_window->frontButton(), Qt::LeftButton);
        TImageV *view = m_window->sheetView();
        QVERIFY(QTest::qWaitFor([&] { return !view->IsEmpty(); }, 20000));
        // The view holds the whole page, at the size the saved JPEG must also have.
        QCOMPARE(QSize(view->bitmap().Width(), view->bitmap().Height()), QSize(2480, 3508));
        const int h = view->GetObjFromName("xiaoti_score");
        QVERIFY(h >= 0);
        QCOMPARE(view->ObjText(h), m_plan.score);
        // The group's geometry is ';'-separated parts whose first part starts with x,y. For
        // "100,200,…" the score must sit at (150,200): 50 to the right of the group's left edge,
        // level with its top.
        const QStringList rect
            = db("SELECT geometry FROM mk_groups WHERE page_key = '" + m_plan.scoredGroup + "'")
                  .split(u';')
                  .first()
                  .split(u',');
        QCOMPARE(QPoint(view->ObjLeft(h), view->ObjTop(h)), QPoint(rect[0].toInt() + 50, rect[1].toInt()));
        shot(m_window.get(), "sjsearch_search");

        // The dialog returns an upper-case suffix, yet the file is expected under the lower-case
        // ".jpg".
        const QString chosen = m_files.filePath("sheet.JPG");
        dialogs().fileNames.enqueue(chosen);
        click("保存试卷图像");
        const QString saved = m_files.filePath("sheet.jpg");
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(saved); }, 5000));
        // ImageMagick's identify confirms format and size independently of the window's own code.
        QCOMPARE(run("/usr/bin/identify", {"-format", "%m %wx%h", saved}), QString("JPEG 2480x3508"));

        // A number of full length with no sheet, asked for through the back button.
        m_window->examNumberEdit()->setText("99999999");
        QTest::mouseClick(m_window->backButton(), Qt::LeftButton);
        QVERIFY(waitMessage("指定考号试卷不存在."));
    }

    void uploadStatisticsMatchTheDatabase()
    {
        openPage(TFrmSjSearch::UploadPage);
        click("查看统计");
        QTableWidget *schools = m_window->schoolGrid();
        QVERIFY(QTest::qWaitFor([&] { return schools->rowCount() > 0; }, 10000));
        // Per school: examinees, those with a 数学 sheet (count(s.id) counts matched rows only), and
        // the difference as missing; the LEFT JOIN keeps examinees without a sheet.
        const QString expected
            = db("SELECT e.school, count(*), count(s.id), count(*) - count(s.id) FROM examinees e"
                 " LEFT JOIN exam_sheets s ON s.subject = '数学' AND s.exam_number = e.exam_number"
                 " GROUP BY e.school ORDER BY e.school");
        QCOMPARE(rows(schools, 4), expected);
        // The classes of the school double-clicked, read from that grid.
        const QString school = schools->item(1, 0)->text();
        doubleClickCell(schools, 1, 0);
        QVERIFY(QTest::qWaitFor([&] { return m_window->classGrid()->rowCount() > 0; }, 10000));
        QCOMPARE(rows(m_window->classGrid(), 4),
            db("SELECT e.class_name, count(*), count(s.id), count(*) - count(s.id) FROM examinees e LEFT JOIN"
               " exam_sheets s ON s.subject = '数学' AND s.exam_number = e.exam_number WHERE e.school = '"
                + school + "' GROUP BY e.class_name ORDER BY e.class_name"));
        shot(m_window.get(), "sjsearch_upload");

        const QString path = m_files.filePath("missing.xls");
        dialogs().fileNames.enqueue(path);
        dialogs().clear();
        click("下载漏传名单");
        QVERIFY(waitMessage("下载成功!"));
        // xlrd reads column 1 of every row after the header; sorted and joined, it must equal the
        // plan's missing 数学 numbers sorted the same way.
        const QString numbers = run("/usr/bin/python3",
            {"-c",
                "import sys, xlrd\ns = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                "print(','.join(sorted(s.cell_value(r, 1) for r in range(1, s.nrows))))",
                path});
        QStringList expectedNumbers = m_plan.missingMath;
        expectedNumbers.sort();
        QCOMPARE(numbers, expectedNumbers.join(u','));
    }

    void summaryMatchesTheDatabase()
    {
        openPage(TFrmSjSearch::SummaryPage);
        // This page covers both subjects, so the subject box is hidden.
        QVERIFY(!m_window->subjectCombo()->isVisible());
        click("查看统计");
        QTableWidget *grid = m_window->summaryGrid();
        QVERIFY(QTest::qWaitFor([&] { return grid->rowCount() > 0; }, 10000));
        QCOMPARE(grid->columnCount(), 3);
        // In SQLite a comparison is 0 or 1, so sum() counts each subject's sheets; the inner JOIN
        // leaves out schools without any sheet.
        QCOMPARE(rows(grid, 3),
            db("SELECT e.school, sum(s.subject = '数学'), sum(s.subject = '语文') FROM examinees e JOIN "
               "exam_sheets s"
               " ON s.exam_number = e.exam_number GROUP BY e.school ORDER BY e.school"));
        shot(m_window.get(), "sjsearch_summary");
        // The missing-sheet report where the user chose, with counts as numbers.
        const QString path = m_files.filePath("report.xls");
        dialogs().fileNames.enqueue(path);
        dialogs().clear();
        click("下载全体漏传汇总表");
        QVERIFY(waitMessage("下载漏传表成功!"));
        // Prints the header of column 7, the xlrd cell type of the first count (2 means a number),
        // and the data row count, which must equal the missing 数学 plus missing 语文 sheets.
        const QString counts = run("/usr/bin/python3",
            {"-c",
                "import sys, xlrd\ns = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                "print(s.cell_value(0, 7), s.cell_type(1, 7), s.nrows - 1)",
                path});
        QCOMPARE(counts,
            QStringLiteral("缺失科目数 2 %1").arg(m_plan.missingMath.size() + m_plan.missingChinese.size()));
    }

    void absentExamineesWithScores()
    {
        openPage(TFrmSjSearch::AbsentPage);
        click("查看统计");
        QTableWidget *grid = m_window->absentGrid();
        QVERIFY(QTest::qWaitFor([&] { return grid->rowCount() > 0; }, 10000));
        // Those with a mark, and those whose objective score is above 0.
        const QStringList numbers
            = db("SELECT s.exam_number FROM exam_sheets s WHERE s.subject = '数学' AND"
                 " s.state = 'absent' AND (EXISTS (SELECT 1 FROM mk_marks m JOIN mk_papers p"
                 " ON p.id = m.paper_id WHERE p.sheet_id = s.id) OR EXISTS (SELECT 1 FROM"
                 " exam_objective_scores o WHERE o.sheet_id = s.id AND o.score > 0))"
                 " ORDER BY s.exam_number")
                  .split(u'\n');
        QCOMPARE(column(grid, 0), numbers);
        for (const QString &number : m_plan.absentWithScores)
            QCOMPARE(grid->item(int(numbers.indexOf(number)), 2)->text(), m_plan.score);
        // A double-click on column 3 of a row loads that sheet into absentView.
        doubleClickCell(grid, 0, 3);
        QVERIFY(QTest::qWaitFor([&] { return !m_window->absentView()->IsEmpty(); }, 10000));
        shot(m_window.get(), "sjsearch_absent");
        // Deleting: asked, then the sheet and its marks go.
        dialogs().answers.enqueue(true);
        dialogs().clear();
        // A double-click on column 5 deletes the second row's sheet.
        doubleClickCell(grid, 1, 5);
        QVERIFY(waitMessage("删除成功!!,请刷新显示"));
        QCOMPARE(dialogs().questions.last(), QStringLiteral("确定要删除  %1 的试卷么?").arg(numbers[1]));
        QCOMPARE(db("SELECT count(*) FROM exam_sheets WHERE subject = '数学' AND exam_number = '" + numbers[1]
                     + "'"),
            QString("0"));
    }

    void exceptionalSheets()
    {
        openPage(TFrmSjSearch::ExceptPage);
        click("显示异常信息统计");
        QTableWidget *grid = m_window->exceptGrid();
        QVERIFY(QTest::qWaitFor([&] { return grid->rowCount() > 0; }, 10000));
        // Both sides sorted: the grid must list exactly the plan's exceptional numbers in order.
        QStringList numbers = m_plan.exceptional;
        numbers.sort();
        QCOMPARE(column(grid, 0), numbers);
        doubleClickCell(grid, 0, 2);
        QVERIFY(QTest::qWaitFor([&] { return !m_window->exceptView()->IsEmpty(); }, 10000));
        shot(m_window.get(), "sjsearch_except");

        dialogs().clear();
        click("复制异常图像");
        QVERIFY(waitMessage("异常试卷处理结束."));
        // The folder dialog returns m_files, where the archive is written as 异常图像.zip.
        dialogs().fileNames.enqueue(m_files.path());
        click("下载异常图像");
        QVERIFY(waitMessage("下载成功!"));
        const QString listing = run("/usr/bin/python3",
            {"-c", "import sys, zipfile\nprint(' '.join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))",
                m_files.filePath("异常图像.zip")});
        // Two exceptional sheets, each with its front and back TIFF.
        QCOMPARE(listing,
            QStringLiteral("%1_back.tif %1_front.tif %2_back.tif %2_front.tif").arg(numbers[0], numbers[1]));
        // Again with the folder dialog cancelled: the same folder, and the
        // archive there is not replaced without asking (the test says no).
        dialogs().clear();
        click("下载异常图像");
        QVERIFY(QTest::qWaitFor([&] { return !dialogs().questions.isEmpty(); }, 10000));
        // A moment after the question, to be sure no success message follows the refusal.
        QTest::qWait(100);
        QVERIFY(!dialogs().texts().contains("下载成功!"));

        click("重评对应页面题组");
        QVERIFY(waitMessage("异常试卷处理结束."));
        // No subject filter: after re-marking, no exceptional sheet remains in any subject.
        QCOMPARE(db("SELECT count(*) FROM exam_sheets WHERE state = 'exceptional'"), QString("0"));
    }

    // Named re-marking changes exactly the region fetched.
    void remarkingChangesThatRegionOnly()
    {
        openPage(TFrmSjSearch::RemarkPage);
        QVERIFY(QTest::qWaitFor([&] { return m_window->groupCombo()->count() > 0; }, 10000));
        QVERIFY(pick(m_window->groupCombo(), "第17题"));
        const QString number = QStringLiteral("20260002");
        // Number and total of all marks beforehand; total() gives 0.0 rather than NULL when there
        // are none.
        const QString before = db("SELECT count(*) || ':' || total(score_value) FROM mk_marks");
        m_window->remarkExamEdit()->setText(number);
        click(" 调取试卷");
        TImageV *view = m_window->remarkView();
        QVERIFY(QTest::qWaitFor([&] { return !view->IsEmpty(); }, 10000));
        view->setFocus();
        // "F" shows the region alone over the screen, and puts it back.
        QTest::keyClick(view, Qt::Key_F);
        QVERIFY(m_window->isRemarkFullScreen() && m_window->isFullScreen());
        QVERIFY(!m_window->groupCombo()->isVisible() && !m_window->projectCombo()->isVisible());
        QVERIFY(m_window->remarkHost()->isVisible());
        QTest::keyClick(view, Qt::Key_F);
        QVERIFY(!m_window->isRemarkFullScreen() && !m_window->isFullScreen());
        QVERIFY(m_window->groupCombo()->isVisible() && m_window->projectCombo()->isVisible());
        // Leaving full screen restores the size from before.
        QCOMPARE(m_window->size(), QSize(1366, 768));
        QTest::keyClicks(view, "9");
        QCOMPARE(view->ObjText(view->GetObjFromName("score")), QString("9"));
        shot(m_window.get(), "sjsearch_remark");
        dialogs().clear();
        // Return submits the typed score.
        QTest::keyClick(view, Qt::Key_Return);
        QVERIFY(waitMessage("回评成功!"));
        const QString paper
            = "SELECT p.id FROM mk_papers p JOIN mk_groups g ON g.id = p.group_id JOIN exam_sheets s"
              " ON s.id = p.sheet_id WHERE g.page_key = 'gk26sx17' AND s.subject = '数学' AND"
              " s.exam_number = '"
            + number + "'";
        QCOMPARE(db("SELECT score || ' ' || marker FROM mk_marks WHERE paper_id = (" + paper + ")"),
            QString("9 admin"));
        // Exactly one mark more and 9 more in total, formatted with one decimal as SQLite prints a
        // real. For "40:300.0" before, the expected value is "41:309.0".
        QCOMPARE(db("SELECT count(*) || ':' || total(score_value) FROM mk_marks"),
            QStringLiteral("%1:%2")
                .arg(before.section(':', 0, 0).toInt() + 1)
                .arg(before.section(':', 1).toDouble() + 9, 0, 'f', 1));
        // The change log records the new score for the same paper.
        QCOMPARE(db("SELECT new_score FROM mk_score_changes WHERE paper_id = (" + paper + ")"), QString("9"));

        // A group with sub-questions: three fields, their scores as one line.
        QVERIFY(pick(m_window->groupCombo(), "第19题"));
        click(" 调取试卷");
        QVERIFY(QTest::qWaitFor([&] { return m_window->subQuestionFields().size() == 3; }, 10000));
        const QList<QLineEdit *> fields = m_window->subQuestionFields();
        dialogs().clear();
        QTest::keyClicks(fields[0], "3");
        // Return after the first two fields does not submit; the running total shows 3 + 4 = 7.
        QTest::keyClick(fields[0], Qt::Key_Return);
        QTest::keyClicks(fields[1], "4");
        QTest::keyClick(fields[1], Qt::Key_Return);
        QCOMPARE(m_window->subTotalLabel()->text(), QString("合计:7"));
        QTest::keyClicks(fields[2], "2");
        QTest::keyClick(fields[2], Qt::Key_Return);
        QVERIFY(waitMessage("回评成功!"));
        // The sub-question scores are stored as one line, "<3><4><2>", with 9.0 as their sum.
        QCOMPARE(
            db("SELECT m.score || ' ' || m.score_value FROM mk_marks m JOIN mk_papers p ON p.id = m.paper_id "
               "JOIN"
               " mk_groups g ON g.id = p.group_id JOIN exam_sheets s ON s.id = p.sheet_id WHERE g.page_key ="
               " 'gk26sx19' AND s.exam_number = '"
                + number + "'"),
            QString("<3><4><2> 9.0"));
    }

    void imageWindowShowsSidesAndDetail()
    {
        // A second window, child of the search window and destroyed at the end of the slot.
        TfrmSjImageSearch window(*m_client->context, m_window.get());
        window.resize(1366, 768);
        window.show();
        QVERIFY(QTest::qWaitFor([&] { return window.projectCombo()->count() > 0; }, 10000));
        QVERIFY(pick(window.projectCombo(), Listed));
        QVERIFY(pick(window.subjectCombo(), Math));
        window.examNumberEdit()->setText("20260002");
        QTest::mouseClick(window.button(TfrmSjImageSearch::Search::Detail), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !window.sheetView()->IsEmpty(); }, 20000));
        // The objective score as printf %g gives it; empty when the sheet has none.
        const QString objective
            = db("SELECT printf('%g', o.score) FROM exam_objective_scores o JOIN exam_sheets s"
                 " ON s.id = o.sheet_id WHERE s.subject = '数学' AND s.exam_number = '20260002'");
        // The 客观分 line appears only when there is an objective score.
        const QString objectiveLine
            = objective.isEmpty() ? QString() : QStringLiteral("客观分:%1\n").arg(objective);
        // The subjective 18 is 第17题 and 第19题 at 9 each, set by the re-marking slot. The total adds
        // the objective score: with 12.5 it reads 总分:30.5, and with none, 18.
        QCOMPARE(window.detailMemo()->toPlainText(),
            QStringLiteral("考号:20260002\n总分:%1\n%2主观分:18\n第17题 得分:9\n第19题 得分:9")
                .arg(QString::number(18 + objective.toDouble()), objectiveLine));
        QVERIFY(window.detailMemo()->isVisible());
        shot(&window, "sjimagesearch_detail");
        // Chosen without a suffix; the window writes the file with ".jpg" appended.
        const QString chosen = m_files.filePath("detail");
        dialogs().fileNames.enqueue(chosen);
        QTest::mouseClick(window.saveButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(chosen + ".jpg"); }, 5000));
        QCOMPARE(
            run("/usr/bin/identify", {"-format", "%m %wx%h", chosen + ".jpg"}), QString("JPEG 2480x3508"));
        QTest::mouseClick(window.button(TfrmSjImageSearch::Search::Back), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !window.sheetView()->IsEmpty(); }, 20000));
        // The detail memo belongs to the detail search only; showing the back hides it.
        QVERIFY(!window.detailMemo()->isVisible());
        shot(&window, "sjimagesearch_back");
    }
};

QTEST_MAIN(TestSheetWindows)
#include "test_sheetwindows.moc"
