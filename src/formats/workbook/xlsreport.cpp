/*
 * Wraps a WorkbookData that starts with one sheet, made in the constructor, and turns its (column,
 * row) arguments into the sheet's (row, column) calls. Formatting shares the workbook's style
 * table. write passes the data to writeXlsFile and keeps its error text for errorString.
 */
#include "formats/workbook/xlsreport.h"

#include "formats/workbook/autofit.h"
#include "formats/workbook/workbookdata.h"
#include "formats/workbook/xlswriter.h"

namespace moheng::workbook {

XlsReport::XlsReport() : m_data(std::make_unique<WorkbookData>()) {
    m_data->addSheet(QStringLiteral("Sheet1"));
}

XlsReport::~XlsReport() = default;

SheetData &XlsReport::sheet() {
    return *m_data->sheets.front();
}
const SheetData &XlsReport::sheet() const {
    return *m_data->sheets.front();
}

void XlsReport::setText(int column, int row, const QString &text) {
    sheet().setText(row, column, text);
}

void XlsReport::setInteger(int column, int row, qint64 value) {
    // Values beyond 2^53 in magnitude lose precision when converted to double.
    sheet().setNumber(row, column, double(value));
}

QString XlsReport::text(int column, int row) const {
    return sheet().cellText(row, column);
}

void XlsReport::CmdFormat(int firstColumn, int firstRow, int lastColumn, int lastRow,
                          const CellFormat &format) {
    sheet().format({firstRow, firstColumn, lastRow, lastColumn}, format, m_data->styles);
}

void XlsReport::AutoWidthCols(int firstColumn, int lastColumn) {
    fitColumns(sheet(), m_data->styles, firstColumn, lastColumn);
}

void XlsReport::Autofilter(int firstColumn, int firstRow, int lastColumn, int lastRow) {
    // CellRange takes rows first. An invalid rectangle leaves any earlier filter in place.
    const CellRange range{firstRow, firstColumn, lastRow, lastColumn};
    if (range.isValid())
        sheet().autoFilter() = range;
}

void XlsReport::FreezePanes(int columns, int rows) {
    sheet().setFrozen(columns, rows);
}

QString XlsReport::sheetName() const {
    return sheet().name();
}

void XlsReport::setSheetName(const QString &name) {
    sheet().setName(name);
}

bool XlsReport::write(const QString &path) {
    const IoResult result = writeXlsFile(*m_data, path);
    // A successful write clears any earlier error, because ok() means the error text is empty.
    m_error = result.error;
    return result.ok();
}

} // namespace moheng::workbook
