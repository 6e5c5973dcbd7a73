#pragma once
// Writes a workbook as an Excel 97-2003 file: a compound file holding one
// "Workbook" stream of BIFF8 records.
//
// Limits of the format and what we do about them:
// - 65,536 rows per sheet: a longer sheet continues on further sheets named
//   "<name>_2", "<name>_3", ... placed right after it, each holding the next
//   65,536 rows from its row 1 (frozen panes and the autofilter stay on the
//   first part; column widths are repeated).
// - 256 columns and 32,767 characters per cell: the file is refused with an
//   error naming the cell, rather than silently cut.
// - Sheet names: at most 31 characters, none of : \ / ? * [ ], unique
//   regardless of case; other names are adjusted (characters replaced by
//   "_", cut, numbered) in the file only.

#include "formats/workbook/workbookdata.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace moheng::workbook {

// Builds the Workbook stream; on failure returns the error and leaves the
// stream unspecified.
IoResult buildXlsStream(const WorkbookData &book, QByteArray *stream);
// Builds the whole file and writes it to path (through a temporary file, so
// a failed write never leaves half a workbook behind).
IoResult writeXlsFile(const WorkbookData &book, const QString &path);

// The names the sheets get in a file: valid, unique, and with continuation
// sheets for more rows than maxRows. Each entry gives the source sheet, its
// first row and the number of rows it carries.
struct SheetPart {
    int sheet = 0;
    int firstRow = 0;
    int rowCount = 0;
    QString name;
};
std::vector<SheetPart> planSheetParts(const WorkbookData &book, int maxRows);

} // namespace moheng::workbook
