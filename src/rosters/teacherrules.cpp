/*
 * Reads teacher account sheets into six-column rows, generates series of numbered accounts, checks
 * rows before an upload, and encodes them as a GBK body. It also writes the sample workbook. It
 * reuses headerColumn, SheetRead, RowProblem and hasSeparator from the examinee rules, and the
 * rows it yields are indexed by TeacherColumn.
 */
#include "rosters/teacherrules.h"

#include "core/gbk.h"
#include "formats/workbook/xlsworkbook.h"

#include <QFileInfo>

namespace rosters {

using moheng::workbook::XlsWorkbook;
using moheng::workbook::XlsWorksheet;

const QStringList &teacherCaptions()
{
    static const QStringList captions = {QStringLiteral("登录名"), QStringLiteral("姓名"),
        QStringLiteral("科目"), QStringLiteral("学校"), QStringLiteral("年级"), QStringLiteral("密码")};
    return captions;
}

namespace {

// headers is how many leading captions must be found: 6 with 密码 for the first sheet, 5 for the
// others. Any one missing stops the read with no rows.
SheetRead readTeachers(const XlsWorksheet &sheet, int headers, bool skipBlankLogins)
{
    SheetRead read;
    QList<int> columns;
    for (int i = 0; i < headers; ++i) {
        const int column = headerColumn(sheet, teacherCaptions().at(i));
        if (column == 0) {
            read.headerMissing = true;
            return read;
        }
        columns.append(column);
    }
    const int rows = sheet.UsedRange().rows;
    for (int r = 2; r <= rows; ++r) {
        QStringList row;
        for (const int column : columns)
            row.append(sheet.cellValue(r, column));
        // The padding makes PasswordColumn present on five-header sheets, and it makes LoginColumn
        // safe to read in the next check.
        while (row.size() < TeacherColumnCount)
            row.append(QString());
        if (skipBlankLogins && row.at(LoginColumn).trimmed().isEmpty())
            continue;
        read.rows.append(row);
    }
    return read;
}

} // namespace

SheetRead readTeacherFirstSheet(const XlsWorksheet &sheet)
{
    return readTeachers(sheet, TeacherColumnCount, true);
}

SheetRead readTeacherOtherSheet(const XlsWorksheet &sheet)
{
    return readTeachers(sheet, TeacherColumnCount - 1, false);
}

QList<QStringList> generateTeachers(const QString &prefix, const QString &middle, int count,
    const QString &name, const QString &subject, const QString &school, const QString &grade)
{
    QList<QStringList> rows;
    // middle may be empty. A count of 0 or less also yields no rows.
    if (prefix.isEmpty() || name.isEmpty() || subject.isEmpty() || school.isEmpty() || grade.isEmpty())
        return rows;
    // Width is a minimum. With prefix "yw", middle "01" and count 5, the logins are "yw0101" to
    // "yw0105". A count of 100 gives "001" to "100", and a count of 1000 gives "0001" up to
    // "1000".
    const int width = count < 100 ? 2 : 3;
    for (int k = 1; k <= count; ++k) {
        rows.append({prefix + middle + QStringLiteral("%1").arg(k, width, 10, QLatin1Char('0')), name,
            subject, school, grade, QString()});
    }
    return rows;
}

RowProblem checkTeacherRows(const QList<QStringList> &rows)
{
    const QString retry = QStringLiteral(",请修改后重新导入!");
    for (int i = 0; i < rows.size(); ++i) {
        const QStringList &row = rows.at(i);
        const QString n = QString::number(i + 1);
        const QString login = row.value(LoginColumn);
        if (login.trimmed().isEmpty())
            return {i, LoginColumn, QStringLiteral("第") + n + QStringLiteral("行登录名为空") + retry};
        // The length is measured on the login as written, spaces included, while the emptiness and
        // admin checks trim it. For example, "yw001" is 5 bytes and passes, while "ab" is 2 and
        // fails.
        const int bytes = moheng::gbkLength(login);
        if (bytes < 4 || bytes > 16)
            return {i, LoginColumn, QStringLiteral("登录名长度为4-16!")};
        if (login.trimmed().compare(QLatin1String("admin"), Qt::CaseInsensitive) == 0)
            return {i, LoginColumn, QStringLiteral("第") + n + QStringLiteral("行登录名不能是admin") + retry};
        for (int column = 0; column < TeacherColumnCount; ++column) {
            // Each value is trimmed before the test, so only inner or non-space separators fail.
            if (hasSeparator(row.value(column).trimmed()))
                return {i, column,
                    QStringLiteral("第") + n + QStringLiteral("行") + teacherCaptions().at(column)
                        + QStringLiteral("含有不能使用的字符(<>[],;&)") + retry};
        }
    }
    return {};
}

QByteArray teacherBody(const QList<QStringList> &rows)
{
    QString body;
    for (const QStringList &row : rows) {
        QStringList values;
        for (int column = 0; column < TeacherColumnCount; ++column)
            values.append(row.value(column).trimmed());
        const int bytes = moheng::gbkLength(values.at(PasswordColumn));
        // For example, a 5-byte password "abc12" is sent empty.
        if (bytes < 6 || bytes > 10)
            values[PasswordColumn].clear();
        // ';' is one of hasSeparator's characters, so a row that passed checkTeacherRows cannot
        // split a value here.
        body += QLatin1Char('<') + values.join(QLatin1Char(';')) + QLatin1Char('>');
    }
    return moheng::toGbk(body);
}

bool writeTeacherSample(const QString &path, QString *error)
{
    XlsWorkbook book;
    XlsWorksheet *sheet = book.addSheet(QStringLiteral("教师名单"));
    const QStringList sample = {QStringLiteral("yw001"), QStringLiteral("张三"), QStringLiteral("语文"),
        QStringLiteral("一中"), QStringLiteral("高一"), QStringLiteral("907718")};
    for (int c = 0; c < TeacherColumnCount; ++c) {
        sheet->setCellText(1, c + 1, teacherCaptions().at(c));
        sheet->setCellText(2, c + 1, sample.at(c));
    }
    // Here only an "xlsx" suffix in any case gives .xlsx. Anything else, a missing suffix
    // included, is written as Excel 97-2003.
    const bool xlsx = QFileInfo(path).suffix().compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0;
    const bool written = xlsx ? book.saveAsXlsx(path) : book.SaveAs(path);
    if (!written && error)
        *error = book.errorString();
    return written;
}

} // namespace rosters
