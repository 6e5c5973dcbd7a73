/*
 * Estimates column widths and row heights from cell contents without measuring fonts. fitColumns
 * takes the widest textWidth per column over the non-empty cells in range, skipping cells inside
 * merges that span columns. It then writes each width rounded up, plus padding, capped at 255.
 * fitRows sets each row to its tallest cell, measured as line count times a line height scaled
 * from the default font. It drops the explicit height when the result is no taller than the
 * default.
 */
#include "formats/workbook/autofit.h"

#include <algorithm>
#include <cmath>

namespace moheng::workbook {

namespace {

constexpr double MaxColumnWidth = 255;
constexpr double Padding = 1.0; // room for the cell margins

// These ranges count as two digit widths: Hangul Jamo, the CJK and Yi blocks, Hangul syllables,
// CJK compatibility ideographs and forms, fullwidth forms and signs, and the supplementary
// ideograph planes.
bool isWide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

bool mergedAcrossColumns(const SheetData &sheet, int row, int column) {
    return std::any_of(sheet.merges().begin(), sheet.merges().end(), [&](const CellRange &m) {
        return m.firstColumn != m.lastColumn && row >= m.firstRow && row <= m.lastRow &&
               column >= m.firstColumn && column <= m.lastColumn;
    });
}

} // namespace

double textWidth(const QString &text, const CellStyle &style) {
    double widest = 0, line = 0;
    for (char32_t c : text.toUcs4()) {
        if (c == U'\n') {
            widest = std::max(widest, line);
            line = 0;
            continue;
        }
        line += isWide(c) ? 2 : 1;
    }
    widest = std::max(widest, line);
    // For example, "考号12" at the default size, not bold, is 2+2+1+1 = 6 digit widths; at twice the
    // default size it is 12, and in bold 6.6.
    return widest * (style.fontSize / DefaultFontSize) * (style.bold ? 1.1 : 1.0);
}

void fitColumns(SheetData &sheet, const StyleTable &styles, int firstColumn, int lastColumn) {
    if (firstColumn < 0 || lastColumn < firstColumn)
        return;
    // -1 marks a column that has no value, so the loop below leaves its width alone.
    std::vector<double> widths(size_t(lastColumn - firstColumn + 1), -1);
    const bool anyMerges = !sheet.merges().isEmpty();
    for (int r = 0; r < sheet.rowCount(); ++r) {
        for (const Cell &c : sheet.row(r)) {
            if (c.column < firstColumn || c.column > lastColumn || c.kind == CellKind::Empty)
                continue;
            if (anyMerges && mergedAcrossColumns(sheet, r, c.column))
                continue;
            const QString text = c.kind == CellKind::Text ? c.text : numberText(c.number);
            double &w = widths[size_t(c.column - firstColumn)];
            w = std::max(w, textWidth(text, styles.at(c.style)));
        }
    }
    for (size_t i = 0; i < widths.size(); ++i) {
        if (widths[i] >= 0)
            sheet.columnWidths()[firstColumn + int(i)] =
                std::min(MaxColumnWidth, std::ceil(widths[i]) + Padding);
    }
}

void fitRows(SheetData &sheet, const StyleTable &styles, int firstRow, int lastRow) {
    lastRow = std::min(lastRow, sheet.rowCount() - 1);
    for (int r = std::max(0, firstRow); r <= lastRow; ++r) {
        double height = 0;
        for (const Cell &c : sheet.row(r)) {
            const CellStyle &style = styles.at(c.style);
            const double lineHeight = style.fontSize * DefaultRowHeight / DefaultFontSize;
            // A number always counts as one line; a text with two newlines counts as three.
            const int lines = c.kind == CellKind::Text ? int(c.text.count(QLatin1Char('\n'))) + 1 : 1;
            height = std::max(height, lines * lineHeight);
        }
        height = std::min(409.0, std::round(height * 4) / 4); // quarter points, Excel's tallest row
        if (height <= DefaultRowHeight)
            sheet.rowHeights().remove(r);
        else
            sheet.rowHeights()[r] = height;
    }
}

} // namespace moheng::workbook
