#pragma once
// Monitoring: marking progress (per group, per marker, per school), quality
// sampling, the data-processing controls and the pass-line rates.
//
// The progress figures are read from counts the marking keeps as it goes
// (papers per group, marks, score sums, sums of squared scores and seconds
// per marker and group), so
// a progress reply costs the same whether a project has a thousand marks or
// a million.

#include "server/storage/markingstore.h"
#include "server/storage/storearea.h"

#include <QList>
#include <QString>

#include <optional>

namespace moheng::server {

// One question group of a subject: marks given and marks still to give
// (papers waiting in the queue or held by a marker; a double-marked group
// needs two marks a paper and an arbitration where they differ too much).
struct GroupProgress
{
    qint64 id = 0;
    QString subject;
    QString name;
    QString pageKey;
    qint64 marked = 0;
    qint64 left = 0;
};

struct SubjectExceptions
{
    QString subject;
    qint64 count = 0;
};

struct ProjectProgress
{
    QList<GroupProgress> groups; // in subject order of first appearance, then group order
    QList<SubjectExceptions> exceptions; // subjects with exceptional papers only
};

// A marker who marked in a group: his marks, the average score, the
// spread of his scores (their standard deviation) and the average seconds
// from hand-out to score (0 when no mark was timed).
struct MarkerFigures
{
    QString marker;
    QString fullName;
    QString school;
    qint64 marks = 0;
    double average = 0;
    double secondsPerPaper = 0;
    double spread = 0;
};

struct AssignedMarker
{
    QString marker;
    QString school;
};

// A condition of quality sampling on a mark's total: equal to, above or
// below a value.
struct ScoreCondition
{
    enum class Compare { Equal, Above, Below };
    Compare compare = Compare::Equal;
    double value = 0;
    bool operator==(const ScoreCondition &other) const = default;
};

// A mark drawn by quality sampling, with the paper it was given on.
struct SampledMark
{
    qint64 markId = 0;
    qint64 paperId = 0;
    int pass = 1;
    QString marker;
    QString score; // as stored ("<3><2>" for sub-question marks)
    double scoreValue = 0;
    QByteArray image;
};

// One change of a stored mark, for the audit of score changes. newScore is
// empty when the mark was taken away and the paper is marked again.
struct ScoreChange
{
    qint64 paperId = 0;
    int pass = 1;
    QString marker; // whose mark it was
    QString changedBy;
    QString oldScore;
    QString newScore;
    QString reason;
};

// Why a mark changed, as the audit and the score history say it.
namespace ScoreChangeReason {
inline const QString SampledChange = QStringLiteral("抽检改分");
inline const QString SampledRemark = QStringLiteral("抽检重评");
inline const QString RangeRemark = QStringLiteral("筛选重评");
inline const QString ReviewChange = QStringLiteral("回评改分");
inline const QString MarkerCleared = QStringLiteral("清除阅卷数据");
inline const QString NamedRemark = QStringLiteral("指定重评");
} // namespace ScoreChangeReason

// A line of a paper's score history: a change from the audit (oldest
// first), or, after the changes, a mark as it stands now (reason empty).
struct ScoreHistoryEntry
{
    QString at; // ISO 8601, UTC
    QString by; // who gave or changed the mark
    QString marker; // whose mark
    int pass = 1;
    QString oldScore;
    QString newScore;
    QString reason;
};

// Marks and average of all markers of a group and of one marker.
struct SamplingFigures
{
    qint64 groupMarks = 0;
    double groupAverage = 0;
    qint64 markerMarks = 0;
    double markerAverage = 0;
};

// The online list's figures of a user.
struct UserActivity
{
    qint64 marks = 0; // marks given, all groups
    qint64 reviewChanges = 0; // his own marks changed in review
    QString school;
};

// Marks a marker gave in a group, with his school: the progress by school.
struct SchoolMarks
{
    QString groupName;
    QString marker;
    QString school;
    qint64 marks = 0;
};

// A marker's quota in a group (the one quota rule of the marking tasks),
// with his school: the quotas of the progress by school.
struct SchoolQuota
{
    QString groupName;
    QString marker;
    QString school;
    qint64 quota = 0;
};

struct MarkRef
{
    qint64 markId = 0;
    QString marker;
};

class MonitoringStore : public virtual StoreArea
{
public:
    // Every group of the project, or of one of its subjects when subject is
    // not empty.
    virtual std::optional<ProjectProgress> projectProgress(const QString &project, const QString &subject)
        = 0;
    // The group of the project and subject known by pageKey; an empty inner
    // optional when there is none.
    virtual std::optional<std::optional<qint64>> groupId(
        const QString &project, const QString &subject, const QString &pageKey)
        = 0;
    // The markers with at least one mark in the group, in account order.
    virtual std::optional<QList<MarkerFigures>> markerFigures(qint64 groupId) = 0;
    // Markers assigned to the group who have not given a mark there yet.
    virtual std::optional<QList<AssignedMarker>> notStartedMarkers(qint64 groupId) = 0;

