/*
 * Rules of the task-assignment window apart from the window itself. The server's task list, check
 * and teacher-detail replies are read into rows; rows become the save body; a spreadsheet is
 * imported by finding the Headers texts in its first row and reading the rows below, then checked
 * by importProblem. writeSample writes a workbook with that header row and four example rows.
 */
#include "accounts/taskrules.h"

#include "core/splitfields.h"
#include "formats/workbook/workbookdata.h"
#include "formats/workbook/xlswriter.h"

#include <QRegularExpression>

namespace moheng::tasks {

QList<TaskRow> parseTaskList(const QString &text)
{
    static const QRegularExpression element(QStringLiteral("<tz>(.*?)</tz>"));
    QList<TaskRow> rows;
    for (const auto &match : element.globalMatch(text)) {
        const QStringList parts = SplitFields(match.captured(1), u';');
        // Elements with fewer than five fields are skipped; extra fields are ignored.
        if (parts.size() < 5)
            continue;
        rows << TaskRow{parts.at(0), parts.at(1), parts.at(2),
            parts.at(3) == QLatin1String("1") ? ArbitrationText : QString(), parts.at(4)};
    }
    return rows;
}

QString taskItem(const TaskRow &row)
{
    const QString quantity = row.quantity.trimmed();
    // Gives "[<login><subject><group><1 or 0><quantity>]"; only the exact ArbitrationText after
    // trimming sends 1, and an empty quantity is sent as 0.
    return QStringLiteral("[<") + row.login.trimmed() + QStringLiteral("><") + row.subject.trimmed()
        + QStringLiteral("><") + row.group.trimmed() + QStringLiteral("><")
        + (row.arbitration.trimmed() == ArbitrationText ? QLatin1Char('1') : QLatin1Char('0'))
        + QStringLiteral("><") + (quantity.isEmpty() ? QStringLiteral("0") : quantity) + QStringLiteral(">]");
}

QString taskBody(const QList<TaskRow> &rows)
{
    QString body;
    for (const TaskRow &row : rows)
        body += taskItem(row);
    return body;
}

bool isQuantity(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Up to 7 ASCII digits after trimming; a blank cell has none and passes, and taskItem sends it
    // as 0.
    if (trimmed.size() > 7)
        return false;
    for (const QChar c : trimmed) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

std::optional<HeaderColumns> findHeaders(const workbook::SheetData &sheet)
{
    HeaderColumns columns;
    // targets follows the order of the Headers texts, so a header's index picks the field its
    // column fills.
    int *const targets[]
        = {&columns.login, &columns.subject, &columns.group, &columns.arbitration, &columns.quantity};
    for (int column = 0; column < sheet.usedColumnCount(); ++column) {
        // Only row 0 is read as the header row; when a header text appears twice, the later column
        // wins.
        const int index = int(Headers.indexOf(sheet.cellText(0, column)));
        if (index >= 0)
            *targets[index] = column;
    }
    for (int *slot : targets) {
        // A field still negative means its header was not found, and the whole sheet is refused.
        if (*slot < 0)
            return std::nullopt;
    }
    return columns;
}

QList<TaskRow> readTasks(const workbook::SheetData &sheet, const HeaderColumns &c)
{
    QList<TaskRow> rows;
    // Data starts at row 1; a blank row inside the used range becomes an empty row, which
    // importProblem then stops at for its empty login.
    for (int row = 1; row < sheet.usedRowCount(); ++row) {
        const auto text = [&](int column) { return sheet.cellText(row, column).trimmed(); };
        rows << TaskRow{text(c.login), text(c.subject), text(c.group), text(c.arbitration), text(c.quantity)};
    }
    return rows;
}

std::optional<ImportProblem> importProblem(const QList<TaskRow> &rows)
{
    // Checks each row in order (login, then subject, then quantity) and reports only the first
    // failure, with a 1-based row in the message and a 0-based row returned.
    for (int i = 0; i < rows.size(); ++i) {
        const QString n = QString::number(i + 1);
        if (rows.at(i).login.trimmed().isEmpty())
            return ImportProblem{
                i, QStringLiteral("第") + n + QStringLiteral("行 登录名为空,请修改后重新导入!")};
        if (rows.at(i).subject.trimmed().isEmpty())
            return ImportProblem{
                i, QStringLiteral("第") + n + QStringLiteral("行 阅卷科目为空,请修改后重新导入!")};
        // A quantity the server could not store is named here, not lost.
        if (!isQuantity(rows.at(i).quantity))
            return ImportProblem{
                i, QStringLiteral("第") + n + QStringLiteral("行 任务量必须是0或正整数,请修改后重新导入!")};
    }
    return std::nullopt;
}

QList<CheckRow> parseTaskCheck(const QString &text)
{
    // Each subject element is searched for its group elements, so every row carries the subject's
    // name and the group's name.
    static const QRegularExpression subject(QStringLiteral("<subject name=(.*?)>(.*?)</subject>"));
    static const QRegularExpression group(QStringLiteral("<tizu name=(.*?)>(.*?)</tizu>"));
    static const QRegularExpression figures(QStringLiteral("<yifen>(.*?)</yifen>"));
    QList<CheckRow> rows;
    for (const auto &s : subject.globalMatch(text)) {
        const QString inner = s.captured(2);
        for (const auto &g : group.globalMatch(inner)) {
            CheckRow row{s.captured(1), g.captured(1), {}, {}};
            const auto f = figures.match(g.captured(2));
            if (f.hasMatch()) {
                const QStringList parts = SplitFields(f.captured(1), u';');
                // A group with no figures element keeps empty figures; value() gives empty text
                // for any missing field.
                row.assigned = parts.value(0);
                row.accounts = parts.value(1);
            }
            rows << row;
        }
    }
    return rows;
}

QList<DetailRow> parseTeacherDetail(const QString &text)
{
    static const QRegularExpression element(QStringLiteral("<yjer>(.*?)</yjer>"));
    QList<DetailRow> rows;
    for (const auto &match : element.globalMatch(text)) {
        const QStringList parts = SplitFields(match.captured(1), u';');
        // A short element still gives a row, its missing fields empty.
        rows << DetailRow{parts.value(0), parts.value(1), parts.value(2), parts.value(3), parts.value(4)};
    }
    return rows;
}

bool writeSample(const QString &path, QString *error)
{
    workbook::WorkbookData book;
    workbook::SheetData *sheet = book.addSheet(QStringLiteral("任务分配"));
    // The header row, then one ordinary and one arbitration task for each of two subjects.
    const QList<QStringList> rows = {Headers,
        {QStringLiteral("yw001"), QStringLiteral("语文"), QStringLiteral("16"), QString(),
            QStringLiteral("10")},
        {QStringLiteral("yw002"), QStringLiteral("语文"), QStringLiteral("作文"), ArbitrationText,
            QStringLiteral("30")},
        {QStringLiteral("yy001"), QStringLiteral("英语"), QStringLiteral("填空"), QString(),
            QStringLiteral("20")},
        {QStringLiteral("yy002"), QStringLiteral("英语"), QStringLiteral("作文"), ArbitrationText,
            QStringLiteral("30")}};
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows.at(r).size(); ++c)
            sheet->setText(r, c, rows.at(r).at(c));
    }
    const workbook::IoResult result = workbook::writeXlsFile(book, path);
    // error is written only on failure and only when given.
    if (!result.ok() && error)
        *error = result.error;
    return result.ok();
}

} // namespace moheng::tasks
