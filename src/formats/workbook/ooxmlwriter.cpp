/*
 * Writes a WorkbookData to an .xlsx file through libxlsxwriter. writeXlsxFile makes a temporary
 * file beside the target, opens a libxlsxwriter workbook on it and passes it to fill. fill turns
 * each entry of the shared style table into one format, then writes each sheet part: column
 * widths, row heights, cells, merges, autofilter and frozen panes. Once created, the workbook is
 * closed whether filling worked or not. The temporary file replaces the target only when both
 * filling and closing succeeded.
 */
#include "formats/workbook/ooxmlwriter.h"

#include "formats/workbook/xlswriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <vector>

namespace moheng::workbook {

namespace {

// Colours lose their alpha byte, so an opaque red 0xFFFF0000 is passed as 0xFF0000. General
// horizontal alignment, and any vertical alignment other than Center or Top, set nothing and leave
// the library's default. Every border is drawn as a thin line.
lxw_format *makeFormat(lxw_workbook *wb, const CellStyle &s) {
    lxw_format *f = workbook_add_format(wb);
    format_set_font_name(f, s.fontName.toUtf8().constData());
    format_set_font_size(f, s.fontSize);
    if (s.bold)
        format_set_bold(f);
    if (s.fontColor.isValid())
        format_set_font_color(f, s.fontColor.rgb() & 0xFFFFFF);
    if (s.fillColor.isValid()) {
        format_set_pattern(f, LXW_PATTERN_SOLID);
        format_set_bg_color(f, s.fillColor.rgb() & 0xFFFFFF);
    }
    switch (s.hAlign) {
    case HAlign::Left:
        format_set_align(f, LXW_ALIGN_LEFT);
        break;
    case HAlign::Center:
        format_set_align(f, LXW_ALIGN_CENTER);
        break;
    case HAlign::Right:
        format_set_align(f, LXW_ALIGN_RIGHT);
        break;
    case HAlign::General:
        break;
    }
    if (s.vAlign == VAlign::Center)
        format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
    else if (s.vAlign == VAlign::Top)
        format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
    if (s.wrap)
        format_set_text_wrap(f);
    if (s.borders[LeftBorder])
        format_set_left(f, LXW_BORDER_THIN);
    if (s.borders[RightBorder])
        format_set_right(f, LXW_BORDER_THIN);
    if (s.borders[TopBorder])
        format_set_top(f, LXW_BORDER_THIN);
    if (s.borders[BottomBorder])
        format_set_bottom(f, LXW_BORDER_THIN);
    return f;
}

QString lxwError(lxw_error e) {
    return QString::fromUtf8(lxw_strerror(e));
}

// Text that itself reads like an escape (_x0041_) gets its underscore
// escaped, or readers would turn it into the character; libxlsxwriter only
// escapes control characters.
QByteArray xmlText(const QString &text) {
    // The capture skips the leading underscore, so "_x0041_" becomes "_x005F_" followed by
    // "x0041_". Readers decode "_x005F_" as "_", which gives back "_x0041_".
    static const QRegularExpression escapeLike(QStringLiteral("_(x[0-9A-Fa-f]{4}_)"));
    // Text without "_x" cannot match the pattern, so it is converted without a regex pass.
    if (!text.contains(QLatin1String("_x")))
        return text.toUtf8();
    return QString(text).replace(escapeLike, QStringLiteral("_x005F_\\1")).toUtf8();
}

// Returns the library's error so the caller can report it with the row and column. An Empty cell
// is written as a blank that carries only its format.
lxw_error writeCell(lxw_worksheet *ws, int row, const Cell &c, lxw_format *format) {
    switch (c.kind) {
    case CellKind::Text:
        return worksheet_write_string(ws, lxw_row_t(row), lxw_col_t(c.column), xmlText(c.text).constData(), format);
    case CellKind::Number:
        return worksheet_write_number(ws, lxw_row_t(row), lxw_col_t(c.column), c.number, format);
    case CellKind::Empty:
        return worksheet_write_blank(ws, lxw_row_t(row), lxw_col_t(c.column), format);
    }
    return LXW_NO_ERROR;
}

IoResult fill(lxw_workbook *wb, const WorkbookData &book) {
    // formats[i] is made from styles[i], so a cell's style number indexes this vector directly.
    std::vector<lxw_format *> formats;
    for (int i = 0; i < book.styles.size(); ++i)
        formats.push_back(makeFormat(wb, book.styles.at(i)));

    // A workbook without sheets is written as one empty Sheet1, so the file always holds at least
    // one worksheet. source refers to the local placeholder in that case.
    WorkbookData placeholder;
    const WorkbookData &source = book.sheets.empty() ? placeholder : book;
    if (book.sheets.empty())
        placeholder.addSheet(QStringLiteral("Sheet1"));
    // Each part returned for the row limit MaxRows becomes its own worksheet, named part.name, and
    // takes its data from the sheet at index part.sheet.
    for (const SheetPart &part : planSheetParts(source, MaxRows)) {
        const SheetData &sheet = *source.sheets[size_t(part.sheet)];
        lxw_worksheet *ws = workbook_add_worksheet(wb, part.name.toUtf8().constData());
        if (!ws)
            return IoResult::failure(QStringLiteral("无法添加工作表“%1”").arg(part.name));
        // Each width is set on a one-column range without a format.
        for (auto it = sheet.columnWidths().begin(); it != sheet.columnWidths().end(); ++it)
            worksheet_set_column(ws, lxw_col_t(it.key()), lxw_col_t(it.key()), it.value(), nullptr);
        for (auto it = sheet.rowHeights().begin(); it != sheet.rowHeights().end(); ++it)
            worksheet_set_row(ws, lxw_row_t(it.key()), it.value(), nullptr);
        for (int r = 0; r < sheet.rowCount(); ++r) {
            for (const Cell &c : sheet.row(r)) {
                // Cells with neither a value nor a style are skipped. A styled blank (style not 0)
                // is still written so its fill and borders show.
                if (c.kind == CellKind::Empty && c.style == 0)
                    continue;
                // 32767 characters is the cell text limit. Longer text fails the whole write
                // instead of being cut. Row and column are reported counting from 1.
                if (c.kind == CellKind::Text && c.text.size() > 32767)
                    return IoResult::failure(
                        QStringLiteral("工作表“%1”第 %2 行第 %3 列的文字超出单元格 32767 字的上限")
                            .arg(sheet.name())
                            .arg(r + 1)
                            .arg(c.column + 1));
                // formats[c.style] needs every stored style number to be below styles.size().
                if (lxw_error e = writeCell(ws, r, c, formats[c.style]); e != LXW_NO_ERROR)
                    return IoResult::failure(QStringLiteral("工作表“%1”第 %2 行第 %3 列无法写入：%4")
                                                 .arg(sheet.name())
                                                 .arg(r + 1)
                                                 .arg(c.column + 1)
                                                 .arg(lxwError(e)));
            }
        }
        // A merge writes its own top-left cell: write the value again after it.
        for (const CellRange &m : sheet.merges()) {
            const Cell *topLeft = sheet.cell(m.firstRow, m.firstColumn);
            // A merge whose top-left cell is not stored takes style 0.
            lxw_format *format = formats[topLeft ? topLeft->style : 0];
            worksheet_merge_range(ws, lxw_row_t(m.firstRow), lxw_col_t(m.firstColumn), lxw_row_t(m.lastRow),
                                  lxw_col_t(m.lastColumn), "", format);
            if (topLeft && topLeft->kind != CellKind::Empty)
                writeCell(ws, m.firstRow, *topLeft, format);
        }
        // A filter is written only when it is present and valid.
        if (const auto &f = sheet.autoFilter(); f && f->isValid())
            worksheet_autofilter(ws, lxw_row_t(f->firstRow), lxw_col_t(f->firstColumn), lxw_row_t(f->lastRow),
                                 lxw_col_t(f->lastColumn));
        // frozenRows rows and frozenColumns columns stay in view. Both being zero means no freeze.
        if (sheet.frozenRows() > 0 || sheet.frozenColumns() > 0)
            worksheet_freeze_panes(ws, lxw_row_t(sheet.frozenRows()), lxw_col_t(sheet.frozenColumns()));
    }
    return {};
}

} // namespace

IoResult writeXlsxFile(const WorkbookData &book, const QString &path) {
    auto fail = [&](const QString &why) {
        return IoResult::failure(QStringLiteral("无法写入文件“%1”：%2").arg(path, why));
    };
    const QFileInfo target(path);
    // The XXXXXX is replaced by random characters, giving a hidden name such as
    // ".report.xlsx.a1B2c3" in the target's own directory, so the final rename stays within that
    // directory.
    QTemporaryFile temporary(
        target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
    if (!temporary.open())
        return fail(temporary.errorString());
    // Only the name is needed, because libxlsxwriter opens the path itself. The QTemporaryFile
    // still deletes the file on return while auto-removal is on.
    temporary.close();

    // use_zip64 lets the package pass the plain zip size limits. tmpdir is kept in a local
    // QByteArray so the pointer stored in options stays valid for the workbook's whole life.
    lxw_workbook_options options{};
    options.use_zip64 = LXW_TRUE;
    QByteArray tmpdir = QFile::encodeName(QDir::tempPath());
    options.tmpdir = tmpdir.data();
    lxw_workbook *wb = workbook_new_opt(QFile::encodeName(temporary.fileName()).constData(), &options);
    if (!wb)
        return fail(QStringLiteral("内存不足"));
    // An error from fill is reported ahead of an error from closing. Both are wrapped by fail with
    // the path.
    const IoResult filled = fill(wb, book);
    const lxw_error closed = workbook_close(wb); // frees the workbook whatever happens
    if (!filled.ok())
        return fail(filled.error);
    if (closed != LXW_NO_ERROR)
        return fail(lxwError(closed));
    // Temporary files are private to the user; the workbook is an ordinary file.
    QFile::setPermissions(temporary.fileName(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    // The old file is removed first because QFile::rename does not overwrite an existing target.
    QFile::remove(path);
    if (!QFile::rename(temporary.fileName(), path))
        return fail(QStringLiteral("无法替换原文件"));
    // Auto-removal is turned off only after a successful rename, so every earlier return deletes
    // the temporary file.
    temporary.setAutoRemove(false);
    return {};
}

} // namespace moheng::workbook
