// Plain workbooks, reports and grid export through our own readers and
// writers: addressing, round trips, limits, and bad files refused.
#include "formats/workbook/compoundfile.h"
#include "formats/workbook/gridexport.h"
#include "formats/workbook/leio.h"
#include "formats/workbook/ooxmlwriter.h"
#include "formats/workbook/workbookreader.h"
#include "formats/workbook/xlsreport.h"
#include "formats/workbook/xlsworkbook.h"
#include "formats/workbook/xlswriter.h"
#include "formats/zip/zipwriter.h"

#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

using namespace moheng::workbook;

namespace {

// The whole file's contents, or empty bytes when the file cannot be opened.
QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True only when the file opens for writing and every byte is written.
bool writeAll(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The smallest .xlsx package our reader accepts, with the given sheet part.
QByteArray minimalXlsx(const QByteArray &sheetXml, const QByteArray &sharedXml = {}) {
    // A package relationship to the workbook, a workbook holding one sheet named S, and workbook
    // relationships to the sheet part and to the shared strings part.
    QList<QPair<QString, QByteArray>> entries{
        {"_rels/.rels", "<?xml version='1.0'?><Relationships "
                        "xmlns='http://schemas.openxmlformats.org/package/2006/relationships'>"
                        "<Relationship Id='rId1' "
                        "Type='http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                        "officeDocument' Target='xl/workbook.xml'/></Relationships>"},
        {"xl/workbook.xml",
         "<?xml version='1.0'?><workbook xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main' "
         "xmlns:r='http://schemas.openxmlformats.org/officeDocument/2006/relationships'>"
         "<sheets><sheet name='S' sheetId='1' r:id='rId1'/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<?xml version='1.0'?><Relationships "
         "xmlns='http://schemas.openxmlformats.org/package/2006/relationships'>"
         "<Relationship Id='rId1' "
         "Type='http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet' "
         "Target='worksheets/sheet1.xml'/>"
         "<Relationship Id='rId2' "
         "Type='http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings' "
         "Target='sharedStrings.xml'/></Relationships>"},
        {"xl/worksheets/sheet1.xml", sheetXml},
    };
    // The shared strings part is added only when given, although the workbook relationships always
    // list it.
    if (!sharedXml.isEmpty())
        entries.append({"xl/sharedStrings.xml", sharedXml});
    // A makeZip failure yields empty bytes.
    return moheng::makeZip(entries).value_or(QByteArray());
}

// Wraps row elements in a worksheet in the main spreadsheet namespace.
QByteArray sheetXml(const QByteArray &rows) {
    return "<?xml version='1.0'?><worksheet "
           "xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main'><sheetData>" +
           rows + "</sheetData></worksheet>";
}

// The Workbook stream of a small valid workbook, for crafting bad files.
QByteArray smallStream() {
    // A sheet with a Chinese name, one text cell and one number; the bad-file rows find its
    // 0x0085, 0x00FC and 0x0200 records and patch them.
    WorkbookData book;
    SheetData *s = book.addSheet(QStringLiteral("名单"));
    s->setText(0, 0, QStringLiteral("考号"));
    s->setNumber(1, 0, 1001);
    QByteArray stream;
    buildXlsStream(book, &stream);
    return stream;
}

// Offset of the nth record of a type in a Workbook stream.
qsizetype findRecord(const QByteArray &stream, quint16 type) {
    // Each record is a 16-bit type and a 16-bit body length followed by the body, so the walk
    // steps 4 + length bytes at a time. It returns the first match, or -1 when the type is absent
    // or a header would run past the end.
    for (qsizetype at = 0; at + 4 <= stream.size(); at += 4 + get16(stream.constData() + at + 2)) {
        if (get16(stream.constData() + at) == type)
            return at;
    }
    return -1;
}

// Takes the bytes by value and returns that copy with one 32-bit field overwritten.
QByteArray patched32(QByteArray bytes, qsizetype at, quint32 value) {
    set32(bytes, at, value);
    return bytes;
}

// Byte offset of the Workbook directory entry's size field in a file we wrote.
qsizetype workbookSizeField(const QByteArray &file) {
    // The header's 32-bit value at byte 48 is the first directory sector. With 512-byte sectors
    // after a 512-byte header, sector n starts at (n + 1) * 512. The Workbook entry is the second
    // 128-byte entry, and its size field sits 120 bytes into it, so directory sector 0 gives 512 +
    // 128 + 120 = 760.
    return qsizetype(get32(file.constData() + 48) + 1) * 512 + 128 + 120;
}

} // namespace

class TestWorkbook : public QObject {
    Q_OBJECT

private:
    // One temporary directory for the whole test object; every test function writes its files
    // there under distinct names.
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    // numberText writes doubles without binary noise, with no exponent for a 14-digit exam number
    // but with one for 1e20.
    void numberText_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 12.0 << "12";
        QTest::newRow("half") << 12.5 << "12.5";
        QTest::newRow("negative") << -3.0 << "-3";
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("binary fraction noise") << 0.1 + 0.2 << "0.3";
        QTest::newRow("long exam number") << 20230101001234.0 << "20230101001234";
        QTest::newRow("huge") << 1e20 << "1e+20";
    }
    void numberText() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(moheng::workbook::numberText(value), text);
    }

