// The lean way through sheet XML against the general reader: every case is
// read both ways (the lean scanner alone, and the whole package, which falls
// back to the general reader where the scanner gives up) and must give the
// same cells, or the same refusal.
#include "formats/workbook/workbookreader.h"
#include "formats/workbook/xlsxfastscan.h"
#include "formats/zip/zipwriter.h"

#include <QtTest>

using namespace moheng::workbook;

namespace {

// Builds the smallest package the whole-package reader is given. The root relationship points at
// xl/workbook.xml, which names one sheet 'S' through rId1. The workbook's relationships map rId1
// to the sheet entry and rId2 to the shared strings, and those two entries carry the bytes passed
// in.
QByteArray package(const QByteArray &sheet, const QByteArray &shared)
{
    QList<QPair<QString, QByteArray>> entries{
        {"_rels/.rels",
            "<Relationships xmlns='http://schemas.openxmlformats.org/package/2006/relationships'>"
            "<Relationship Id='rId1' Type='http://schemas.openxmlformats.org/officeDocument/2006/"
            "relationships/officeDocument' Target='xl/workbook.xml'/></Relationships>"},
        {"xl/workbook.xml",
            "<workbook xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main' "
            "xmlns:r='http://schemas.openxmlformats.org/officeDocument/2006/relationships'>"
            "<sheets><sheet name='S' sheetId='1' r:id='rId1'/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
            "<Relationships xmlns='http://schemas.openxmlformats.org/package/2006/relationships'>"
            "<Relationship Id='rId1' "
            "Type='http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
            "worksheet' Target='worksheets/sheet1.xml'/><Relationship Id='rId2' "
            "Type='http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings' "
            "Target='sharedStrings.xml'/></Relationships>"},
        {"xl/worksheets/sheet1.xml", sheet},
        {"xl/sharedStrings.xml", shared},
    };
    // If the zip cannot be made, an empty array is returned instead, and it is still handed to
    // readXlsxBytes.
    return moheng::makeZip(entries).value_or(QByteArray());
}

// Renders a sheet as "row,column=text" items joined by ';', with zero-based rows and columns, so
// the two readers' results compare as one string. Only cells whose kind is Empty are left out; a
// string cell with empty text would still print as "r,c=".
QString cellsOf(const SheetData &sheet)
{
    QStringList cells;
    for (int r = 0; r < sheet.rowCount(); ++r) {
        for (const Cell &c : sheet.row(r)) {
            if (c.kind != CellKind::Empty)
                cells << QStringLiteral("%1,%2=%3").arg(r).arg(c.column).arg(sheet.cellText(r, c.column));
        }
    }
    return cells.join(QLatin1Char(';'));
}

// Holds three shared items: a plain one, a rich one with two runs and a phonetic rPh, and an empty
// one. The first case expects item 1 as "第一中学 ", so the runs are joined, the preserved trailing
// space is kept and the rPh text is dropped. C1 points at item 2 and does not appear in that
// case's expected cells.
const QByteArray Shared = "<sst xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main'>"
                          "<si><t>张三</t></si><si><r><t>第一</t></r><r><t xml:space='preserve'>中学 </t></r>"
                          "<rPh><t>ダイ</t></rPh></si><si><t></t></si></sst>";

} // namespace

