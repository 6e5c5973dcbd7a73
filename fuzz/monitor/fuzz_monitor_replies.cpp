// The replies the progress and quality windows read (progress, markers with
// their spread, progress by school with quotas, sampling frames, score
// history, online list) and the rules run on what they give: any bytes must
// decode without a crash.
#include "core/gbk.h"
#include "monitor/progressmodel.h"
#include "monitor/qualityrules.h"
#include "monitor/schoolprogress.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace moheng::monitor;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = moheng::fromGbk(bytes);

    const QList<MarkerRecord> markers = parseMarkers(text);
    (void)flagOutliers(markers);
    (void)comparisonData(markers);
    for (const MarkerRecord &marker : markers)
        (void)markerAccount(marker.marker);
    const ProgressPayload progress = parseProgress(text);
    for (const QString &subject : progress.subjects)
        (void)exceptionCount(text, subject);
    (void)parseNotStarted(text);

    const SchoolProgress schools = parseSchoolProgress(text);
    for (const SummaryEntry &entry : summaryEntries(schools.groups, schools.schools))
        (void)summarySchools(entry);
    (void)unfinishedRows(text, QStringLiteral("语文"), schools.unfinishedGroups, schools.unfinishedSchools);
    (void)markerQuotas(text);
    (void)parseProjectSubjects(text);

    const SampleFrame frame = parseSampleFrame(bytes);
    (void)isSampleFrame(bytes);
    (void)overMessage(frame.overCount);
    (void)parseSamplingFigures(text);
    (void)parseScoreList(text);
    (void)parsePaperList(text);
    for (const HistoryEntry &entry : parseScoreHistory(text))
        (void)historyLine(entry);
    if (const auto rows = parseOnlineStatus(text)) {
        for (const OnlineRow &row : *rows)
            (void)onlineStateText(row.state);
    }
    (void)maskedName(text);
    (void)cleanFileName(text);
    (void)jpegFileName(text);
    (void)numberOnly(text);
    return 0;
}
