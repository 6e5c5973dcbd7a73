#include "formats/workbook/xlswriter.h"

#include "formats/workbook/biffrecords.h"
#include "formats/workbook/compoundfile.h"
#include "formats/workbook/leio.h"

#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace moheng::workbook {

using namespace biff;

namespace {

// Cell formats (XF records) 0 to 14 are style formats every workbook carries;
// 15 is the default cell format, and our styles 1.. follow it.
constexpr int FirstCellXf = 15;
constexpr int MaxXfRecords = 4000;
constexpr quint16 AutoColor = 0x40;      // the window text colour
constexpr quint16 AutoBackground = 0x41; // the window background colour
constexpr quint16 AutoFontColor = 0x7FFF;
constexpr int DefaultRowTwips = int(DefaultRowHeight * 20);
constexpr int RowBlock = 32;

QString sanitizeSheetName(QString name, int index) {
    for (QChar &c : name) {
        if (QStringLiteral(":\\/?*[]").contains(c) || c.unicode() < 0x20)
            c = QLatin1Char('_');
    }
    if (name.startsWith(QLatin1Char('\'')))
        name[0] = QLatin1Char('_');
    if (name.endsWith(QLatin1Char('\'')))
        name[name.size() - 1] = QLatin1Char('_');
    if (name.trimmed().isEmpty())
        name = QStringLiteral("Sheet%1").arg(index + 1);
    return name.left(MaxSheetNameLength);
}

QString withSuffix(const QString &base, const QString &suffix) {
    return base.left(MaxSheetNameLength - suffix.size()) + suffix;
}

struct FontDesc {
    QString name;
    double size;
    bool bold;
    QRgb color;
    bool hasColor;
    bool operator==(const FontDesc &) const = default;
};

// The formatting part of the globals: fonts, cell formats and the palette
// they refer to, worked out from the workbook's style table.
class FormatTables {
public:
    explicit FormatTables(const StyleTable &styles) {
        fonts.push_back(fontOf(styles.at(0)));
        for (int i = 0; i < styles.size(); ++i) {
            const CellStyle &s = styles.at(i);
            const FontDesc f = fontOf(s);
            auto it = std::find(fonts.begin(), fonts.end(), f);
            int font = int(it - fonts.begin());
            if (it == fonts.end())
                fonts.push_back(f);
            xfs.push_back(xfRecord(s, font));
        }
    }

    void write(QByteArray &out) {
        // Font indices skip 4: font 0 is written four times so that our
        // fonts from 1 on land at 5, 6, ...
        for (int i = 0; i < 4; ++i)
            appendRecord(out, Font, fontRecord(fonts.front()));
        for (size_t i = 1; i < fonts.size(); ++i)
            appendRecord(out, Font, fontRecord(fonts[i]));
        for (int i = 0; i < FirstCellXf; ++i)
            appendRecord(out, Xf, styleXf());
        for (const QByteArray &xf : xfs)
            appendRecord(out, Xf, xf);
        QByteArray normal;
        put16(normal, 0x8000); // built-in style on style format 0
        put8(normal, 0);       // "Normal"
        put8(normal, 0xFF);
        appendRecord(out, Style, normal);
        appendRecord(out, Palette, palette.record());
    }

private:
    static FontDesc fontOf(const CellStyle &s) {
        return FontDesc{s.fontName, s.fontSize, s.bold,
                        s.fontColor.isValid() ? s.fontColor.rgb() & 0xFFFFFF : 0, s.fontColor.isValid()};
    }

    // Our font 0 is written as records 0 to 3; our font k >= 1 is record
    // k + 3, which has index k + 4 as index 4 does not exist.
    static int fontIndex(int i) { return i == 0 ? 0 : i + 4; }

