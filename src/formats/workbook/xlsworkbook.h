#pragma once
// Plain workbooks: what the roster, task and answer imports read and what the
// sample sheets and summaries write. Sheets count from 1, cells are
// addressed (row, column) from 1, as the windows describe their layouts.
//
//   XlsWorkbook book;
//   if (!book.open(path)) { show(book.errorString()); return; }
//   XlsWorksheet *sheet = book.sheet(1);
//   for (int r = 2; r <= sheet->UsedRange().rows; ++r)
//       name = sheet->cellValue(r, 2);
//
// open and SaveAs report failure with an error text fit for a message box;
// after a failed open the workbook has no sheets.

#include "formats/workbook/cellformat.h"

#include <QString>

#include <memory>
#include <vector>

namespace moheng::workbook {

class SheetData;
struct WorkbookData;

// Rows and columns in use, counted from row 1 and column 1 (so a sheet with
// a header row and 5 data rows in columns A to G has 6 rows, 7 columns).
struct UsedExtent {
    int rows = 0;
    int columns = 0;
};

class XlsWorksheet {
public:
    QString name() const;
    void setName(const QString &name);

    UsedExtent UsedRange() const;
    // The value as text ("" for an empty cell); whole numbers without
    // decimals, so 12.0 reads "12".
    QString cellValue(int row, int column) const;
    // Stores the text as text, even when it looks like a number ("0001").
    void setCellText(int row, int column, const QString &text);
    void setCellNumber(int row, int column, double value);

    // Formats the cells of a rectangle (fonts, fill, alignment, borders).
    void format(int firstRow, int firstColumn, int lastRow, int lastColumn, const CellFormat &format);
    void merge(int firstRow, int firstColumn, int lastRow, int lastColumn);
    void setColumnWidth(int column, double characters);
    // Fits the column widths of the used range, then its row heights.
    void AutoFit();

    SheetData &data() { return *m_data; }
    const SheetData &data() const { return *m_data; }

private:
    friend class XlsWorkbook;
    XlsWorksheet(SheetData *data, StyleTable *styles) : m_data(data), m_styles(styles) {}

    SheetData *m_data;
    StyleTable *m_styles;
};

class XlsWorkbook {
public:
    // An empty workbook: no sheets until one is added.
    XlsWorkbook();
    ~XlsWorkbook();
    XlsWorkbook(const XlsWorkbook &) = delete;
    XlsWorkbook &operator=(const XlsWorkbook &) = delete;

    // Reads an .xls or .xlsx file (told apart by content) in place of the
    // current contents; sheet pointers taken before are no longer valid.
    bool open(const QString &path);
    QString errorString() const { return m_error; }

    int sheetCount() const;
    // Sheet by index from 1; nullptr outside 1..sheetCount().
    XlsWorksheet *sheet(int index);
    // First sheet with exactly this name, or nullptr.
    XlsWorksheet *sheetByName(const QString &name);
    // A new sheet after the existing ones.
    XlsWorksheet *addSheet(const QString &name);

    // Excel 97-2003 binary workbook, whatever the extension of path.
    bool SaveAs(const QString &path);
    // Office Open XML workbook.
    bool saveAsXlsx(const QString &path);

    const WorkbookData &data() const { return *m_data; }

private:
    void rebuildSheets();

    std::unique_ptr<WorkbookData> m_data;
    std::vector<std::unique_ptr<XlsWorksheet>> m_sheets;
    QString m_error;
};

} // namespace moheng::workbook
