#pragma once
// Fitting column widths and row heights to their contents. No font files
// are measured (the library runs without a display): a character of the wide
// East Asian scripts counts as two digit widths, any other as one, scaled by
// the cell's font size, and a tenth more for bold.

#include "formats/workbook/sheetdata.h"

namespace moheng::workbook {

// Width of a text in digit widths of the default font.
double textWidth(const QString &text, const CellStyle &style);

// Sets each column from first to last (from 0) to its widest value; columns
// without values keep their width. Cells merged across columns are left out.
void fitColumns(SheetData &sheet, const StyleTable &styles, int firstColumn, int lastColumn);
// Sets each row's height to its tallest value (lines times the line height
// of the font); rows at the default height keep no explicit height.
void fitRows(SheetData &sheet, const StyleTable &styles, int firstRow, int lastRow);

} // namespace moheng::workbook