    QByteArray fontRecord(const FontDesc &f) {
        QByteArray d;
        put16(d, quint16(std::clamp(std::lround(f.size * 20), 20L, 8191L))); // twips
        put16(d, 0);                                                         // not italic, not struck
        put16(d, f.hasColor ? palette.indexOf(QColor::fromRgb(f.color)) : AutoFontColor);
        put16(d, f.bold ? 700 : 400);
        put16(d, 0); // no super- or subscript
        put8(d, 0);  // no underline
        put8(d, 0);  // font family not stated
        const bool latin =
            std::all_of(f.name.begin(), f.name.end(), [](QChar c) { return c.unicode() < 0x80; });
        put8(d, latin ? 0 : 0x86); // character set: Chinese for Chinese font names
        put8(d, 0);
        putShortString(d, f.name);
        return d;
    }

    static QByteArray styleXf() {
        QByteArray d;
        put16(d, 0);      // font
        put16(d, 0);      // number format "General"
        put16(d, 0xFFF5); // locked, style format, no parent
        put16(d, 0x0020); // bottom aligned
        put16(d, 0);      // every attribute group valid
        put32(d, 0);
        put32(d, 0);
        put16(d, quint16(AutoColor | AutoBackground << 7));
        return d;
    }

    QByteArray xfRecord(const CellStyle &s, int font) {
        // Alignment codes: horizontal general/left/centre/right = 0..3,
        // vertical top/centre/bottom = 0..2.
        quint16 align = quint16(s.hAlign);
        const quint16 valign = s.vAlign == VAlign::Top ? 0 : s.vAlign == VAlign::Center ? 1 : 2;
        align |= quint16((s.wrap ? 1 : 0) << 3 | valign << 4);
        quint32 border1 = 0, border2 = 0;
        if (s.borders[LeftBorder])
            border1 |= 1u | quint32(AutoColor) << 16;
        if (s.borders[RightBorder])
            border1 |= 1u << 4 | quint32(AutoColor) << 23;
        if (s.borders[TopBorder]) {
            border1 |= 1u << 8;
            border2 |= AutoColor;
        }
        if (s.borders[BottomBorder]) {
            border1 |= 1u << 12;
            border2 |= quint32(AutoColor) << 7;
        }
        quint16 colors = quint16(AutoColor | AutoBackground << 7);
        if (s.fillColor.isValid()) {
            border2 |= 1u << 26; // solid pattern in the foreground colour
            colors = quint16(palette.indexOf(s.fillColor) | AutoBackground << 7);
        }
        QByteArray d;
        put16(d, quint16(fontIndex(font)));
        put16(d, 0);      // "General"
        put16(d, 0x0001); // locked cell format, parent style format 0
        put16(d, align);
        put16(d, 0xFC00); // this format's own attributes are used, not the parent's
        put32(d, border1);
        put32(d, border2);
        put16(d, colors);
        return d;
    }

public:
    ColorPalette palette;
    std::vector<FontDesc> fonts;
    std::vector<QByteArray> xfs;
};

quint16 xfOf(int style) {
    return quint16(FirstCellXf + style);
}

IoResult checkLimits(const WorkbookData &book) {
    if (book.styles.size() > MaxXfRecords)
        return IoResult::failure(QStringLiteral("单元格格式种类过多（%1 种），.xls 文件最多 %2 种")
                                     .arg(book.styles.size())
                                     .arg(MaxXfRecords));
    for (const auto &sheet : book.sheets) {
        for (int r = 0; r < sheet->rowCount(); ++r) {
            for (const Cell &c : sheet->row(r)) {
                if (c.column >= biff::MaxColumns && (c.kind != CellKind::Empty || c.style != 0))
                    return IoResult::failure(
                        QStringLiteral("工作表“%1”第 %2 行第 %3 列超出 .xls 文件的 256 列上限，"
                                       "请另存为 .xlsx")
                            .arg(sheet->name())
                            .arg(r + 1)
                            .arg(c.column + 1));
                if (c.kind == CellKind::Text && c.text.size() > MaxTextLength)
                    return IoResult::failure(QStringLiteral("工作表“%1”第 %2 行第 %3 列的文字长 %4 字，"
                                                            "超出单元格 32767 字的上限")
                                                 .arg(sheet->name())
                                                 .arg(r + 1)
                                                 .arg(c.column + 1)
                                                 .arg(c.text.size()));
            }
        }
    }
    return {};
}

void putRef(QByteArray &d, const CellRange &r) {
    put16(d, quint16(r.firstRow));
    put16(d, quint16(r.lastRow));
    put16(d, quint16(r.firstColumn));
    put16(d, quint16(r.lastColumn));
}

// Row and cell records are small and many: they are written straight into
// room made in the stream beforehand (appending to a QByteArray a few bytes
// at a time costs more than the records themselves). Each returns the
// position after it.
constexpr qsizetype MaxCellRecord = 18;
constexpr qsizetype RowRecordSize = 20;

char *putCell(char *p, int row, const Cell &c, SharedStrings &sst) {
    auto header = [&](quint16 type, quint16 length) {
        qToLittleEndian<quint16>(type, p);
        qToLittleEndian<quint16>(length, p + 2);
        qToLittleEndian<quint16>(quint16(row), p + 4);
        qToLittleEndian<quint16>(quint16(c.column), p + 6);
        qToLittleEndian<quint16>(xfOf(c.style), p + 8);
    };
    switch (c.kind) {
    case CellKind::Text:
        header(LabelSst, 10);
        qToLittleEndian<quint32>(sst.indexOf(c.text), p + 10);
        return p + 14;
    case CellKind::Number:
        // Whole numbers of up to 30 bits fit the short RK form: the value
        // shifted left by two, with bit 1 saying "integer". (Compared
        // through the integer: std::floor is a library call here.)
        if (c.number >= -(1 << 29) && c.number < (1 << 29) && double(qint32(c.number)) == c.number) {
            header(Rk, 10);
            qToLittleEndian<quint32>(quint32(qint32(c.number)) << 2 | 0x2, p + 10);
            return p + 14;
        }
        header(Number, 14);
        {
            quint64 bits;
            std::memcpy(&bits, &c.number, 8);
            qToLittleEndian<quint64>(bits, p + 10);
        }
        return p + 18;
    case CellKind::Empty:
        header(Blank, 6);
        return p + 10;
    }
    return p;
}

char *putRowRecord(char *p, int row, int firstColumn, int endColumn, quint16 twips, bool customHeight) {
    const quint16 fields[10] = {Row, quint16(RowRecordSize - 4), quint16(row), quint16(firstColumn),
                                quint16(endColumn), twips, 0, 0,
                                quint16(0x0100 | (customHeight ? 0x0040 : 0)), // custom height flag
                                xfOf(0)};
    for (int i = 0; i < 10; ++i)
        qToLittleEndian<quint16>(fields[i], p + 2 * i);
    return p + RowRecordSize;
}

// The autofilter a part carries: only the first part of a sheet, and only
// what the format can address.
std::optional<CellRange> filterOf(const SheetData &sheet, const SheetPart &part) {
    const std::optional<CellRange> &f = sheet.autoFilter();
    if (part.firstRow != 0 || !f || !f->isValid() || f->firstRow >= biff::MaxRows ||
        f->firstColumn >= biff::MaxColumns)
        return std::nullopt;
    CellRange r = *f;
    r.lastRow = std::min(r.lastRow, biff::MaxRows - 1);
    r.lastColumn = std::min(r.lastColumn, biff::MaxColumns - 1);
    return r;
}

// One worksheet's substream: from its BOF to its EOF.
QByteArray sheetStream(const SheetData &sheet, const SheetPart &part, bool firstPart, bool activeSheet,
                       SharedStrings &sst) {
    QByteArray out;
    out.reserve(qsizetype(std::min<qint64>(sheet.cellCount(), part.rowCount * 64LL)) * 14 + 4096);
    QByteArray d;
    put16(d, 0x0600); // BIFF8
    put16(d, 0x0010); // worksheet
    put16(d, 0x0DBB);
    put16(d, 0x07CC);
    put32(d, 0);
    put32(d, 0x06);
    appendRecord(out, Bof, d);

    d.clear();
    put16(d, 0);
    put16(d, DefaultRowTwips);
    appendRecord(out, DefRowHeight, d);
    d.clear();
    put16(d, 8);
    appendRecord(out, DefColWidth, d);

    // Column widths count 1/256 of the width of the default font's digit.
    for (auto it = sheet.columnWidths().begin(); it != sheet.columnWidths().end(); ++it) {
        if (it.key() >= biff::MaxColumns)
            break;
        d.clear();
        put16(d, quint16(it.key()));
        put16(d, quint16(it.key()));
        put16(d, quint16(std::clamp(std::lround(it.value() * 256), 0L, 255L * 256)));
        put16(d, xfOf(0));
        put16(d, 0);
        put16(d, 0);
        appendRecord(out, ColInfo, d);
    }

    if (const std::optional<CellRange> filter = filterOf(sheet, part)) {
        d.clear();
        put16(d, quint16(filter->lastColumn - filter->firstColumn + 1));
        appendRecord(out, AutoFilterInfo, d);
    }

    // Extent of the stored cells of this part.
    const int endRow = part.firstRow + part.rowCount;
    int firstUsed = -1, lastUsed = -1, firstCol = biff::MaxColumns, lastCol = -1;
    for (int r = part.firstRow; r < endRow; ++r) {
        const SheetData::Row &cells = sheet.row(r);
        if (cells.empty())
            continue;
        if (firstUsed < 0)
            firstUsed = r - part.firstRow;
        lastUsed = r - part.firstRow;
        firstCol = std::min(firstCol, cells.front().column);
        lastCol = std::max(lastCol, std::min(cells.back().column, biff::MaxColumns - 1));
    }
    d.clear();
    put32(d, quint32(firstUsed < 0 ? 0 : firstUsed));
    put32(d, quint32(lastUsed + 1));
    put16(d, quint16(lastCol < 0 ? 0 : firstCol));
    put16(d, quint16(lastCol + 1));
    put16(d, 0);
    appendRecord(out, Dimensions, d);

    // Rows go in blocks of 32: the ROW records of the block, then its cells.
    auto heightOf = [&](int r) { return sheet.rowHeights().value(r, 0.0); };
    for (int blockStart = part.firstRow; blockStart < endRow; blockStart += RowBlock) {
        const int blockEnd = std::min(endRow, blockStart + RowBlock);
        qsizetype room = 0;
        for (int r = blockStart; r < blockEnd; ++r)
            room += RowRecordSize + qsizetype(sheet.row(r).size()) * MaxCellRecord;
        const qsizetype start = out.size();
        out.resize(start + room);
        char *const begin = out.data();
        char *p = begin + start;
        for (int r = blockStart; r < blockEnd; ++r) {
            const SheetData::Row &cells = sheet.row(r);
            const double height = heightOf(r);
            if (cells.empty() && height <= 0)
                continue;
            p = putRowRecord(
                p, r - part.firstRow, cells.empty() ? 0 : cells.front().column,
                cells.empty() ? 0 : std::min(cells.back().column + 1, biff::MaxColumns),
                quint16(height > 0 ? std::clamp(std::lround(height * 20), 20L, 8192L) : DefaultRowTwips),
                height > 0);
        }
        for (int r = blockStart; r < blockEnd; ++r) {
            for (const Cell &c : sheet.row(r)) {
                if (c.column >= biff::MaxColumns || (c.kind == CellKind::Empty && c.style == 0))
                    continue;
                p = putCell(p, r - part.firstRow, c, sst);
            }
        }
        out.resize(p - begin);
    }

    const bool frozen = firstPart && (sheet.frozenColumns() > 0 || sheet.frozenRows() > 0);
    d.clear();
    quint16 options = 0x00B6; // grid lines, headers, zeros, default header colour, outline symbols
    if (activeSheet)
        options |= 0x0600; // selected and shown
    if (frozen)
        options |= 0x0108; // frozen panes, not split
    put16(d, options);
    put16(d, 0);
    put16(d, 0);
    put32(d, AutoColor);
    put16(d, 0);
    put16(d, 0);
    put32(d, 0);
    appendRecord(out, Window2, d);
    if (frozen) {
        const int cols = std::min(sheet.frozenColumns(), biff::MaxColumns - 1);
        const int rows = std::min(sheet.frozenRows(), biff::MaxRows - 1);
        // The pane that has the cursor: bottom right, bottom left or top right.
        const quint8 active = cols && rows ? 0 : rows ? 2 : 1;
        d.clear();
        put16(d, quint16(cols));
        put16(d, quint16(rows));
        put16(d, quint16(rows));
        put16(d, quint16(cols));
        put16(d, active);
        appendRecord(out, Pane, d);
        d.clear();
        put8(d, active);
        put16(d, quint16(rows));
        put16(d, quint16(cols));
        put16(d, 0);
        put16(d, 1);
        put16(d, quint16(rows));
        put16(d, quint16(rows));
        put8(d, quint8(cols));
        put8(d, quint8(cols));
        appendRecord(out, Selection, d);
    }

    // Merged ranges lying in this part, at most 1,027 per record.
    std::vector<CellRange> merges;
    for (const CellRange &m : sheet.merges()) {
        if (m.firstRow >= part.firstRow && m.lastRow < endRow && m.lastColumn < biff::MaxColumns) {
            CellRange shifted = m;
            shifted.firstRow -= part.firstRow;
            shifted.lastRow -= part.firstRow;
            merges.push_back(shifted);
        }
    }
    for (size_t at = 0; at < merges.size(); at += 1027) {
        const size_t n = std::min<size_t>(1027, merges.size() - at);
        d.clear();
        put16(d, quint16(n));
        for (size_t i = at; i < at + n; ++i)
            putRef(d, merges[i]);
        appendRecord(out, MergedCells, d);
    }
    appendRecord(out, Eof, {});
    return out;
}

} // namespace

