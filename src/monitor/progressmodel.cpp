/*
 * Reads the server's progress, exception, marker and not-started payloads into records with
 * regular expressions, and formats progress percentages and subject captions. Each parser walks
 * every match of its pattern in payload order. Counts go through count(), and a record whose count
 * does not read is dropped; parseProgress also clears complete when that happens. No function
 * keeps state apart from its pattern, which is compiled once as a function static.
 */
#include "monitor/progressmodel.h"

#include <QRegularExpression>

namespace moheng::monitor {

namespace {

// Counts are decimal integers; anything else does not read.
std::optional<qint64> count(const QString &text)
{
    bool ok = false;
    // Surrounding spaces are tolerated, while a decimal point or other text fails and a negative
    // value is refused: " 12 " reads 12, but "1.5" and "-3" read nothing.
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok || value < 0)
        return std::nullopt;
    return value;
}

} // namespace

QString progressText(qint64 marked, qint64 total, bool capAt9999)
{
    // A group with no papers shows 0% instead of dividing by zero.
    if (total <= 0)
        return QStringLiteral("0%");
    const double percent = double(marked) / double(total) * 100.0;
    QString text = QString::number(percent, 'f', 2);
    // This keeps two digits before the point: 1 of 20 gives 5.00, shown as 05.00%.
    if (percent < 10)
        text.prepend(u'0');
    text += u'%';
    // Rounding can reach 100.00 before the group is done: 99999 of 100000 is 99.999, which prints
    // 100.00 and is lowered to 99.99%.
    if (capAt9999 && text == QStringLiteral("100.00%") && marked < total)
        text = QStringLiteral("99.99%");
    return text;
}

ProgressPayload parseProgress(const QString &payload)
{
    static const QRegularExpression subjectBlock(QStringLiteral("<subject name=([^>]*)>(.*?)</subject>"),
        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression group(
        QStringLiteral(
            "<tizu name=(.*?);enname=(.*?)><sj_count>(.*?)</sj_count><sj_count>(.*?)</sj_count></tizu>"
            "(?:<tname>(.*?)</tname>)?"),
        QRegularExpression::DotMatchesEverythingOption);
    ProgressPayload result;
    for (const auto &block : subjectBlock.globalMatch(payload)) {
        const QString subject = block.captured(1);
        // The subject is listed even when its block holds no readable group.
        result.subjects << subject;
        for (const auto &match : group.globalMatch(block.captured(2))) {
            const auto marked = count(match.captured(3));
            const auto left = count(match.captured(4));
            // One unreadable count drops only that group and marks the payload incomplete; the
            // remaining groups are still read.
            if (!marked || !left) {
                result.complete = false;
                continue;
            }
            result.groups << GroupRecord{
                subject, match.captured(1), match.captured(2), *marked, *left, match.captured(5)};
        }
    }
    return result;
}

qint64 exceptionCount(const QString &payload, const QString &subject)
{
    static const QRegularExpression element(QStringLiteral("<sbyc name=([^>]*)>(.*?)</sbyc>"));
    qint64 value = 0;
    for (const auto &match : element.globalMatch(payload)) {
        // Each match for the subject overwrites the value, so the last one counts. An unreadable
        // last count leaves 0 even after a readable earlier one.
        if (match.captured(1) == subject)
            value = count(match.captured(2)).value_or(0);
    }
    return value;
}

QString subjectCaption(const QString &subject, qint64 marked, qint64 total, qint64 exceptions)
{
    QString progress = progressText(marked, total, true);
    if (exceptions <= 0)
        return subject + QStringLiteral("-------------进度 ") + progress;
    // With exceptions above zero, a finished subject never looks done: 100.00% is shown as 99.99%.
    if (progress == QStringLiteral("100.00%"))
        progress = QStringLiteral("99.99%");
    return subject + QStringLiteral("-------------进度 ") + progress + QStringLiteral("   【异常:")
        + QString::number(exceptions) + QStringLiteral("】");
}

QList<MarkerRecord> parseMarkers(const QString &payload)
{
    static const QRegularExpression record(
        QStringLiteral("<yjer>(.*?)</yjer><yjcount>(.*?)</yjcount><avg_score>(.*?)</avg_score>"
                       "<avg_speed>(.*?)</avg_speed><yjer_school>(.*?)</yjer_school>"
                       "(?:<score_sd>(.*?)</score_sd>)?"),
        QRegularExpression::DotMatchesEverythingOption);
    QList<MarkerRecord> records;
    for (const auto &match : record.globalMatch(payload)) {
        const auto marks = count(match.captured(2));
        // A record whose count does not read is dropped silently; unlike parseProgress, nothing
        // records that it happened.
        if (marks)
            records << MarkerRecord{match.captured(1), *marks, match.captured(3), match.captured(4),
                match.captured(5), match.captured(6)};
    }
    return records;
}

QList<AssignedRecord> parseNotStarted(const QString &reply)
{
    static const QRegularExpression record(
        QStringLiteral("<u>(.*?)</u><s>(.*?)</s>"), QRegularExpression::DotMatchesEverythingOption);
    QList<AssignedRecord> records;
    for (const auto &match : record.globalMatch(reply))
        records << AssignedRecord{match.captured(1), match.captured(2)};
    return records;
}

bool isReplyWord(const QStringList &fields, const char *word)
{
    // value(0) yields an empty string for an empty list, so an empty list matches only an empty
    // word.
    return fields.value(0).compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

QString markerAccount(const QString &marker)
{
    // The text must end with a closing parenthesis: "li(李四)" gives "li", while "li(李四)x" and "li"
    // come back whole.
    static const QRegularExpression form(QStringLiteral("^([^(]*)\\(.*\\)$"));
    const auto match = form.match(marker);
    return match.hasMatch() ? match.captured(1) : marker;
}

} // namespace moheng::monitor
