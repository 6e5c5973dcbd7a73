// Every kind of file we write, read back by readers no one here wrote
// (LibreOffice and xlrd), and files LibreOffice made read by our readers.
#include "oracles.h"

#include "formats/workbook/gridexport.h"
#include "formats/workbook/xlsreport.h"
#include "formats/workbook/xlsworkbook.h"

#include <QDir>
#include <QJsonArray>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

using namespace moheng::workbook;

namespace {

using Table = QList<QStringList>;

// Rows as a reader shows them: trailing empty fields and rows dropped.
Table trimmed(Table rows) {
    // Each row's trailing empty fields go first, so a row of only empty strings becomes empty and
    // the second loop can drop it. Empty rows between filled ones stay. For example,
    // {{"a",""},{"",""}} becomes {{"a"}}, while the second sheet's {..., {}, ..., {}, {title}}
    // keeps both inner blank rows.
    for (QStringList &row : rows) {
        while (!row.isEmpty() && row.back().isEmpty())
            row.removeLast();
    }
    while (!rows.isEmpty() && rows.back().isEmpty())
        rows.removeLast();
    return rows;
}

// Table indexes are 0-based and sheet cells 1-based, so rows[0][0] lands in cell (1,1). Empty
// strings are still passed to setCellText; they are not skipped here.
void fill(XlsWorksheet *sheet, const Table &rows) {
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows[r].size(); ++c)
            sheet->setCellText(r + 1, c + 1, rows[r][c]);
    }
}

// The data rows carry digit strings with leading zeros, such as "0001" and "01", which must come
// back as text. The last row has empty fields between filled ones, so readers must keep its column
// positions.
const Table ScienceRows{
    {"考号", "姓名", "学校", "班级", "文理", "考场", "座号"},
    {"0001", "李四", "一中", "01", "理", "01场", "01号"},
    {"0002", "", "第一中学（东校区）", "", "理", "", "02号"},
};

// There are eight columns, and only the last one, the missing-subject count, is written as a
// number; writeReport writes the other seven as text.
const QStringList ReportHeader{"学校", "考号", "姓名", "班级", "考场", "座号", "缺失科目", "缺失科目数"};
const Table ReportRows{
    {"第一中学", "1001", "张三", "01", "01场", "01号", "语文 数学", "2"},
    {"第二中学附属实验学校", "2002", "欧阳明月", "12", "05场", "30号", "英语", "1"},
};

const QStringList RosterHeader{"考号", "姓名", "学校", "班级", "文理", "考场", "座号"};
// This is more rows than one .xls sheet holds, so the writer has to split them over a second
// sheet.
constexpr int LongRows = 100000;

// Column 1 is an exam number, e.g. row 1 gives "20240000001". Every other column gives text such
// as "学生3列2" for row 3, column 2. Each cell is therefore unique and can be checked against its
// position.
QString longCell(int row, int column) {
    if (column == 1)
        return QString::number(20240000000LL + row);
    return QStringLiteral("学生%1列%2").arg(row).arg(column);
}

// The text cycles through 5000 code points starting at U+4E00, the first CJK unified ideograph.
// Every character is therefore outside Latin-1 and must be stored as a wide character.
QString chineseText(int length) {
    QString text;
    for (int i = 0; i < length; ++i)
        text.append(QChar(0x4E00 + i % 5000));
    return text;
}

// A shared-string table of many records, and strings continued from one
// record into the next. With veryLong, one string spans five records.
QStringList continueStrings(bool veryLong) {
    QStringList strings;
    // There are 3000 short names padded to four digits, "考生姓名0000" to "考生姓名2999", which fill many
    // records of the shared-string table.
    for (int i = 0; i < 3000; ++i)
        strings << QStringLiteral("考生姓名%1").arg(i, 4, 10, QLatin1Char('0'));
    // These are followed by long strings: 4000 ideographs, 5000 ASCII letters ending in one wide
    // character, and 9000 letters cycling A to Z. That makes 3003 strings, or 3005 when veryLong
    // adds 20000 ideographs and a short string after them.
    strings << chineseText(4000) << QString(5000, QLatin1Char('a')) + QStringLiteral("尾");
    QString ascii;
    for (int i = 0; i < 9000; ++i)
        ascii.append(QChar('A' + i % 26));
    strings << ascii;
    if (veryLong)
        strings << chineseText(20000) << QStringLiteral("之后");
    return strings;
}

} // namespace

