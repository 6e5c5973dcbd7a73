#pragma once
// The fields of the marking workstation's requests ("yuejuan&..."), read into
// what they ask for or refused with the reason, and the check of a score
// text against a group's maxima. The fields are the request line already
// split on "&"; field 0 is the family, field 1 the operation.
//
// Every request names its group by project, subject and page key; whether
// the user is assigned to that group needs the store and stays with the
// handler. A refused request gets no answer, as the workstation sends none
// of these shapes wrongly.
//
// Pure functions: no storage, no sockets.

#include "server/protocol/adminbodies.h"
#include "server/storage/markingstore.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace moheng::server {

struct GroupRef
{
    QString project;
    QString subject;
    QString pageKey;
    bool operator==(const GroupRef &other) const = default;
};

// "score" and "back_score": the score text as sent, checked against the group
// with scoreTotal once the group is known.
struct ScoreRequest
{
    GroupRef group;
    QString score;
    QString annotations;
    std::optional<ScoreRange> range; // back_score only
    bool operator==(const ScoreRequest &other) const = default;
};

struct ReviewRequest
{
    GroupRef group;
    std::optional<ScoreRange> range;
    bool operator==(const ReviewRequest &other) const = default;
};

struct SubjectRef
{
    QString project;
    QString subject;
    bool operator==(const SubjectRef &other) const = default;
};

struct GoodPaperLevel
{
    SubjectRef subject;
    QString levelText; // kept as sent, read back by the download
    double lowest = 0;
    bool operator==(const GoodPaperLevel &other) const = default;
};

// "next&XM&SUBJECT&GROUP&PAGE".
BodyResult<GroupRef> decodeNextPaper(const QStringList &fields);
// "score&XM&SUBJECT&SCORE&PAGE[&ANNOTATIONS]".
BodyResult<ScoreRequest> decodeScore(const QStringList &fields);
// "back_first" and the other moves: "&XM&SUBJECT&GROUP&[MIN&MAX&]PAGE". A
// range is two finite numbers, the lower first.
BodyResult<ReviewRequest> decodeReviewMove(const QStringList &fields);
// "back_score" in three shapes: "&XM&SUBJECT&SUBSCORES&PAGE",
// "&XM&SUBJECT&SCORE&PAGE&ANNOTATIONS", "&XM&SUBJECT&SCORE&MIN&MAX&PAGE".
BodyResult<ScoreRequest> decodeReviewScore(const QStringList &fields);
// "except_sj&XM&SUBJECT" and "downGoodSj&XM&SUBJECT".
BodyResult<SubjectRef> decodeSubjectRequest(const QStringList &fields);
// "setting&CreateGoodSj&XM&SUBJECT&LOWEST": a finite level, not negative.
BodyResult<GoodPaperLevel> decodeGoodPaperLevel(const QStringList &fields);

// A whole score ("7", "2.5") or sub-scores ("<3><0><2.5>"), checked against
// the group's maxima (subQuestions "<NAME:MAX>...", empty for a whole score).
// The total, or empty when the text is not a score the group allows.
std::optional<double> scoreTotal(const QString &subQuestions, const QString &maxScore, const QString &text);

} // namespace moheng::server
