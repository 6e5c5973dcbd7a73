/*
 * Turns roster worksheets into 13-column grid rows, checks those rows before an upload, encodes
 * them as the GBK upload body, and writes the sample workbook. The seven main columns are found by
 * matching header texts in row 1, so their order in a sheet is free. On the first sheet the six
 * elective classes are read from fixed sheet positions. checkRosterRows and rosterBody read the
 * rows back by ExamineeColumn index, so the caption order and that enum must agree.
 */
#include "rosters/rosterrules.h"

#include "core/gbk.h"
#include "core/trackcode.h"
#include "formats/workbook/xlsworkbook.h"

#include <QFileInfo>

namespace rosters {

using moheng::workbook::XlsWorkbook;
using moheng::workbook::XlsWorksheet;

const QStringList &examineeCaptions()
{
    // The first seven are the headers looked up in sheets; the last six are the elective class
    // columns, which only the first sheet fills.
    static const QStringList captions
        = {QStringLiteral("考号"), QStringLiteral("姓名"), QStringLiteral("学校"), QStringLiteral("班级"),
            QStringLiteral("文理"), QStringLiteral("考场"), QStringLiteral("座号"),
            QStringLiteral("物理班级"), QStringLiteral("化学班级"), QStringLiteral("生物班级"),
            QStringLiteral("政治班级"), QStringLiteral("历史班级"), QStringLiteral("地理班级")};
    return captions;
}

int headerColumn(const XlsWorksheet &sheet, const QString &header)
{
    int found = 0;
    const int columns = sheet.UsedRange().columns;
    for (int c = 1; c <= columns; ++c) {
        if (sheet.cellValue(1, c) == header)
            found = c;
    }
    return found;
}

namespace {

QString cell(const XlsWorksheet &sheet, int row, int column)
{
    // Column 0 stands for a header that was not found. It reads as empty text, which lets an
    // absent 考场 or 座号 pass.
    return column > 0 ? sheet.cellValue(row, column) : QString();
}

} // namespace

SheetRead readRosterFirstSheet(const XlsWorksheet &sheet)
{
    SheetRead read;
    int columns[7];
    for (int i = 0; i < 7; ++i)
        columns[i] = headerColumn(sheet, examineeCaptions().at(i));
    // Indices 0 to 4 are NumberColumn to TrackColumn, the required headers; 考场 and 座号 may still be
    // 0.
    for (int i = 0; i < 5; ++i) {
        if (columns[i] == 0) {
            read.headerMissing = true;
            return read;
        }
    }
    const int rows = sheet.UsedRange().rows;
    // Row 1 is the header, so at most rows - 1 data rows; qMax keeps the reserve at 0 for an empty
    // sheet.
    read.rows.reserve(qMax(0, rows - 1));
    for (int r = 2; r <= rows; ++r) {
        const QString name = cell(sheet, r, columns[NameColumn]).trimmed();
        if (name.isEmpty())
            continue;
        QStringList row;
        row.reserve(ExamineeColumnCount);
        for (int i = 0; i < 7; ++i)
            row.append(i == NameColumn ? name : cell(sheet, r, columns[i]).trimmed());
        // Read by position, not by header: sheet columns 8 to 13 become grid columns 7 to 12,
        // giving each row 7 + 6 = 13 values.
        for (int c = 8; c <= 13; ++c)
            row.append(sheet.cellValue(r, c).trimmed());
        read.rows.append(row);
    }
    return read;
}

SheetRead readRosterOtherSheet(const XlsWorksheet &sheet)
{
    SheetRead read;
    int columns[7];
    for (int i = 0; i < 7; ++i) {
        columns[i] = headerColumn(sheet, examineeCaptions().at(i));
        if (columns[i] == 0) {
            read.headerMissing = true;
            return read;
        }
    }
    const int rows = sheet.UsedRange().rows;
    for (int r = 2; r <= rows; ++r) {
        QStringList row;
        for (int i = 0; i < 7; ++i) {
            const QString value = cell(sheet, r, columns[i]);
            row.append(i == NameColumn ? value.trimmed() : value);
        }
        // Six empty electives keep these rows at ExamineeColumnCount values like first-sheet rows.
        for (int c = 8; c <= 13; ++c)
            row.append(QString());
        read.rows.append(row);
    }
    return read;
}

bool passesNumberTest(const QString &text)
{
    // Examples: "0012" passes, since the zero count applies only before a point. "10.5" passes.
    // "100.5" and "00.5" fail with two zeros before the point. "1.2.3" fails on the second point,
    // and " 12" fails on the space. An empty text passes here, but checkRosterRows rejects an
    // empty 考号 first.
    if (text.startsWith(QLatin1Char('.')) || text.endsWith(QLatin1Char('.')))
        return false;
    int points = 0;
    for (const QChar c : text) {
        if (c == QLatin1Char('.'))
            ++points;
        else if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    if (points > 1)
        return false;
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    return point < 0 || text.left(point).count(QLatin1Char('0')) < 2;
}

bool hasSeparator(QStringView text)
{
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'<':
        case u'>':
        case u'[':
        case u']':
        case u',':
        case u';':
        case u'&':
            return true;
        default:
            // Control characters below 0x20, such as a tab or line break pasted into a cell, count
            // as separators too.
            if (c.unicode() < 0x20)
                return true;
        }
    }
    return false;
}

