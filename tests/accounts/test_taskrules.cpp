// The rules of 任务分配, 导入阅卷任务, 阅卷数量 and 增加阅卷账号 without widgets,
// by tables: task rows read and saved, headers found by name in any column,
// the import checks, the task check and a group's accounts, the quantity
// proposal and list, the quantity body, the accounts grid and its checks.
#include "accounts/addaccountrules.h"
#include "accounts/quantityrules.h"
#include "accounts/taskrules.h"
#include "formats/workbook/sheetdata.h"

#include <QtTest>

using namespace moheng;

// Lets QList<TaskRow> serve as a QTest data column and pass through QFETCH.
Q_DECLARE_METATYPE(QList<tasks::TaskRow>)

class TestTaskRules : public QObject
{
    Q_OBJECT

private slots:
    // Each row feeds taskItem an arbitration flag and a quantity. The flag becomes 1 only for 仲裁
    // after its blanks are trimmed and 0 for anything else, such as 是. The quantity is trimmed,
    // and an empty one becomes 0.
    void taskItems_data()
    {
        QTest::addColumn<QString>("arbitration");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("item");
        QTest::newRow("arbitrator") << "仲裁"
                                    << "30"
                                    << "[<a><数学><13><1><30>]";
        QTest::newRow("empty flag") << ""
                                    << "5"
                                    << "[<a><数学><13><0><5>]";
        QTest::newRow("typed text is no arbitration") << "是"
                                                      << "5"
                                                      << "[<a><数学><13><0><5>]";
        QTest::newRow("arbitration with blanks") << " 仲裁 "
                                                 << "5"
                                                 << "[<a><数学><13><1><5>]";
        QTest::newRow("empty quantity is 0") << ""
                                             << ""
                                             << "[<a><数学><13><0><0>]";
        QTest::newRow("quantity trimmed") << ""
                                          << " 7 "
                                          << "[<a><数学><13><0><7>]";
    }
    void taskItems()
    {
        QFETCH(QString, arbitration);
        QFETCH(QString, quantity);
        QFETCH(QString, item);
        // The login is passed with blanks around it in every row, and the expected item shows it
        // as plain a.
        QCOMPARE(tasks::taskItem({" a ", "数学", "13", arbitration, quantity}), item);
    }

