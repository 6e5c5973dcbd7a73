/*
 * Opens a workbook file, enforces the size limit and picks the reader from the first bytes. The
 * compound-file signature goes to readXlsBytes, and a zip local header or empty-archive record
 * goes to readXlsxBytes. Anything else fails.
 */
#include "formats/workbook/workbookreader.h"

#include "formats/workbook/compoundfile.h"

#include <QFile>
#include <QFileInfo>

namespace moheng::workbook {

IoResult readWorkbookFile(const QString &path, WorkbookData *book, const ReadLimits &limits) {
    *book = WorkbookData();
    auto fail = [&](const QString &why) {
        return IoResult::failure(QStringLiteral("无法打开工作簿“%1”：%2").arg(path, why));
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    if (file.size() > limits.maxFileBytes)
        return fail(QStringLiteral("文件大于 %1 MB").arg(limits.maxFileBytes >> 20));
    // Reading one byte past the limit catches a file whose size grew, or was misreported, after
    // the size check above.
    const QByteArray bytes = file.read(limits.maxFileBytes + 1);
    if (bytes.isEmpty())
        return fail(QStringLiteral("文件是空的"));
    if (bytes.size() > limits.maxFileBytes)
        return fail(QStringLiteral("文件大于 %1 MB").arg(limits.maxFileBytes >> 20));
    IoResult result;
    if (bytes.startsWith(QByteArray(CompoundSignature, 8)))
        result = readXlsBytes(bytes, book, limits);
    else if (bytes.startsWith("PK\x03\x04") || bytes.startsWith("PK\x05\x06"))
        result = readXlsxBytes(bytes, book, limits);
    else
        return fail(QStringLiteral("不是 Excel 工作簿（既不是 .xls 也不是 .xlsx 格式）"));
    if (!result.ok())
        return fail(result.error);
    return result;
}

} // namespace moheng::workbook
