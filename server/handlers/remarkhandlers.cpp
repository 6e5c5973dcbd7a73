// Named re-marking: an administrator fetches the region of one examinee's
// sheet for one question group ("b_yuejuan&b_next&XM&SUBJECT&GROUP&PAGE&EXAM")
// and gives it a new score ("b_yuejuan&b_score&XM&SUBJECT&SCORE&PAGE&..."),
// which names only the group. The connection remembers the region fetched;
// a score is taken only for the region fetched last on that connection, and
// once: the next score needs a fresh fetch, so a score never lands on a
// region the administrator is not looking at. The change is recorded in the
// score audit.
#include "server/handlers/handlers.h"
#include "server/handlers/handlertable.h"
#include "server/handlers/requestcontext.h"
#include "server/protocol/markingframes.h"
#include "server/protocol/sheetrequests.h"
#include "server/serverlog.h"
#include "server/storage/sheetadminstore.h"

namespace moheng::server {

namespace {

// Message frames of the workstation's layout (40 to 100 bytes): the window
// shows "回评成功!" for isover, "对应考号不存在!" for isnosj, and tells the
// administrator to fetch the sheet first for isrefused.
QByteArray messageFrame(const char *word)
{
    return paddedGbk(QString::fromLatin1(word), 40);
}

void fetch(RequestContext &context)
{
    Session &session = context.session();
    session.remarkRegion.reset();
    const auto request = decodeRemarkFetch(context.fields());
    if (!request) {
        context.replyBytes(messageFrame("isnosj"));
        return;
    }
    const RemarkFetch &f = *request.value;
    const QString project = f.project;
    const auto paper = context.sheetAdmin().remarkPaper(project, f.subject, f.pageKey, f.examNumber);
    if (!paper || !*paper) {
        if (!paper)
            qCWarning(lcServer) << "reading a region to re-mark failed:" << context.sheetAdmin().lastError();
        context.replyBytes(messageFrame("isnosj"));
        return;
    }
    session.remarkRegion = RemarkRegion{project, f.subject, f.pageKey, f.examNumber};
    PaperFrameInput input;
    input.subQuestions = (*paper)->subQuestions;
    input.blockHeights = (*paper)->blockHeights;
    input.image = (*paper)->image;
    context.replyBytes(paperFrame(input));
}

void score(RequestContext &context)
{
    Session &session = context.session();
    const auto request = decodeRemarkScore(context.fields());
    const std::optional<RemarkRegion> region = session.remarkRegion;
    // One fetch, one score: whatever comes of this one.
    session.remarkRegion.reset();
    if (!request || !region || request.value->group.project != region->project
        || request.value->group.subject != region->subject
        || request.value->group.pageKey != region->pageKey) {
        context.replyBytes(messageFrame("isrefused"));
        return;
    }
    SheetAdminStore &store = context.sheetAdmin();
    const auto paper
        = store.remarkPaper(region->project, region->subject, region->pageKey, region->examNumber);
    if (!paper || !*paper) {
        context.replyBytes(messageFrame("isnosj"));
        return;
    }
    const auto total = scoreTotal((*paper)->subQuestions, (*paper)->maxScore, request.value->score);
    if (!total) {
        context.replyBytes(messageFrame("isrefused"));
        return;
    }
    const RemarkResult result = store.remark(
        (*paper)->paperId, request.value->score, *total, request.value->annotations, session.user);
    if (result != RemarkResult::Saved) {
        if (result == RemarkResult::Failed)
            qCWarning(lcServer) << "a named re-mark failed:" << store.lastError();
        context.replyBytes(messageFrame(result == RemarkResult::NoPaper ? "isnosj" : "isrefused"));
        return;
    }
    qCInfo(lcServer).noquote() << session.user << "re-marked" << region->examNumber << region->subject
                               << region->pageKey << "as" << request.value->score;
    context.replyBytes(isOverFrame(0, QString()));
}

} // namespace

void registerRemarkHandlers(HandlerTable &table)
{
    table.add(QStringLiteral("b_yuejuan"), QStringLiteral("b_next"), Access::Manager, fetch,
        QStringLiteral("b_yuejuan&refused"));
    table.add(QStringLiteral("b_yuejuan"), QStringLiteral("b_score"), Access::Manager, score,
        QStringLiteral("b_yuejuan&refused"));
}

} // namespace moheng::server