std::vector<SheetPart> planSheetParts(const WorkbookData &book, int maxRows) {
    std::vector<SheetPart> parts;
    QStringList taken;
    auto unique = [&](const QString &name) {
        QString candidate = name;
        for (int k = 2; taken.contains(candidate, Qt::CaseInsensitive); ++k)
            candidate = withSuffix(name, QStringLiteral("_%1").arg(k));
        taken << candidate;
        return candidate;
    };
    for (size_t i = 0; i < book.sheets.size(); ++i) {
        const SheetData &sheet = *book.sheets[i];
        const QString base = sanitizeSheetName(sheet.name(), int(i));
        const int rows = sheet.rowCount();
        const int count = std::max(1, (rows + maxRows - 1) / maxRows);
        for (int p = 0; p < count; ++p) {
            SheetPart part;
            part.sheet = int(i);
            part.firstRow = p * maxRows;
            part.rowCount = std::min(maxRows, rows - part.firstRow);
            part.name = unique(p == 0 ? base : withSuffix(base, QStringLiteral("_%1").arg(p + 1)));
            parts.push_back(part);
        }
    }
    return parts;
}

IoResult buildXlsStream(const WorkbookData &book, QByteArray *stream) {
    if (IoResult limits = checkLimits(book); !limits.ok())
        return limits;
    WorkbookData empty;
    const WorkbookData *source = &book;
    if (book.sheets.empty()) {
        // A workbook needs a sheet to open in spreadsheet programs.
        empty.addSheet(QStringLiteral("Sheet1"));
        source = &empty;
    }
    const std::vector<SheetPart> parts = planSheetParts(*source, biff::MaxRows);

    FormatTables formats(source->styles);
    qint64 cells = 0;
    for (const auto &sheet : source->sheets)
        cells += sheet->cellCount();
    SharedStrings sst(cells);
    std::vector<QByteArray> sheets;
    for (size_t i = 0; i < parts.size(); ++i) {
        const SheetPart &part = parts[i];
        const bool firstPart = part.firstRow == 0;
        const SheetData &sheet = *source->sheets[size_t(part.sheet)];
        sheets.push_back(sheetStream(sheet, part, firstPart, i == 0, sst));
    }

    QByteArray &out = *stream;
    out.clear();
    QByteArray d;
    put16(d, 0x0600);
    put16(d, 0x0005); // workbook globals
    put16(d, 0x0DBB);
    put16(d, 0x07CC);
    put32(d, 0);
    put32(d, 0x06);
    appendRecord(out, Bof, d);
    d.clear();
    put16(d, 1200); // text is UTF-16
    appendRecord(out, CodePage, d);
    d.clear();
    for (quint16 v : {0, 0, 0x4000, 0x2000, 0x0038, 0, 0, 1, 0x0258})
        put16(d, v); // window position and size, tabs shown, first tab active
    appendRecord(out, Window1, d);
    d.clear();
    put16(d, 0); // dates count from 1900
    appendRecord(out, DateMode, d);
    formats.write(out);

    std::vector<qsizetype> sheetOffsetAt;
    for (const SheetPart &part : parts) {
        d.clear();
        sheetOffsetAt.push_back(out.size() + 4);
        put32(d, 0); // the sheet's BOF position, filled in below
        put8(d, 0);  // visible
        put8(d, 0);  // worksheet
        putShortString(d, part.name);
        appendRecord(out, BoundSheet, d);
    }

    // An autofilter is known by the hidden built-in name _FilterDatabase of
    // its sheet, whose formula names the filtered range; formulas reach
    // sheets through the workbook's own reference table (SUPBOOK and
    // EXTERNSHEET).
    std::vector<size_t> filtered;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (filterOf(*source->sheets[size_t(parts[i].sheet)], parts[i]))
            filtered.push_back(i);
    }
    if (!filtered.empty()) {
        d.clear();
        put16(d, quint16(parts.size()));
        put16(d, 0x0401); // this workbook
        appendRecord(out, SupBook, d);
        d.clear();
        put16(d, quint16(filtered.size()));
        for (size_t i : filtered) {
            put16(d, 0);
            put16(d, quint16(i));
            put16(d, quint16(i));
        }
        appendRecord(out, ExternSheet, d);
        for (size_t k = 0; k < filtered.size(); ++k) {
            const CellRange f =
                *filterOf(*source->sheets[size_t(parts[filtered[k]].sheet)], parts[filtered[k]]);
            d.clear();
            put16(d, 0x0021); // hidden, built-in
            put8(d, 0);
            put8(d, 1);   // name length: one built-in code
            put16(d, 11); // formula size
            put16(d, 0);
            put16(d, quint16(filtered[k] + 1)); // local to this sheet
            put32(d, 0);                        // no menu, description, help or status texts
            put8(d, 0);                         // name stored one byte per character
            put8(d, 0x0D);                      // _FilterDatabase
            put8(d, 0x3B);                      // area on a sheet, absolute
            put16(d, quint16(k));
            putRef(d, f);
            appendRecord(out, Name, d);
        }
    }

    sst.write(out);
    appendRecord(out, Eof, {});

    qsizetype offset = out.size();
    for (size_t i = 0; i < parts.size(); ++i) {
        set32(out, sheetOffsetAt[i], quint32(offset));
        offset += sheets[i].size();
    }
    if (offset > qsizetype(0x7FFFFFFF))
        return IoResult::failure(QStringLiteral("工作簿过大，无法写成 .xls 文件"));
    out.reserve(offset);
    for (const QByteArray &s : sheets)
        out.append(s);
    return {};
}

IoResult writeXlsFile(const WorkbookData &book, const QString &path) {
    QByteArray stream;
    if (IoResult built = buildXlsStream(book, &stream); !built.ok())
        return built;
    const QByteArray file = buildCompoundFile(std::move(stream));
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return IoResult::failure(QStringLiteral("无法写入文件“%1”：%2").arg(path, out.errorString()));
    out.write(file);
    if (!out.commit())
        return IoResult::failure(QStringLiteral("无法写入文件“%1”：%2").arg(path, out.errorString()));
    return {};
}

} // namespace moheng::workbook
