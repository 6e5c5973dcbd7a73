// The three roster windows through their real widgets against the reference
// server: a roster of 3,000 examinees imported from an .xls and an .xlsx made
// by LibreOffice from CSV (a header-only sheet, a bad exam number and a
// duplicate refused and named, nothing stored until they are fixed), then
// paging, search, the export read back by xlrd and by our reader, deleting a
// school and emptying the grade; the teacher import of 200 accounts, which
// then log in, with admin and taken logins refused.
#include "accounts/tformusermanage.h"
#include "formats/workbook/xlsworkbook.h"
#include "rosters/rosterfixtures.h"
#include "rosters/rostermodel.h"
#include "rosters/tformmingdan.h"
#include "rosters/tformstudentman.h"
#include "rosters/tformteachermingdan.h"
#include "session/sessionfixture.h"
#include "support/referenceserver.h"
#include "support/sqlitequery.h"
#include "support/wireclient.h"
#include "ui/paging.h"
#include "ui/waitnotice.h"
#include "uisupport/artifacts.h"
#include "uisupport/nextmodal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

namespace {

// Runs the three roster windows and the account window end to end against a ReferenceServer
// started once in initTestCase. A logged-in ClientFixture's scripted dialogs supply file names and
// yes/no answers and record every message. initTestCase makes the CSV fixtures, converts them with
// LibreOffice, creates grades 高一 and 高二 over a WireClient and logs the client in. The slots depend
// on their order: 高一 comes from the flawed .xls and 高二 from the clean .xlsx, which later slots
// then page, export, delete and add to. Results are checked in the windows and by SQL on the
// server's database. readWithXlrd and readWithOurReader give an exported workbook the same row
// shape, sheet name first.
const QString AdminPassword = QStringLiteral("admin-test-pw");
// 3,000 rows make 30 pages of 100 in the examinee window and 1,500 rows per school.
constexpr int RosterSize = 3000;

// Reads every sheet row of a workbook with xlrd, as JSON text rows.
QList<QStringList> readWithXlrd(const QString &path, QString *error)
{
    // The script turns every cell into text with str(), so the comparison with the expected text
    // rows below holds only when the export's cells read back as strings.
    const QString script = QStringLiteral(
        "import sys, json, xlrd\n"
        "book = xlrd.open_workbook(sys.argv[1])\n"
        "sheet = book.sheet_by_index(0)\n"
        "rows = [[str(sheet.cell_value(r, c)) for c in range(sheet.ncols)] for r in range(sheet.nrows)]\n"
        "print(json.dumps({'name': sheet.name, 'rows': rows}))\n");
    QProcess python;
    // A nonzero exit or a 60-second timeout returns no rows and puts stderr in error, which must
    // not be null.
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        *error = QString::fromUtf8(python.readAllStandardError());
        return {};
    }
    const QJsonObject result = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    QList<QStringList> rows;
    // Row 0 holds the sheet name alone, then one row per sheet row, the same shape
    // readWithOurReader builds.
    rows.append({result.value(QStringLiteral("name")).toString()});
    for (const QJsonValue &row : result.value(QStringLiteral("rows")).toArray()) {
        QStringList cells;
        for (const QJsonValue &cell : row.toArray())
            cells.append(cell.toString());
        rows.append(cells);
    }
    return rows;
}

QList<QStringList> readWithOurReader(const QString &path)
{
    moheng::workbook::XlsWorkbook book;
    // An unreadable workbook or one with no sheet gives an empty list, which cannot equal the
    // expected rows.
    if (!book.open(path) || book.sheetCount() < 1)
        return {};
    moheng::workbook::XlsWorksheet *sheet = book.sheet(1);
    QList<QStringList> rows;
    rows.append({sheet->name()});
    // Rows and columns are 1-based and bounded by the sheet's used range.
    for (int r = 1; r <= sheet->UsedRange().rows; ++r) {
        QStringList cells;
        for (int c = 1; c <= sheet->UsedRange().columns; ++c)
            cells.append(sheet->cellValue(r, c));
        rows.append(cells);
    }
    return rows;
}