    void newWorkbookAddsSheetsInOrder() {
        // Sheets are numbered from 1: sheet(0) and sheet(count + 1) give null.
        XlsWorkbook book;
        QCOMPARE(book.sheetCount(), 0);
        QVERIFY(!book.sheet(1));
        book.addSheet(QStringLiteral("理科"));
        book.addSheet(QStringLiteral("文科"));
        QCOMPARE(book.sheetCount(), 2);
        QVERIFY(!book.sheet(0));
        QVERIFY(!book.sheet(3));
        QCOMPARE(book.sheet(1)->name(), QStringLiteral("理科"));
        QCOMPARE(book.sheet(2)->name(), QStringLiteral("文科"));
        QCOMPARE(book.sheetByName(QStringLiteral("文科")), book.sheet(2));
        book.sheet(2)->setName(QStringLiteral("综合"));
        QCOMPARE(book.sheet(2)->name(), QStringLiteral("综合"));
    }

    void usedRangeCountsFromRowAndColumnOne() {
        XlsWorkbook book;
        XlsWorksheet *sheet = book.addSheet(QStringLiteral("S"));
        // An empty sheet has an empty range.
        QCOMPARE(sheet->UsedRange().rows, 0);
        sheet->setCellText(1, 1, QStringLiteral("考号"));
        sheet->setCellText(3, 4, QStringLiteral("x"));
        // The range counts from row 1 and column 1 to the furthest cell, so cells at (1,1) and
        // (3,4) give 3 rows and 4 columns. Empty cells inside the range read as empty text, and so
        // do cells far outside it.
        QCOMPARE(sheet->UsedRange().rows, 3);
        QCOMPARE(sheet->UsedRange().columns, 4);
        QCOMPARE(sheet->cellValue(2, 2), QString());
        QCOMPARE(sheet->cellValue(99, 99), QString());
        // Clearing the last cell shrinks the range back.
        sheet->setCellText(3, 4, QString());
        QCOMPARE(sheet->UsedRange().rows, 1);
        QCOMPARE(sheet->UsedRange().columns, 1);
        // Number cells read back through numberText: 12.0 becomes "12".
        sheet->setCellNumber(2, 2, 12.0);
        QCOMPARE(sheet->cellValue(2, 2), QStringLiteral("12"));
        // Cells outside the sheet are ignored, not stored at row -1.
        sheet->setCellText(0, 1, QStringLiteral("x"));
        sheet->setCellText(1, 0, QStringLiteral("x"));
        // Only the text at (1,1) and the number at (2,2) remain, so the range is 2 by 2.
        QCOMPARE(sheet->UsedRange().rows, 2);
        QCOMPARE(sheet->UsedRange().columns, 2);
    }

