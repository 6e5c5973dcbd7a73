/*
 * Gives the imports and exports a (row, column) view of a WorkbookData in which sheets, rows and
 * columns count from 1. Each XlsWorksheet holds non-owning pointers to one SheetData and to the
 * workbook's shared StyleTable, and shifts every address down by one before passing it on.
 * XlsWorkbook owns the WorkbookData and one wrapper per sheet, kept in the order of
 * WorkbookData::sheets. open replaces the data and rebuilds every wrapper, so sheet pointers taken
 * earlier are left dangling. open and both save methods keep the result's error text for
 * errorString.
 */
#include "formats/workbook/xlsworkbook.h"

#include "formats/workbook/autofit.h"
#include "formats/workbook/ooxmlwriter.h"
#include "formats/workbook/workbookdata.h"
#include "formats/workbook/workbookreader.h"
#include "formats/workbook/xlswriter.h"

namespace moheng::workbook {

QString XlsWorksheet::name() const {
    return m_data->name();
}

void XlsWorksheet::setName(const QString &name) {
    m_data->setName(name);
}

UsedExtent XlsWorksheet::UsedRange() const {
    return {m_data->usedRowCount(), m_data->usedColumnCount()};
}

QString XlsWorksheet::cellValue(int row, int column) const {
    return m_data->cellText(row - 1, column - 1);
}

void XlsWorksheet::setCellText(int row, int column, const QString &text) {
    m_data->setText(row - 1, column - 1, text);
}

void XlsWorksheet::setCellNumber(int row, int column, double value) {
    m_data->setNumber(row - 1, column - 1, value);
}

void XlsWorksheet::format(int firstRow, int firstColumn, int lastRow, int lastColumn,
                          const CellFormat &format) {
    m_data->format({firstRow - 1, firstColumn - 1, lastRow - 1, lastColumn - 1}, format, *m_styles);
}

void XlsWorksheet::merge(int firstRow, int firstColumn, int lastRow, int lastColumn) {
    const CellRange range{firstRow - 1, firstColumn - 1, lastRow - 1, lastColumn - 1};
    // Row 1 becomes index 0, so a range is kept only if its last index is below MaxRows and
    // MaxColumns; any other range is dropped without a report.
    if (range.isValid() && range.lastRow < MaxRows && range.lastColumn < MaxColumns)
        m_data->merges().append(range);
}

void XlsWorksheet::setColumnWidth(int column, double characters) {
    // Column 1 is stored under key 0; columns outside 1..MaxColumns are ignored.
    if (column >= 1 && column <= MaxColumns)
        m_data->columnWidths()[column - 1] = characters;
}

void XlsWorksheet::AutoFit() {
    const UsedExtent used = UsedRange();
    // On an empty sheet used.columns and used.rows are 0, so the last index passed is -1, below
    // the first index 0.
    fitColumns(*m_data, *m_styles, 0, used.columns - 1);
    fitRows(*m_data, *m_styles, 0, used.rows - 1);
}

XlsWorkbook::XlsWorkbook() : m_data(std::make_unique<WorkbookData>()) {}

XlsWorkbook::~XlsWorkbook() = default;

void XlsWorkbook::rebuildSheets() {
    m_sheets.clear();
    // Every wrapper points at the same m_data->styles, so formatting through any sheet adds to one
    // style table.
    for (const auto &sheet : m_data->sheets)
        m_sheets.push_back(std::unique_ptr<XlsWorksheet>(new XlsWorksheet(sheet.get(), &m_data->styles)));
}

bool XlsWorkbook::open(const QString &path) {
    const IoResult result = readWorkbookFile(path, m_data.get());
    // Rebuilt whatever the outcome, so m_sheets always matches what the read left in m_data.
    rebuildSheets();
    m_error = result.error;
    return result.ok();
}

int XlsWorkbook::sheetCount() const {
    return int(m_sheets.size());
}

XlsWorksheet *XlsWorkbook::sheet(int index) {
    // Index 1 maps to m_sheets[0]; zero, negative and too-large indices give nullptr.
    return index >= 1 && index <= sheetCount() ? m_sheets[size_t(index - 1)].get() : nullptr;
}

XlsWorksheet *XlsWorkbook::sheetByName(const QString &name) {
    for (const auto &s : m_sheets) {
        if (s->name() == name)
            return s.get();
    }
    return nullptr;
}

XlsWorksheet *XlsWorkbook::addSheet(const QString &name) {
    SheetData *data = m_data->addSheet(name);
    m_sheets.push_back(std::unique_ptr<XlsWorksheet>(new XlsWorksheet(data, &m_data->styles)));
    return m_sheets.back().get();
}

bool XlsWorkbook::SaveAs(const QString &path) {
    const IoResult result = writeXlsFile(*m_data, path);
    m_error = result.error;
    return result.ok();
}

bool XlsWorkbook::saveAsXlsx(const QString &path) {
    const IoResult result = writeXlsxFile(*m_data, path);
    m_error = result.error;
    return result.ok();
}

} // namespace moheng::workbook