class TestXlsxFastScan : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the sheet XML and whether the lean scanner settles it on its own. The third
    // column is either the expected cells or a key word that the refusal must contain.
    void bothWaysAgree_data()
    {
        QTest::addColumn<QByteArray>("sheet");
        QTest::addColumn<bool>("decided"); // the lean scanner reads it alone
        QTest::addColumn<QString>("cells"); // or the refusal's key word
        // Wraps row markup in an XML declaration, the spreadsheetml default namespace and
        // sheetData. Rows that need a prefix or a different prolog build their bytes directly.
        const auto sheet = [](const QByteArray &rows) {
            return "<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\n<worksheet "
                   "xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main'><sheetData>"
                + rows + "</sheetData></worksheet>";
        };
        // Traces the expected cells: " 1 " is trimmed to shared index 1, and 12.50 prints as 12.5.
        // t='b' with 1 prints TRUE. The two cells without r take the next columns after D1, which
        // are 4 and 5, and the self-closed G1 leaves no cell.
        QTest::newRow("shared, numbers, kinds")
            << sheet("<row r='1' spans='1:7'><c r='A1' s='1' t='s'><v>0</v></c>"
                     "<c r='B1' t='s'><v> 1 </v></c><c r='C1' t='s'><v>2</v></c>"
                     "<c r='D1'><v>12.50</v></c><c t='b'><v>1</v></c>"
                     "<c t='str'><f>A1</f><v>x</v></c><c r='G1'/></row>")
            << true << "0,0=张三;0,1=第一中学 ;0,3=12.5;0,4=TRUE;0,5=x";
        // Without r, the rows count on from the previous row and the cells from the previous cell,
        // both starting at zero.
        QTest::newRow("rows and cells without references")
            << sheet("<row><c><v>1</v></c><c><v>2</v></c></row><row><c><v>3</v></c></row>") << true
            << "0,0=1;0,1=2;1,0=3";
        // Row r='2' and cell B2 become row 1 and column 1 once the x: prefix is resolved to the
        // main namespace.
        QTest::newRow("prefixed names")
            << QByteArray("<x:worksheet xmlns:x='http://schemas.openxmlformats.org/spreadsheetml/"
                          "2006/main'><x:sheetData><x:row r='2'><x:c r='B2' t='inlineStr'><x:is>"
                          "<x:t>甲</x:t></x:is></x:c></x:row></x:sheetData></x:worksheet>")
            << true << "1,1=甲";
        // Inside the inline string, &amp;, &#x4E2D; and &lt; are resolved, _x000D_ turns into a
        // carriage return, and the rPh text is skipped.
        QTest::newRow("references and escapes") << sheet(
            "<row r='1'><c t='inlineStr'><is><t>a&amp;b&#x4E2D;&lt;_x000D_</t><rPh><t>x</t></rPh></is></c>"
            "<c t='str'><v>&quot;q&quot;</v></c></row>")
                                                << true << "0,0=a&b中<\r;0,1=\"q\"";
        QTest::newRow("CDATA value") << sheet("<row r='1'><c t='str'><v><![CDATA[<b>]]></v></c></row>")
                                     << true << "0,0=<b>";
        // +5 and 1E3 print as 5 and 1000, and the spaces around 7 are trimmed. abc is not a number
        // and is kept as its text.
        QTest::newRow("numbers in other forms") << sheet(
            "<row r='1'><c><v>+5</v></c><c><v>1E3</v></c><c><v> 7 </v></c><c><v>abc</v></c>"
            "<c><v>-0.25</v></c></row>") << true << "0,0=5;0,1=1000;0,2=7;0,3=abc;0,4=-0.25";
        QTest::newRow("comment between cells")
            << sheet("<row r='1'><!-- note --><c><v>1</v></c></row>") << true << "0,0=1";
        // The lean scanner gives up here, and the general reader turns the \r\n into \n, as XML
        // end-of-line handling requires.
        QTest::newRow("carriage return left to the general reader")
            << sheet("<row r='1'><c t='str'><v>a\r\nb</v></c></row>") << false << "0,0=a\nb";
        QTest::newRow("UTF-16 declared")
            << QByteArray("<?xml version='1.0' encoding='UTF-16'?><worksheet/>") << false << "错误";
        QTest::newRow("document type")
            << QByteArray("<?xml version='1.0'?><!DOCTYPE x><worksheet/>") << false << "错误";
        QTest::newRow("tags that do not nest")
            << sheet("<row r='1'><c><v>1</c></v></row>") << false << "错误";
        // After 80 bytes the text ends inside the worksheet start tag's namespace value, before
        // sheetData.
        QTest::newRow("cut short") << sheet("<row r='1'><c><v>1</v></c>").left(80) << false << "错误";
        QTest::newRow("unknown entity")
            << sheet("<row r='1'><c t='str'><v>&nbsp;</v></c></row>") << false << "错误";
        // Only three shared strings exist, so index 9 is decided and refused by the lean scanner
        // itself. The rows below are refused in the same way.
        QTest::newRow("shared index out of range")
            << sheet("<row r='1'><c t='s'><v>9</v></c></row>") << true << "超出范围";
        QTest::newRow("bad cell name") << sheet("<row r='1'><c r='1A'><v>1</v></c></row>") << true << "无效";
        QTest::newRow("bad row number") << sheet("<row r='0'><c><v>1</v></c></row>") << true << "无效";
    }
    // Reads the shared strings and the sheet with the lean scanner, then reads the zipped package
    // through readXlsxBytes. Both must give the expected cells, or both must refuse with the key
    // word.
    void bothWaysAgree()
    {
        QFETCH(QByteArray, sheet);
        QFETCH(bool, decided);
        QFETCH(QString, cells);
        // Every expected cell list contains '=', and no refusal key word does.
        const bool refused = !cells.contains(QLatin1Char('='));

        std::vector<QString> strings;
        // value_or turns "undecided" into a non-empty text, so this passes only when the shared
        // strings were decided and read without complaint.
        QVERIFY(fastReadShared(Shared, &strings, {}).value_or("undecided").isEmpty());
        QCOMPARE(strings.size(), size_t(3));
        SheetData fast(QStringLiteral("S"));
        qint64 count = 0;
        // nullopt means the scanner gave up, an empty string means it read the sheet, and any
        // other text is its refusal.
        const std::optional<QString> lean = fastReadSheet(sheet, &fast, strings, &count, {});
        QCOMPARE(lean.has_value(), decided);
        if (decided && !refused) {
            QVERIFY2(lean->isEmpty(), qPrintable(*lean));
            QCOMPARE(cellsOf(fast), cells);
        }
        if (decided && refused)
            QVERIFY2(lean->contains(cells), qPrintable(*lean));

        WorkbookData book;
        // The whole-package path must agree whether or not the lean scanner decided the case.
        const IoResult whole = readXlsxBytes(package(sheet, Shared), &book);
        if (refused) {
            QVERIFY2(whole.error.contains(cells), qPrintable(whole.error));
        } else {
            QVERIFY2(whole.ok(), qPrintable(whole.error));
            // The package names a single sheet, so the cells are taken from the first one.
            QCOMPARE(cellsOf(*book.sheets.front()), cells);
        }
    }
};

QTEST_MAIN(TestXlsxFastScan)
#include "test_xlsxfastscan.moc"
