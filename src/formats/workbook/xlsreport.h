#pragma once
// Formatted reports: one sheet in the Excel 97-2003 format, cells addressed
// (column, row) from 0, with the formatting the statistics windows give their
// header rows (alignment, fill, bold, font size and colour, borders), fitted
// column widths, an autofilter and frozen panes.
//
//   XlsReport report;
//   report.setText(0, 0, "学校");
//   report.CmdFormat(0, 0, 7, 0, headerFormat);
//   report.FreezePanes(0, 1);
//   if (!report.write(path)) show(report.errorString());
//
// A report may be kept and written again after more rows were added.

#include "formats/workbook/cellformat.h"

#include <QString>

#include <memory>

namespace moheng::workbook {

struct WorkbookData;
class SheetData;

class XlsReport {
public:
    XlsReport();
    ~XlsReport();
    XlsReport(const XlsReport &) = delete;
    XlsReport &operator=(const XlsReport &) = delete;

    void setText(int column, int row, const QString &text);
    void setInteger(int column, int row, qint64 value);
    // The cell as text, "" when empty.
    QString text(int column, int row) const;

    // Applies the set attributes of format to every cell of the rectangle;
    // outline and inside borders are thin lines.
    void CmdFormat(int firstColumn, int firstRow, int lastColumn, int lastRow, const CellFormat &format);
    // Fits the widths of the columns from first to last.
    void AutoWidthCols(int firstColumn, int lastColumn);
    void Autofilter(int firstColumn, int firstRow, int lastColumn, int lastRow);
    // Keeps the first columns and rows in view while scrolling.
    void FreezePanes(int columns, int rows);

    QString sheetName() const;
    void setSheetName(const QString &name);

    // Writes the report as an .xls file.
    bool write(const QString &path);
    QString errorString() const { return m_error; }

    const WorkbookData &data() const { return *m_data; }

private:
    SheetData &sheet();
    const SheetData &sheet() const;

    std::unique_ptr<WorkbookData> m_data;
    QString m_error;
};

} // namespace moheng::workbook
