// The roster rules without widgets: the exam-number test, track codes, the
// sheet readers (first sheet and other sheets), the row checks with the cell
// they name, the upload bodies, the teacher generator and password rule, the
// export path, and the roster stream (cut, corrupt, oversized, out of shape).
#include "core/gbk.h"
#include "core/rosterstream.h"
#include "core/trackcode.h"
#include "formats/workbook/xlsworkbook.h"
#include "rosters/rosterexport.h"
#include "rosters/rosterrules.h"
#include "rosters/teacherrules.h"

#include <QTemporaryDir>
#include <QtTest>

#include <zlib.h>

using namespace rosters;
using moheng::workbook::XlsWorkbook;
using moheng::workbook::XlsWorksheet;

namespace {

// Tests the roster and teacher rules as plain functions, with no window or server: data-driven
// tables for the exam-number test, track codes, row checks and teacher checks; sheets built in
// memory with XlsWorkbook for the sheet readers; and the roster stream encoder and decoder. fill
// writes string rows into a sheet at 1-based cells and skips null strings. validRow is a
// thirteen-column row that passes every roster check, so each failing case changes one cell of it.
// zlibOf compresses hand-written text, so the decoder gets well-formed compressed data whose
// content is malformed.
void fill(XlsWorksheet *sheet, const QList<QStringList> &rows)
{
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows.at(r).size(); ++c) {
            if (!rows.at(r).at(c).isNull())
                sheet->setCellText(r + 1, c + 1, rows.at(r).at(c));
        }
    }
}

QStringList validRow()
{
    // Columns are 考号, 姓名, 学校, 班级, 文理, 考场 and 座号, then six empty elective classes; its
    // two-character name is the shortest that passes.
    return {"1001", "张三", "一中", "1班", "理", "01场", "01号", "", "", "", "", "", ""};
}

QByteArray zlibOf(const QByteArray &text)
{
    // compressBound gives the worst-case size; the buffer is cut to the size compress2 writes
    // back.
    uLongf size = compressBound(uLong(text.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(text.constData()),
        uLong(text.size()), 6);
    out.truncate(qsizetype(size));
    return out;
}

} // namespace

