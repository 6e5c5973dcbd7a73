// The Office Open XML reader over arbitrary bytes taken as the zip package.
#include "rosters/workbook/workbookreader.h"

#include <QByteArray>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    moheng::workbook::ReadLimits limits;
    limits.maxPartBytes = 16 << 20;
    limits.maxCells = 200'000;
    moheng::workbook::WorkbookData book;
    moheng::workbook::readXlsxBytes(bytes, &book, limits);
    for (const auto &sheet : book.sheets) {
        for (int r = 0; r < sheet->usedRowCount(); ++r)
            sheet->cellText(r, 0);
    }
    return 0;
}