// initTestCase writes every file once into one temporary directory and runs the LibreOffice
// conversions. The test slots only read those files back, so they depend on that setup and not on
// each other.
class TestWorkbookOracles : public QObject {
    Q_OBJECT

private:
    // This directory holds all written and converted files; QTemporaryDir removes it when the test
    // object is destroyed.
    QTemporaryDir m_dir;
    // These flags are set once in initTestCase, and each check that needs an outside reader skips
    // when its flag is false.
    bool m_libreOffice = false;
    bool m_xlrd = false;
    // Conversion errors are kept as text rather than failing setup, so only the tests that need
    // the converted files report them.
    QString m_csvError, m_xlsFixtureError, m_xlsxFixtureError;

    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString csv(const QString &base, const QString &sheet) const {
        return path(QStringLiteral("csv/%1-%2.csv").arg(base, sheet));
    }

    // The helper returns an empty object on failure, so the failure is logged with the reader's
    // message. The caller's QCOMPAREs on the empty dump then fail with that warning above them.
    QJsonObject xlrd(const QString &file, int maxRows = -1) {
        QString error;
        const QJsonObject dump = oracle::xlrdDump(path(file), maxRows, &error);
        if (dump.isEmpty())
            qWarning("xlrd failed on %s: %s", qPrintable(file), qPrintable(error));
        return dump;
    }

    // Cells are keyed "row,column", both 0-based as xlrd counts. For example, sheet row 5, column
    // 1 is "4,0". A missing cell yields an empty object, whose fields read as 0, false or "".
    static QJsonObject cellAt(const QJsonObject &sheet, int row, int column) {
        return sheet[QStringLiteral("cells")]
            .toObject()[QStringLiteral("%1,%2").arg(row).arg(column)]
            .toObject();
    }
    // This looks up the cell's format record by its numeric index turned into a string key. A cell
    // without an "xf" entry reads index 0.
    static QJsonObject xfOf(const QJsonObject &dump, const QJsonObject &cell) {
        return dump[QStringLiteral("xfs")]
            .toObject()[QString::number(cell[QStringLiteral("xf")].toInt())]
            .toObject();
    }

    // The same workbook is saved both as .xls and as .xlsx, so both writers are checked against
    // the same expected rows.
    void writePlain() {
        XlsWorkbook book;
        XlsWorksheet *science = book.addSheet(QStringLiteral("理科"));
        fill(science, ScienceRows);
        XlsWorksheet *arts = book.addSheet(QStringLiteral("文科"));
        arts->setCellNumber(1, 1, 87.5);
        arts->setCellNumber(1, 2, 100);
        arts->setCellText(3, 3, QStringLiteral("末尾"));
        // A merged, styled title like the summary workbooks have.
        arts->setCellText(5, 1, QStringLiteral("一中 各校未完成任务汇总"));
        // The merge covers row 5, columns 1 to 4. xlrd reports it half-open, as {4, 5, 0, 4}.
        arts->merge(5, 1, 5, 4);
        CellFormat title;
        title.fontName = QStringLiteral("宋体");
        title.fontSize = 12;
        title.bold = true;
        // A 12-point font is stored in twentieths of a point, which is why xlrd is expected to
        // show height 240.
        arts->format(5, 1, 5, 4, title);
        // Only the first sheet is fitted, and the xlrd test checks its column widths.
        science->AutoFit();
        QVERIFY2(book.SaveAs(path(QStringLiteral("plain.xls"))), qPrintable(book.errorString()));
        QVERIFY2(book.saveAsXlsx(path(QStringLiteral("plainx.xlsx"))), qPrintable(book.errorString()));
    }