RowProblem checkRosterRows(const QList<QStringList> &rows)
{
    const QString retry = QStringLiteral(",请修改后重新导入!");
    // The checks run in order: required values, 考号, name length, track, then separators in every
    // column. The first failure ends the scan, with its row and cell.
    for (int i = 0; i < rows.size(); ++i) {
        const QStringList &row = rows.at(i);
        // Views of the trimmed values: a roster of tens of thousands of rows
        // is checked without copying a value.
        const auto trimmed = [&row](int column) {
            return column < row.size() ? QStringView(row.at(column)).trimmed() : QStringView();
        };
        const auto where = [i] { return QStringLiteral("第") + QString::number(i + 1); };
        for (const int column : {NumberColumn, NameColumn, SchoolColumn, ClassColumn, TrackColumn}) {
            if (trimmed(column).isEmpty())
                return {i, column,
                    where() + QStringLiteral("行 ") + examineeCaptions().at(column) + QStringLiteral("为空")
                        + retry};
        }
        // The raw value is tested, not the trimmed one, so a 考号 with a surrounding space fails
        // here even though rosterBody would trim it.
        if (!passesNumberTest(row.value(NumberColumn)))
            return {i, NumberColumn, QStringLiteral("考号为数字,不能包含其它字符,请修改后重新导入!")};
        // Counted in GBK bytes after trimming: a two-character Chinese name such as "李四" is 4
        // bytes and passes, while "李" alone is 2 and fails.
        const int nameBytes = moheng::gbkLength(trimmed(NameColumn).toString());
        if (nameBytes < 4 || nameBytes > 10)
            return {i, NameColumn, QStringLiteral("姓名长度为4-10!")};
        const QString track = trimmed(TrackColumn).toString();
        if (!moheng::trackCodeOf(track))
            return {i, TrackColumn,
                where() + QStringLiteral("行 文理\"") + track
                    + QStringLiteral("\"不是理、文、理科、文科或三科组合") + retry};
        // All 13 columns are scanned, the elective classes included, because '<', '>', '[' and ']'
        // would break the body's framing.
        for (int column = 0; column < ExamineeColumnCount; ++column) {
            if (hasSeparator(trimmed(column)))
                return {i, column,
                    where() + QStringLiteral("行 ") + examineeCaptions().at(column)
                        + QStringLiteral("含有不能使用的字符(<>[],;&)") + retry};
        }
    }
    return {};
}

QByteArray rosterBody(const QList<QStringList> &rows)
{
    // Appended piece by piece into one reserved text: a roster of tens of
    // thousands of rows is encoded once, as a whole.
    QString body;
    qsizetype size = 0;
    for (const QStringList &row : rows) {
        for (const QString &value : row)
            size += value.size();
        // Each row adds its text length, 2 for its brackets and 2 for each column's angle
        // brackets. For example, 13 values totalling 40 characters reserve 40 + 2 + 26 = 68.
        size += 2 + 2 * ExamineeColumnCount;
    }
    body.reserve(size);
    for (const QStringList &row : rows) {
        body += QLatin1Char('[');
        for (int column = 0; column < ExamineeColumnCount; ++column) {
            // A short row still yields 13 "<...>" pairs, the missing values empty.
            const QStringView value
                = column < row.size() ? QStringView(row.at(column)).trimmed() : QStringView();
            body += QLatin1Char('<');
            if (column == TrackColumn)
                body += QString::number(moheng::trackCodeOf(value.toString()).value_or(0));
            else
                body += value;
            body += QLatin1Char('>');
        }
        body += QLatin1Char(']');
    }
    return moheng::toGbk(body);
}

bool writeRosterSample(const QString &path, QString *error)
{
    XlsWorkbook book;
    const QList<QPair<QString, QStringList>> sheets = {
        {QStringLiteral("理科"),
            {QStringLiteral("0001"), QStringLiteral("李四"), QStringLiteral("一中"), QStringLiteral("01"),
                QStringLiteral("理"), QStringLiteral("01场"), QStringLiteral("01号")}},
        {QStringLiteral("文科"),
            {QStringLiteral("1001"), QStringLiteral("张三"), QStringLiteral("一中"), QStringLiteral("09"),
                QStringLiteral("文"), QStringLiteral("02场"), QStringLiteral("01号")}},
    };
    for (const auto &[name, sample] : sheets) {
        // Each sample sheet gets all 13 headers in row 1 and a seven-value example row in row 2,
        // so its electives are blank.
        XlsWorksheet *sheet = book.addSheet(name);
        for (int c = 0; c < examineeCaptions().size(); ++c)
            sheet->setCellText(1, c + 1, examineeCaptions().at(c));
        for (int c = 0; c < sample.size(); ++c)
            sheet->setCellText(2, c + 1, sample.at(c));
    }
    // Only an "xls" suffix in any case gives Excel 97-2003. Any other suffix, or none, gives
    // .xlsx, the reverse of the teacher sample's default.
    const bool xls = QFileInfo(path).suffix().compare(QLatin1String("xls"), Qt::CaseInsensitive) == 0;
    const bool written = xls ? book.SaveAs(path) : book.saveAsXlsx(path);
    if (!written && error)
        *error = book.errorString();
    return written;
}

} // namespace rosters
