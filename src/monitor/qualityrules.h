#pragma once
// The rules of the quality windows without widgets: the replies of the
// sampling windows, the online list and the score history read into
// records, the sampling paper frame, number-only input, the picture's file
// name, and the flags on outlying markers. Tested by tables.

#include "monitor/progressmodel.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace moheng::monitor {

// A decimal number as a score is written: shortest form, so "5.0" reads
// "5" and "2.50" reads "2.5". Empty when the text is not a number.
QString shortestScore(const QString &text);

// Whether text may stay in a number-only box: empty, or a decimal number
// (digits with at most one point).
bool isNumberText(const QString &text);
// A box's text after a change: kept when it is a number, otherwise its last
// character is removed.
QString numberOnly(const QString &text);

// The condition of a sample or a range re-mark: the operator and the value.
QString scoreCondition(const QString &op, const QString &value);

// "<allsjcount>A</allsjcount><allavg>B</allavg><persjcount>C</persjcount><peravg>D</peravg>".
struct SamplingFigures
{
    QString allCount, allAverage, markerCount, markerAverage;
    bool operator==(const SamplingFigures &) const = default;
};
std::optional<SamplingFigures> parseSamplingFigures(const QString &reply);

// The paper handler's frames.
enum class SampleFrameKind { NoPaper, Over, Paper, Bad };
struct SampleFrame
{
    SampleFrameKind kind = SampleFrameKind::Bad;
    QString overCount; // Over: what follows "isover"
    QString score; // Paper: the header's score, shortest form (empty when none)
    QByteArray image; // Paper: bytes 100 on
};
SampleFrame parseSampleFrame(const QByteArray &frame);
// Whether a frame is one of the paper handler's: a paper (longer than its
// 100-byte header) or one of its words.
bool isSampleFrame(const QByteArray &frame);
// The message an "isover" frame shows.
QString overMessage(const QString &count);

// The score list of the group-wide window; empty for the bare "scoreList".
QStringList parseScoreList(const QString &reply);

struct PaperRow
{
    QString id;
    QString account;
    int block = 0; // 1 for the first account, +1 each time the account changes
    bool operator==(const PaperRow &) const = default;
};
QList<PaperRow> parsePaperList(const QString &reply);

// A line of a paper's score history (the server's getScoreHistory reply).
struct HistoryEntry
{
    QString at; // as sent, ISO 8601 UTC
    QString by;
    QString marker;
    QString pass;
    QString oldScore;
    QString newScore;
    QString reason; // empty: the mark as it stands
    bool operator==(const HistoryEntry &) const = default;
};
QList<HistoryEntry> parseScoreHistory(const QString &reply);
// What a history line says to the user: "时间 谁 ..." in Chinese, local time.
QString historyLine(const HistoryEntry &entry);

// The picture of a sampled paper is always a .jpg: another extension is
// replaced, a missing one added.
QString jpegFileName(const QString &chosen);

// The online list: a 30-character header "getOnlineStatus&success", then
// "<account;login time;state;marked;re-marked;address;project;subject;school>".
struct OnlineRow
{
    QString account, loginTime, state, marked, remarked, address, project, subject, school;
    bool operator==(const OnlineRow &) const = default;
};
std::optional<QList<OnlineRow>> parseOnlineStatus(const QString &frame);
// 0 空闲, 1 阅卷, 2 回评; any other code is shown as it is with "未知".
QString onlineStateText(const QString &code);

// The comparison chart of a group's markers: per marker (in reply order) his
// label, marked count and average; the mean of the averages (not weighted
// by counts) drawn as the stepped line of the whole group.
struct ComparisonData
{
    QStringList labels;
    QList<double> counts;
    QList<double> averages;
    double meanOfAverages = 0;
    bool operator==(const ComparisonData &) const = default;
};
ComparisonData comparisonData(const QList<MarkerRecord> &markers);
QString comparisonTitle(const QString &project, const QString &subject, const QString &groupName);

// ---- Outlying markers --------------------------------------------------------
//
// A chief examiner samples first the markers whose figures stand far from
// their group's: among markers with at least OutlierMinMarks marks, when
// there are at least OutlierMinMarkers of them, a marker is flagged
//   - 均分偏高/均分偏低: his average lies more than 30% (and more than one
//     point) above or below the median of the markers' averages;
//   - 分差过大/分差过小: the spread of his scores (their standard
//     deviation) is over twice the median of the markers' spreads, or under
//     half of it, and more than half a point away from it; a marker who
//     gives only the top and the bottom score, or always the same score,
//     does not tell good papers from poor ones. Judged only among markers
//     whose spread the reply gives.
//   - 速度过快/速度过慢: his seconds per paper are under a third of the
//     median's, or over three times it.
// The median keeps one extreme marker from moving the yardstick of the
// others; markers with few marks are not judged. The point floors keep the
// small differences of a question with few points from being flagged.
constexpr int OutlierMinMarks = 3;
constexpr int OutlierMinMarkers = 3;
QString outlierRuleText();

struct MarkerFlags
{
    QStringList flags; // empty: not flagged
    bool operator==(const MarkerFlags &) const = default;
};
// One entry per marker, in the order given.
QList<MarkerFlags> flagOutliers(const QList<MarkerRecord> &markers);

// The name written in the reports of unfinished work: the four characters
// before the first Chinese character are masked, so "13912345678王五" reads
// "1391234****王五" and "张三" reads "****张三".
QString maskedName(const QString &marker);
// A file name made from outside text: characters that are not allowed in
// file names on the markers' systems, and path separators, are removed.
QString cleanFileName(const QString &name);

} // namespace moheng::monitor
