#pragma once
// Marking: the question groups a marker is assigned to, papers handed out and
// held, marks and the review walk over them, exceptional and excellent papers.
//
// A hold says which paper a connection has been shown and not yet marked;
// connections are named by the server's connection ids. The same connection
// gets the same paper again, and a score applies to that paper only. When
// the connection closes, or the server stops, the paper waits a grace period
// for its marker (a reconnecting marker gets it back first) and then returns
// to the pool. Papers not yet marked wait in a queue per group and pass, so
// handing one out does not take longer as marks pile up.

#include "server/storage/storearea.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace moheng::server {

// Connection ids are unique across the server processes that share one
// database: the high 32 bits are this process's token (random, below 2^30,
// fixed for its life), the low bits count its connections.
quint32 processToken();
quint64 nextConnectionId();

// A question group of a project's subject, known to markers by its page key.
// Scores are decimal texts; subQuestions is the group's record text
// "<NAME:MAX>..." (empty for whole-score marking).
struct MarkingGroup
{
    qint64 id = 0;
    QString project;
    QString subject;
    QString name;
    QString pageKey;
    QString maxScore;
    QString step; // score step, "0" for none
    QString smartSubmit; // "T" allowed, "F" forbidden
    QString subQuestions;
    QString blockHeights; // "(300)(200)" or empty
    bool doubleMarking = false;
    double arbitrationGap = 0; // double marking: scores further apart go to arbitration
    bool stopped = false; // marking switched off (数据处理): no papers handed out
};

// A paper handed to a marker: the pass it is marked in (1, 2, or 3 for
// arbitration) and, for arbitration, the first two marks.
struct PaperHandout
{
    qint64 paperId = 0;
    int pass = 1;
    QByteArray image;
    QString firstMarker, firstScore, secondMarker, secondScore;
};

struct MarkingCounters
{
    int all = 0; // papers in the group
    int own = 0; // papers this marker may mark
    int marked = 0; // marks this marker gave
    double average = 0;
};

enum class ReviewMove { First, Previous, Next, Last, Current };

// One of the marker's own marks, walked in the order they were given.
struct ReviewedMark
{
    qint64 markId = 0;
    QString score;
    QString annotations;
    QByteArray image;
    int count = 0; // marks in the walk
    int position = 0; // 1-based
};

enum class ReviewEdge { Mark, Head, End };
struct ReviewStep
{
    ReviewEdge edge = ReviewEdge::Mark;
    ReviewedMark mark;
};

struct ScoreRange
{
    double low = 0;
    double high = 0;
    bool operator==(const ScoreRange &other) const = default;
};

// Exceptional: the paper had been reported exceptional, so the score closed
// the report and was not stored as a mark.
enum class SaveMarkResult { Saved, NoPaper, Exceptional, Failed };

// A paper a marker reported as exceptional, for the exceptional-paper list.
struct ExceptionalPaper
{
    QString groupName;
    QString pageKey;
    int number = 0;
    int pass = 1;
    QString marker;
    QString reportedAt; // ISO 8601, UTC
};

// A paper whose final score (the arbitration mark, else the average of its
// marks) reached the excellent-paper level of its subject.
struct GoodPaper
{
    QString groupName;
    int number = 0;
    QByteArray image;
};

class MarkingStore : public virtual StoreArea
{
public:
    virtual std::optional<QList<MarkingGroup>> markingGroupsFor(const QString &marker) = 0;
    // Every group, for managers, who may name any group for re-marking.
    virtual std::optional<QList<MarkingGroup>> allMarkingGroups() = 0;
    // The group with that page key in that project and subject that the
    // marker is assigned to (as marker or arbitrator).
    virtual std::optional<MarkingGroup> assignedGroup(
        const QString &marker, const QString &project, const QString &subject, const QString &pageKey)
        = 0;
    // The paper this connection holds, else one of the marker's papers that
    // wait for him, else a new one from the queue. An empty inner optional:
    // nothing left for this marker; an empty outer one: failure.
    virtual std::optional<std::optional<PaperHandout>> nextPaper(
        const MarkingGroup &group, const QString &marker, quint64 connection)
        = 0;
    // Stores the mark for the paper this connection holds and releases the
    // hold, in one transaction. scoreValue is the total used for averages and
    // ranges.
    virtual SaveMarkResult saveMark(const MarkingGroup &group, const QString &marker, quint64 connection,
        const QString &score, double scoreValue, const QString &annotations)
        = 0;
    virtual std::optional<MarkingCounters> markingCounters(const MarkingGroup &group, const QString &marker)
        = 0;
    // Moves the marker's review position and returns the mark there; range
    // limits the walk to marks whose total lies within it.
    virtual std::optional<ReviewStep> review(const MarkingGroup &group, const QString &marker,
        ReviewMove move, const std::optional<ScoreRange> &range)
        = 0;
    // Replaces the score of the mark at the review position.
    virtual SaveMarkResult rescore(const MarkingGroup &group, const QString &marker, const QString &score,
        double scoreValue, const QString &annotations, const std::optional<ScoreRange> &range)
        = 0;
    // Records the paper this connection holds in that subject as exceptional,
    // once per paper and marker. The paper leaves marking in that pass until
    // the exceptional papers are handled; the score the workstation sends
    // right after the report is not a mark (see saveMark).
    virtual SaveMarkResult recordException(
        const QString &marker, quint64 connection, const QString &project, const QString &subject)
        = 0;
    // The exceptional papers of a subject, in group and paper order.
    virtual std::optional<QList<ExceptionalPaper>> exceptionalPapers(
        const QString &project, const QString &subject)
        = 0;
    // Papers of the subject whose final score is at least lowest.
    virtual std::optional<QList<GoodPaper>> goodPapers(
        const QString &project, const QString &subject, double lowest)
        = 0;
    // Papers of the group that still need a mark this marker could give but
    // that other markers hold right now or that wait for them: what he
    // misses when nothing is left for him.
    virtual std::optional<int> papersHeldByOthers(const MarkingGroup &group, const QString &marker) = 0;
    // The connection closed: its papers wait graceSeconds for their marker.
    virtual bool holdsWait(quint64 connection, int graceSeconds) = 0;
    // The server starts: every held paper waits graceSeconds for its marker
    // (connection ids start again, so no hold belongs to a connection).
    // Where several server processes share the database, only the holds of
    // processes no longer running (see processToken).
    virtual bool allHoldsWait(int graceSeconds) = 0;
    // Gives the marker's held papers, in every group, back to the pool at
    // once (his account is gone).
    virtual bool releaseHolds(const QString &marker) = 0;
};

} // namespace moheng::server
