// The Excel 97-2003 reader over arbitrary bytes: our compound-file check,
// then freexl, which reads from a path, so each input goes through a file.
#include "rosters/workbook/workbookreader.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

const QString &inputPath()
{
    static const QString path = [] {
        char name[] = "/tmp/fuzz_workbook_xls_XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0)
            std::abort();
        close(fd);
        return QString::fromLocal8Bit(name);
    }();
    return path;
}

} // namespace

// freexl 1.0.6 loses 96 bytes on some malformed files although the handle is
// closed; that is its own leak, not ours.
extern "C" const char *__lsan_default_suppressions() { return "leak:libfreexl.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    FILE *f = std::fopen(inputPath().toLocal8Bit().constData(), "wb");
    if (!f)
        std::abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    moheng::workbook::ReadLimits limits;
    limits.maxCells = 200'000;
    moheng::workbook::WorkbookData book;
    moheng::workbook::readXlsFile(inputPath(), bytes, &book, limits);
    // Touch what was read, as a window would.
    for (const auto &sheet : book.sheets) {
        for (int r = 0; r < sheet->usedRowCount(); ++r)
            sheet->cellText(r, 0);
    }
    return 0;
}