    // Each row picks the save call and the file name, plus the signature the file must start with.
    void roundTripThroughOurReaders_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("xlsx");
        QTest::addColumn<QByteArray>("signature");
        QTest::newRow("SaveAs .xls") << "roster.xls" << false << QByteArray(CompoundSignature, 8);
        // SaveAs writes Excel 97-2003 even under an .xlsx name.
        QTest::newRow("SaveAs under .xlsx name")
            << "roster_binary.xlsx" << false << QByteArray(CompoundSignature, 8);
        QTest::newRow("save as .xlsx") << "roster.xlsx" << true << QByteArray("PK\x03\x04");
    }
    void roundTripThroughOurReaders() {
        QFETCH(QString, fileName);
        QFETCH(bool, xlsx);
        QFETCH(QByteArray, signature);
        // The rows include leading zeros, an empty name and class, and full-width brackets, all of
        // which must survive as text.
        const QList<QStringList> science{
            {"考号", "姓名", "学校", "班级", "文理", "考场", "座号"},
            {"0001", "李四", "一中", "01", "理", "01场", "01号"},
            {"0002", "", "第一中学（东校区）", "", "理", "", "02号"},
        };
        XlsWorkbook book;
        XlsWorksheet *first = book.addSheet(QStringLiteral("理科"));
        // Worksheet cells are addressed from 1, so list row r goes to sheet row r + 1.
        for (int r = 0; r < science.size(); ++r) {
            for (int c = 0; c < science[r].size(); ++c)
                first->setCellText(r + 1, c + 1, science[r][c]);
        }
        XlsWorksheet *second = book.addSheet(QStringLiteral("文科"));
        second->setCellNumber(1, 1, 87.5);
        second->setCellNumber(1, 2, 100);
        second->setCellNumber(2, 3, -2);
        // 300 Chinese characters in a single cell.
        second->setCellText(4, 1, QString(300, QChar(0x4E2D)));
        // Characters XML cannot carry, and text that looks like their escape.
        const QString awkward = QStringLiteral("编号_x0041_\t制表\r\n换行") + QChar(0x01);
        second->setCellText(4, 2, awkward);
        first->AutoFit();
        // Calls SaveAs or saveAsXlsx according to the row's xlsx flag; the row's signature is set
        // to match.
        QVERIFY2(xlsx ? book.saveAsXlsx(path(fileName)) : book.SaveAs(path(fileName)),
                 qPrintable(book.errorString()));
        // Only the file's first bytes are compared, as many as the signature holds.
        QCOMPARE(readAll(path(fileName)).left(signature.size()), signature);

        // A fresh workbook opens the file, so nothing is carried over from the one that wrote it.
        XlsWorkbook back;
        QVERIFY2(back.open(path(fileName)), qPrintable(back.errorString()));
        QCOMPARE(back.sheetCount(), 2);
        QCOMPARE(back.sheet(1)->name(), QStringLiteral("理科"));
        QCOMPARE(back.sheet(2)->name(), QStringLiteral("文科"));
        // 3 rows and 7 columns, the size of the list that was written.
        QCOMPARE(back.sheet(1)->UsedRange().rows, 3);
        QCOMPARE(back.sheet(1)->UsedRange().columns, 7);
        for (int r = 0; r < science.size(); ++r) {
            for (int c = 0; c < science[r].size(); ++c)
                QCOMPARE(back.sheet(1)->cellValue(r + 1, c + 1), science[r][c]);
        }
        // Numbers come back through numberText and text comes back unchanged, including the tab,
        // the CR/LF, the control character and the _x0041_ that looks like an escape.
        XlsWorksheet *s2 = back.sheet(2);
        QCOMPARE(s2->cellValue(1, 1), QStringLiteral("87.5"));
        QCOMPARE(s2->cellValue(1, 2), QStringLiteral("100"));
        QCOMPARE(s2->cellValue(2, 3), QStringLiteral("-2"));
        QCOMPARE(s2->cellValue(4, 1), QString(300, QChar(0x4E2D)));
        QCOMPARE(s2->cellValue(4, 2), awkward);
        QCOMPARE(s2->UsedRange().rows, 4);
        QCOMPARE(s2->UsedRange().columns, 3);
        // "0001" was stored as text: it comes back as text, not as a number.
        QCOMPARE(back.sheet(1)->data().cell(1, 0)->kind, CellKind::Text);
    }

    // Each row holds the bytes to write and a regular expression the error must match; null
    // content means no file is written at all.
    void badFilesRefused_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("because"); // a pattern
        // A valid Workbook stream and the compound file built around it; the xls rows below patch
        // copies of one or the other.
        const QByteArray stream = smallStream();
        const QByteArray xls = buildCompoundFile(stream);
        WorkbookData book;
        book.addSheet(QStringLiteral("S"))->setText(0, 0, QStringLiteral("x"));
        // A valid .xlsx written to disk, to be cut in half for a truncation row.
        QString xlsxPath = path(QStringLiteral("valid_for_cutting.xlsx"));
        writeXlsxFile(book, xlsxPath);
        const QByteArray xlsx = readAll(xlsxPath);
        QByteArray filePass;
        put16(filePass, 0x002F); // FILEPASS: RC4 encryption header
        // The body length: three 16-bit fields plus 48 bytes make 54.
        put16(filePass, 54);
        put16(filePass, 1);
        put16(filePass, 1);
        put16(filePass, 1);
        filePass.append(QByteArray(48, '\x5A'));
        // Offset of the 0x0200 record in the stream, patched by a row below.
        const qsizetype dimensions = findRecord(stream, 0x0200);

        // The content stays null, so no file is created and the open fails because the file is
        // missing.
        QTest::newRow("missing file") << QByteArray() << "No such file";
        // Empty but not null, so a zero-byte file is written.
        QTest::newRow("empty file") << QByteArray("") << "空";
        QTest::newRow("text file") << QByteArray("考号,姓名\n1001,张三\n") << "不是 Excel 工作簿";
        QTest::newRow("image") << QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(600, '\0')
                               << "不是 Excel 工作簿";
        // The first 600 bytes keep the 512-byte header and part of the first sector.
        QTest::newRow("xls cut after the header") << xls.left(600) << "不完整";
        // Drops the file's last 512-byte sector.
        QTest::newRow("xls cut before its tables") << xls.left(xls.size() - 512) << "不完整";
        // Sets the Workbook entry's size field to almost 2 GB, far past the end of the file.
        QTest::newRow("stream declares 2 GB") << patched32(xls, workbookSizeField(xls), 0x7FFFFFF0) << "截断";
        // Byte 44 of the header holds the FAT sector count; 0x00FFFFFF sectors of 512 bytes would
        // far exceed the file.
        QTest::newRow("FAT count beyond the file") << patched32(xls, 44, 0x00FFFFFF) << "不合理";
        // The header's value at byte 76 is the first FAT sector. Byte 8 of that sector is FAT
        // entry 2, so writing 1 there makes sector 2 lead back to sector 1.
        QTest::newRow("sector chain loops")
            << patched32(xls, qsizetype(get32(xls.constData() + 76) + 1) * 512 + 8, 1) << "截断";
        // Writes 0x00FFFFFF, which is 16,777,215, four bytes into the body of the 0x0200 record.
        QTest::newRow("sheet declares 16 million rows")
            << buildCompoundFile(patched32(stream, dimensions + 8, 0x00FFFFFF)) << "超出格式上限";
        // Lengths freexl would believe and read past.
        const qsizetype boundSheet = findRecord(stream, 0x0085), sst = findRecord(stream, 0x00FC);
        QByteArray longName = stream;
        // Byte 6 of the 0x0085 body holds the sheet name's length; 200 is longer than the whole
        // record.
        longName[boundSheet + 4 + 6] = char(200);
        QTest::newRow("sheet name longer than its record") << buildCompoundFile(longName) << "名称超出";
        // Writes 0xFFFFFFFF four bytes into the 0x00FC body, where this row puts its string count.
        QTest::newRow("four billion shared strings")
            << buildCompoundFile(patched32(stream, sst + 8, 0xFFFFFFFF)) << "字符串数";
        QByteArray longString = stream;
        // Sets the first string's 16-bit character count, 8 bytes into the 0x00FC body, to 60000.
        set16(longString, sst + 12, 60000);
        QTest::newRow("shared string longer than the table") << buildCompoundFile(longString) << "损坏|异常";
        QByteArray pastEnd = stream; // the last EOF claims 8000 bytes of data
        set16(pastEnd, pastEnd.size() - 2, 8000);
        QTest::newRow("record running past the stream") << buildCompoundFile(pastEnd) << "不完整";
        // The stream cut before its first 0x0085 record keeps the globals but names no sheet.
        QTest::newRow("globals only, no sheet")
            << buildCompoundFile(stream.left(findRecord(stream, 0x0085))) << "没有工作表";
        // The FILEPASS record built above goes in right after the first 20 bytes of the stream.
        QTest::newRow("encrypted xls")
            << buildCompoundFile(stream.left(20) + filePass + stream.mid(20)) << "加密";
        // A compound file whose stream is named EncryptedPackage is reported as encrypted, not as
        // a bad workbook.
        QTest::newRow("encrypted xlsx")
            << buildCompoundFile(QByteArray(5000, 'x'), QStringLiteral("EncryptedPackage")) << "加密";
        // A compound file holding a WordDocument stream and no Workbook stream.
        QTest::newRow("word document")
            << buildCompoundFile(QByteArray(5000, 'x'), QStringLiteral("WordDocument")) << "没有工作簿内容";
        // Half a zip loses the central directory at its end, so the zip layer refuses it.
        QTest::newRow("xlsx cut in half") << xlsx.left(xlsx.size() / 2) << "zip";
        QTest::newRow("zip without workbook")
            << moheng::makeZip({{"readme.txt", "hello"}}).value_or(QByteArray()) << "没有工作簿部件";
        // Shared string index 7 when the table has a single entry.
        QTest::newRow("shared string out of range")
            << minimalXlsx(sheetXml("<row r='1'><c r='A1' t='s'><v>7</v></c></row>"),
                           "<sst "
                           "xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main'><si><t>a</t></"
                           "si></sst>")
            << "超出范围";
        // A DOCTYPE with entity declarations is refused as malformed; here &b; would expand to
        // four copies of &a;, each ten characters long.
        QTest::newRow("entity declarations")
            << minimalXlsx(
                   "<?xml version='1.0'?><!DOCTYPE x [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;'>]>"
                   "<worksheet><sheetData><row><c "
                   "t='inlineStr'><is><t>&b;</t></is></c></row></sheetData></worksheet>")
            << "格式错误";
        // ZZZZ is past the last column the reader allows.
        QTest::newRow("cell beyond the last column")
            << minimalXlsx(sheetXml("<row r='1'><c r='ZZZZ1'><v>1</v></c></row>")) << "无效";
        // 99999999 is past the last row the reader allows.
        QTest::newRow("row number beyond the sheet")
            << minimalXlsx(sheetXml("<row r='99999999'><c><v>1</v></c></row>")) << "无效";
    }
    void badFilesRefused() {
        QFETCH(QByteArray, content);
        QFETCH(QString, because);
        // One file per row, named from the data tag with spaces replaced, so rows never overwrite
        // each other's files.
        const QString file =
            path(QStringLiteral("bad_%1.xls").arg(QTest::currentDataTag()).replace(' ', '_'));
        // Only null content skips the write; the empty-file row writes a zero-byte file.
        if (!content.isNull())
            QVERIFY(writeAll(file, content));

        // Start from an opened workbook: a failed open must not keep old sheets.
        XlsWorkbook book;
        book.addSheet(QStringLiteral("old"))->setCellText(1, 1, QStringLiteral("x"));
        QVERIFY(book.SaveAs(path(QStringLiteral("good.xls"))));
        QVERIFY(book.open(path(QStringLiteral("good.xls"))));
        QCOMPARE(book.sheetCount(), 1);

        // The failed open leaves no sheets behind, and the error names both the cause and the
        // file's path.
        QVERIFY(!book.open(file));
        QCOMPARE(book.sheetCount(), 0);
        QVERIFY2(book.errorString().contains(QRegularExpression(because)), qPrintable(book.errorString()));
        QVERIFY2(book.errorString().contains(file), qPrintable(book.errorString()));
    }

    void xlsxPartsAreReadWithinLimits() {
        QByteArray rows;
        // Each row element is 39 to 48 bytes, so the sheet part comes to roughly 90 KB, well over
        // the 16 KB limit set below.
        for (int r = 1; r <= 2000; ++r)
            rows += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r) + "\"><v>" +
                    QByteArray::number(r) + "</v></c></row>";
        const QByteArray package = minimalXlsx(sheetXml(rows));
        WorkbookData book;
        // The default limits accept it.
        QVERIFY(readXlsxBytes(package, &book).ok());
        QCOMPARE(book.sheets.front()->usedRowCount(), 2000);

        ReadLimits small;
        small.maxPartBytes = 16 * 1024; // the sheet part unpacks to more than this
        // The same book is reused; a read that fails leaves it with no sheets.
        IoResult tooBig = readXlsxBytes(package, &book, small);
        QVERIFY2(tooBig.error.contains(QStringLiteral("过大")), qPrintable(tooBig.error));
        QCOMPARE(book.sheets.size(), size_t(0));

        ReadLimits fewCells;
        // 1000 cells is half of the 2000 the sheet holds.
        fewCells.maxCells = 1000;
        IoResult tooMany = readXlsxBytes(package, &book, fewCells);
        QVERIFY2(tooMany.error.contains(QStringLiteral("过大")), qPrintable(tooMany.error));
    }

    void xlsxCellKinds() {
        // Shared strings with rich runs and phonetic hints, inline strings,
        // cached formula results, escapes, and cells without references.
        const QByteArray shared =
            "<sst xmlns='http://schemas.openxmlformats.org/spreadsheetml/2006/main'><si><t>张三</t></si>"
            "<si><r><t>第一</t></r><r><rPr><b/></rPr><t xml:space='preserve'>中学 "
            "</t></r><rPh><t>ダイイチ</t></rPh></si></sst>";
        // A1 is shared string 0 and C1 is shared string 1. B3 is a formula with cached value 2.
        // The next three cells have no r and continue from B3 as C3, D3 and E3. G3 is written in
        // exponent form.
        const QByteArray rows =
            "<row r='1'><c r='A1' t='s'><v>0</v></c><c r='C1' t='s'><v>1</v></c></row>"
            "<row r='3'><c r='B3'><f>1+1</f><v>2</v></c><c t='inlineStr'><is><t>a_x000D_b</t></is></c>"
            "<c t='str'><f>A1</f><v>x</v></c><c t='b'><v>1</v></c><c r='G3'><v>1.5E+2</v></c></row>";
        WorkbookData book;
        const IoResult r = readXlsxBytes(minimalXlsx(sheetXml(rows), shared), &book);
        QVERIFY2(r.ok(), qPrintable(r.error));
        const SheetData &s = *book.sheets.front();
        QCOMPARE(s.name(), QStringLiteral("S"));
        // cellText is addressed from 0, row first, so (0, 2) is C1.
        QCOMPARE(s.cellText(0, 0), QStringLiteral("张三"));
        // B1 has no cell element and reads as empty.
        QCOMPARE(s.cellText(0, 1), QString());
        // The rich runs are joined with their preserved trailing space, and the phonetic run is
        // left out.
        QCOMPARE(s.cellText(0, 2), QStringLiteral("第一中学 "));
        QCOMPARE(s.cellText(2, 1), QStringLiteral("2"));
        // _x000D_ in the inline string becomes a carriage return.
        QCOMPARE(s.cellText(2, 2), QStringLiteral("a\rb"));
        QCOMPARE(s.cellText(2, 3), QStringLiteral("x"));
        // A boolean 1 reads as TRUE.
        QCOMPARE(s.cellText(2, 4), QStringLiteral("TRUE"));
        // 1.5E+2 reads back as 150 through numberText.
        QCOMPARE(s.cellText(2, 6), QStringLiteral("150"));
        // F3 stays empty, but G3 makes 7 columns; rows 1 to 3 count even though row 2 has no
        // cells.
        QCOMPARE(s.usedRowCount(), 3);
        QCOMPARE(s.usedColumnCount(), 7);
    }

    void compoundFileRoundTrip_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("difat");
        // 10 bytes, far below 4096, come back padded to 4096 bytes.
        QTest::newRow("tiny, padded past the mini stream") << 10 << false;
        // 127 * 512 = 65024 bytes, one sector short of the 128 sectors that a single 512-byte FAT
        // sector maps with its four-byte entries.
        QTest::newRow("one sector short of a FAT sector") << 127 * 512 << false;
        // 8,000,000 bytes are 15625 sectors and need about 123 FAT sectors, more than the 109 the
        // header can list, so DIFAT sectors are needed.
        QTest::newRow("needs DIFAT sectors") << 8'000'000 << true;
    }
    void compoundFileRoundTrip() {
        QFETCH(int, size);
        QFETCH(bool, difat);
        QByteArray stream(size, '\0');
        // Since 512 * 7 = 3584 is a multiple of 256, i * 7 alone would repeat the same bytes in
        // every sector; the i / 509 term makes neighbouring sectors differ.
        for (int i = 0; i < size; ++i)
            stream[i] = char(i * 7 + i / 509);
        const QByteArray file = buildCompoundFile(stream);
        // The file is a whole number of 512-byte sectors.
        QCOMPARE(file.size() % 512, 0);
        // The header's 32-bit value at byte 72 counts DIFAT sectors; the test expects it to be
        // non-zero only in the large row.
        QCOMPARE(get32(file.constData() + 72) > 0, difat); // DIFAT sector count
        CompoundFileReader reader;
        QVERIFY2(reader.parse(file), qPrintable(reader.errorString()));
        QCOMPARE(reader.streamNames(), QStringList{QStringLiteral("Workbook")});
        const std::optional<QByteArray> back = reader.stream(QStringLiteral("Workbook"));
        QVERIFY(back);
        QCOMPARE(back->left(size), stream);
        // Streams under 4096 bytes come back padded to 4096; larger ones come back at their exact
        // size.
        QCOMPARE(back->size(), qMax(size, 4096));
    }

    // The .xls format's limits: 256 columns, and 32767 characters in a cell.
    void xlsLimitsRefused_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("because");
        QTest::newRow("column 257") << 257 << 1 << "256 列";
        QTest::newRow("text of 32768 characters") << 1 << 32768 << "32767";
    }
    void xlsLimitsRefused() {
        QFETCH(int, column);
        QFETCH(int, length);
        QFETCH(QString, because);
        // An earlier good file under the same name survives the failed save.
        const QString file = path(QStringLiteral("limits.xls"));
        XlsWorkbook good;
        good.addSheet(QStringLiteral("S"))->setCellText(1, 1, QStringLiteral("旧"));
        // A good file already exists at the path before the failing save.
        QVERIFY(good.SaveAs(file));

        XlsWorkbook book;
        // The cell sits in row 5 so the error can be checked for naming that row.
        book.addSheet(QStringLiteral("S"))->setCellText(5, column, QString(length, QLatin1Char('a')));
        QVERIFY(!book.SaveAs(file));
        QVERIFY2(book.errorString().contains(because), qPrintable(book.errorString()));
        QVERIFY2(book.errorString().contains(QStringLiteral("第 5 行")), qPrintable(book.errorString()));
        XlsWorkbook back;
        QVERIFY(back.open(file));
        // The refused save left the older file in place.
        QCOMPARE(back.sheet(1)->cellValue(1, 1), QStringLiteral("旧"));
    }

    void saveFailureReported_data() {
        QTest::addColumn<bool>("xlsx");
        QTest::newRow("xls") << false;
        QTest::newRow("xlsx") << true;
    }
    void saveFailureReported() {
        QFETCH(bool, xlsx);
        XlsWorkbook book;
        book.addSheet(QStringLiteral("S"))->setCellText(1, 1, QStringLiteral("x"));
        // The folder does not exist, so the save must fail without creating anything.
        const QString file = path(QStringLiteral("no/such/folder/out.xls"));
        QVERIFY(!(xlsx ? book.saveAsXlsx(file) : book.SaveAs(file)));
        QVERIFY2(book.errorString().contains(file), qPrintable(book.errorString()));
        QVERIFY(!QFile::exists(file));
    }

    void sheetNamesMadeValidInTheFile_data() {
        QTest::addColumn<bool>("xlsx");
        QTest::newRow("xls") << false;
        QTest::newRow("xlsx") << true;
    }
    void sheetNamesMadeValidInTheFile() {
        QFETCH(bool, xlsx);
        // Slashes become underscores, names are cut to 31 characters, a repeated name gets _2, an
        // empty name becomes Sheet plus its position 5, and single quotes become underscores.
        const QStringList given{"2024/06 高三", QString(40, QChar(0x540D)), "名单", "名单", "", "'引号'"};
        const QStringList expected{"2024_06 高三", QString(31, QChar(0x540D)), "名单", "名单_2", "Sheet5",
                                   "_引号_"};
        XlsWorkbook book;
        // Each sheet also holds its given name in A1.
        for (const QString &name : given)
            book.addSheet(name)->setCellText(1, 1, name);
        const QString file = path(xlsx ? "names.xlsx" : "names.xls");
        QVERIFY2(xlsx ? book.saveAsXlsx(file) : book.SaveAs(file), qPrintable(book.errorString()));
        XlsWorkbook back;
        QVERIFY2(back.open(file), qPrintable(back.errorString()));
        QStringList names;
        for (int i = 1; i <= back.sheetCount(); ++i)
            names << back.sheet(i)->name();
        QCOMPARE(names, expected);
        // The workbook in memory keeps the names it was given.
        QCOMPARE(book.sheet(1)->name(), given[0]);
    }

    void emptyWorkbookSavesOneSheet() {
        XlsWorkbook book;
        QVERIFY(book.SaveAs(path(QStringLiteral("empty.xls"))));
        XlsWorkbook back;
        QVERIFY2(back.open(path(QStringLiteral("empty.xls"))), qPrintable(back.errorString()));
        // A workbook with no sheets is saved with one empty sheet; the reader refuses a file
        // without sheets, as the globals-only row shows.
        QCOMPARE(back.sheetCount(), 1);
        QCOMPARE(back.sheet(1)->UsedRange().rows, 0);
    }

    void reportFormatsAddUp() {
        XlsReport report;
        CellFormat header = CellFormat::leftCentered();
        header.bold = true;
        header.fillColor = QColor(0xCC, 0xCC, 0xFF);
        // CmdFormat and setText take the column first: the header range (0,0)-(5,0) covers cell(0,
        // 1) and cell(0, 3), and cell() addresses row first.
        report.CmdFormat(0, 0, 5, 0, header);
        CellFormat red;
        red.fontColor = QColor(0xFF, 0x21, 0x21);
        // Columns 1 and 2 of row 0 also get the red font.
        report.CmdFormat(1, 0, 2, 0, red);
        CellFormat grid;
        grid.outlineBorder = grid.insideBorder = true;
        report.CmdFormat(0, 1, 2, 3, grid);

        const WorkbookData &data = report.data();
        const SheetData &sheet = *data.sheets.front();
        // The second format adds its font colour to the first format's bold, fill and alignment
        // rather than replacing them.
        const CellStyle &colored = data.styles.at(sheet.cell(0, 1)->style);
        QVERIFY(colored.bold);
        QCOMPARE(colored.fillColor, QColor(0xCC, 0xCC, 0xFF));
        QCOMPARE(colored.fontColor, QColor(0xFF, 0x21, 0x21));
        QCOMPARE(colored.hAlign, HAlign::Left);
        // Column 3 lies outside the red range, so it keeps the default colour.
        QCOMPARE(data.styles.at(sheet.cell(0, 3)->style).fontColor, QColor());
        // Outline and inside borders together draw every cell's four sides.
        for (int r = 1; r <= 3; ++r) {
            for (int c = 0; c <= 2; ++c)
                QCOMPARE(data.styles.at(sheet.cell(r, c)->style).borders,
                         (std::array<bool, 4>{true, true, true, true}));
        }
        CellFormat outlineOnly;
        outlineOnly.outlineBorder = true;
        // Outline alone on a 3 by 3 block: each corner gets two sides and the centre gets none.
        report.CmdFormat(4, 4, 6, 6, outlineOnly);
        QCOMPARE(data.styles.at(sheet.cell(4, 4)->style).borders,
                 (std::array<bool, 4>{true, false, true, false}));
        QCOMPARE(data.styles.at(sheet.cell(5, 5)->style).borders,
                 (std::array<bool, 4>{false, false, false, false}));
        QCOMPARE(data.styles.at(sheet.cell(6, 6)->style).borders,
                 (std::array<bool, 4>{false, true, false, true}));
        // A value set after formatting keeps the format.
        report.setText(1, 0, QStringLiteral("统计时间"));
        // cell(0, 1) is the cell that setText(1, 0) just filled; it kept the header's bold.
        QVERIFY(data.styles.at(sheet.cell(0, 1)->style).bold);
    }

    void autoFitFollowsContents() {
        XlsWorkbook book;
        XlsWorksheet *sheet = book.addSheet(QStringLiteral("S"));
        sheet->setCellText(1, 1, QStringLiteral("标题很长很长很长很长很长很长很长"));
        // The long title is merged across columns 1 to 4.
        sheet->merge(1, 1, 1, 4);
        sheet->setCellText(2, 1, QStringLiteral("abcd"));
        sheet->setCellText(2, 2, QStringLiteral("考号考号"));
        sheet->setCellText(2, 3, QStringLiteral("多行\n文字"));
        // setColumnWidth counts columns from 1 while columnWidths() counts from 0, so width 30
        // shows up as widths.value(4).
        sheet->setColumnWidth(5, 30);
        sheet->setCellText(3, 6, QStringLiteral("x"));
        // A 22-point font in the third row, which must raise that row's height.
        sheet->format(3, 6, 3, 6, [] {
            CellFormat big;
            big.fontSize = 22;
            return big;
        }());
        sheet->AutoFit();
        const QMap<int, double> &widths = sheet->data().columnWidths();
        // The merged title does not widen column 1.
        QVERIFY(widths.value(0) < widths.value(1));
        QVERIFY(widths.value(1) >= 8); // four wide characters
        QVERIFY(widths.value(2) < widths.value(1));
        QCOMPARE(widths.value(4), 30.0); // an empty column keeps its width
        const QMap<int, double> &heights = sheet->data().rowHeights();
        // Row 1 holds only the merged title and gets no height entry.
        QVERIFY(!heights.contains(0));
        // The two-line text in row 2 at least doubles its height.
        QVERIFY(heights.value(1) >= 2 * DefaultRowHeight);
        // The 22-point font in row 3 does the same.
        QVERIFY(heights.value(2) >= 2 * DefaultRowHeight);
    }

    void gridExportWritesGroupsExpanded() {
        QStandardItemModel model;
        // Column 1 is a hidden key that the export leaves out.
        model.setHorizontalHeaderLabels({"科目/题组", "隐藏键", "已评阅", "进度"});
        // Adds a top-level subject row with empty cells beside it, then one child row per list.
        auto addGroup = [&](const QString &subject, const QList<QList<QVariant>> &children) {
            QList<QStandardItem *> row{new QStandardItem(subject), new QStandardItem(), new QStandardItem(),
                                       new QStandardItem()};
            for (const QList<QVariant> &child : children) {
                QList<QStandardItem *> cells;
                for (const QVariant &v : child) {
                    auto *item = new QStandardItem;
                    item->setData(v, Qt::DisplayRole);
                    cells << item;
                }
                row.front()->appendRow(cells);
            }
            model.appendRow(row);
        };
        addGroup(QStringLiteral("语文"), {{"作文", "k1", 120, "40.00%"}, {"阅读", "k2", 0, "0%"}});
        addGroup(QStringLiteral("数学"), {{"填空", "k3", 300, "100.00%"}});
        const QString file = path(QStringLiteral("grid.xls"));
        QString error;
        // Columns 0, 2 and 3 are exported, and the last argument names the sheet.
        QVERIFY2(exportGridToXls(model, {0, 2, 3}, file, &error, QStringLiteral("进度")), qPrintable(error));

        XlsWorkbook back;
        QVERIFY2(back.open(file), qPrintable(back.errorString()));
        QCOMPARE(back.sheet(1)->name(), QStringLiteral("进度"));
        // Each subject row comes before its children, with its other columns empty.
        const QList<QStringList> expected{
            {"科目/题组", "已评阅", "进度"},
            {"语文", "", ""},
            {"作文", "120", "40.00%"},
            {"阅读", "0", "0%"},
            {"数学", "", ""},
            {"填空", "300", "100.00%"},
        };
        XlsWorksheet *s = back.sheet(1);
        QCOMPARE(s->UsedRange().rows, expected.size());
        QCOMPARE(s->UsedRange().columns, 3);
        for (int r = 0; r < expected.size(); ++r) {
            for (int c = 0; c < 3; ++c)
                QCOMPARE(s->cellValue(r + 1, c + 1), expected[r][c]);
        }
        // Counts stay numbers.
        QCOMPARE(s->data().cell(2, 1)->kind, CellKind::Number);
        // The percentage text stays text; cell() counts from 0, so (2, 1) is the 120 in the second
        // column.
        QCOMPARE(s->data().cell(2, 2)->kind, CellKind::Text);
    }

    void gridExportContinuesPastTheSheetLimit() {
        // 70000 rows, more than the 65536 rows an .xls sheet holds.
        QStandardItemModel model(70000, 1);
        model.setHorizontalHeaderLabels({"考号"});
        for (int r = 0; r < model.rowCount(); ++r)
            model.setData(model.index(r, 0), r + 1);
        const QString file = path(QStringLiteral("grid_long.xls"));
        QString error;
        QVERIFY2(exportGridToXls(model, {0}, file, &error, QStringLiteral("名单")), qPrintable(error));
        XlsWorkbook back;
        QVERIFY2(back.open(file), qPrintable(back.errorString()));
        QCOMPARE(back.sheetCount(), 2);
        QCOMPARE(back.sheet(2)->name(), QStringLiteral("名单_2"));
        // Each sheet starts with the header; the rows go on without a gap.
        QCOMPARE(back.sheet(1)->UsedRange().rows, 65536);
        // The header takes row 1, so sheet 1 ends with the value 65535 at row 65536.
        QCOMPARE(back.sheet(1)->cellValue(65536, 1), QStringLiteral("65535"));
        QCOMPARE(back.sheet(2)->cellValue(1, 1), QStringLiteral("考号"));
        // Sheet 2 repeats the header and carries on with 65536.
        QCOMPARE(back.sheet(2)->cellValue(2, 1), QStringLiteral("65536"));
        // 70000 - 65535 = 4465 rows remain, plus the header, making 4466.
        QCOMPARE(back.sheet(2)->UsedRange().rows, 70000 - 65535 + 1);
    }
};

QTEST_MAIN(TestWorkbook)
#include "test_workbook.moc"
