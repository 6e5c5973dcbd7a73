// The Office Open XML reader over arbitrary bytes. An input that starts like
// a zip is the package itself; any other input is taken as the XML of the
// parts, so that mutations reach the XML readers instead of dying in the
// zip's checksums: sheet, shared strings, workbook and workbook
// relationships, separated by lines "----", wrapped in a zip.
#include "formats/workbook/workbookreader.h"
#include "formats/zip/zipwriter.h"

#include <QByteArray>
#include <QList>

#include <cstdint>

namespace {

const char *const DefaultParts[] = {
    "<worksheet><sheetData><row r='1'><c r='A1' t='s'><v>0</v></c></row></sheetData></worksheet>",
    "<sst><si><t>x</t></si></sst>",
    "<workbook xmlns:r='http://schemas.openxmlformats.org/officeDocument/2006/relationships'>"
    "<sheets><sheet name='S' r:id='rId1'/></sheets></workbook>",
    "<Relationships><Relationship Id='rId1' Type='x/worksheet' Target='worksheets/sheet1.xml'/>"
    "<Relationship Id='rId2' Type='x/sharedStrings' Target='sharedStrings.xml'/></Relationships>",
};
const char *const PartNames[] = {"xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/workbook.xml",
                                 "xl/_rels/workbook.xml.rels"};

QByteArray package(const QByteArray &input)
{
    QList<QByteArray> parts = input.split('\n');
    QList<QByteArray> xml(4);
    int part = 0;
    for (const QByteArray &line : parts) {
        if (line == "----") {
            if (++part == 4)
                break;
            continue;
        }
        xml[part] += line + '\n';
    }
    for (int i = 0; i < 4; ++i) {
        if (xml[i].trimmed().isEmpty())
            xml[i] = DefaultParts[i];
    }
    QList<std::pair<QString, QByteArray>> files;
    for (int i = 0; i < 4; ++i)
        files.append({QString::fromLatin1(PartNames[i]), xml[i]});
    return moheng::makeZip(files).value_or(QByteArray());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    moheng::workbook::ReadLimits limits;
    limits.maxPartBytes = 16 << 20;
    limits.maxCells = 200'000;
    moheng::workbook::WorkbookData book;
    moheng::workbook::readXlsxBytes(bytes.startsWith("PK") ? bytes : package(bytes), &book, limits);
    for (const auto &sheet : book.sheets) {
        for (int r = 0; r < sheet->usedRowCount(); ++r)
            sheet->cellText(r, 0);
    }
    return 0;
}
