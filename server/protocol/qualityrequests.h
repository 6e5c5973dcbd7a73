#pragma once
// The fields of the quality-sampling, marker-clearing and online-list
// requests, read into what they ask for or refused with the reason. The
// fields are the request line already split on "&"; field 0 is the family,
// field 1 the operation. Whether the group, mark or user exist is for the
// handler.
//
//   setting&getYjTizuMoreDetail&XM&SUBJECT&KEY&MARKER      figures of a group and a marker
//   setting&back_rand&XM&SUBJECT&NAME&KEY&MARKER[&COND]    a random mark of the marker
//   setting&back_rand&XM&SUBJECT&NAME&KEY&抽检&cpfilter&ID  that mark of the group
//   setting&resetSjFlag&XM&SUBJECT&KEY&MARKER[&SCORE]      the mark shown last: re-mark or new score
//   setting&resetSjFlag&XM&SUBJECT&KEY&抽检&ID&ID[&SCORE]   the mark ID: likewise
//   setting&resetRangeSjFlag&XM&SUBJECT&KEY&MARKER&COND    re-mark the marker's papers that meet COND
//   setting&getTizuScoreList&XM&SUBJECT&KEY&[MARKER]       the totals given in the group
//   setting&getYjScoreIdList&XM&SUBJECT&KEY&SCORE          the group's marks with that total
//   setting&getScoreHistory&XM&SUBJECT&KEY[&ID]            the history of the paper shown (or of mark ID)
//   setting&emptySingleTizu&XM&SUBJECT&KEY&MARKER&NUMBER   clear the marker's data of the group
//   setting&getOnlineStatus&all                            the online list
//   KickTeacherOffline&USER                                force the user off
//
// COND is "=", ">" or "<" followed by a decimal number (">8", "=0").
//
// Pure functions: no storage, no sockets.

#include "server/protocol/adminbodies.h"
#include "server/protocol/markingrequests.h"
#include "server/storage/monitoringstore.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace moheng::server {

// The fixed marker field of the group-wide sampling window.
inline const QString GroupSamplingWord = QStringLiteral("抽检");

struct MarkerGroupRequest
{
    GroupRef group;
    QString marker;
    bool operator==(const MarkerGroupRequest &other) const = default;
};

struct SampleRequest
{
    GroupRef group;
    QString marker; // empty for a mark named by markId
    std::optional<ScoreCondition> condition;
    std::optional<qint64> markId;
    bool operator==(const SampleRequest &other) const = default;
};

struct ScoreResetRequest
{
    GroupRef group;
    QString marker; // the sampled marker, empty for a mark named by markId
    std::optional<qint64> markId; // empty: the mark this connection was shown last
    std::optional<QString> newScore; // empty: send the paper back
    bool operator==(const ScoreResetRequest &other) const = default;
};

struct RangeResetRequest
{
    GroupRef group;
    QString marker;
    ScoreCondition condition;
    bool operator==(const RangeResetRequest &other) const = default;
};

struct ScoreListRequest
{
    GroupRef group;
    double score = 0;
    bool operator==(const ScoreListRequest &other) const = default;
};

struct HistoryRequest
{
    GroupRef group;
    std::optional<qint64> markId;
    bool operator==(const HistoryRequest &other) const = default;
};

struct ClearMarkerRequest
{
    GroupRef group;
    QString marker;
    qint64 groupNumber = 0;
    bool operator==(const ClearMarkerRequest &other) const = default;
};

// "=5", ">8", "<2.5": an operator and a decimal number of at most six
// digits before and three after the point.
std::optional<ScoreCondition> parseScoreCondition(const QString &text);
// A decimal score of at most six digits before and three after the point.
std::optional<double> parseScoreValue(const QString &text);
// A new score for a sampled mark: a decimal number from 0 to the group's
// maximum and, when the group has a step other than 0, a multiple of it.
std::optional<double> checkSampledScore(const QString &text, const QString &maxScore, const QString &step);

BodyResult<MarkerGroupRequest> decodeSamplingFigures(const QStringList &fields);
BodyResult<SampleRequest> decodeSampleRequest(const QStringList &fields);
BodyResult<ScoreResetRequest> decodeScoreReset(const QStringList &fields);
BodyResult<RangeResetRequest> decodeRangeReset(const QStringList &fields);
BodyResult<GroupRef> decodeScoreValues(const QStringList &fields);
BodyResult<ScoreListRequest> decodeMarksWithScore(const QStringList &fields);
BodyResult<HistoryRequest> decodeScoreHistory(const QStringList &fields);
BodyResult<ClearMarkerRequest> decodeClearMarker(const QStringList &fields);
// "setting&getOnlineStatus&all".
bool decodeOnlineStatus(const QStringList &fields);
// "KickTeacherOffline&USER": the user, not empty.
BodyResult<QString> decodeKick(const QStringList &fields);

} // namespace moheng::server