    // ---- Quality sampling and score changes ----

    // The group of the project and subject known by pageKey, whoever marks
    // it; an empty inner optional when there is none.
    virtual std::optional<std::optional<MarkingGroup>> groupByKey(
        const QString &project, const QString &subject, const QString &pageKey)
        = 0;
    // Records one change in the audit of score changes. One statement: it
    // joins the transaction of a caller that is changing the mark, so the
    // change and its record are stored together.
    virtual bool recordScoreChange(const ScoreChange &change) = 0;
    // A mark drawn at random among the group's marks (of marker only, when
    // not empty) that meet the condition; an empty inner optional: none.
    virtual std::optional<std::optional<SampledMark>> sampleMark(
        qint64 groupId, const QString &marker, const std::optional<ScoreCondition> &condition)
        = 0;
    // The mark markId when it is one of the group's.
    virtual std::optional<std::optional<SampledMark>> markInGroup(qint64 groupId, qint64 markId) = 0;
    virtual std::optional<SamplingFigures> samplingFigures(qint64 groupId, const QString &marker) = 0;
    // The distinct totals given in the group, lowest first.
    virtual std::optional<QList<double>> scoreValues(qint64 groupId) = 0;
    // The group's marks with that total, by marker and then in order given.
    virtual std::optional<QList<MarkRef>> marksWithScore(qint64 groupId, double scoreValue) = 0;
    // Changes the total of a mark of the group (its marker's figures follow)
    // and records the change, in one transaction. False: no such mark;
    // empty: failure.
    virtual std::optional<bool> changeMarkScore(qint64 groupId, qint64 markId, const QString &score, double scoreValue,
        const QString &changedBy)
        = 0;
    // Sends the paper of a mark of the group back to be marked again, in
    // one transaction: every mark of the paper is taken away (a double-marked
    // paper starts again from its first mark, so no pass is marked twice),
    // its markers' figures follow, each taken mark is recorded, and the
    // paper waits in the queue. False: no such mark; empty: failure.
    virtual std::optional<bool> sendMarkBack(qint64 groupId, qint64 markId, const QString &changedBy) = 0;
    // The same for every paper the marker marked in the group with a total
    // that meets the condition; the number of papers sent back.
    virtual std::optional<int> sendMarksBack(
        qint64 groupId, const QString &marker, const ScoreCondition &condition, const QString &changedBy)
        = 0;
    // Clears one marker's data of a group in one transaction: every paper
    // he marked is sent back as above, the paper he holds goes back to the
    // pool, his figures, speed and review position there are gone. The
    // number of his marks taken away.
    virtual std::optional<int> clearMarkerData(qint64 groupId, const QString &marker, const QString &changedBy)
        = 0;
    // The marks a paper has now and every recorded change of them.
    virtual std::optional<QList<ScoreHistoryEntry>> scoreHistory(qint64 paperId) = 0;
    // The marks of every marker in every group of the project's subject,
    // by group and marker (from the kept totals).
    virtual std::optional<QList<SchoolMarks>> schoolMarks(const QString &project, const QString &subject) = 0;
    // Every account with a quota in a group of the project's subject, by
    // group and account; accounts without a quota are left out.
    virtual std::optional<QList<SchoolQuota>> schoolQuotas(const QString &project, const QString &subject) = 0;
    // For the online list.
    virtual std::optional<UserActivity> markingActivity(const QString &user) = 0;
};

} // namespace moheng::server
