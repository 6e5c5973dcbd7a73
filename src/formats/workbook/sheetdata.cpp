/*
 * Stores a sheet's cells row by row, each row a vector kept sorted by column, beside a table of
 * distinct styles. Every write goes through cellForWrite. It grows the rows on demand, appends
 * when the column lies past the row's last cell and otherwise inserts in order, and cell() reads
 * by binary search over that same order. format() restyles a rectangle by deriving new style
 * indexes through StyleTable::applied, cached per old style and border pattern.
 */
#include "formats/workbook/sheetdata.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace moheng::workbook {

// Linear search, so equal styles share one index. The returned index is what cells store.
int StyleTable::intern(const CellStyle &style) {
    for (size_t i = 0; i < m_styles.size(); ++i) {
        if (m_styles[i] == style)
            return int(i);
    }
    m_styles.push_back(style);
    return int(m_styles.size() - 1);
}

// Only attributes set in format override the copied style. Borders are ORed in, so this call adds
// borders but never removes one. The result is interned, so identical outcomes share an index.
int StyleTable::applied(int index, const CellFormat &format, const std::array<bool, 4> &addBorders) {
    CellStyle style = at(index);
    if (format.fontName)
        style.fontName = *format.fontName;
    if (format.fontSize)
        style.fontSize = *format.fontSize;
    if (format.bold)
        style.bold = *format.bold;
    if (format.fontColor)
        style.fontColor = *format.fontColor;
    if (format.fillColor)
        style.fillColor = *format.fillColor;
    if (format.hAlign)
        style.hAlign = *format.hAlign;
    if (format.vAlign)
        style.vAlign = *format.vAlign;
    if (format.wrap)
        style.wrap = *format.wrap;
    for (int b = 0; b < 4; ++b)
        style.borders[size_t(b)] = style.borders[size_t(b)] || addBorders[size_t(b)];
    return intern(style);
}

QString numberText(double value) {
    // Whole values under 1e15 in magnitude print as integers, for example 12.0 gives "12" and -3.0
    // gives "-3". Others use 15 significant digits: 0.1 gives "0.1" and 1e15 gives "1e+15".
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', 15);
}

Cell *SheetData::cellForWrite(int row, int column) {
    // Coordinates outside the sheet give nullptr, which the setters turn into false.
    if (row < 0 || row >= MaxRows || column < 0 || column >= MaxColumns)
        return nullptr;
    // Resizing creates empty rows for every gap below row.
    if (size_t(row) >= m_rows.size())
        m_rows.resize(size_t(row) + 1);
    Row &cells = m_rows[size_t(row)];
    // A table's rows are mostly as wide as the one above: room for as many
    // cells at once instead of growing the row cell by cell.
    if (cells.empty() && row > 0)
        cells.reserve(m_rows[size_t(row) - 1].size());
    // Cells mostly arrive left to right: try the end before searching.
    if (cells.empty() || cells.back().column < column) {
        Cell fresh;
        fresh.column = column;
        cells.push_back(std::move(fresh));
        ++m_cellCount;
        return &cells.back();
    }
    // Finds the first cell at or after column. A cell already there is returned unchanged, keeping
    // its kind, value and style.
    auto it = std::lower_bound(cells.begin(), cells.end(), column,
                               [](const Cell &c, int col) { return c.column < col; });
    if (it != cells.end() && it->column == column)
        return &*it;
    ++m_cellCount;
    Cell fresh;
    fresh.column = column;
    // Inserting keeps the row sorted. As with any vector insert, pointers to cells of this row may
    // no longer be valid afterwards.
    return &*cells.insert(it, std::move(fresh));
}

bool SheetData::setText(int row, int column, const QString &text) {
    // Clearing a cell that is not stored creates nothing, and reports success when row and column
    // are non-negative.
    if (text.isEmpty() && !cell(row, column))
        return row >= 0 && column >= 0;
    Cell *c = cellForWrite(row, column);
    if (!c)
        return false;
    // Empty text keeps the cell and its style but marks it Empty.
    c->kind = text.isEmpty() ? CellKind::Empty : CellKind::Text;
    c->text = text;
    c->number = 0;
    return true;
}