    // XlsReport takes the column before the row, both 0-based: setText(c, 0, ...) fills header row
    // 0.
    void writeReport() {
        // The missing-sheet report of the upload statistics.
        XlsReport report;
        report.setSheetName(QStringLiteral("期末考试"));
        for (int c = 0; c < ReportHeader.size(); ++c)
            report.setText(c, 0, ReportHeader[c]);
        for (int r = 0; r < ReportRows.size(); ++r) {
            for (int c = 0; c < 7; ++c)
                report.setText(c, r + 1, ReportRows[r][c]);
            // The count column is written as an integer, so xlrd must report it as a number (type
            // 2).
            report.setInteger(7, r + 1, ReportRows[r][7].toInt());
        }
        CellFormat header = CellFormat::leftCentered();
        header.bold = true;
        header.fillColor = QColor(204, 204, 255);
        // This styles the header cells, columns 0 to 7 of row 0.
        report.CmdFormat(0, 0, 7, 0, header);
        CellFormat red;
        red.fontColor = QColor(0xFF, 0x21, 0x21);
        // Red is applied to only columns 1 and 2 of the header. It is layered over the header
        // format, since the test still expects bold, fill and alignment there.
        report.CmdFormat(1, 0, 2, 0, red);
        report.AutoWidthCols(0, 7);
        // The filter sits on column 7 of the header row only; xlrd shows it as the hidden built-in
        // name _FilterDatabase with area {0, 1, 7, 8}.
        report.Autofilter(7, 0, 7, 0);
        // Column 0, row 1 freezes the header row and no columns.
        report.FreezePanes(0, 1);
        CellFormat grid;
        grid.outlineBorder = grid.insideBorder = true;
        // Borders go on data rows 1 to 2 only, so the header keeps borders {0, 0, 0, 0} and every
        // data cell gets {1, 1, 1, 1}.
        report.CmdFormat(0, 1, 7, int(ReportRows.size()), grid);
        QVERIFY2(report.write(path(QStringLiteral("report.xls"))), qPrintable(report.errorString()));
    }

    // This builds a two-level model: each subject is a top-level row, with its sub-items as child
    // rows.
    void writeGrid() {
        QStandardItemModel model;
        model.setHorizontalHeaderLabels({"题组名", "隐藏键", "已评阅", "进度"});
        const QList<QPair<QString, QList<QStringList>>> groups{
            {"语文", {{"作文", "k1", "120", "40.00%"}, {"阅读", "k2", "0", "0%"}}},
            {"数学", {{"填空", "k3", "300", "100.00%"}}},
        };
        for (const auto &[subject, children] : groups) {
            auto *group = new QStandardItem(subject);
            for (const QStringList &child : children) {
                QList<QStandardItem *> row;
                for (int c = 0; c < child.size(); ++c) {
                    auto *item = new QStandardItem;
                    // Column 2 holds an int rather than a string, so the export writes it as a
                    // number; "120" comes back as 120.0 of type 2.
                    item->setData(c == 2 ? QVariant(child[c].toInt()) : QVariant(child[c]), Qt::DisplayRole);
                    row << item;
                }
                group->appendRow(row);
            }
            // The empty items pad each group row to four columns.
            model.appendRow({group, new QStandardItem(), new QStandardItem(), new QStandardItem()});
        }
        QString error;
        // Exporting columns {0, 2, 3} leaves out column 1. The result is 3 columns and 6 rows:
        // header, 语文, two children, 数学, one child.
        QVERIFY2(exportGridToXls(model, {0, 2, 3}, path(QStringLiteral("grid.xls")), &error,
                                 QStringLiteral("阅卷进度")),
                 qPrintable(error));
    }

