#pragma once
// A lean way through the two big parts of an .xlsx package, the sheet XML and
// the shared strings: a tokenizer made for them that reads the UTF-8 bytes in
// place, instead of a general XML reader that builds strings for every name
// and attribute. It checks that tags nest and close; anything it is not sure
// of (a document type, an unknown entity, another encoding, carriage returns
// or control characters to normalise, elements inside a value) makes it give
// up, and the caller reads the part again with the general reader, which
// gives the same result or the same error as before.

#include "formats/workbook/sheetdata.h"
#include "formats/workbook/workbookreader.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace moheng::workbook {

// Empty optional: not decided here, read the part with the general reader.
// Otherwise the error text, empty on success.
std::optional<QString> fastReadShared(
    const QByteArray &data, std::vector<QString> *strings, const ReadLimits &limits);
std::optional<QString> fastReadSheet(const QByteArray &data, SheetData *sheet,
    const std::vector<QString> &strings, qint64 *cells, const ReadLimits &limits);

// The same checks as the general reader, shared by both ways through.
bool parseCellName(QStringView ref, int *row, int *column);
QString unescapeText(const QString &text);

} // namespace moheng::workbook
