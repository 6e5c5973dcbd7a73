#pragma once
// The cells of one sheet as the readers fill them and the writers walk them.
// Rows and columns count from 0 here; the public workbook classes translate
// from their own addressing. Each row keeps its cells sorted by column, so
// appending in reading order is cheap and a sparse sheet stays small.

#include "formats/workbook/cellformat.h"

#include <QMap>
#include <QString>

#include <optional>
#include <vector>

namespace moheng::workbook {

// Largest sheet any format here can describe (the .xlsx limits); the .xls
// writer splits longer sheets itself.
inline constexpr int MaxRows = 1048576;
inline constexpr int MaxColumns = 16384;

struct CellRange {
    int firstRow = 0;
    int firstColumn = 0;
    int lastRow = 0;
    int lastColumn = 0;

    bool isValid() const {
        return firstRow >= 0 && firstColumn >= 0 && lastRow >= firstRow && lastColumn >= firstColumn;
    }
    bool operator==(const CellRange &) const = default;
};

enum class CellKind : quint8 { Empty, Number, Text };

struct Cell {
    int column = 0;
    CellKind kind = CellKind::Empty;
    quint16 style = 0;
    double number = 0;
    QString text;
};

// Turns a number into the text callers see: whole numbers without decimals
// (12.0 gives "12"), others with up to 15 significant digits.
QString numberText(double value);

class SheetData {
public:
    using Row = std::vector<Cell>;

    explicit SheetData(QString name = {}) : m_name(std::move(name)) {}

    const QString &name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }

    // Setting empty text clears the value and keeps the cell's style.
    bool setText(int row, int column, const QString &text);
    bool setNumber(int row, int column, double value);
    bool setStyle(int row, int column, int style);
    const Cell *cell(int row, int column) const;
    QString cellText(int row, int column) const;

    // Extent of the cells holding a value: last row and column + 1, counted
    // from row 0 and column 0 (0 when the sheet holds no value).
    int usedRowCount() const;
    int usedColumnCount() const;
    // Extent of every stored cell, values and styled blanks alike.
    int rowCount() const { return int(m_rows.size()); }
    const Row &row(int index) const { return m_rows[size_t(index)]; }
    qint64 cellCount() const { return m_cellCount; }

    // Widths in characters of the default font's digit, heights in points.
    QMap<int, double> &columnWidths() { return m_columnWidths; }
    const QMap<int, double> &columnWidths() const { return m_columnWidths; }
    QMap<int, double> &rowHeights() { return m_rowHeights; }
    const QMap<int, double> &rowHeights() const { return m_rowHeights; }

    QList<CellRange> &merges() { return m_merges; }
    const QList<CellRange> &merges() const { return m_merges; }
    std::optional<CellRange> &autoFilter() { return m_autoFilter; }
    const std::optional<CellRange> &autoFilter() const { return m_autoFilter; }
    int frozenColumns() const { return m_frozenColumns; }
    int frozenRows() const { return m_frozenRows; }
    void setFrozen(int columns, int rows) {
        m_frozenColumns = qMax(0, columns);
        m_frozenRows = qMax(0, rows);
    }

    // Applies a format over a rectangle; outline and inside borders are
    // worked out per cell from its place in the rectangle.
    void format(const CellRange &range, const CellFormat &format, StyleTable &styles);

private:
    Cell *cellForWrite(int row, int column);

    QString m_name;
    std::vector<Row> m_rows;
    qint64 m_cellCount = 0;
    QMap<int, double> m_columnWidths;
    QMap<int, double> m_rowHeights;
    QList<CellRange> m_merges;
    std::optional<CellRange> m_autoFilter;
    int m_frozenColumns = 0;
    int m_frozenRows = 0;
};

} // namespace moheng::workbook