    void writeStrings() {
        // Two files are made. strings.xls, with the 20000-character string, goes to LibreOffice
        // and xlrd, which must read it, and to our reader, which must refuse it. strings_short.xls
        // is read back by our reader.
        for (bool veryLong : {true, false}) {
            XlsWorkbook book;
            XlsWorksheet *sheet = book.addSheet(QStringLiteral("字符串"));
            const QStringList strings = continueStrings(veryLong);
            for (int i = 0; i < strings.size(); ++i)
                sheet->setCellText(i + 1, 1, strings[i]);
            const QString file =
                veryLong ? QStringLiteral("strings.xls") : QStringLiteral("strings_short.xls");
            QVERIFY2(book.SaveAs(path(file)), qPrintable(book.errorString()));
        }
    }

    void writeLong() {
        XlsWorkbook book;
        XlsWorksheet *sheet = book.addSheet(QStringLiteral("名单"));
        for (int c = 0; c < RosterHeader.size(); ++c)
            sheet->setCellText(1, c + 1, RosterHeader[c]);
        // Row 1 is the header, so data row r is written to sheet row r + 1, up to row 100001.
        for (int r = 1; r <= LongRows; ++r) {
            for (int c = 1; c <= 7; ++c)
                sheet->setCellText(r + 1, c, longCell(r, c));
        }
        QVERIFY2(book.SaveAs(path(QStringLiteral("long.xls"))), qPrintable(book.errorString()));
    }

private slots:
    // All files are written before any conversion starts, because the conversions read them.
    // Without soffice, the files are still written for the xlrd and own-reader tests.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_libreOffice = oracle::haveLibreOffice();
        m_xlrd = oracle::haveXlrd();
        writePlain();
        writeReport();
        writeGrid();
        writeStrings();
        writeLong();
        if (!m_libreOffice)
            return;
        // One soffice run per kind of conversion, all three at once.
        QDir(m_dir.path()).mkpath(QStringLiteral("csv"));
        QDir(m_dir.path()).mkpath(QStringLiteral("lo_xls"));
        QDir(m_dir.path()).mkpath(QStringLiteral("lo_xlsx"));
        const QString fixture =
            QStringLiteral(MOHENG_SOURCE_DIR "/tests/formats/workbook/fixtures/roster.csv");
        // The same CSV import options are used for both fixture conversions, so the .xls and .xlsx
        // fixtures hold the same cells.
        const QStringList csvIn{QStringLiteral("--infilter=CSV:44,34,76,1")};
        // The three conversions are started before any is finished, and each has its own output
        // and profile directory so the runs can proceed side by side.
        auto toCsv = oracle::startConversion({path("plain.xls"), path("plainx.xlsx"), path("report.xls"),
                                              path("grid.xls"), path("strings.xls")},
                                             oracle::csvAllSheets(), path("csv"), path("profile_csv"));
        auto toXls = oracle::startConversion({fixture}, QStringLiteral("xls"), path("lo_xls"),
                                             path("profile_xls"), csvIn);
        auto toXlsx = oracle::startConversion({fixture}, QStringLiteral("xlsx"), path("lo_xlsx"),
                                              path("profile_xlsx"), csvIn);
        // finishConversion returns an empty string on success; the tests treat any other text as
        // the failure message.
        m_csvError = oracle::finishConversion(*toCsv);
        m_xlsFixtureError = oracle::finishConversion(*toXls);
        m_xlsxFixtureError = oracle::finishConversion(*toXlsx);
    }

    // CSV files are named after the workbook base name and the sheet name, e.g. "plain-理科".
    void filesReadByLibreOffice_data() {
        QTest::addColumn<QString>("csvFile");
        QTest::addColumn<Table>("expected");
        // The expected rows include the blank rows 2 and 4 and the empty cells before "末尾",
        // because cells keep their positions in the CSV.
        const Table arts{{"87.5", "100"}, {}, {"", "", "末尾"}, {}, {"一中 各校未完成任务汇总"}};
        QTest::newRow("xls, first sheet") << "plain-理科" << ScienceRows;
        QTest::newRow("xls, second sheet") << "plain-文科" << arts;
        QTest::newRow("xlsx, first sheet") << "plainx-理科" << ScienceRows;
        QTest::newRow("xlsx, second sheet") << "plainx-文科" << arts;
        QTest::newRow("report") << "report-期末考试" << (Table{ReportHeader} + ReportRows);
        // Child rows appear directly under their group row, and the left-out column 1 leaves no
        // gap.
        QTest::newRow("grid export")
            << "grid-阅卷进度" << Table{{"题组名", "已评阅", "进度"}, {"语文"}, {"作文", "120", "40.00%"},
                                        {"阅读", "0", "0%"},          {"数学"}, {"填空", "300", "100.00%"}};
        // Each string is expected alone in its own row, in column 1.
        QStringList strings = continueStrings(true);
        Table stringRows;
        for (const QString &s : strings)
            stringRows << QStringList{s};
        QTest::newRow("strings continued over records") << "strings-字符串" << stringRows;
    }
    // The error check comes before the file check, so a failed conversion is reported with its own
    // message.
    void filesReadByLibreOffice() {
        if (!m_libreOffice)
            QSKIP("soffice is not installed: LibreOffice cannot check the files");
        QVERIFY2(m_csvError.isEmpty(), qPrintable(m_csvError));
        QFETCH(QString, csvFile);
        QFETCH(Table, expected);
        const QString file = path(QStringLiteral("csv/%1.csv").arg(csvFile));
        QVERIFY2(QFile::exists(file),
                 qPrintable(file + " was not written: the sheet name or the file is wrong"));
        // Both sides are trimmed, because the CSV leaves out trailing empty fields and rows.
        const Table got = trimmed(oracle::readCsv(file));
        // Sizes are compared first, so a missing or extra row fails clearly before any row is
        // indexed.
        QCOMPARE(got.size(), trimmed(expected).size());
        for (int r = 0; r < got.size(); ++r)
            QCOMPARE(got[r], trimmed(expected)[r]);
    }

    void plainFilesReadByXlrd_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("xls") << "plain.xls";
        QTest::newRow("xlsx") << "plainx.xlsx";
    }
    void plainFilesReadByXlrd() {
        if (!m_xlrd)
            QSKIP("xlrd is not installed for /usr/bin/python3");
        QFETCH(QString, file);
        const QJsonObject dump = xlrd(file);
        const QJsonArray sheets = dump[QStringLiteral("sheets")].toArray();
        QCOMPARE(sheets.size(), 2);
        const QJsonObject science = sheets[0].toObject();
        QCOMPARE(science[QStringLiteral("name")].toString(), QStringLiteral("理科"));
        QCOMPARE(sheets[1].toObject()[QStringLiteral("name")].toString(), QStringLiteral("文科"));
        // Three rows by seven columns: the empty cells in the last row must not shrink the sheet.
        QCOMPARE(science[QStringLiteral("nrows")].toInt(), 3);
        QCOMPARE(science[QStringLiteral("ncols")].toInt(), 7);
        for (int r = 0; r < ScienceRows.size(); ++r) {
            for (int c = 0; c < ScienceRows[r].size(); ++c) {
                const QJsonObject cell = cellAt(science, r, c);
                QCOMPARE(cell[QStringLiteral("value")].toString(), ScienceRows[r][c]);
                // Text stays text (type 1), "0001" included; empty is type 0.
                QCOMPARE(cell[QStringLiteral("type")].toInt(), ScienceRows[r][c].isEmpty() ? 0 : 1);
            }
        }
        const QJsonObject arts = sheets[1].toObject();
        // Type 2 is xlrd's number type; 87.5 and 100 must not come back as text.
        QCOMPARE(cellAt(arts, 0, 0)[QStringLiteral("type")].toInt(), 2);
        QCOMPARE(cellAt(arts, 0, 0)[QStringLiteral("value")].toDouble(), 87.5);
        QCOMPARE(cellAt(arts, 0, 1)[QStringLiteral("value")].toDouble(), 100.0);
        // Merges, fonts and column widths are checked only for the .xls file.
        if (file.endsWith(QLatin1String(".xls"))) {
            QCOMPARE(arts[QStringLiteral("merged")].toArray().first().toArray(), (QJsonArray{4, 5, 0, 4}));
            const QJsonObject title = xfOf(dump, cellAt(arts, 4, 0));
            QVERIFY(title[QStringLiteral("bold")].toBool());
            QCOMPARE(title[QStringLiteral("fontHeight")].toInt(), 240);
            // Fitted: the school column is wider than the exam-number column.
            const QJsonObject widths = science[QStringLiteral("colwidths")].toObject();
            // Column 2 of the first sheet, holding "第一中学（东校区）", is fitted wider than column 0,
            // which holds "0001".
            QVERIFY(widths[QStringLiteral("2")].toInt() > widths[QStringLiteral("0")].toInt());
        }
    }

    void reportFormattingReadByXlrd() {
        if (!m_xlrd)
            QSKIP("xlrd is not installed for /usr/bin/python3");
        const QJsonObject dump = xlrd(QStringLiteral("report.xls"));
        const QJsonObject sheet = dump[QStringLiteral("sheets")].toArray().first().toObject();
        QCOMPARE(sheet[QStringLiteral("name")].toString(), QStringLiteral("期末考试"));
        for (int c = 0; c < ReportHeader.size(); ++c) {
            const QJsonObject xf = xfOf(dump, cellAt(sheet, 0, c));
            QVERIFY(xf[QStringLiteral("bold")].toBool());
            // Fill pattern 1 is a solid fill, in the colour written as QColor(204, 204, 255).
            QCOMPARE(xf[QStringLiteral("fillPattern")].toInt(), 1);
            QCOMPARE(xf[QStringLiteral("fillColour")].toString(), QStringLiteral("CCCCFF"));
            QCOMPARE(xf[QStringLiteral("hAlign")].toInt(), 1); // left
            QCOMPARE(xf[QStringLiteral("vAlign")].toInt(), 1); // centred
            QCOMPARE(xf[QStringLiteral("fontColour")].toString(),
                     c == 1 || c == 2 ? QStringLiteral("FF2121") : QString());
            // The header is outside the range given borders, so all four sides are empty.
            QCOMPARE(xf[QStringLiteral("borders")].toArray(), (QJsonArray{0, 0, 0, 0}));
        }
        for (int r = 1; r <= ReportRows.size(); ++r) {
            for (int c = 0; c < 8; ++c) {
                const QJsonObject xf = xfOf(dump, cellAt(sheet, r, c));
                QCOMPARE(xf[QStringLiteral("borders")].toArray(), (QJsonArray{1, 1, 1, 1}));
                QVERIFY(!xf[QStringLiteral("bold")].toBool());
            }
            // The count column is a number in each data row.
            QCOMPARE(cellAt(sheet, r, 7)[QStringLiteral("type")].toInt(), 2); // a number
        }
        QVERIFY(sheet[QStringLiteral("frozen")].toBool());
        // These values match FreezePanes(0, 1): one frozen row, no frozen columns.
        QCOMPARE(sheet[QStringLiteral("frozenRows")].toInt(), 1);
        QCOMPARE(sheet[QStringLiteral("frozenColumns")].toInt(), 0);
        const QJsonArray names = dump[QStringLiteral("names")].toArray();
        QCOMPARE(names.size(), 1);
        const QJsonObject filter = names.first().toObject();
        QCOMPARE(filter[QStringLiteral("name")].toString(), QStringLiteral("_FilterDatabase"));
        QCOMPARE(filter[QStringLiteral("builtin")].toInt(), 1);
        QCOMPARE(filter[QStringLiteral("hidden")].toInt(), 1);
        QCOMPARE(filter[QStringLiteral("scope")].toInt(), 0);
        // The area is given as rows 0 to 1 and columns 7 to 8, each half-open.
        QCOMPARE(filter[QStringLiteral("area")].toArray(), (QJsonArray{0, 1, 7, 8})); // row 0, column 7
        // Fitted widths follow the text: the long school name is the widest.
        const QJsonObject widths = sheet[QStringLiteral("colwidths")].toObject();
        QVERIFY(widths[QStringLiteral("0")].toInt() > widths[QStringLiteral("1")].toInt());
        // Widths are in 1/256 of a character, so the school column must be at least 20 characters
        // wide.
        QVERIFY(widths[QStringLiteral("0")].toInt() >= 20 * 256);
    }

    // The hidden key column must be gone from the file, not only left empty.
    void gridExportReadByXlrd() {
        if (!m_xlrd)
            QSKIP("xlrd is not installed for /usr/bin/python3");
        const QJsonObject dump = xlrd(QStringLiteral("grid.xls"));
        const QJsonObject sheet = dump[QStringLiteral("sheets")].toArray().first().toObject();
        QCOMPARE(sheet[QStringLiteral("nrows")].toInt(), 6);
        QCOMPARE(sheet[QStringLiteral("ncols")].toInt(), 3);
        // Header and group rows bold, child rows not; counts are numbers.
        for (int r : {0, 1, 4})
            QVERIFY(xfOf(dump, cellAt(sheet, r, 0))[QStringLiteral("bold")].toBool());
        for (int r : {2, 3, 5})
            QVERIFY(!xfOf(dump, cellAt(sheet, r, 0))[QStringLiteral("bold")].toBool());
        // Row 2, column 1 is 作文's count, which was written from an int.
        QCOMPARE(cellAt(sheet, 2, 1)[QStringLiteral("type")].toInt(), 2);
        QCOMPARE(cellAt(sheet, 2, 1)[QStringLiteral("value")].toDouble(), 120.0);
    }

    // The 20000-character string runs across several records, and xlrd must join it back exactly.
    void continuedStringsReadByXlrd() {
        if (!m_xlrd)
            QSKIP("xlrd is not installed for /usr/bin/python3");
        const QJsonObject dump = xlrd(QStringLiteral("strings.xls"));
        const QJsonObject sheet = dump[QStringLiteral("sheets")].toArray().first().toObject();
        const QStringList strings = continueStrings(true);
        // One row per string: 3005 rows.
        QCOMPARE(sheet[QStringLiteral("nrows")].toInt(), strings.size());
        for (int i = 0; i < strings.size(); ++i)
            QCOMPARE(cellAt(sheet, i, 0)[QStringLiteral("value")].toString(), strings[i]);
    }

    void continuedStringsReadByOurReader() {
        const QStringList strings = continueStrings(false);
        XlsWorkbook back;
        // This file has no string that spans more than one record boundary, so our reader must
        // accept it and return each string unchanged.
        QVERIFY2(back.open(path(QStringLiteral("strings_short.xls"))), qPrintable(back.errorString()));
        for (int i = 0; i < strings.size(); ++i)
            QCOMPARE(back.sheet(1)->cellValue(i + 1, 1), strings[i]);
        // freexl follows a string over one record boundary only: a file
        // with a string over two (more than 8,222 wide characters) is
        // refused with a message, not misread.
        QVERIFY(!back.open(path(QStringLiteral("strings.xls"))));
        QVERIFY(!back.errorString().isEmpty());
        // The refused open leaves no sheets behind from the earlier successful open on the same
        // object.
        QCOMPARE(back.sheetCount(), 0);
    }

    // Our reader checks the split first and needs no outside tool; only the xlrd part below is
    // skipped when xlrd is missing.
    void hundredThousandRows() {
        // More rows than an .xls sheet holds continue on "名单_2".
        XlsWorkbook back;
        QVERIFY2(back.open(path(QStringLiteral("long.xls"))), qPrintable(back.errorString()));
        QCOMPARE(back.sheetCount(), 2);
        QCOMPARE(back.sheet(1)->name(), QStringLiteral("名单"));
        QCOMPARE(back.sheet(2)->name(), QStringLiteral("名单_2"));
        // The first sheet is full: the header plus data rows 1 to 65535.
        QCOMPARE(back.sheet(1)->UsedRange().rows, 65536);
        // The second sheet holds data rows 65536 to 100000, which is 100001 − 65536 = 34465 rows.
        // It has no repeated header.
        QCOMPARE(back.sheet(2)->UsedRange().rows, LongRows + 1 - 65536);
        QCOMPARE(back.sheet(1)->cellValue(1, 7), RosterHeader[6]);
        // Sheet row 65536 holds data row 65535, because row 1 is the header.
        QCOMPARE(back.sheet(1)->cellValue(65536, 2), longCell(65535, 2));
        QCOMPARE(back.sheet(2)->cellValue(1, 1), longCell(65536, 1));
        QCOMPARE(back.sheet(2)->cellValue(LongRows + 1 - 65536, 7), longCell(LongRows, 7));

        if (!m_xlrd)
            QSKIP("xlrd is not installed for /usr/bin/python3");
        // 2 is passed to the dump helper as maxRows.
        const QJsonObject dump = xlrd(QStringLiteral("long.xls"), 2);
        const QJsonArray sheets = dump[QStringLiteral("sheets")].toArray();
        QCOMPARE(sheets.size(), 2);
        const QJsonObject first = sheets[0].toObject(), second = sheets[1].toObject();
        QCOMPARE(first[QStringLiteral("nrows")].toInt(), 65536);
        QCOMPARE(second[QStringLiteral("name")].toString(), QStringLiteral("名单_2"));
        QCOMPARE(second[QStringLiteral("nrows")].toInt(), LongRows + 1 - 65536);
        // In xlrd's 0-based terms this is the first sheet's last row and column 7.
        QCOMPARE(cellAt(first, 65535, 6)[QStringLiteral("value")].toString(), longCell(65535, 7));
        QCOMPARE(cellAt(second, 0, 0)[QStringLiteral("value")].toString(), longCell(65536, 1));
        QCOMPARE(cellAt(second, LongRows - 65536, 1)[QStringLiteral("value")].toString(),
                 longCell(LongRows, 2));
    }

    // These are the roster fixture after LibreOffice turned it into .xls and .xlsx.
    void libreOfficeFilesReadByOurReaders_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("xls") << "lo_xls/roster.xls";
        QTest::newRow("xlsx") << "lo_xlsx/roster.xlsx";
    }
    void libreOfficeFilesReadByOurReaders() {
        if (!m_libreOffice)
            QSKIP("soffice is not installed: no files made by LibreOffice to read");
        QVERIFY2(m_xlsFixtureError.isEmpty(), qPrintable(m_xlsFixtureError));
        QVERIFY2(m_xlsxFixtureError.isEmpty(), qPrintable(m_xlsxFixtureError));
        QFETCH(QString, file);
        XlsWorkbook book;
        QVERIFY2(book.open(path(file)), qPrintable(book.errorString()));
        // A single sheet is expected, named after the fixture's file name.
        QCOMPARE(book.sheetCount(), 1);
        QCOMPARE(book.sheet(1)->name(), QStringLiteral("roster"));
        // LibreOffice took "01" for the number 1 when it read the CSV.
        const Table expected{
            {"考号", "姓名", "学校", "班级", "分数", "备注"},
            {"1001", "张三", "第一中学", "1", "87.5", ""},
            {"1002", "李四", "一中,二部", "2", "-3", "转学"},
            {"", "王五", "第一中学", "", "100", ""},
            {"1004", "赵六", "", "3", "", "缺考"},
        };
        XlsWorksheet *sheet = book.sheet(1);
        // The used range must match the fixture exactly: five rows and six columns, with empty
        // cells kept.
        QCOMPARE(sheet->UsedRange().rows, expected.size());
        QCOMPARE(sheet->UsedRange().columns, 6);
        for (int r = 0; r < expected.size(); ++r) {
            for (int c = 0; c < expected[r].size(); ++c)
                QCOMPARE(sheet->cellValue(r + 1, c + 1), expected[r][c]);
        }
    }
};

QTEST_MAIN(TestWorkbookOracles)
#include "test_workbook_oracles.moc"
