// Writing and reading a 100,000-row roster (7 columns): our Excel 97-2003
// writer against libxlsxwriter's .xlsx, and freexl reading the .xls against
// our .xlsx reader, all in the same run. Prints the best of a few runs and
// the ratios .xls / .xlsx (below 1: the .xls side is faster).
#include "formats/workbook/xlsworkbook.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

using namespace moheng::workbook;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int Rows = 100000;
constexpr int Runs = 3;

// Runs work Runs times and returns the shortest wall time in seconds. A single failed run returns
// -1 at once, which main treats as failure.
double best(const std::function<bool()> &work) {
    // Starts above any real run time, so the first timing always replaces it.
    double fastest = 1e9;
    for (int i = 0; i < Runs; ++i) {
        const auto start = Clock::now();
        if (!work())
            return -1;
        fastest = std::min(fastest, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return fastest;
}

void fillRoster(XlsWorkbook &book) {
    static const char16_t *tracks[] = {u"理科", u"文科", u"物化生", u"政史地"};
    XlsWorksheet *sheet = book.addSheet(QStringLiteral("学生名单"));
    const QStringList header{"考号", "姓名", "学校", "班级", "文理", "考场", "座号"};
    for (int c = 0; c < header.size(); ++c)
        sheet->setCellText(1, c + 1, header[c]);
    for (int r = 1; r <= Rows; ++r) {
        // Exam numbers are 20240000000 + r, eleven digits and too large for int, hence the long
        // long literal.
        sheet->setCellText(r + 1, 1, QString::number(20240000000LL + r));
        sheet->setCellText(r + 1, 2, QStringLiteral("学生%1").arg(r));
        sheet->setCellText(r + 1, 3, QStringLiteral("第%1中学").arg(r % 60 + 1));
        // Zero-padded to two digits: r = 5 gives 06.
        sheet->setCellText(r + 1, 4, QStringLiteral("%1").arg(r % 20 + 1, 2, 10, QLatin1Char('0')));
        sheet->setCellText(r + 1, 5, QString::fromUtf16(tracks[r % 4]));
        // The room changes every 30 rows, wraps after 999 rooms and is padded to three digits: r =
        // 59 gives 59 / 30 = 1, plus 1, so 002.
        sheet->setCellText(r + 1, 6, QStringLiteral("%1场").arg(r / 30 % 999 + 1, 3, 10, QLatin1Char('0')));
        sheet->setCellText(r + 1, 7, QStringLiteral("%1号").arg(r % 30 + 1, 2, 10, QLatin1Char('0')));
    }
    sheet->AutoFit();
}

// Counts the non-empty cells in each sheet's used range. A read that drops or blanks cells
// therefore fails the comparison with expected in main.
int cellsRead(XlsWorkbook &book) {
    int cells = 0;
    for (int s = 1; s <= book.sheetCount(); ++s) {
        XlsWorksheet *sheet = book.sheet(s);
        const UsedExtent used = sheet->UsedRange();
        for (int r = 1; r <= used.rows; ++r) {
            for (int c = 1; c <= used.columns; ++c)
                cells += sheet->cellValue(r, c).isEmpty() ? 0 : 1;
        }
    }
    return cells;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString xls = dir.filePath(QStringLiteral("roster.xls"));
    const QString xlsx = dir.filePath(QStringLiteral("roster.xlsx"));

    XlsWorkbook book;
    fillRoster(book);
    // One header row plus Rows data rows, 7 filled cells each: 100001 * 7 = 700007.
    const int expected = (Rows + 1) * 7;

    // Both writes save the same filled book, so the two timings differ only in the format written.
    const double writeXls = best([&] { return book.SaveAs(xls); });
    const double writeXlsx = best([&] { return book.saveAsXlsx(xlsx); });
    int readCells = 0;
    // Each read run opens a fresh workbook, so no state carries over between runs. readCells keeps
    // the last count for the error message.
    const double readXls = best([&] {
        XlsWorkbook back;
        return back.open(xls) && (readCells = cellsRead(back)) == expected;
    });
    const double readXlsx = best([&] {
        XlsWorkbook back;
        return back.open(xlsx) && (readCells = cellsRead(back)) == expected;
    });
    if (writeXls < 0 || writeXlsx < 0 || readXls < 0 || readXlsx < 0) {
        std::fprintf(stderr, "a run failed: %s (cells read %d of %d)\n", qPrintable(book.errorString()),
                     readCells, expected);
        return 1;
    }
    // The sizes are those of the files left by the last write runs.
    const double mbXls = QFileInfo(xls).size() / 1048576.0, mbXlsx = QFileInfo(xlsx).size() / 1048576.0;
    std::printf("%d rows x 7 columns, best of %d runs\n", Rows, Runs);
    // Rows per second divides Rows by the best time, so the header row is left out.
    std::printf("write .xls  (ours, BIFF8)      %7.3f s  %6.1f MB  %8.0f rows/s\n", writeXls, mbXls,
                Rows / writeXls);
    std::printf("write .xlsx (libxlsxwriter)    %7.3f s  %6.1f MB  %8.0f rows/s\n", writeXlsx, mbXlsx,
                Rows / writeXlsx);
    std::printf("read  .xls  (freexl)           %7.3f s             %8.0f rows/s\n", readXls, Rows / readXls);
    std::printf("read  .xlsx (libzip + XML)     %7.3f s             %8.0f rows/s\n", readXlsx,
                Rows / readXlsx);
    std::printf("ratio write .xls / .xlsx: %.2f\n", writeXls / writeXlsx);
    std::printf("ratio read  .xls / .xlsx: %.2f\n", readXls / readXlsx);
    return 0;
}
