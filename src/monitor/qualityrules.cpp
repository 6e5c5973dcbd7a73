/*
 * Implements the quality windows' rules without widgets. It reads the sampling, score-list,
 * paper-list, history and online-status replies, and splits a sample paper frame into a 100-byte
 * header and image bytes. It also provides helpers for number-only input and file names, and sets
 * the outlier flags. Two private helpers are shared: number() turns text into a finite double or
 * nothing, and median() gives the yardstick flagOutliers compares each marker against. No function
 * keeps state between calls beyond its compiled pattern.
 */
#include "monitor/qualityrules.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace moheng::monitor {

namespace {

std::optional<double> number(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // Infinite or NaN results are refused along with unreadable text, so averages and medians stay
    // finite.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

double median(QList<double> values)
{
    // This sorts a copy taken by value, and the list must not be empty. For example, 4, 1, 3, 2
    // sorts to 1 2 3 4 and gives (2 + 3) / 2 = 2.5.
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

QString shortestScore(const QString &text)
{
    const auto value = number(text);
    // Twelve significant digits drop trailing zeros and a bare point: "0.1000" reads "0.1", and
    // "7.000" reads "7".
    return value ? QString::number(*value, 'g', 12) : QString();
}

bool isNumberText(const QString &text)
{
    static const QRegularExpression decimal(QStringLiteral("^[0-9]*\\.?[0-9]*$"));
    // The pattern alone would accept a lone point, so that case is refused separately. Partial
    // entries "3." and ".5" stay, while "1.2.3" and "5a" do not.
    return text.isEmpty() || (decimal.match(text).hasMatch() && text != QStringLiteral("."));
}

QString numberOnly(const QString &text)
{
    // Only the last character is removed, so the box must be checked after each single change:
    // "12a" becomes "12".
    return isNumberText(text) ? text : text.left(text.size() - 1);
}

QString scoreCondition(const QString &op, const QString &value)
{
    // Only the value is trimmed: ">=" with " 5 " gives ">=5".
    return op + value.trimmed();
}

std::optional<SamplingFigures> parseSamplingFigures(const QString &reply)
{
    static const QRegularExpression figures(
        QStringLiteral("<allsjcount>(.*?)</allsjcount><allavg>(.*?)</allavg><persjcount>(.*?)</persjcount>"
                       "<peravg>(.*?)</peravg>"));
    // Only the first set of figures is read, and all four stay as text, unparsed.
    const auto match = figures.match(reply);
    if (!match.hasMatch())
        return std::nullopt;
    return SamplingFigures{match.captured(1), match.captured(2), match.captured(3), match.captured(4)};
}

SampleFrame parseSampleFrame(const QByteArray &frame)
{
    SampleFrame result;
    // The first six bytes name a control frame. "isover" is followed by the count of papers left
    // out, so "isover 3" gives overCount "3".
    const QString word = QString::fromLatin1(frame.left(6)).trimmed();
    if (word == QLatin1String("ishead") || word == QLatin1String("is_end")) {
        result.kind = SampleFrameKind::NoPaper;
        return result;
    }
    if (word == QLatin1String("isover")) {
        result.kind = SampleFrameKind::Over;
        result.overCount = QString::fromLatin1(frame.mid(6)).trimmed();
        return result;
    }
    // Any other frame must carry the 100-byte header plus at least one image byte; shorter frames
    // keep the default Bad kind.
    if (frame.size() <= 100)
        return result; // Bad: too short for a header and an image
    static const QRegularExpression score(QStringLiteral("<score>(.*?)</score>"));
    // The score is searched only inside the header, never in the image bytes. A 5100-byte frame
    // gives a 5000-byte image.
    const auto match = score.match(QString::fromLatin1(frame.left(100)));
    result.kind = SampleFrameKind::Paper;
    result.score = match.hasMatch() ? shortestScore(match.captured(1)) : QString();
    result.image = frame.mid(100);
    return result;
}

bool isSampleFrame(const QByteArray &frame)
{
    // This accepts the same frames parseSampleFrame turns into NoPaper, Over or Paper; a 100-byte
    // frame without a word is neither.
    return frame.size() > 100 || frame.startsWith("ishead") || frame.startsWith("is_end")
        || frame.startsWith("isover");
}

QString overMessage(const QString &count)
{
    // Only the exact text "0" means the group is finished; any other count, such as "2", gives
    // 遗漏2份试卷!.
    return count == QLatin1String("0") ? QStringLiteral("该题组评卷结束!")
                                       : QStringLiteral("遗漏") + count + QStringLiteral("份试卷!");
}

QStringList parseScoreList(const QString &reply)
{
    static const QRegularExpression item(QStringLiteral("<s>(.*?)</s>"));
    QStringList values;
    for (const auto &match : item.globalMatch(reply)) {
        const QString value = shortestScore(match.captured(1));
        // Items that are not numbers are dropped rather than shown as empty entries.
        if (!value.isEmpty())
            values << value;
    }
    return values;
}

QList<PaperRow> parsePaperList(const QString &reply)
{
    static const QRegularExpression item(QStringLiteral("<i n=(.*?)>(.*?)</i>"));
    QList<PaperRow> rows;
    for (const auto &match : item.globalMatch(reply)) {
        const QString account = match.captured(1);
        // Blocks count runs of the same account, not distinct accounts: a, a, b, a gives blocks 1,
        // 1, 2, 3.
        int block = rows.isEmpty() ? 1 : rows.last().block;
        if (!rows.isEmpty() && rows.last().account != account)
            ++block;
        rows << PaperRow{match.captured(2), account, block};
    }
    return rows;
}

QList<HistoryEntry> parseScoreHistory(const QString &reply)
{
    static const QRegularExpression item(
        QStringLiteral("<([^;<>]*);([^;<>]*);([^;<>]*);([^;<>]*);([^;<>]*);([^;<>]*);([^;<>]*)>"));
    QList<HistoryEntry> entries;
    for (const auto &match : item.globalMatch(reply)) {
        entries << HistoryEntry{match.captured(1), match.captured(2), match.captured(3), match.captured(4),
            match.captured(5), match.captured(6), match.captured(7)};
    }
    return entries;
}

QString historyLine(const HistoryEntry &entry)
{
    // Times that do not parse as ISO 8601 with milliseconds are shown as sent.
    const QDateTime at = QDateTime::fromString(entry.at, Qt::ISODateWithMs);
    const QString when
        = at.isValid() ? at.toLocalTime().toString(QStringLiteral("MM-dd hh:mm:ss")) : entry.at;
    const QString pass
        = entry.pass == QLatin1String("3") ? QStringLiteral("仲裁") : QStringLiteral("%1评").arg(entry.pass);
    // Three forms are chosen in order. No reason means the mark as it stands, e.g. "MM-dd hh:mm:ss
    // li 现分 6 (1评)". A reason without a new score means the paper was sent back. Otherwise the
    // line shows a change from the old score to the new one.
    if (entry.reason.isEmpty())
        return QStringLiteral("%1 %2 现分 %3 (%4)").arg(when, entry.marker, entry.newScore, pass);
    if (entry.newScore.isEmpty())
        return QStringLiteral("%1 %2 %3: %4的%5分发回重评 (%6)")
            .arg(when, entry.by, entry.reason, entry.marker, entry.oldScore, pass);
    return QStringLiteral("%1 %2 %3: %4的分数 %5 → %6 (%7)")
        .arg(when, entry.by, entry.reason, entry.marker, entry.oldScore, entry.newScore, pass);
}

QString jpegFileName(const QString &chosen)
{
    const QFileInfo info(chosen);
    // The comparison is case-sensitive: "a.JPG" becomes "a.jpg", "scan.png" becomes "scan.jpg",
    // and "scan" becomes "scan.jpg".
    if (info.suffix() == QLatin1String("jpg"))
        return chosen;
    // suffix() is what follows the last dot, so "a.tar.png" keeps "a.tar" and gains ".jpg".
    const QString base
        = info.suffix().isEmpty() ? chosen : chosen.left(chosen.size() - info.suffix().size() - 1);
    return base + QStringLiteral(".jpg");
}

std::optional<QList<OnlineRow>> parseOnlineStatus(const QString &frame)
{
    // The header sits, padded, in the first 30 characters. It must split into exactly two parts at
    // '&', and both are compared without regard to case.
    const QStringList header = frame.left(30).trimmed().split(u'&');
    if (header.size() != 2 || header[0].compare(QLatin1String("getOnlineStatus"), Qt::CaseInsensitive) != 0
        || header[1].compare(QLatin1String("success"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    static const QRegularExpression record(QStringLiteral(
        "<([^;<>]*);([^;<>]*);([^;<>]*);([^;<>]*);([^;<>]*);([^;<>]*);([^;<>]*);([^;<>]*);([^;<>]*)>"));
    QList<OnlineRow> rows;
    // Records are read only after the header, and each must have exactly nine fields.
    for (const auto &m : record.globalMatch(frame.mid(30))) {
        rows << OnlineRow{m.captured(1), m.captured(2), m.captured(3), m.captured(4), m.captured(5),
            m.captured(6), m.captured(7), m.captured(8), m.captured(9)};
    }
    return rows;
}

QString onlineStateText(const QString &code)
{
    if (code == QLatin1String("0"))
        return QStringLiteral("空闲");
    if (code == QLatin1String("1"))
        return QStringLiteral("阅卷");
    if (code == QLatin1String("2"))
        return QStringLiteral("回评");
    return QStringLiteral("未知(%1)").arg(code);
}

ComparisonData comparisonData(const QList<MarkerRecord> &markers)
{
    ComparisonData data;
    double sum = 0;
    for (const MarkerRecord &marker : markers) {
        data.labels << marker.marker;
        data.counts << double(marker.count);
        // An average that does not read is drawn as 0 and still counts toward the mean: 6, 8 and
        // an unreadable one give (6 + 8 + 0) / 3 ≈ 4.67.
        const double average = number(marker.average).value_or(0);
        data.averages << average;
        sum += average;
    }
    // No markers gives 0 instead of dividing by zero.
    data.meanOfAverages = markers.isEmpty() ? 0 : sum / markers.size();
    return data;
}

QString comparisonTitle(const QString &project, const QString &subject, const QString &groupName)
{
    return project + QStringLiteral("->") + subject + QStringLiteral("->") + groupName
        + QStringLiteral("阅卷教师对比图");
}

QString outlierRuleText()
{
    // The counts in the text are filled from OutlierMinMarkers and OutlierMinMarks, so the text
    // follows those constants.
    return QStringLiteral(
        "提示规则：至少%1位教师各评%2份以上时，平均分高于或低于全体教师平均分的中位数30%以上"
        "(且超过1分)标“均分偏高/偏低”；给分标准差是全体教师标准差中位数的2倍以上或不到一半"
        "(且相差超过0.5分)标“分差过大/过小”；每份用时不到中位数的1/3标“速度过快”，超过3倍标“速度过慢”。"
        "请优先抽检这些教师。")
        .arg(OutlierMinMarkers)
        .arg(OutlierMinMarks);
}

QList<MarkerFlags> flagOutliers(const QList<MarkerRecord> &markers)
{
    // Every marker gets an unflagged entry up front, so markers left out of judging keep their
    // place.
    QList<MarkerFlags> result(markers.size());
    QList<int> judged;
    QList<double> averages;
    QList<double> speeds;
    for (int i = 0; i < markers.size(); ++i) {
        const auto average = number(markers[i].average);
        const auto speed = number(markers[i].speed);
        // A marker is judged only with at least OutlierMinMarks marks and a readable average and
        // speed. judged holds their indexes, and averages and speeds run parallel to it by
        // position k.
        if (markers[i].count < OutlierMinMarks || !average || !speed)
            continue;
        judged << i;
        averages << *average;
        speeds << *speed;
    }
    // With too few judged markers no median is taken, and nobody is flagged.
    if (judged.size() < OutlierMinMarkers)
        return result;
    const double averageMedian = median(averages);
    const double speedMedian = median(speeds);
    // The spreads of the judged markers that have one; too few: not judged.
    QList<std::optional<double>> spreads;
    QList<double> givenSpreads;
    for (const int i : std::as_const(judged)) {
        spreads << number(markers[i].spread);
        if (spreads.last())
            givenSpreads << *spreads.last();
    }
    // Spreads are judged only if at least OutlierMinMarkers judged markers give one; otherwise no
    // spread flag is set for anyone.
    const std::optional<double> spreadMedian = givenSpreads.size() >= OutlierMinMarkers
        ? std::optional<double>(median(givenSpreads))
        : std::nullopt;
    for (int k = 0; k < judged.size(); ++k) {
        QStringList &flags = result[judged[k]].flags;
        const double gap = averages[k] - averageMedian;
        // Both floors must be passed. With a median of 8, an average of 11 (gap 3, over 1 and over
        // 2.4) is 均分偏高, while 9.5 (gap 1.5, under 2.4) is not.
        if (std::fabs(gap) > 1.0 && std::fabs(gap) > 0.3 * std::fabs(averageMedian))
            flags << (gap > 0 ? QStringLiteral("均分偏高") : QStringLiteral("均分偏低"));
        if (spreadMedian && spreads[k]) {
            const double spread = *spreads[k];
            // With a median of 1.0, a spread of 2.6 is over 2.0 and differs by 1.6, giving 分差过大. A
            // spread of 0.4 is under 0.5 and differs by 0.6, giving 分差过小.
            if (spread > 2 * *spreadMedian && spread - *spreadMedian > 0.5)
                flags << QStringLiteral("分差过大");
            else if (spread < *spreadMedian / 2 && *spreadMedian - spread > 0.5)
                flags << QStringLiteral("分差过小");
        }
        // A zero median skips the speed rule. With a median of 30, 9 seconds is under 10 (速度过快)
        // and 95 is over 90 (速度过慢). Flags always come in the order average, spread, speed.
        if (speedMedian > 0 && speeds[k] < speedMedian / 3)
            flags << QStringLiteral("速度过快");
        else if (speedMedian > 0 && speeds[k] > speedMedian * 3)
            flags << QStringLiteral("速度过慢");
    }
    return result;
}

QString maskedName(const QString &marker)
{
    for (qsizetype i = 0; i < marker.size(); ++i) {
        const char16_t c = marker.at(i).unicode();
        // U+4E00 to U+9FA5 is the range taken as Chinese, and only the first such character
        // decides the mask.
        if (c >= 0x4E00 && c <= 0x9FA5) {
            // p = i + 1 counted from 1: the first p - 5 characters stay.
            const qsizetype keep = std::max<qsizetype>(0, i - 4);
            return marker.left(keep) + QStringLiteral("****") + marker.mid(i);
        }
    }
    // Text with no character in that range is returned unmasked.
    return marker;
}

QString cleanFileName(const QString &name)
{
    // This removes backslash, slash, colon, * ? " < > | and the control codes 0x00 to 0x1F.
    static const QRegularExpression bad(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f]"));
    QString cleaned = QString(name).remove(bad).trimmed();
    // Leading dots are stripped so the name cannot be "." or "..", nor start with a dot: "../a:b"
    // becomes "..ab", then "ab".
    while (cleaned.startsWith(u'.'))
        cleaned.remove(0, 1);
    return cleaned.isEmpty() ? QStringLiteral("未命名") : cleaned;
}

} // namespace moheng::monitor