class TestRosterRules : public QObject
{
    Q_OBJECT

private slots:
    void numberTest_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("passes");
        // Only ASCII digits count, with at most one point that may neither start nor end the text;
        // 12.5 passes but 100.5 does not, and spaces, letters and full-width digits fail.
        QTest::newRow("leading zeros") << "0001" << true;
        QTest::newRow("one point") << "12.5" << true;
        QTest::newRow("plain") << "1005" << true;
        QTest::newRow("two zeros before the point") << "100.5" << false;
        QTest::newRow("begins with a point") << ".5" << false;
        QTest::newRow("ends with a point") << "5." << false;
        QTest::newRow("two points") << "1.2.3" << false;
        QTest::newRow("a letter") << "12a4" << false;
        QTest::newRow("a space around it") << " 1005" << false;
        QTest::newRow("full-width digit") << "１２" << false;
    }
    void numberTest()
    {
        QFETCH(QString, number);
        QFETCH(bool, passes);
        QCOMPARE(passesNumberTest(number), passes);
    }

    void trackCodes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("code"); // -1: not a track
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QString>("exported");
        // Columns: the text, its code (-1 when trackCodeOf gives nothing), the grid text and the
        // export text; 理 and 理科 share code 1, shown as 理 and exported as 理科.
        QTest::newRow("理") << "理" << 1 << "理"
                            << "理科";
        QTest::newRow("理科") << "理科" << 1 << "理"
                              << "理科";
        QTest::newRow("文科") << "文科" << 2 << "文"
                              << "文科";
        QTest::newRow("物化生") << "物化生" << 3 << "物化生"
                                << "物化生";
        QTest::newRow("物生政") << "物生政" << 7 << "物生政"
                                << "物生政";
        QTest::newRow("政史地") << "政史地" << 22 << "政史地"
                                << "政史地";
        QTest::newRow("物理 is no track") << "物理" << -1 << ""
                                          << "";
        QTest::newRow("empty") << "" << -1 << ""
                               << "";
    }
    void trackCodes()
    {
        QFETCH(QString, text);
        QFETCH(int, code);
        QFETCH(QString, grid);
        QFETCH(QString, exported);
        // value_or(-1) maps an empty result to the table's -1; the grid and export texts are
        // checked only for real tracks.
        QCOMPARE(moheng::trackCodeOf(text).value_or(-1), code);
        if (code >= 0) {
            QCOMPARE(moheng::trackGridText(code), grid);
            QCOMPARE(moheng::trackExportText(code), exported);
        }
    }
    void trackTextsOfOtherCodes()
    {
        // Codes outside the tracks: the grid shows 无 for both 0 and 99, while the export shows 无
        // for 0 but the bare number for 99.
        QCOMPARE(moheng::trackGridText(0), QString("无"));
        QCOMPARE(moheng::trackGridText(99), QString("无"));
        QCOMPARE(moheng::trackExportText(0), QString("无"));
        QCOMPARE(moheng::trackExportText(99), QString("99"));
    }

    // The first sheet: optional 考场/座号, blank names left out, values
    // trimmed, names as written (never padded or cut); another sheet: all
    // seven headers, every row kept, values as they stand.
    void readingSheets()
    {
        XlsWorkbook book;
        // Sheet 一 puts 姓名 before 考号, adds columns x and y, lacks 考场 and 座号, and names 物理 and 化学
        // elective columns; its second row has a blank name.
        fill(book.addSheet("一"),
            {{"姓名", "考号", "学校", "班级", "文理", "x", "y", "物理", "化学"},
                {" 李 ", "1", "一中", "1班", "理", "", "", "物1", "化1"}, {"  ", "2", "一中", "1班", "文"},
                {"欧阳明月欧阳明月", " 3 ", "二中", "2班", "物化生"}});
        fill(book.addSheet("二"),
            {{"考号", "姓名", "学校", "班级", "文理", "考场", "座号"},
                {" 5 ", "", "一中", "1班", "理", "1场", "2号"}});
        fill(book.addSheet("三"),
            {{"考号", "姓名", "学校", "班级", "文理"}, {"5", "王五", "一中", "1班", "理"}});
        fill(book.addSheet("四"), {{"考号", "姓名", "学校", "班级"}, {"5", "王五", "一中", "1班"}});

        const SheetRead first = readRosterFirstSheet(*book.sheet(1));
        QVERIFY(!first.headerMissing);
        QCOMPARE(first.rows.size(), 2);
        // Seven base columns with room and seat empty, then six electives with 物1 and 化1 in the
        // first two slots; " 李 " is trimmed and its one-character length is not checked by the
        // reader.
        QCOMPARE(first.rows.at(0),
            QStringList({"1", "李", "一中", "1班", "理", "", "", "", "物1", "化1", "", "", ""}).mid(0, 7)
                + QStringList({"物1", "化1", "", "", "", ""}));
        // " 3 " is trimmed to 3, and the eight-character name is kept whole.
        QCOMPARE(first.rows.at(1).at(0), QString("3"));
        QCOMPARE(first.rows.at(1).at(1), QString("欧阳明月欧阳明月"));

        // The other-sheet reader keeps " 5 " untrimmed and keeps the row whose name is empty.
        const SheetRead other = readRosterOtherSheet(*book.sheet(2));
        QVERIFY(!other.headerMissing);
        QCOMPARE(other.rows.size(), 1);
        QCOMPARE(other.rows.at(0).at(0), QString(" 5 "));
        QCOMPARE(other.rows.at(0).at(1), QString(""));
        QCOMPARE(other.rows.at(0).at(5), QString("1场"));

        // Sheet 三 lacks 考场 and 座号; sheet 四 also lacks 文理, which the first-sheet reader refuses.
        QVERIFY(!readRosterFirstSheet(*book.sheet(3)).headerMissing); // 考场 and 座号 optional
        QCOMPARE(readRosterFirstSheet(*book.sheet(3)).rows.at(0).at(RoomColumn), QString());
        QVERIFY(readRosterOtherSheet(*book.sheet(3)).headerMissing);
        QVERIFY(readRosterFirstSheet(*book.sheet(4)).headerMissing);
    }

    void headerColumnIsTheLastMatch()
    {
        XlsWorkbook book;
        fill(book.addSheet("s"), {{"考号", "姓名", "考号"}});
        // A repeated header resolves to its last column, 3; matching is exact, so " 姓名" gives 0,
        // no column in 1-based terms.
        QCOMPARE(headerColumn(*book.sheet(1), "考号"), 3);
        QCOMPARE(headerColumn(*book.sheet(1), " 姓名"), 0);
    }

    void rowChecks_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("focus");
        QTest::addColumn<QString>("message");
        // Each case puts value into one column of validRow and names the column the problem must
        // point at; empty-field messages carry 第2行, while the exam-number and name-length messages
        // carry no row.
        QTest::newRow("empty number")
            << int(NumberColumn) << " " << int(NumberColumn) << "第2行 考号为空,请修改后重新导入!";
        QTest::newRow("empty name") << int(NameColumn) << "" << int(NameColumn)
                                    << "第2行 姓名为空,请修改后重新导入!";
        QTest::newRow("empty school")
            << int(SchoolColumn) << "" << int(SchoolColumn) << "第2行 学校为空,请修改后重新导入!";
        QTest::newRow("empty class") << int(ClassColumn) << "" << int(ClassColumn)
                                     << "第2行 班级为空,请修改后重新导入!";
        QTest::newRow("empty track") << int(TrackColumn) << "" << int(TrackColumn)
                                     << "第2行 文理为空,请修改后重新导入!";
        QTest::newRow("letter in number") << int(NumberColumn) << "10a1" << int(NumberColumn)
                                          << "考号为数字,不能包含其它字符,请修改后重新导入!";
        QTest::newRow("one-character name")
            << int(NameColumn) << "李" << int(NameColumn) << "姓名长度为4-10!";
        QTest::newRow("six-character name")
            << int(NameColumn) << "欧阳明月明月" << int(NameColumn) << "姓名长度为4-10!";
        QTest::newRow("unknown track")
            << int(TrackColumn) << "物理" << int(TrackColumn)
            << "第2行 文理\"物理\"不是理、文、理科、文科或三科组合,请修改后重新导入!";
        QTest::newRow("separator in school") << int(SchoolColumn) << "一中<二部>" << int(SchoolColumn)
                                             << "第2行 学校含有不能使用的字符(<>[],;&),请修改后重新导入!";
        QTest::newRow("comma in seat") << int(SeatColumn) << "1,2" << int(SeatColumn)
                                       << "第2行 座号含有不能使用的字符(<>[],;&),请修改后重新导入!";
    }
    void rowChecks()
    {
        QFETCH(int, column);
        QFETCH(QString, value);
        QFETCH(int, focus);
        QFETCH(QString, message);
        QStringList bad = validRow();
        bad[column] = value;
        // The bad row appears twice, at indices 1 and 2; the first one, index 1, is reported.
        const RowProblem problem = checkRosterRows({validRow(), bad, bad});
        QCOMPARE(problem.row, 1);
        QCOMPARE(problem.column, focus);
        QCOMPARE(problem.message, message);
    }
    void rowChecksPass()
    {
        // The name length runs from 4 to 10 bytes, so two to five Chinese characters pass, while
        // one character (2 bytes) and six (12 bytes) fail above.
        QStringList twoCharacters = validRow();
        twoCharacters[NameColumn] = "李四"; // 4 bytes
        QStringList fiveCharacters = validRow();
        fiveCharacters[NameColumn] = "欧阳明月明"; // 10 bytes
        fiveCharacters[TrackColumn] = "政史地";
        QVERIFY(checkRosterRows({validRow(), twoCharacters, fiveCharacters}).ok());
    }

    void rosterUploadBody()
    {
        QStringList row = validRow();
        // Padded track and name are trimmed; 物化生 goes out as code 3 and validRow's 理 as 1, each
        // row as thirteen <...> fields inside [...].
        row[TrackColumn] = " 物化生 ";
        row[NameColumn] = " 张三 ";
        row[7] = "物1";
        QCOMPARE(moheng::fromGbk(rosterBody({row, validRow()})),
            QString("[<1001><张三><一中><1班><3><01场><01号><物1><><><><><>]"
                    "[<1001><张三><一中><1班><1><01场><01号><><><><><><>]"));
    }

    void generatedSeries_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        // The serial width follows the count: 50 gives two digits, 100 and 500 give three.
        QTest::newRow("50") << 50 << "yw01"
                            << "yw50";
        QTest::newRow("100") << 100 << "yw001"
                             << "yw100";
        QTest::newRow("500") << 500 << "yw001"
                             << "yw500";
    }
    void generatedSeries()
    {
        QFETCH(int, count);
        QFETCH(QString, first);
        QFETCH(QString, last);
        const auto rows = generateTeachers("yw", "", count, "张三", "语文", "一中", "高一");
        QCOMPARE(rows.size(), count);
        QCOMPARE(rows.first().at(LoginColumn), first);
        QCOMPARE(rows.last().at(LoginColumn), last);
        QCOMPARE(rows.last().at(PasswordColumn), QString());
        // An empty name yields no rows at all.
        QVERIFY(generateTeachers("yw", "", 5, "", "语文", "一中", "高一").isEmpty());
        QCOMPARE(
            generateTeachers("yw", "a", 2, "张三", "语文", "一中", "高一").at(1).at(0), QString("ywa02"));
    }

    void teacherChecks_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("message"); // empty: passes
        // Logins must be 4 to 16 bytes long: y01 (3) fails, two Chinese characters (4) pass, nine
        // (18) fail; Admin is refused though not lower-case; a blank login is reported as empty.
        QTest::newRow("three bytes") << "y01"
                                     << "登录名长度为4-16!";
        QTest::newRow("blank") << "   "
                               << "第2行登录名为空,请修改后重新导入!";
        QTest::newRow("two Chinese characters") << "张三"
                                                << "";
        QTest::newRow("nine Chinese characters") << "一二三四五六七八九"
                                                 << "登录名长度为4-16!";
        QTest::newRow("admin") << "Admin"
                               << "第2行登录名不能是admin,请修改后重新导入!";
        QTest::newRow("semicolon") << "yw;01"
                                   << "第2行登录名含有不能使用的字符(<>[],;&),请修改后重新导入!";
    }
    void teacherChecks()
    {
        QFETCH(QString, login);
        QFETCH(QString, message);
        const QStringList good = {"yw01", "张三", "语文", "一中", "高一", ""};
        QStringList bad = good;
        bad[LoginColumn] = login;
        // The good row sits at index 0, so a failing case must name index 1; the row is only
        // checked when a message is expected.
        const RowProblem problem = checkTeacherRows({good, bad});
        QCOMPARE(problem.message, message);
        if (!message.isEmpty())
            QCOMPARE(problem.row, 1);
    }

    void teacherBodyPasswords()
    {
        const auto row = [](const QString &password) {
            return QStringList{" yw01 ", "张三", "语文", "一中", "高一", password};
        };
        // Login is trimmed; 123456 and 1234567890 are kept, 12345 and the eleven-digit one go out
        // empty, and the trimmed 中文密码 is kept though only four characters long, so length is not
        // counted in characters.
        QCOMPARE(moheng::fromGbk(teacherBody({row("12345"), row("123456"), row("1234567890"),
                     row("12345678901"), row(" 中文密码 ")})),
            QString("<yw01;张三;语文;一中;高一;><yw01;张三;语文;一中;高一;123456>"
                    "<yw01;张三;语文;一中;高一;1234567890><yw01;张三;语文;一中;高一;>"
                    "<yw01;张三;语文;一中;高一;中文密码>"));
    }

    // A first sheet without 密码 is refused; picked later it loads.
    void teacherSheets()
    {
        XlsWorkbook book;
        fill(book.addSheet("a"),
            {{"登录名", "姓名", "科目", "学校", "年级"}, {"yw01", "张三", "语文", "一中", "高一"},
                {"  ", "李四", "语文", "一中", "高一"}});
        QVERIFY(readTeacherFirstSheet(*book.sheet(1)).headerMissing);
        const SheetRead other = readTeacherOtherSheet(*book.sheet(1));
        QCOMPARE(other.rows.size(), 2); // the blank login kept, for the check to name
        fill(book.addSheet("b"),
            {{"登录名", "姓名", "科目", "学校", "年级", "密码"},
                {" yw01", "张三", "语文", "一中", "高一", "123456"}, {"  ", "李四"}});
        // The first-sheet reader drops the blank-login row and keeps " yw01" untrimmed, unlike the
        // roster first-sheet reader.
        const SheetRead first = readTeacherFirstSheet(*book.sheet(2));
        QCOMPARE(first.rows.size(), 1);
        QCOMPARE(first.rows.at(0).at(0), QString(" yw01"));
        QCOMPARE(first.rows.at(0).at(5), QString("123456"));
    }

    // Samples and the export are written in the format their extension says.
    void samplesAndExportFormats()
    {
        QTemporaryDir dir;
        const auto magic = [](const QString &path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.read(4).toHex() : QByteArray();
        };
        QString error;
        QVERIFY(writeRosterSample(dir.filePath("s.xlsx"), &error));
        QVERIFY(writeRosterSample(dir.filePath("s.xls"), &error));
        QVERIFY(writeTeacherSample(dir.filePath("教师名单样表.xls"), &error));
        // The file header follows the extension: s.xlsx differs from s.xls, and both .xls samples
        // carry the compound-file header.
        QCOMPARE(magic(dir.filePath("s.xlsx")), QByteArray("504b0304"));
        QCOMPARE(magic(dir.filePath("s.xls")), QByteArray("d0cf11e0"));
        QCOMPARE(magic(dir.filePath("教师名单样表.xls")), QByteArray("d0cf11e0"));
        XlsWorkbook sample;
        QVERIFY(sample.open(dir.filePath("s.xlsx")));
        // The roster sample has two sheets, the second named 文科 with 1001 under its header; the
        // first runs to column 13, 地理班级, as rosterHeader does.
        QCOMPARE(sample.sheetCount(), 2);
        QCOMPARE(sample.sheet(2)->name(), QString("文科"));
        QCOMPARE(sample.sheet(2)->cellValue(2, 1), QString("1001"));
        QCOMPARE(sample.sheet(1)->cellValue(1, 13), QString("地理班级"));
        // A folder that does not exist: reported, not claimed written.
        QVERIFY(!writeRosterSample(dir.filePath("none/s.xlsx"), &error));
        QVERIFY(!error.isEmpty());

        // exportPath lowers .XLS to .xls and gives .xlsx when the extension is missing or neither
        // xls nor xlsx; a dot in c.d.xlsx stays in the name.
        QCOMPARE(exportPath("/a/b/高一考生名单.XLS"), QString("/a/b/高一考生名单.xls"));
        QCOMPARE(exportPath("/a/b/名单"), QString("/a/b/名单.xlsx"));
        QCOMPARE(exportPath("/a/b/名单.txt"), QString("/a/b/名单.xlsx"));
        QCOMPARE(exportPath("/a/b/c.d.xlsx"), QString("/a/b/c.d.xlsx"));
        // An export to a missing folder fails and leaves no file behind.
        QVERIFY(!writeRosterExport({}, dir.filePath("none/x.xls"), &error));
        QVERIFY(!QFileInfo::exists(dir.filePath("none/x.xls")));
    }

    void rosterStream()
    {
        const QList<moheng::RosterRecord> records
            = {{"1001", "张三", "一中", "1班", 1, "1场", "1号"}, {"1002", "李四", "二中", "2班", 99, "", ""}};
        const auto stream = moheng::encodeRosterStream(records);
        QVERIFY(stream);
        const auto back = moheng::decodeRosterStream(*stream);
        QVERIFY2(back.ok(), qPrintable(back.error));
        QCOMPARE(back.records, records);
        // A comma inside a field refuses the encoding, since commas separate the seven fields of a
        // [...] record.
        QVERIFY(!moheng::encodeRosterStream({{"1,2", "张三", "一中", "1班", 1, "", ""}}));
    }

    void badRosterStreams_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QString>("error");
        const QByteArray good
            = *moheng::encodeRosterStream({{"1001", "张三", "一中", "1班", 1, "1场", "1号"}});
        QByteArray corrupt = good;
        corrupt[6] = char(corrupt[6] ^ 0x55);
        // Record errors count from 1: text after the first record is reported as record 2.
        QTest::newRow("empty") << QByteArray() << "名单数据为空";
        QTest::newRow("cut short") << good.left(good.size() - 5) << "名单数据不完整";
        QTest::newRow("corrupt") << corrupt << "名单数据已损坏";
        QTest::newRow("not zlib") << QByteArray("plain text") << "名单数据已损坏";
        QTest::newRow("bytes after the end") << good + "xx"
                                             << "名单数据之后有多余的内容";
        // Six fields instead of seven, and a non-number in the fifth (track) field, are both
        // format errors.
        QTest::newRow("six fields") << zlibOf("[1,2,3,4,5,6]") << "名单数据第1条记录格式错误";
        QTest::newRow("track not a number") << zlibOf("[1,a,b,c,x,e,f]") << "名单数据第1条记录格式错误";
        QTest::newRow("record not closed") << zlibOf("[1,a,b,c,1,e,f][2,a") << "名单数据第2条记录不完整";
        QTest::newRow("text between records") << zlibOf("[1,a,b,c,1,e,f]x") << "名单数据第2条记录格式错误";
    }
    void badRosterStreams()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QString, error);
        const auto result = moheng::decodeRosterStream(stream);
        QCOMPARE(result.error, error);
        // Every failure leaves no records, not a partial list.
        QVERIFY(result.records.isEmpty());
    }
    void oversizedStreamStopsAtTheCap()
    {
        // 4 MiB of one repeated byte compress to very little, so only the decompressed size can
        // trip the 1 MiB cap passed to the decoder.
        const QByteArray zeros(4 << 20, '[');
        const auto result = moheng::decodeRosterStream(zlibOf(zeros), 1 << 20);
        QCOMPARE(result.error, QString("名单数据过大"));
    }
};

QTEST_MAIN(TestRosterRules)
#include "test_rosterrules.moc"