QString exportTrack(const QString &text)
{
    // Mirrors the export's track text: 理 becomes 理科 and 文 becomes 文科, anything else is written as
    // the roster has it.
    if (text == QStringLiteral("理"))
        return QStringLiteral("理科");
    if (text == QStringLiteral("文"))
        return QStringLiteral("文科");
    return text;
}

} // namespace

class TestRosterWindows : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ReferenceServer> m_server;
    std::unique_ptr<ClientFixture> m_client;
    QTemporaryDir m_files;
    QList<QStringList> m_roster;
    QString m_xls; // the 3,000 rows with one bad exam number and one duplicate
    QString m_headerOnlyXls;
    QString m_xlsx; // the 3,000 rows, clean

    QString storedCount(const QString &grade, const QString &condition = QString())
    {
        // grade and condition are spliced into the SQL text, so condition must start with " AND";
        // the count comes back as text, such as "3000".
        return sqliteQuery(m_server->databasePath(),
            QStringLiteral("SELECT count(*) FROM examinees WHERE grade = '%1'%2").arg(grade, condition));
    }
    void expectButtons(TFormStudentMan &window, PageButtons expected)
    {
        QCOMPARE(window.pagingBar()->buttons(), expected);
    }
    // Waits for the wait notice to come down and for a message.
    QString nextMessage()
    {
        // The count is taken before waiting, so only a message newer than the call ends the wait;
        // the placeholder makes a failed comparison show that no message came.
        const int before = m_client->dialogs.messages.size();
        if (!QTest::qWaitFor([&] { return m_client->dialogs.messages.size() > before; }, 30000))
            return QStringLiteral("<no message>");
        return m_client->dialogs.messages.last().text;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        m_roster = rosterRows(RosterSize);
        QList<QStringList> flawed = m_roster;
        // Index 16 is sheet row 17 and index 1999 row 2000, so the flawed roster has one bad exam
        // number and one duplicate of row 10.
        flawed[16][0] = QStringLiteral("20260000A7"); // row 17: a letter in the exam number
        flawed[1999][0] = flawed[9][0]; // row 2000 repeats row 10
        QVERIFY(writeCsv(m_files.filePath("flawed.csv"), QList<QStringList>{rosterHeader()} + flawed));
        QVERIFY(writeCsv(m_files.filePath("headeronly.csv"), {rosterHeader()}));
        QVERIFY(writeCsv(m_files.filePath("clean.csv"), QList<QStringList>{rosterHeader()} + m_roster));
        QString error;
        // Both CSVs go through one LibreOffice run; the results keep the input order, flawed first
        // and header-only second.
        const QStringList xls = convertWithLibreOffice(
            {m_files.filePath("flawed.csv"), m_files.filePath("headeronly.csv")}, "xls", &error);
        QVERIFY2(xls.size() == 2, qPrintable(error));
        m_xls = xls.at(0);
        m_headerOnlyXls = xls.at(1);
        const QStringList xlsx = convertWithLibreOffice({m_files.filePath("clean.csv")}, "xlsx", &error);
        QVERIFY2(xlsx.size() == 1, qPrintable(error));
        m_xlsx = xlsx.at(0);

        ReferenceServer::Options options;
        options.demo = false;
        m_server = std::make_unique<ReferenceServer>(options);
        QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
        auto wire = WireClient::loggedIn(m_server->tcpPort(), "admin", AdminPassword);
        QVERIFY(wire);
        // Both grades exist before the client logs in, so the windows can list them.
        QCOMPARE(
            wire->saveList("saving_grade", "setting&saving_grade", "<grade>高一</grade><grade>高二</grade>"),
            QString("saving_gradeSuccess"));
        m_client = std::make_unique<ClientFixture>(m_server->webBaseUrl(), m_server->tcpPort());
        QVERIFY(m_client->login("admin", AdminPassword));
    }
    void cleanupTestCase()
    {
        WaitNotice::hide();
        m_client.reset();
        m_server.reset();
    }
    void init() { m_client->dialogs.clear(); }

    // The .xls from LibreOffice: the bad rows are named one after the other,
    // nothing is stored until both are fixed in the grid.
    void importFromXlsRefusesBadRowsUntilFixed()
    {
        TFormMingDan window(*m_client->context, "高一");
        window.show();
        // The sheet picker stays disabled until a workbook is opened.
        QCOMPARE(window.sheetPicker()->isEnabled(), false);

        // A header-only sheet loads an empty grid, and 导入 then does nothing.
        m_client->dialogs.fileNames.enqueue(m_headerOnlyXls);
        QTest::mouseClick(window.button("打开名单"), Qt::LeftButton);
        QCOMPARE(window.model()->rowCount(), 0);
        QVERIFY(window.sheetPicker()->isEnabled());
        // With zero rows 导入 shows no message and no wait notice; the 300 ms wait gives a late
        // message time to appear.
        QTest::mouseClick(window.button("导入"), Qt::LeftButton);
        QTest::qWait(300);
        QVERIFY2(m_client->dialogs.messages.isEmpty(), qPrintable(m_client->dialogs.texts().join('|')));
        QVERIFY(!WaitNotice::isShown());

        m_client->dialogs.fileNames.enqueue(m_xls);
        QTest::mouseClick(window.button("打开名单"), Qt::LeftButton);
        QCOMPARE(window.model()->rowCount(), RosterSize);
        QCOMPARE(window.footer()->text(), QString(" 总数:3000"));
        QCOMPARE(window.model()->text(0, 0), m_roster.at(0).at(0));
        // Index 1233 is roster row 1234, the one fixed four-character name.
        QCOMPARE(window.model()->text(1233, 1), QString("欧阳明月"));
        QCOMPARE(window.model()->text(1, 7), m_roster.at(1).at(7)); // an elective class, sheet column 8

        // The bad exam number: named by the message, its cell focused.
        QTest::mouseClick(window.button("导入"), Qt::LeftButton);
        // Reported at once, with no wait notice, before anything reaches the server: the grid
        // focus moves to index 16, column 0.
        QCOMPARE(m_client->dialogs.lastText(), QString("考号为数字,不能包含其它字符,请修改后重新导入!"));
        QCOMPARE(window.grid()->currentIndex().row(), 16);
        QCOMPARE(window.grid()->currentIndex().column(), 0);
        QVERIFY(!WaitNotice::isShown());
        QCOMPARE(storedCount("高一"), QString("0"));

        // Fixed as a user would type it; the server then names the duplicate.
        QVERIFY(window.model()->setData(window.model()->index(16, 0), m_roster.at(16).at(0), Qt::EditRole));
        m_client->dialogs.clear();
        QTest::mouseClick(window.button("导入"), Qt::LeftButton);
        QVERIFY(WaitNotice::isShown());
        QCOMPARE(WaitNotice::text(), QString("正在导入名单到服务器..."));
        const QString refusal = nextMessage();
        // The refusal names both the duplicate at 第2000行 and the earlier 第10行 with their shared
        // exam number, and still nothing is stored, so a refused import stores no row at all.
        QVERIFY2(refusal.contains("第2000行") && refusal.contains(m_roster.at(9).at(0))
                && refusal.contains("第10行"),
            qPrintable(refusal));
        QVERIFY(!WaitNotice::isShown());
        QCOMPARE(storedCount("高一"), QString("0"));

        QVERIFY(
            window.model()->setData(window.model()->index(1999, 0), m_roster.at(1999).at(0), Qt::EditRole));
        m_client->dialogs.clear();
        QTest::mouseClick(window.button("导入"), Qt::LeftButton);
        QCOMPARE(nextMessage(), QString("导入成功!"));
        QVERIFY(!WaitNotice::isShown());
        QCOMPARE(storedCount("高一"), QString::number(RosterSize));
        // What was stored is what the sheet said, tracks as their codes.
        QCOMPARE(sqliteQuery(m_server->databasePath(),
                     "SELECT name || '|' || school || '|' || class_name || '|' || track || '|' || room || "
                     "'|' || seat"
                     " FROM examinees WHERE grade = '高一' AND exam_number = '2026001234'"),
            QString("欧阳明月|第一中学|11班|1|42场|5号"));
        QCOMPARE(sqliteQuery(m_server->databasePath(),
                     "SELECT count(*) FROM examinees WHERE grade = '高一' AND track = 3"),
            QString::number(RosterSize / 7 + (RosterSize % 7 >= 4 ? 1 : 0)));
        saveScreenshot(&window, "roster_import");
    }

    // The same roster again from an .xlsx into the other grade: stored whole;
    // importing it a second time is refused without changing anything.
    void importFromXlsx()
    {
        TFormMingDan window(*m_client->context, "高二");
        window.show();
        m_client->dialogs.fileNames.enqueue(m_xlsx);
        QTest::mouseClick(window.button("打开名单"), Qt::LeftButton);
        QCOMPARE(window.model()->rowCount(), RosterSize);
        QTest::mouseClick(window.button("导入"), Qt::LeftButton);
        QCOMPARE(nextMessage(), QString("导入成功!"));
        QCOMPARE(storedCount("高二"), QString::number(RosterSize));
        // The same rows again: the refusal names the first row's exam number at 第1行, and the count
        // does not change.
        QTest::mouseClick(window.button("导入"), Qt::LeftButton);
        const QString refusal = nextMessage();
        QVERIFY2(refusal.contains("第1行") && refusal.contains(m_roster.at(0).at(0)), qPrintable(refusal));
        QCOMPARE(storedCount("高二"), QString::number(RosterSize));
    }

    // Paging of 30 pages of 100, search, export read back, delete a school,
    // empty with confirmation.
    void examineeWindow()
    {
        TFormStudentMan window(*m_client->context);
        window.show();
        QTRY_COMPARE(window.gradeList()->topLevelItemCount(), 2);
        // Import, 清空 and export stay disabled until a grade is selected.
        QVERIFY(!window.button("导入")->isEnabled());
        QVERIFY(!window.button("清空")->isEnabled());
        QVERIFY(!window.button("导出全体考生名单")->isEnabled());

        window.selectGrade("高一");
        QTRY_COMPARE(window.model()->rowCount(), 100);
        QCOMPARE(window.windowTitle(), QString("考生管理   高一"));
        QVERIFY(window.button("导入")->isEnabled());
        QCOMPARE(window.pagingBar()->totalLabel()->text(), QString("总数: 3000"));
        QCOMPARE(window.pagingBar()->positionLabel()->text(), QString("位置:1/30"));
        // Page 1 has the first two paging buttons off and the last two on; page 30 has the
        // reverse.
        expectButtons(window, {false, false, true, true});
        QVERIFY(window.button("导出全体考生名单")->isEnabled());
        QCOMPARE(window.model()->text(0, 0), m_roster.at(0).at(0));
        QCOMPARE(window.footer()->text(), QString(" 人数: 100"));

        QTest::mouseClick(window.pagingBar()->nextButton(), Qt::LeftButton);
        QTRY_COMPARE(window.pagingBar()->positionLabel()->text(), QString("位置:2/30"));
        expectButtons(window, {true, true, true, true});
        // Page 2 starts at roster index 100, and page 30 ends at index 2999.
        QCOMPARE(window.model()->text(0, 0), m_roster.at(100).at(0));
        QTest::mouseClick(window.pagingBar()->lastButton(), Qt::LeftButton);
        QTRY_COMPARE(window.pagingBar()->positionLabel()->text(), QString("位置:30/30"));
        expectButtons(window, {true, true, false, false});
        QCOMPARE(window.model()->text(99, 0), m_roster.at(2999).at(0));
        QTest::mouseClick(window.pagingBar()->previousButton(), Qt::LeftButton);
        QTRY_COMPARE(window.pagingBar()->positionLabel()->text(), QString("位置:29/30"));
        QTest::mouseClick(window.pagingBar()->firstButton(), Qt::LeftButton);
        QTRY_COMPARE(window.pagingBar()->positionLabel()->text(), QString("位置:1/30"));
        // Tracks as the grid shows them.
        QCOMPARE(window.model()->text(3, 4), QString("物化生")); // row 4: "物化生"
        QCOMPARE(window.model()->text(0, 4), QString("文")); // row 1: "文"
        QCOMPARE(window.model()->text(1, 4), QString("理")); // row 2: "理科"
        saveScreenshot(&window, "roster_examinees");

        // Search by name, and by school.
        window.searchEdit()->setText("  欧阳明月 ");
        QTest::mouseClick(window.button("查找"), Qt::LeftButton);
        QTRY_COMPARE(window.model()->rowCount(), 1);
        QCOMPARE(window.model()->text(0, 0), QString("2026001234"));
        window.searchEdit()->setText("实验中学");
        window.schoolBox()->setChecked(true);
        QTest::mouseClick(window.button("查找"), Qt::LeftButton);
        // With the school box checked the text is matched as a school: 实验中学 holds rows 1501 to
        // 3000, 1500 in all.
        QTRY_COMPARE(window.pagingBar()->totalLabel()->text(), QString("总数: 1500"));
        window.schoolBox()->setChecked(false);
        // A typed "&" would shift the request's fields: refused with the usual message.
        window.searchEdit()->setText("a&b");
        m_client->dialogs.clear();
        QTest::mouseClick(window.button("查找"), Qt::LeftButton);
        // Exactly one message, and it names the refused text.
        QCOMPARE(m_client->dialogs.messages.size(), 1);
        QVERIFY(m_client->dialogs.lastText().contains("a&b"));

        // Export, both formats, read back by xlrd and by our reader.
        QTest::mouseClick(window.pagingBar()->firstButton(), Qt::LeftButton);
        // The export is a sheet named 学生名单, a seven-column header, then each roster row's first
        // seven columns with its track as exportTrack gives it.
        QList<QStringList> expected
            = {{"学生名单"}, {"考号", "姓名", "学校", "班级", "文理", "考场", "座号"}};
        for (const QStringList &row : m_roster)
            expected.append(
                {row.at(0), row.at(1), row.at(2), row.at(3), exportTrack(row.at(4)), row.at(5), row.at(6)});
        // export.XLS must be written as export.xls and the bare export as export.xlsx, one run per
        // format.
        for (const QString &chosen : {m_files.filePath("export.XLS"), m_files.filePath("export")}) {
            window.selectGrade("高一");
            QTRY_VERIFY(window.button("导出全体考生名单")->isEnabled());
            m_client->dialogs.clear();
            m_client->dialogs.fileNames.enqueue(chosen);
            QTest::mouseClick(window.button("导出全体考生名单"), Qt::LeftButton);
            QCOMPARE(nextMessage(), QString("下载全体考生名单成功!"));
            const QString written
                = chosen.endsWith("XLS") ? m_files.filePath("export.xls") : m_files.filePath("export.xlsx");
            QVERIFY2(QFileInfo::exists(written), qPrintable(written));
            QString error;
            const QList<QStringList> byXlrd = readWithXlrd(written, &error);
            QVERIFY2(!byXlrd.isEmpty(), qPrintable(error));
            QCOMPARE(byXlrd.size(), expected.size());
            QCOMPARE(byXlrd, expected);
            // Both readers must give exactly the expected rows, for both formats.
            QCOMPARE(readWithOurReader(written), expected);
        }
        QFile head(m_files.filePath("export.xls"));
        QVERIFY(head.open(QIODevice::ReadOnly));
        QCOMPARE(head.read(4).toHex(), QByteArray("d0cf11e0")); // Excel 97-2003 compound file

        // Delete one school after the question.
        window.selectGrade("高一");
        QTRY_COMPARE(window.model()->rowCount(), 100);
        // Row 0 is roster row 1, in the first half, so the selected school is 第一中学.
        window.grid()->setCurrentIndex(window.model()->index(0, 0));
        m_client->dialogs.clear();
        // The queued yes answers the confirmation question asked by the click.
        m_client->dialogs.answers.enqueue(true);
        QTest::mouseClick(window.button("删除选中学校"), Qt::LeftButton);
        QCOMPARE(m_client->dialogs.questions.value(0), QString("确定要删除 第一中学  整个学校的名单么?"));
        QCOMPARE(nextMessage(), QString("删除单个学校考生成功!"));
        // Half the grade goes: 1500 remain, none of them from 第一中学.
        QCOMPARE(storedCount("高一"), QString("1500"));
        QCOMPARE(storedCount("高一", " AND school = '第一中学'"), QString("0"));
        QTRY_COMPARE(window.pagingBar()->totalLabel()->text(), QString("总数: 1500"));

        // 清空 asks first: "no" keeps the roster, "yes" empties it.
        m_client->dialogs.clear();
        // A no answer first; 300 ms later nothing has been deleted.
        m_client->dialogs.answers.enqueue(false);
        QTest::mouseClick(window.button("清空"), Qt::LeftButton);
        QCOMPARE(m_client->dialogs.questions.value(0), QString("确定要清空 高一 的全部考生名单么?"));
        QTest::qWait(300);
        QCOMPARE(storedCount("高一"), QString("1500"));
        m_client->dialogs.answers.enqueue(true);
        QTest::mouseClick(window.button("清空"), Qt::LeftButton);
        QTRY_COMPARE(window.model()->rowCount(), 0);
        QCOMPARE(storedCount("高一"), QString("0"));
        // Emptying 高一 leaves 高二 untouched.
        QCOMPARE(storedCount("高二"), QString::number(RosterSize));
    }

    // Teacher import: 200 generated accounts with the default password, and
    // a workbook with passwords of their own; all of them then log in.
    void teacherImport()
    {
        TFormTeacherMingDan window(*m_client->context);
        window.show();
        window.generatorBox()->setChecked(true);
        QVERIFY(window.generatorGroup()->isVisible());
        window.prefixEdit()->setText("yw");
        window.nameEdit()->setText("语文老师");
        window.subjectEdit()->setText("语文");
        window.schoolEdit()->setText("第一中学");
        window.gradeEdit()->setText("高一");
        // 150 accounts get three-digit serials, yw001 to yw150, as generateTeachers gives for
        // counts of 100 and more.
        window.countBox()->setValue(150);
        QTest::mouseClick(window.button("生成"), Qt::LeftButton);
        QCOMPARE(window.model()->rowCount(), 150);
        QCOMPARE(window.model()->text(0, 0), QString("yw001"));
        QCOMPARE(window.model()->text(149, 0), QString("yw150"));
        saveScreenshot(&window, "roster_teachers");
        QTest::mouseClick(window.button("导入"), Qt::LeftButton);
        QCOMPARE(nextMessage(), QString("导入成功,用户默认密码为907718"));

        // From a workbook: 50 accounts with their own passwords, one without.
        moheng::workbook::XlsWorkbook book;
        auto *sheet = book.addSheet("教师");
        const QStringList header = {"登录名", "姓名", "科目", "学校", "年级", "密码"};
        for (int c = 0; c < header.size(); ++c)
            sheet->setCellText(1, c + 1, header.at(c));
        // 50 rows, sx001 to sx050, each with its own password, except row 50 whose five-character
        // 12345 is too short to keep.
        for (int i = 1; i <= 50; ++i) {
            const QStringList row
                = {QStringLiteral("sx%1").arg(i, 3, 10, QChar('0')), QStringLiteral("数学%1").arg(i), "数学",
                    "实验中学", "高二", i == 50 ? QString("12345") : QStringLiteral("pw%1abc").arg(i)};
            for (int c = 0; c < row.size(); ++c)
                sheet->setCellText(i + 1, c + 1, row.at(c));
        }
        QVERIFY(book.SaveAs(m_files.filePath("teachers.xls")));
        window.generatorBox()->setChecked(false);
        // The generator is turned off and 重置 empties the grid before the workbook is opened.
        QTest::mouseClick(window.button("重置"), Qt::LeftButton);
        QCOMPARE(window.model()->rowCount(), 0);
        m_client->dialogs.fileNames.enqueue(m_files.filePath("teachers.xls"));
        QTest::mouseClick(window.button("打开名单"), Qt::LeftButton);
        QCOMPARE(window.model()->rowCount(), 50);

        // admin and a taken login are refused and named; nothing is created.
        window.model()->setData(window.model()->index(0, 0), "admin", Qt::EditRole);
        m_client->dialogs.clear();
        QTest::mouseClick(window.button("导入"), Qt::LeftButton);
        QVERIFY2(m_client->dialogs.lastText().contains("admin"), qPrintable(m_client->dialogs.lastText()));
        // yw007 was created by the generated import, so this time the server refuses it at 第1行.
        window.model()->setData(window.model()->index(0, 0), "yw007", Qt::EditRole);
        QTest::mouseClick(window.button("导入"), Qt::LeftButton);
        const QString refusal = nextMessage();
        QVERIFY2(refusal.contains("yw007") && refusal.contains("第1行"), qPrintable(refusal));
        QCOMPARE(sqliteQuery(m_server->databasePath(), "SELECT count(*) FROM accounts WHERE name LIKE 'sx%'"),
            QString("0"));
        window.model()->setData(window.model()->index(0, 0), "sx001", Qt::EditRole);
        m_client->dialogs.clear();
        QTest::mouseClick(window.button("导入"), Qt::LeftButton);
        QCOMPARE(nextMessage(), QString("导入成功,用户默认密码为907718"));
        // 150 generated plus 50 from the workbook, all with role 0.
        QCOMPARE(sqliteQuery(m_server->databasePath(),
                     "SELECT count(*) FROM accounts WHERE (name LIKE 'sx%' OR name LIKE 'yw%') AND role = 0"),
            QString("200"));

        // They log in: the generated ones and sx050 (5 characters) with the
        // default password, the others with their own.
        for (const auto &[login, password] : QList<QPair<QString, QString>>{{"yw001", "907718"},
                 {"yw150", "907718"}, {"sx001", "pw1abc"}, {"sx049", "pw49abc"}, {"sx050", "907718"}}) {
            // Each login uses its own connection with a 15-second limit.
            WireClient wire;
            QVERIFY(wire.connectTo(m_server->tcpPort()));
            const QString reply = wire.login(login, password, 15000);
            QVERIFY2(reply.startsWith("loginsuccess&"), qPrintable(login + ": " + reply));
        }
    }

    // Adding one examinee (the group grows the window), the duplicate
    // refused with the server's reason, and deleting one after the question.
    void addAndDeleteOne()
    {
        TFormStudentMan window(*m_client->context);
        window.show();
        QTRY_COMPARE(window.gradeList()->topLevelItemCount(), 2);
        window.selectGrade("高二");
        QTRY_COMPARE(window.model()->rowCount(), 100);
        const int height = window.height();
        window.addOneBox()->setChecked(true);
        QVERIFY(window.addGroup()->isVisible());
        // The window grows by the add group's size-hint height plus 10 pixels.
        QCOMPARE(window.height(), height + window.addGroup()->sizeHint().height() + 10);
        // A click on a row copies it into the fields, "理" as "理科".
        QTest::mouseClick(window.grid()->viewport(), Qt::LeftButton, {},
            window.grid()->visualRect(window.model()->index(1, 0)).center());
        QCOMPARE(window.numberEdit()->text(), m_roster.at(1).at(0));
        QCOMPARE(window.trackBox()->currentText(), QString("理科"));

        m_client->dialogs.clear();
        // The copied row's exam number is already stored, so the server refuses it.
        QTest::mouseClick(window.button("增加"), Qt::LeftButton);
        QVERIFY2(nextMessage().contains("已经存在"), qPrintable(m_client->dialogs.lastText()));
        window.numberEdit()->setText("2026999999");
        window.nameEdit()->setText("新同学");
        window.trackBox()->setCurrentText("物生政");
        m_client->dialogs.clear();
        QTest::mouseClick(window.button("增加"), Qt::LeftButton);
        QCOMPARE(nextMessage(), QString("增加单个考生成功!"));
        // 物生政 is stored as code 7.
        QCOMPARE(sqliteQuery(m_server->databasePath(),
                     "SELECT name || '|' || track FROM examinees WHERE grade = '高二' AND exam_number = "
                     "'2026999999'"),
            QString("新同学|7"));

        // The page reloads to 100 rows before the first row is selected for deletion.
        QTRY_COMPARE(window.model()->rowCount(), 100);
        window.grid()->setCurrentIndex(window.model()->index(0, 0));
        m_client->dialogs.clear();
        m_client->dialogs.answers.enqueue(true);
        QTest::mouseClick(window.button("删除选中学生"), Qt::LeftButton);
        QCOMPARE(m_client->dialogs.questions.value(0), "确定要删除" + m_roster.at(0).at(0) + "么?");
        QCOMPARE(nextMessage(), QString("删除单个考生成功!"));
        // One added and one deleted, so 高二 is back at 3000.
        QCOMPARE(storedCount("高二"), QString::number(RosterSize));
        QCOMPARE(storedCount("高二", " AND exam_number = '" + m_roster.at(0).at(0) + "'"), QString("0"));
    }

    // The sample workbook: written as .xls under that name, read back by the
    // window, its second sheet picked by name.
    void sampleAndOtherSheets()
    {
        TFormMingDan window(*m_client->context, "高一");
        window.show();
        const QString sample = m_files.filePath("样表.xls");
        m_client->dialogs.clear();
        m_client->dialogs.fileNames.enqueue(sample);
        QTest::mouseClick(window.button("下载样表"), Qt::LeftButton);
        QCOMPARE(m_client->dialogs.lastText(), QString("样表下载结束!"));
        QFile file(sample);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The sample is written as .xls under the chosen name, whatever the format chooser might
        // say.
        QCOMPARE(file.read(4).toHex(), QByteArray("d0cf11e0"));
        m_client->dialogs.fileNames.enqueue(sample);
        QTest::mouseClick(window.button("打开名单"), Qt::LeftButton);
        // The sample has two sheets; the first loads one row, 李四, and picking 文科 loads sheet 2
        // with exam number 1001.
        QCOMPARE(window.sheetPicker()->count(), 2);
        QCOMPARE(window.model()->rowCount(), 1);
        QCOMPARE(window.model()->text(0, 1), QString("李四"));
        window.pickSheet("文科");
        QCOMPARE(window.selectBookIndex(), 2);
        QCOMPARE(window.model()->rowCount(), 1);
        QCOMPARE(window.model()->text(0, 0), QString("1001"));
        // A folder that does not exist: the failure is said, not a success.
        m_client->dialogs.clear();
        // A missing folder gives a save-failure message instead of 样表下载结束!.
        m_client->dialogs.fileNames.enqueue(m_files.filePath("none/样表.xlsx"));
        QTest::mouseClick(window.button("下载样表"), Qt::LeftButton);
        QVERIFY2(m_client->dialogs.lastText().startsWith("文件保存失败"),
            qPrintable(m_client->dialogs.lastText()));
    }

    void accountWindowOpensTeacherImport()
    {
        TFormUserManage accounts(*m_client->context);
        accounts.show();
        QString caption;
        // The handler closes the window so the modal returns and the click below can finish; the
        // caption is checked once it has.
        onNextModal<TFormTeacherMingDan>([&caption](TFormTeacherMingDan *window) {
            caption = window->windowTitle();
            window->close();
        });
        QTest::mouseClick(accounts.button("导入账号"), Qt::LeftButton);
        QCOMPARE(caption, QString("导入教师名单"));
    }
};

QTEST_MAIN(TestRosterWindows)
#include "test_rosterwindows.moc"
