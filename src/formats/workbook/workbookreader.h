#pragma once
// Reading workbooks from files: the format is told by the file's first bytes,
// not by its extension, since .xls files that are really .xlsx (and the
// reverse) are common.

#include "formats/workbook/workbookdata.h"

#include <QByteArray>
#include <QString>

namespace moheng::workbook {

struct ReadLimits {
    qint64 maxFileBytes = qint64(256) << 20; // the file itself
    qint64 maxPartBytes = qint64(256) << 20; // one unpacked part of an .xlsx
    qint64 maxCells = 5'000'000;             // cells with a value, whole workbook
};

// Reads the file at path into book (which is emptied first).
IoResult readWorkbookFile(const QString &path, WorkbookData *book, const ReadLimits &limits = {});

// The Excel 97-2003 reader, from the bytes of the file: checks the container
// and the records (not a workbook, cut short, encrypted, absurd sizes), then
// reads sheets and cells with freexl.
IoResult readXlsBytes(const QByteArray &bytes, WorkbookData *book, const ReadLimits &limits = {});

// The Office Open XML reader, from the bytes of the zip package.
IoResult readXlsxBytes(const QByteArray &bytes, WorkbookData *book, const ReadLimits &limits = {});

} // namespace moheng::workbook
