#pragma once
// A check of an Excel 97-2003 Workbook stream before freexl reads it.
//
// freexl believes the lengths a file declares: a string length larger than
// its record, a shared-string count of four billion or a string spread over
// three records make it read past its buffers. This walk goes over the same
// records freexl decodes, the way freexl decodes them, and refuses any file
// in which one of them does not fit. What passes is safe to hand to freexl.

#include <QByteArray>
#include <QString>

namespace moheng::workbook {

// Empty when the stream may be read; otherwise why it may not.
QString checkBiffStream(const QByteArray &stream);

} // namespace moheng::workbook
