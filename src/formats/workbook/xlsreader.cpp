// Reading Excel 97-2003 files through freexl, behind our own checks: the
// container is read by us, the Workbook stream is checked record by record,
// and freexl reads a clean copy.
#include "formats/workbook/biffcheck.h"
#include "formats/workbook/compoundfile.h"
#include "formats/workbook/workbookreader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

#include <freexl.h>

#include <memory>

namespace moheng::workbook {

namespace {

// Lets a unique_ptr call freexl_close when it leaves scope, on every return path below.
struct FreexlCloser {
    void operator()(const void *handle) const { freexl_close(handle); }
};
using FreexlHandle = std::unique_ptr<const void, FreexlCloser>;

// Codes not listed here keep their number in the message.
QString freexlError(int code) {
    switch (code) {
    case FREEXL_FILE_NOT_FOUND:
        return QStringLiteral("无法读取文件");
    case FREEXL_INSUFFICIENT_MEMORY:
        return QStringLiteral("内存不足，无法读取工作簿");
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE:
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
    case FREEXL_BIFF_INVALID_BOF:
        return QStringLiteral("不是 Excel 工作簿");
    case FREEXL_CRAFTED_FILE:
        return QStringLiteral("工作簿结构异常，已拒绝读取");
    case FREEXL_UNSUPPORTED_CHARSET:
    case FREEXL_INVALID_CHARACTER:
        return QStringLiteral("工作簿的文字编码无法识别");
    default:
        return QStringLiteral("工作簿已损坏或不完整（错误 %1）").arg(code);
    }
}

} // namespace

IoResult readXlsBytes(const QByteArray &bytes, WorkbookData *book, const ReadLimits &limits) {
    *book = WorkbookData();
    // Each failure empties book again, so a caller never sees sheets from a file that was only
    // partly read.
    auto fail = [&](const QString &why) {
        *book = WorkbookData();
        return IoResult::failure(why);
    };

    CompoundFileReader container;
    if (!container.parse(bytes))
        return fail(container.errorString());
    // A password-protected .xlsx is a compound file holding the encrypted
    // package; a protected .xls carries a FILEPASS record (found below).
    if (container.hasStream(QStringLiteral("EncryptedPackage")))
        return fail(QStringLiteral("文件已加密，请先在 Excel 中取消密码后再打开"));
    // BIFF8 files hold a Workbook stream and older ones a Book stream. Workbook is taken when both
    // exist.
    const bool biff8 = container.hasStream(QStringLiteral("Workbook"));
    if (!biff8 && !container.hasStream(QStringLiteral("Book")))
        return fail(QStringLiteral("文件中没有工作簿内容（可能是其他 Office 文档）"));
    const QString streamName = biff8 ? QStringLiteral("Workbook") : QStringLiteral("Book");
    const std::optional<QByteArray> stream = container.stream(streamName);
    if (!stream)
        return fail(QStringLiteral("工作簿数据不完整（文件可能被截断）"));
    // An empty string means the records passed; any other text is the reason for refusing the
    // file.
    if (QString problem = checkBiffStream(*stream); !problem.isEmpty())
        return fail(problem);

    // freexl reads a file, and its reading of the container trusts it too:
    // it gets a fresh container of our own around the checked stream.
    QTemporaryFile copy(QDir::temp().filePath(QStringLiteral("moheng_xls_XXXXXX.xls")));
    if (!copy.open())
        return fail(QStringLiteral("无法创建临时文件：%1").arg(copy.errorString()));
    // The checked stream keeps its original name, so freexl finds Workbook or Book just as in the
    // source file.
    const QByteArray normalized = buildCompoundFile(*stream, streamName);
    if (copy.write(normalized) != normalized.size() || !copy.flush())
        return fail(QStringLiteral("无法写入临时文件：%1").arg(copy.errorString()));

    const void *raw = nullptr;
    const int rc = freexl_open(QFile::encodeName(copy.fileName()).constData(), &raw);
    // unique_ptr skips the closer while raw is still null.
    FreexlHandle handle(raw);
    if (rc != FREEXL_OK)
        return fail(freexlError(rc));
    // freexl answers some malformed files with success and no handle.
    if (!raw)
        return fail(QStringLiteral("工作簿结构异常（文件已损坏），已拒绝读取"));
    unsigned int info = 0;
    if (freexl_get_info(raw, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
        return fail(QStringLiteral("文件已加密，请先在 Excel 中取消密码后再打开"));
    unsigned int sheets = 0;
    if (freexl_get_info(raw, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK)
        return fail(QStringLiteral("无法读取工作表列表"));
    if (sheets == 0)
        return fail(QStringLiteral("工作簿中没有工作表（文件可能不完整）"));

    qint64 cells = 0;
    for (unsigned int s = 0; s < sheets; ++s) {
        const char *name = nullptr;
        if (freexl_get_worksheet_name(raw, quint16(s), &name) != FREEXL_OK)
            return fail(QStringLiteral("无法读取第 %1 个工作表的名称").arg(s + 1));
        // A null name becomes an empty sheet name.
        SheetData *sheet = book->addSheet(QString::fromUtf8(name ? name : ""));
        if (freexl_select_active_worksheet(raw, quint16(s)) != FREEXL_OK)
            return fail(QStringLiteral("无法读取工作表“%1”").arg(sheet->name()));
        unsigned int rows = 0;
        unsigned short columns = 0;
        if (freexl_worksheet_dimensions(raw, &rows, &columns) != FREEXL_OK)
            return fail(QStringLiteral("无法读取工作表“%1”的大小").arg(sheet->name()));
        if (rows > unsigned(MaxRows))
            return fail(QStringLiteral("工作表“%1”声明的行数不合理").arg(sheet->name()));
        // Every position of the declared rectangle is queried, so the time spent follows rows
        // times columns even where cells are empty.
        for (unsigned int r = 0; r < rows; ++r) {
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue value;
                if (freexl_get_cell_value(raw, r, c, &value) != FREEXL_OK)
                    return fail(QStringLiteral("工作表“%1”第 %2 行第 %3 列无法读取")
                                    .arg(sheet->name())
                                    .arg(r + 1)
                                    .arg(c + 1));
                switch (value.type) {
                case FREEXL_CELL_INT:
                    // Integer cells are stored as doubles. The row fits int because rows is at
                    // most MaxRows.
                    sheet->setNumber(int(r), c, value.value.int_value);
                    break;
                case FREEXL_CELL_DOUBLE:
                    sheet->setNumber(int(r), c, value.value.double_value);
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                // Dates and times come from freexl as text and are kept as text cells.
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    // A null or empty string stores no cell, but it still counts toward the limit
                    // below.
                    if (value.value.text_value && *value.value.text_value)
                        sheet->setText(int(r), c, QString::fromUtf8(value.value.text_value));
                    break;
                // continue skips the count, so cells of these kinds never use up the limit.
                default: // empty, and formula or boolean cells freexl does not read
                    continue;
                }
                // cells is not reset between sheets, so maxCells bounds the whole workbook.
                if (++cells > limits.maxCells)
                    return fail(QStringLiteral("单元格超过 %1 个，文件过大").arg(limits.maxCells));
            }
        }
    }
    return {};
}

} // namespace moheng::workbook
