#pragma once
// Writes a workbook as an Office Open XML (.xlsx) file with libxlsxwriter.

#include "formats/workbook/workbookdata.h"

namespace moheng::workbook {

// Writes through a temporary file beside path, so a failure never leaves a
// half-written workbook under the chosen name.
IoResult writeXlsxFile(const WorkbookData &book, const QString &path);

} // namespace moheng::workbook