    // The flags row shows the reverse mapping: 1 reads back as 仲裁, while 0 and 2 both read as
    // empty. An element with only three fields is dropped, not padded.
    void taskList_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<tasks::TaskRow>>("rows");
        QTest::newRow("flags") << "<tz>a;数学;13;1;30</tz><tz>b;数学;13;0;5</tz><tz>c;数学;13;2;5</tz>"
                               << QList<tasks::TaskRow>{{"a", "数学", "13", "仲裁", "30"},
                                      {"b", "数学", "13", "", "5"}, {"c", "数学", "13", "", "5"}};
        QTest::newRow("short element skipped") << "<tz>a;数学;13</tz>" << QList<tasks::TaskRow>{};
        QTest::newRow("empty") << "" << QList<tasks::TaskRow>{};
    }
    void taskList()
    {
        QFETCH(QString, text);
        QFETCH(QList<tasks::TaskRow>, rows);
        QCOMPARE(tasks::parseTaskList(text), rows);
    }

    // Headers are matched by exact text in row 0, in any order. With a duplicate the later column
    // wins, so 登录名 at 0 and 5 gives login 5. A missing header, or one with a trailing blank, makes
    // findHeaders return no value. The -1 columns are then never compared.
    void headers_data()
    {
        QTest::addColumn<QStringList>("row1");
        QTest::addColumn<bool>("found");
        QTest::addColumn<int>("loginColumn");
        QTest::addColumn<int>("quantityColumn");
        // tasks::Headers is the order that puts 登录名 at column 0 and 任务量 at column 4.
        QTest::newRow("in order") << tasks::Headers << true << 0 << 4;
        QTest::newRow("other order") << QStringList{"任务量", "登录名", "是否仲裁", "阅卷科目", "阅卷题组"}
                                     << true << 1 << 0;
        QTest::newRow("last column wins")
            << QStringList{"登录名", "阅卷科目", "阅卷题组", "是否仲裁", "任务量", "登录名"} << true << 5
            << 4;
        QTest::newRow("no quantity") << QStringList{"登录名", "阅卷科目", "阅卷题组", "是否仲裁"} << false
                                     << -1 << -1;
        QTest::newRow("header with a blank")
            << QStringList{"登录名 ", "阅卷科目", "阅卷题组", "是否仲裁", "任务量"} << false << -1 << -1;
    }
    void headers()
    {
        QFETCH(QStringList, row1);
        QFETCH(bool, found);
        QFETCH(int, loginColumn);
        QFETCH(int, quantityColumn);
        workbook::SheetData sheet;
        for (int c = 0; c < row1.size(); ++c)
            sheet.setText(0, c, row1.at(c));
        const auto columns = tasks::findHeaders(sheet);
        QCOMPARE(columns.has_value(), found);
        if (found) {
            QCOMPARE(columns->login, loginColumn);
            QCOMPARE(columns->quantity, quantityColumn);
        }
    }

    // The numeric cell 30 reads back as the text 30 and the login is trimmed. The empty sheet row
    // between the two data rows comes back as an empty TaskRow, so the list ends at the last
    // filled row.
    void readRows()
    {
        workbook::SheetData sheet;
        const QStringList row1{"任务量", "登录名", "是否仲裁", "阅卷科目", "阅卷题组"};
        for (int c = 0; c < row1.size(); ++c)
            sheet.setText(0, c, row1.at(c));
        sheet.setNumber(1, 0, 30);
        sheet.setText(1, 1, " yw002 ");
        sheet.setText(1, 2, "仲裁");
        sheet.setText(1, 3, "语文");
        sheet.setText(1, 4, "作文");
        sheet.setText(3, 1, "yw003"); // a row with only a login, after an empty one
        const auto columns = tasks::findHeaders(sheet);
        QVERIFY(columns);
        QCOMPARE(tasks::readTasks(sheet, *columns),
            (QList<tasks::TaskRow>{{"yw002", "语文", "作文", "仲裁", "30"}, {}, {"yw003", "", "", "", ""}}));
    }

    // row is a zero-based index, and the message names it one-based (index 1 gives 第2行). Within a
    // row the login is checked before the subject, so a row with both empty reports the login. An
    // empty quantity passes, while 三十 and -1 break the 0-or-positive-integer rule.
    void importProblems_data()
    {
        QTest::addColumn<QList<tasks::TaskRow>>("rows");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("message");
        QTest::newRow("fine") << QList<tasks::TaskRow>{{"a", "数学", "13", "", "3"},
            {"b", "数学", "13", "", ""}}
                              << -1 << QString();
        QTest::newRow("no login") << QList<tasks::TaskRow>{{"a", "数学", "13", "", "3"},
            {" ", "数学", "13", "", "3"}}
                                  << 1 << "第2行 登录名为空,请修改后重新导入!";
        QTest::newRow("no subject") << QList<tasks::TaskRow>{{"a", "", "13", "", "3"}} << 0
                                    << "第1行 阅卷科目为空,请修改后重新导入!";
        QTest::newRow("login before subject")
            << QList<tasks::TaskRow>{{"", "", "13", "", "3"}} << 0 << "第1行 登录名为空,请修改后重新导入!";
        QTest::newRow("bad quantity")
            << QList<tasks::TaskRow>{{"a", "数学", "13", "", "3"}, {"b", "数学", "13", "", "三十"}} << 1
            << "第2行 任务量必须是0或正整数,请修改后重新导入!";
        QTest::newRow("negative quantity") << QList<tasks::TaskRow>{{"a", "数学", "13", "", "-1"}} << 0
                                           << "第1行 任务量必须是0或正整数,请修改后重新导入!";
    }
    void importProblems()
    {
        QFETCH(QList<tasks::TaskRow>, rows);
        QFETCH(int, row);
        QFETCH(QString, message);
        const auto problem = tasks::importProblem(rows);
        // No problem is mapped to -1 and an empty string, so the same two comparisons cover both
        // outcomes.
        QCOMPARE(problem ? problem->row : -1, row);
        QCOMPARE(problem ? problem->message : QString(), message);
    }

    // Each tizu becomes subject, group and the first two yifen numbers, with the third dropped
    // (6;4;5 gives 6 and 4). A tizu with no yifen gets empty cells. Only the exact text 0 counts
    // as short of markers. Teacher details keep their empty middle fields.
    void taskCheck()
    {
        QCOMPARE(tasks::parseTaskCheck("<subject name=数学><tizu name=13><yifen>6;4;5</yifen></tizu>"
                                       "<tizu name=14><yifen>0;0;3</yifen></tizu></subject>"
                                       "<subject name=语文><tizu name=作文></tizu></subject>"),
            (QList<tasks::CheckRow>{
                {"数学", "13", "6", "4"}, {"数学", "14", "0", "0"}, {"语文", "作文", "", ""}}));
        QVERIFY(tasks::isShortOfMarkers("0"));
        QVERIFY(!tasks::isShortOfMarkers("1"));
        QVERIFY(!tasks::isShortOfMarkers(""));
        QCOMPARE(tasks::parseTeacherDetail("<yjer>a;一中;数学;高二;3</yjer><yjer>b;;;;0</yjer>"),
            (QList<tasks::DetailRow>{{"a", "一中", "数学", "高二", "3"}, {"b", "", "", "", "0"}}));
    }

    // The proposal is sheets divided by markers plus the remainder: 100 by 3 gives 33 + 1 = 34, 90
    // by 3 gives 30, and 11 by 4 gives 2 + 3 = 5. Markers 0 returns the sheets unchanged. 00,
    // negative markers or non-numeric sheets give no value.
    void proposal_data()
    {
        QTest::addColumn<QString>("sheets");
        QTest::addColumn<QString>("markers");
        QTest::addColumn<QString>("proposed"); // "-": cannot be computed
        QTest::newRow("100 by 3") << "100"
                                  << "3"
                                  << "34";
        QTest::newRow("90 by 3") << "90"
                                 << "3"
                                 << "30";
        QTest::newRow("no markers") << "100"
                                    << "0"
                                    << "100";
        QTest::newRow("zero written otherwise") << "100"
                                                << "00"
                                                << "-";
        QTest::newRow("sheets not a number") << "1x"
                                             << "3"
                                             << "-";
        QTest::newRow("markers negative") << "10"
                                          << "-2"
                                          << "-";
        QTest::newRow("11 by 4") << "11"
                                 << "4"
                                 << "5";
    }
    void proposal()
    {
        QFETCH(QString, sheets);
        QFETCH(QString, markers);
        QFETCH(QString, proposed);
        const auto value = quantities::proposedQuantity(sheets, markers);
        // value_or turns the empty optional into the - used in the data table.
        QCOMPARE(value.value_or("-"), proposed);
    }

    // Each tizu holds group:sheets:markers:quantity and is widened to five fields, with the
    // proposal in the fourth (13:100:3:0 gives 34). Text before the first tag is ignored. A reply
    // with no tizu at all gives an empty list, but any unreadable or short element gives no value.
    void quantityList()
    {
        const auto rows = quantities::parseQuantities("x<tizu>13:100:3:0</tizu><tizu>作文:90:3:25</tizu>");
        QVERIFY(rows);
        QCOMPARE(*rows,
            (QList<quantities::QuantityRow>{{"13", "100", "3", "34", "0"}, {"作文", "90", "3", "30", "25"}}));
        // One element that cannot be read: the reply is not read at all.
        QVERIFY(!quantities::parseQuantities("<tizu>13:100:3:0</tizu><tizu>14:abc:3:0</tizu>"));
        QVERIFY(!quantities::parseQuantities("<tizu>13:100:3</tizu>"));
        QCOMPARE(quantities::parseQuantities("UpdateSjTzCountList&failure")->size(), 0);
    }

    // Quantities are trimmed, and an empty one is sent as 0 (作文 gets 0). Pairs are written as
    // <group;quantity> and followed by the subject tag. firstBadQuantity returns the first row
    // whose quantity fails isQuantity, so 1.5 gives index 0. Empty text counts as a quantity,
    // while -1 does not.
    void quantityBody()
    {
        const QList<quantities::QuantityRow> rows{
            {"13", "100", "3", "34", " 34 "}, {"作文", "90", "3", "30", {}}};
        QCOMPARE(quantities::quantityBody(rows, "数学"), QString("<13;34><作文;0><subject>数学</subject>"));
        QCOMPARE(quantities::firstBadQuantity(rows), -1);
        QCOMPARE(quantities::firstBadQuantity({{"13", "", "", "", "1.5"}}), 0);
        QVERIFY(quantities::isQuantity(""));
        QVERIFY(!quantities::isQuantity("-1"));
    }

    // Growing the grid fills new rows with the place's subject, school and grade. Shrinking it
    // keeps the first logins, and every kept row takes the new place, so 一中 becomes 二中. A request
    // for 40 stops at MaxAccounts. body writes one tag per row, with the second field empty here,
    // and then the renwu tag with project, subject and group.
    void accountsGrid()
    {
        const addaccounts::Place place{"数学", "一中", "高二"};
        QList<addaccounts::AccountRow> rows = addaccounts::resized({}, 3, place);
        QCOMPARE(rows.size(), 3);
        rows[0].login = "new0001";
        rows[1].login = "new0002";
        rows[2].login = "new0003";
        rows = addaccounts::resized(rows, 2, {"数学", "二中", "高二"});
        QCOMPARE(rows,
            (QList<addaccounts::AccountRow>{
                {"new0001", "", "数学", "二中", "高二"}, {"new0002", "", "数学", "二中", "高二"}}));
        QCOMPARE(addaccounts::resized(rows, 40, place).size(), addaccounts::MaxAccounts);
        QCOMPARE(addaccounts::body(rows, "期末", "数学", "13"),
            QString("<new0001;;数学;二中;高二><new0002;;数学;二中;高二>"
                    "<renwu><xm>期末</xm><km>数学</km><tz>13</tz>"));
    }

    // A login of one blank reports empty with a one-based row. Lengths 4 and 16 pass, while 3 and
    // 17 fail with a message that names no row.
    void accountChecks_data()
    {
        QTest::addColumn<QStringList>("logins");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("message");
        QTest::newRow("fine") << QStringList{"abcd", QString(16, 'a')} << -1 << QString();
        QTest::newRow("empty") << QStringList{"abcd", " "} << 1 << "第2行登录名为空,请修改后重新导入!";
        QTest::newRow("three characters") << QStringList{"abc"} << 0 << "登录名长度为4-16!";
        QTest::newRow("seventeen") << QStringList{"abcd", QString(17, 'a')} << 1 << "登录名长度为4-16!";
    }
    void accountChecks()
    {
        QFETCH(QStringList, logins);
        QFETCH(int, row);
        QFETCH(QString, message);
        QList<addaccounts::AccountRow> rows;
        // Only the login is filled, so these checks depend on nothing else in the row.
        for (const QString &login : logins)
            rows << addaccounts::AccountRow{login, {}, {}, {}, {}};
        const auto problem = addaccounts::check(rows);
        QCOMPARE(problem ? problem->row : -1, row);
        QCOMPARE(problem ? problem->message : QString(), message);
    }
};

// QTEST_GUILESS_MAIN creates only a QCoreApplication, so none of these tests may build a widget.
QTEST_GUILESS_MAIN(TestTaskRules)
#include "test_taskrules.moc"
