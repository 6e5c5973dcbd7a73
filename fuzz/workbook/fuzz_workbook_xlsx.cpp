// The Office Open XML reader over arbitrary bytes. An input that starts like
// a zip is the package itself; any other input is taken as the XML of the
// parts, so that mutations reach the XML readers instead of dying in the
// zip's checksums: sheet, shared strings, workbook and workbook
// relationships, separated by lines "----", wrapped in a stored zip.
#include "rosters/workbook/workbookreader.h"

#include <QByteArray>
#include <QList>

#include <zip.h>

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

QByteArray storedPackage(const QByteArray &input)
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
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(buffer);
    zip_t *archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    for (int i = 0; i < 4; ++i) {
        zip_source_t *s = zip_source_buffer(archive, xml[i].constData(), zip_uint64_t(xml[i].size()), 0);
        const zip_int64_t index = zip_file_add(archive, PartNames[i], s, 0);
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    zip_close(archive);
    QByteArray out;
    zip_source_open(buffer);
    zip_source_seek(buffer, 0, SEEK_END);
    out.resize(qsizetype(zip_source_tell(buffer)));
    zip_source_seek(buffer, 0, SEEK_SET);
    zip_source_read(buffer, out.data(), zip_uint64_t(out.size()));
    zip_source_close(buffer);
    zip_source_free(buffer);
    zip_error_fini(&error);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    moheng::workbook::ReadLimits limits;
    limits.maxPartBytes = 16 << 20;
    limits.maxCells = 200'000;
    moheng::workbook::WorkbookData book;
    moheng::workbook::readXlsxBytes(bytes.startsWith("PK") ? bytes : storedPackage(bytes), &book, limits);
    for (const auto &sheet : book.sheets) {
        for (int r = 0; r < sheet->usedRowCount(); ++r)
            sheet->cellText(r, 0);
    }
    return 0;
}
