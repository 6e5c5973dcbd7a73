// The Excel 97-2003 reader over arbitrary bytes: our container and record
// checks, then freexl on the clean copy they produce.
#include "formats/workbook/workbookreader.h"

#include <QByteArray>

#include <cstdint>

// freexl 1.0.6 loses 96 bytes on some malformed files although the handle is
// closed; that is its own leak, not ours.
extern "C" const char *__lsan_default_suppressions() {
    return "leak:libfreexl.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    moheng::workbook::ReadLimits limits;
    limits.maxCells = 200'000;
    moheng::workbook::WorkbookData book;
    moheng::workbook::readXlsBytes(bytes, &book, limits);
    // Touch what was read, as a window would.
    for (const auto &sheet : book.sheets) {
        for (int r = 0; r < sheet->usedRowCount(); ++r)
            sheet->cellText(r, 0);
    }
    return 0;
}
