/*
 * Pure helpers for the sheet windows. The parsers scan the reply text with non-greedy global regex
 * matches, so rows come out in text order. Records that do not fit the expected shape are skipped
 * rather than reported.
 */
#include "sheets/sheetrules.h"

#include <QRegularExpression>

#include <algorithm>

namespace moheng::sheets {

namespace {

// Any text that is not a whole number reads as 0: " 42 " gives 42, "4.2" or "" gives 0.
qint64 wholeNumber(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? value : 0;
}

// Returns capture group 1 of every match. DotMatchesEverything lets a record span line breaks.
QStringList captures(const QString &text, const QString &pattern)
{
    QStringList found;
    const QRegularExpression expression(pattern, QRegularExpression::DotMatchesEverythingOption);
    for (auto it = expression.globalMatch(text); it.hasNext();)
        found << it.next().captured(1);
    return found;
}

} // namespace

bool searchAllowed(const QString &examNumber, const QString &project, const QString &subject)
{
    // The length is taken after trimming: "12" is refused and " 123 " is allowed.
    return examNumber.trimmed().size() >= 3 && !project.trimmed().isEmpty() && !subject.trimmed().isEmpty();
}

QString proposedImageName(const QString &examNumber, const QString &subject, const QString &side)
{
    // No trimming or character checks: "1001", "语文", "正面" gives "1001_语文_正面.jpg".
    return examNumber + u'_' + subject + u'_' + side + QStringLiteral(".jpg");
}

QString withJpgExtension(const QString &chosen)
{
    // The check is case-sensitive, so "a.JPG" goes on to replacement.
    if (chosen.endsWith(QStringLiteral(".jpg")))
        return chosen;
    // Both slash kinds count as folder separators.
    const qsizetype dot = chosen.lastIndexOf(u'.');
    const qsizetype slash = std::max(chosen.lastIndexOf(u'/'), chosen.lastIndexOf(u'\\'));
    // The dot must fall in the last name part and not be its first character: "d/a.png" gives
    // "d/a.jpg", "d/.x" gives "d/.x.jpg", and "d.x/a" gives "d.x/a.jpg".
    if (dot > slash + 1)
        return chosen.left(dot) + QStringLiteral(".jpg");
    return chosen + QStringLiteral(".jpg");
}

bool isPlainFileName(const QString &name)
{
    // Refuses separators, ":" (drive letters), wildcard and quoting characters, and control
    // characters 0–31.
    static const QRegularExpression bad(QStringLiteral("[/\\\\:*?\"<>|\\x00-\\x1f]"));
    return !name.trimmed().isEmpty() && !name.contains(bad) && name != QStringLiteral(".")
        && name != QStringLiteral("..");
}

QList<UploadRow> parseUploadRows(const QString &text, const QString &tag)
{
    // The tag is escaped so it matches literally. The name is everything up to the first ">".
    const QRegularExpression record(
        QStringLiteral("<%1 name=(.*?)><allsj>(.*?)</allsj><haveupload>(.*?)</haveupload></%1>")
            .arg(QRegularExpression::escape(tag)));
    QList<UploadRow> rows;
    for (auto it = record.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        rows.append({match.captured(1), wholeNumber(match.captured(2)), wholeNumber(match.captured(3))});
    }
    return rows;
}

QList<UploadRow> rowsToCopy(const QList<UploadRow> &rows, qint64 threshold)
{
    QList<UploadRow> copied;
    for (const UploadRow &row : rows) {
        // A fully uploaded row is left out even when the threshold is 0 or below. With threshold
        // 5, rows missing 3, 7 and 5 give 7 then 5.
        if (row.missing() > 0 && row.missing() >= threshold)
            copied << row;
    }
    // stable_sort keeps the input order among rows with equal missing counts.
    std::stable_sort(copied.begin(), copied.end(),
        [](const UploadRow &a, const UploadRow &b) { return a.missing() > b.missing(); });
    return copied;
}

SummaryTable parseSummary(const QString &text)
{
    SummaryTable table;
    // The <x> items of every <school> block are joined into one list, and likewise for subjects.
    // Rows keep the order of the <s> records.
    for (const QString &block : captures(text, QStringLiteral("<school>(.*?)</school>")))
        table.schools += captures(block, QStringLiteral("<x>(.*?)</x>"));
    for (const QString &block : captures(text, QStringLiteral("<subject>(.*?)</subject>")))
        table.subjects += captures(block, QStringLiteral("<x>(.*?)</x>"));
    for (const QString &row : captures(text, QStringLiteral("<s>(.*?)</s>")))
        table.rows << captures(row, QStringLiteral("<v>(.*?)</v>"));
    return table;
}

QList<MissingRecord> parseMissingRecords(const QString &text)
{
    QList<MissingRecord> records;
    for (const QString &record : captures(text, QStringLiteral("<s>(.*?)</s>"))) {
        // Any colon inside a field changes the field count, and the record is skipped.
        const QStringList f = record.split(u':');
        bool ok = false;
        const int count = f.value(1).trimmed().toInt(&ok);
        if (f.size() != 8 || !ok)
            continue;
        records.append({f[0], count, f[2], f[3], f[4], f[5], f[6], f[7]});
    }
    return records;
}

QList<AbsentRow> parseAbsentRows(const QString &text)
{
    // The five tags must appear in exactly this order inside <st>, or the record is not found.
    static const QRegularExpression record(
        QStringLiteral("<st><kh>(.*?)</kh><x>(.*?)</x><z>(.*?)</z><f>(.*?)</f><b>(.*?)</b></st>"));
    QList<AbsentRow> rows;
    for (auto it = record.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        rows.append({m.captured(1), m.captured(2), m.captured(3), m.captured(4), m.captured(5)});
    }
    return rows;
}

QList<ExceptionalRow> parseExceptionalRows(const QString &text)
{
    QList<ExceptionalRow> rows;
    for (const QString &record : captures(text, QStringLiteral("<sj>(.*?)</sj>"))) {
        // Any ";" inside a part gives more than five parts, and the record is skipped.
        const QStringList f = record.split(u';');
        if (f.size() != 5)
            continue;
        rows.append({f[0], f[1], f[2], f[3], f[4]});
    }
    return rows;
}

QString treeProjectOf(const QString &chosen, const QStringList &treeProjects)
{
    // An exact match wins before any grade is stripped.
    if (treeProjects.contains(chosen))
        return chosen;
    // Strips one trailing bracketed part in ASCII or full-width brackets, mixed pairs included:
    // "期中(高二)" gives "期中" and "A（一）" gives "A". Nested brackets do not match.
    static const QRegularExpression grade(QStringLiteral("^(.*?)\\s*[(（][^()（）]*[)）]\\s*$"));
    const auto match = grade.match(chosen.trimmed());
    if (match.hasMatch() && treeProjects.contains(match.captured(1).trimmed()))
        return match.captured(1).trimmed();
    return QString();
}

} // namespace moheng::sheets
