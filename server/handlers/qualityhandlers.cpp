// Quality sampling of the progress window's sampling windows: the figures
// of a group and a marker, random marks (with a condition on the total), a
// named mark, score changes and papers sent back (one, or a marker's range),
// the totals given in a group and its marks with one total, a paper's score
// history, and clearing one marker's data of a group. Managers only.
//
// The sampling window's score change and re-mark do not name the mark: they
// refer to the one this connection was shown last (Session::sampledMark).
// Every change is recorded in the audit of score changes by the store.
#include "server/handlers/handlers.h"
#include "server/handlers/handlertable.h"
#include "server/handlers/requestcontext.h"
#include "server/protocol/qualityrequests.h"
#include "server/serverlog.h"
#include "server/storage/monitoringstore.h"

#include "core/markingframes.h"

#include <QRegularExpression>

namespace moheng::server {

namespace {

// Sent by resetScore both for a changed score and for a sent-back mark; every other outcome of
// that handler has a reply text of its own.
const QString Remarked = QStringLiteral("重评成功");

// Twelve significant digits in 'g' form drop trailing zeros, so 7.5 becomes "7.5" and 8.0 becomes
// "8". The frame header, the stored changed score and the score list all print scores through
// this.
QString shortest(double value)
{
    return QString::number(value, 'g', 12);
}

// Text that cannot break the tagged and item-run replies.
QString clean(QString text)
{
    // Besides the tag characters, ';' and '=' are removed because the score history record
    // separates its fields with ';' and the mark list carries the marker as "n=".
    static const QRegularExpression bad(QStringLiteral("[&<>;=\\r\\n]"));
    return text.remove(bad);
}

// A stored score for the score history: sub-question scores "<3><2>" as
// "3+2", so the record's brackets stay the record's.
QString historyScore(QString score)
{
    // Example: "<3><2>" loses its first and last characters to give "3><2", and the replacement
    // turns that into "3+2". A plain total such as "7.5" skips this step, and clean then strips
    // any brackets that are still left.
    if (score.startsWith(u'<')) {
        score = score.mid(1, score.size() - 2).replace(QStringLiteral("><"), QStringLiteral("+"));
    }
    return clean(score);
}

// The group a request names; sends failure when it cannot be read or is
// not there.
std::optional<MarkingGroup> namedGroup(RequestContext &context, const GroupRef &ref, const QString &failure)
{
    // groupByKey answers in two layers: an empty outer value means the read failed and is logged,
    // and an empty inner value means there is no such group. The client gets the same failure text
    // in both cases.
    const auto group = context.monitoring().groupByKey(ref.project, ref.subject, ref.pageKey);
    if (!group) {
        qCWarning(lcServer) << "reading the group" << ref.pageKey
                            << "failed:" << context.monitoring().lastError();
        context.reply(failure);
        return std::nullopt;
    }
    if (!*group) {
        context.reply(failure);
        return std::nullopt;
    }
    return **group;
}

// Replies with the mark count and two-decimal average of the whole group and of the one named
// marker, or failure when the group or the figures cannot be read.
void samplingFigures(RequestContext &context)
{
    const QString word = QStringLiteral("getYjTizuMoreDetail");
    const auto request = decodeSamplingFigures(context.fields());
    if (!request) {
        context.reply(word + QStringLiteral("&refused"));
        return;
    }
    const auto group = namedGroup(context, request.value->group, word + QStringLiteral("&failure"));
    if (!group)
        return;
    const auto figures = context.monitoring().samplingFigures(group->id, request.value->marker);
    if (!figures) {
        context.reply(word + QStringLiteral("&failure"));
        return;
    }
    context.reply(word
        + QStringLiteral("&success&<allsjcount>%1</allsjcount><allavg>%2</allavg><persjcount>%3</persjcount>"
                         "<peravg>%4</peravg>")
              .arg(figures->groupMarks)
              .arg(QString::number(figures->groupAverage, 'f', 2))
              .arg(figures->markerMarks)
              .arg(QString::number(figures->markerAverage, 'f', 2)));
}

// The sampling windows' paper frame: the score in a 100-byte header, then
// the answer image. Scores are totals (a sub-question mark by its sum).
QByteArray sampleFrame(const SampledMark &mark)
{
    // The two counters are always written as 0. paddedGbk fills the header to a fixed 100 bytes,
    // so the reader finds the image at byte 100.
    const QString header = QStringLiteral("<score>%1</score><ypcount>0</ypcount><back_pos>0</back_pos>")
                               .arg(shortest(mark.scoreValue));
    return moheng::marking::paddedGbk(header, 100) + mark.image;
}

void sample(RequestContext &context)
{
    // The paper handler reads the reply: "is_end" blanks the view.
    const QByteArray nothing = moheng::marking::paddedGbk(QStringLiteral("is_end"), 6);
    const auto request = decodeSampleRequest(context.fields());
    if (!request) {
        context.replyBytes(nothing);
        return;
    }
    // namedGroup is not used here because every failure of this handler must be the byte frame
    // "is_end", not a text reply.
    const auto group = context.monitoring().groupByKey(
        request.value->group.project, request.value->group.subject, request.value->group.pageKey);
    if (!group || !*group) {
        context.replyBytes(nothing);
        return;
    }
    const qint64 groupId = (*group)->id;
    // A named mark is looked up only inside this group, so an id from another group finds nothing.
    // Without an id, the store picks a mark of the marker that meets the condition.
    const auto mark = request.value->markId
        ? context.monitoring().markInGroup(groupId, *request.value->markId)
        : context.monitoring().sampleMark(groupId, request.value->marker, request.value->condition);
    if (!mark) {
        qCWarning(lcServer) << "sampling failed:" << context.monitoring().lastError();
        context.replyBytes(nothing);
        return;
    }
    // Nothing matched. The remembered mark is dropped so that a later score change or history
    // request without an id cannot act on a paper that is no longer shown.
    if (!*mark) {
        context.session().sampledMark.reset();
        context.replyBytes(nothing);
        return;
    }
    const SampledMark &shown = **mark;
    // Stored before the frame is sent. resetScore and scoreHistory fall back to this when the
    // request names no mark.
    context.session().sampledMark = SampledMarkRef{groupId, shown.markId, shown.paperId, shown.marker};
    context.replyBytes(sampleFrame(shown));
}

// Given a new score, the handler overwrites the mark's score. Without one, it sends the mark back
// to be marked again. Either way it needs the group, and a mark id taken from the request or from
// the last sampled mark.
void resetScore(RequestContext &context)
{
    const auto request = decodeScoreReset(context.fields());
    if (!request) {
        context.reply(QStringLiteral("重评失败:请求不完整"));
        return;
    }
    const auto group = namedGroup(context, request.value->group, QStringLiteral("重评失败:题组不存在"));
    if (!group)
        return;
    qint64 markId = 0;
    if (request.value->markId) {
        markId = *request.value->markId;
    } else {
        // The mark this window was shown last, of this group and marker.
        const auto &shown = context.session().sampledMark;
        // Both the group and the marker must match the remembered mark. A request from the same
        // connection for another group or marker is refused rather than applied to that mark.
        if (!shown || shown->groupId != group->id || shown->marker != request.value->marker) {
            context.reply(QStringLiteral("重评失败:没有抽取的试卷"));
            return;
        }
        markId = shown->markId;
    }
    const QString by = context.session().user;
    std::optional<bool> done;
    if (request.value->newScore) {
        // When the group has sub-questions, its marks hold per-question scores, so only a
        // send-back is accepted.
        if (!group->subQuestions.isEmpty()) {
            // Its marks are sub-question scores; a total would not fit them.
            context.reply(QStringLiteral("改分失败:该题组按小题给分,请重评此份"));
            return;
        }
        // checkSampledScore returns nothing when the value is outside 0 to the group's maximum or
        // off its step. The reply then shows the step, or "0" when the group has none.
        const auto value = checkSampledScore(*request.value->newScore, group->maxScore, group->step);
        if (!value) {
            context.reply(
                QStringLiteral("改分失败:分值须在0到%1之间并符合步长%2")
                    .arg(group->maxScore, group->step.isEmpty() ? QStringLiteral("0") : group->step));
            return;
        }
        // The new score is stored twice: as text, written by shortest, and as a number.
        done = context.monitoring().changeMarkScore(group->id, markId, shortest(*value), *value, by);
    } else {
        done = context.monitoring().sendMarkBack(group->id, markId, by);
    }
    // An empty result is a store failure and is logged. A false result means the store found the
    // mark but did not change it, and it gets a reply of its own.
    if (!done) {
        qCWarning(lcServer) << "changing a sampled mark failed:" << context.monitoring().lastError();
        context.reply(QStringLiteral("重评失败"));
        return;
    }
    if (!*done) {
        context.reply(QStringLiteral("重评失败:该试卷已不在评分中"));
        return;
    }
    qCInfo(lcServer) << by << (request.value->newScore ? "changed the score of mark" : "sent back mark")
                     << markId;
    context.reply(Remarked);
}

// Sends back every mark of the named marker in the group that meets the condition, then replies
// with how many were sent back.
void resetRange(RequestContext &context)
{
    const auto request = decodeRangeReset(context.fields());
    if (!request) {
        context.reply(QStringLiteral("重评筛选失败:条件不正确"));
        return;
    }
    const auto group = namedGroup(context, request.value->group, QStringLiteral("重评筛选失败:题组不存在"));
    if (!group)
        return;
    // A count of zero is still a success reply, with 0 papers.
    const auto count = context.monitoring().sendMarksBack(
        group->id, request.value->marker, request.value->condition, context.session().user);
    if (!count) {
        qCWarning(lcServer) << "sending marks back failed:" << context.monitoring().lastError();
        context.reply(QStringLiteral("重评筛选失败"));
        return;
    }
    qCInfo(lcServer) << context.session().user << "sent back" << *count << "papers of"
                     << request.value->marker;
    context.reply(QStringLiteral("重评筛选成功,共%1份试卷").arg(*count));
}

// Replies with every score value given in the group as "<s>" items.
void scoreValues(RequestContext &context)
{
    const QString word = QStringLiteral("scoreList");
    const auto request = decodeScoreValues(context.fields());
    // namedGroup runs only when the request decodes, so the two checks below send exactly one
    // reply on any failure.
    const auto group = request ? namedGroup(context, *request.value, word) : std::nullopt;
    if (!request)
        context.reply(word);
    if (!group)
        return;
    // A failed read is treated like an empty list, so it also gets the bare word.
    const auto values = context.monitoring().scoreValues(group->id);
    QString items;
    for (double value : values.value_or(QList<double>()))
        items += QStringLiteral("<s>%1</s>").arg(shortest(value));
    // The bare word is the window's "no marked papers".
    context.reply(items.isEmpty() ? word : word + u'&' + items);
}

// Lists the marks of the group that carry one total, as marker and mark id. "no" is the reply for
// a bad request, an unknown group, a failed read or an empty result alike.
void marksWithScore(RequestContext &context)
{
    const auto request = decodeMarksWithScore(context.fields());
    const auto group
        = request ? namedGroup(context, request.value->group, QStringLiteral("no")) : std::nullopt;
    if (!request)
        context.reply(QStringLiteral("no"));
    if (!group)
        return;
    const auto marks = context.monitoring().marksWithScore(group->id, request.value->score);
    QString items;
    for (const MarkRef &mark : marks.value_or(QList<MarkRef>())) {
        // A mark whose marker name cleans to nothing is left out. If none are left, the reply is
        // "no".
        const QString marker = clean(mark.marker);
        if (!marker.isEmpty())
            items += QStringLiteral("<i n=%1>%2</i>").arg(marker).arg(mark.markId);
    }
    context.reply(
        items.isEmpty() ? QStringLiteral("no") : QStringLiteral("getYjScoreIdList&success&") + items);
}

void scoreHistory(RequestContext &context)
{
    const QString word = QStringLiteral("getScoreHistory");
    const auto request = decodeScoreHistory(context.fields());
    if (!request) {
        context.reply(word + QStringLiteral("&refused"));
        return;
    }
    const auto group = namedGroup(context, request.value->group, word + QStringLiteral("&failure"));
    if (!group)
        return;
    // The paper is found in this order: a named mark still in the group; otherwise the remembered
    // mark with that id, whose paper is still known; without an id, the remembered mark when it is
    // of this group. A paperId of 0 means none was found.
    qint64 paperId = 0;
    if (request.value->markId) {
        const auto mark = context.monitoring().markInGroup(group->id, *request.value->markId);
        if (mark && *mark)
            paperId = (*mark)->paperId;
        else if (context.session().sampledMark
            && context.session().sampledMark->markId == *request.value->markId)
            paperId = context.session().sampledMark->paperId; // sent back meanwhile
    } else if (context.session().sampledMark && context.session().sampledMark->groupId == group->id) {
        paperId = context.session().sampledMark->paperId;
    }
    if (paperId == 0) {
        context.reply(word + QStringLiteral("&failure"));
        return;
    }
    const auto entries = context.monitoring().scoreHistory(paperId);
    if (!entries) {
        context.reply(word + QStringLiteral("&failure"));
        return;
    }
    QString items;
    for (const ScoreHistoryEntry &entry : *entries) {
        // Each entry is one bracketed record of seven ';'-separated fields. Every text field is
        // cleaned, so a field cannot add a separator or close the record.
        items += QStringLiteral("<%1;%2;%3;%4;%5;%6;%7>")
                     .arg(clean(entry.at), clean(entry.by), clean(entry.marker), QString::number(entry.pass),
                         historyScore(entry.oldScore), historyScore(entry.newScore), clean(entry.reason));
    }
    context.reply(word + QStringLiteral("&success&") + items);
}

void clearMarker(RequestContext &context)
{
    const QString word = QStringLiteral("emptySingleTizu");
    const auto request = decodeClearMarker(context.fields());
    if (!request) {
        context.reply(word + QStringLiteral("&failure&请求不完整"));
        return;
    }
    const auto group
        = namedGroup(context, request.value->group, word + QStringLiteral("&failure&题组不存在"));
    if (!group)
        return;
    // The group number the progress reply gave must be the same group.
    if (group->id != request.value->groupNumber) {
        context.reply(word + QStringLiteral("&failure&题组不符"));
        return;
    }
    // The returned count is the number of marks cleared. It is logged and sent back after
    // "&success&".
    const auto count
        = context.monitoring().clearMarkerData(group->id, request.value->marker, context.session().user);
    if (!count) {
        qCWarning(lcServer) << "clearing the data of" << request.value->marker
                            << "failed:" << context.monitoring().lastError();
        context.reply(word + QStringLiteral("&failure&保存失败"));
        return;
    }
    qCInfo(lcServer) << context.session().user << "cleared" << *count << "marks of" << request.value->marker
                     << "in group" << group->id;
    context.reply(word + QStringLiteral("&success&%1").arg(*count));
}

} // namespace

// Every entry is limited to managers and carries the refusal reply in the form its window reads,
// so a refused request looks like that handler's own failure.
void registerQualityHandlers(HandlerTable &table)
{
    const QString family = QStringLiteral("setting");
    table.add(family, QStringLiteral("getYjTizuMoreDetail"), Access::Manager, samplingFigures,
        QStringLiteral("getYjTizuMoreDetail&refused"));
    // Refused as the paper handler reads it: the view blanks.
    table.add(family, QStringLiteral("back_rand"), Access::Manager, sample, QStringLiteral("is_end"));
    table.add(family, QStringLiteral("resetSjFlag"), Access::Manager, resetScore,
        QStringLiteral("重评失败:无权限"));
    table.add(family, QStringLiteral("resetRangeSjFlag"), Access::Manager, resetRange,
        QStringLiteral("重评筛选失败:无权限"));
    table.add(family, QStringLiteral("getTizuScoreList"), Access::Manager, scoreValues,
        QStringLiteral("scoreList"));
    table.add(
        family, QStringLiteral("getYjScoreIdList"), Access::Manager, marksWithScore, QStringLiteral("no"));
    table.add(family, QStringLiteral("getScoreHistory"), Access::Manager, scoreHistory,
        QStringLiteral("getScoreHistory&refused"));
    table.add(family, QStringLiteral("emptySingleTizu"), Access::Manager, clearMarker,
        QStringLiteral("emptySingleTizu&failure&无权限"));
}

} // namespace moheng::server