bool SheetData::setNumber(int row, int column, double value) {
    Cell *c = cellForWrite(row, column);
    if (!c)
        return false;
    c->kind = CellKind::Number;
    c->number = value;
    c->text.clear();
    return true;
}

bool SheetData::setStyle(int row, int column, int style) {
    Cell *c = cellForWrite(row, column);
    if (!c)
        return false;
    // The index is stored as quint16, so it must be below 65536.
    c->style = quint16(style);
    return true;
}

const Cell *SheetData::cell(int row, int column) const {
    if (row < 0 || size_t(row) >= m_rows.size())
        return nullptr;
    const Row &cells = m_rows[size_t(row)];
    auto it = std::lower_bound(cells.begin(), cells.end(), column,
                               [](const Cell &c, int col) { return c.column < col; });
    return it != cells.end() && it->column == column ? &*it : nullptr;
}

QString SheetData::cellText(int row, int column) const {
    const Cell *c = cell(row, column);
    if (!c)
        return {};
    switch (c->kind) {
    case CellKind::Text:
        return c->text;
    case CellKind::Number:
        return numberText(c->number);
    case CellKind::Empty:
        break;
    }
    return {};
}

int SheetData::usedRowCount() const {
    // Scanning back from the last row makes the count end at the last row holding a value.
    // Trailing rows of styled blanks do not count.
    for (size_t r = m_rows.size(); r > 0; --r) {
        for (const Cell &c : m_rows[r - 1]) {
            if (c.kind != CellKind::Empty)
                return int(r);
        }
    }
    return 0;
}

int SheetData::usedColumnCount() const {
    int count = 0;
    for (const Row &cells : m_rows) {
        // Each row is scanned from its right end, and its first non-empty cell gives that row's
        // extent.
        for (auto it = cells.rbegin(); it != cells.rend(); ++it) {
            if (it->kind != CellKind::Empty) {
                count = std::max(count, it->column + 1);
                break;
            }
        }
    }
    return count;
}

void SheetData::format(const CellRange &range, const CellFormat &format, StyleTable &styles) {
    if (!range.isValid())
        return;
    // Clipping to the sheet means cellForWrite below never returns null for a valid range. A range
    // starting past the sheet runs no loop at all.
    const int lastRow = std::min(range.lastRow, MaxRows - 1);
    const int lastColumn = std::min(range.lastColumn, MaxColumns - 1);
    // One lookup per distinct (old style, borders) pair, not per cell.
    QHash<int, int> done;
    for (int r = range.firstRow; r <= lastRow; ++r) {
        for (int c = range.firstColumn; c <= lastColumn; ++c) {
            std::array<bool, 4> borders{};
            // For example, columns 2 to 4 with outlineBorder set and insideBorder clear give
            // column 2 a left border, column 4 a right border, and column 3 neither side border.
            const bool left = c == range.firstColumn, right = c == lastColumn;
            const bool top = r == range.firstRow, bottom = r == lastRow;
            borders[LeftBorder] = left ? format.outlineBorder : format.insideBorder;
            borders[RightBorder] = right ? format.outlineBorder : format.insideBorder;
            borders[TopBorder] = top ? format.outlineBorder : format.insideBorder;
            borders[BottomBorder] = bottom ? format.outlineBorder : format.insideBorder;
            Cell *cell = cellForWrite(r, c);
            // Bit i of mask is borders[i], and key puts the old style above those bits. Style 5
            // with borders[0] and borders[2] set gives 5 << 4 | 5 = 85.
            const int mask = borders[0] | borders[1] << 1 | borders[2] << 2 | borders[3] << 3;
            const int key = int(cell->style) << 4 | mask;
            auto it = done.find(key);
            if (it == done.end())
                it = done.insert(key, styles.applied(cell->style, format, borders));
            cell->style = quint16(*it);
        }
    }
}

} // namespace moheng::workbook
