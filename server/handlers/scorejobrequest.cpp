/*
 * Runs a score job and answers its request, either in the request itself or, when the server has a
 * ScoreFileJobs worker, through a deferred reply once the worker finishes. generateScoreFiles
 * stores the job's files and keeps its total table before answering, and refuses at once while the
 * worker is busy. answerFromScores stores nothing and turns the job's detail straight into the
 * reply. Both build the ScoreStores bundle from the request context only when no worker exists.
 */
#include "server/handlers/scorejobrequest.h"

#include "server/handlers/requestcontext.h"
#include "server/scores/scoreresults.h"
#include "server/serverlog.h"
#include "server/storage/scorestore.h"

namespace moheng::server {

void generateScoreFiles(RequestContext &context, const ProjectRecord &record, const QString &word,
    ScoreJob job, std::function<QString(const ScoreJobResult &)> success)
{
    ScoreStore &scores = context.scores();
    const QString user = context.session().user;
    const QString project = record.name;
    ScoreResults *results = context.services().scoreResults;
    // scores is held by reference, so the store must outlive a job on the worker; user, project,
    // word and success are copied, because this function returns before a worker job finishes.
    const auto finish = [&scores, results, user, project, word, success](
                            const ScoreJobResult &result, const std::function<void(const QString &)> &reply) {
        // A failed job stores nothing; its logError goes to the log and its failure to the window.
        if (!result.ok()) {
            qCWarning(lcServer).noquote() << word << "of" << project << "failed:" << result.logError;
            reply(word + QStringLiteral("&failure&") + result.failure);
            return;
        }
        // Files are stored before anything else. If storing fails, nothing is logged as generated,
        // no table is kept, and the window gets 保存成绩文件失败.
        if (!scores.saveScoreFiles(project, result.files)) {
            qCWarning(lcServer) << "storing score files failed:" << scores.lastError();
            reply(word + QStringLiteral("&failure&保存成绩文件失败"));
            return;
        }
        QStringList names;
        for (const auto &file : result.files)
            names << file.first;
        qCInfo(lcServer).noquote() << user << "generated" << names.join(QStringLiteral(", ")) << "of"
                                   << project;
        // A table is kept only when the results service exists and the job set one; per-subject
        // and per-school jobs leave it empty.
        if (results && result.table)
            results->keep(project, result.table);
        reply(success(result));
    };
    ScoreFileJobs *jobs = context.services().scoreJobs;
    if (!jobs) {
        // Without a worker, the job runs inside the request on this thread, and the reply goes out
        // before this function returns.
        ScoreStores stores{context.lists(), context.rosters(), context.sheets(), context.scores()};
        finish(job(stores), [&context](const QString &text) { context.reply(text); });
        return;
    }
    // A second generation is refused at once with the worker's reason, not queued.
    if (jobs->isBusy()) {
        context.reply(word + QStringLiteral("&failure&") + ScoreFileJobs::busyReason());
        return;
    }
    // The connection reads nothing more until the reply: the administrator's
    // window waits for it, every other connection is answered meanwhile.
    std::shared_ptr<DeferredReply> deferred = context.deferReply();
    // The completion callback copies finish and the deferred handle, so the reply can still be
    // sent after this request's context is gone.
    jobs->start(std::move(job), [finish, deferred](const ScoreJobResult &result) {
        finish(result, [deferred](const QString &text) { deferred->reply(text); });
    });
}

void answerFromScores(RequestContext &context, const QString &word, ScoreJob job)
{
    const auto replyOf = [word](const ScoreJobResult &result) {
        // On success the reply is the job's detail verbatim, with no word prefix; nothing is
        // stored or kept.
        if (result.ok())
            return result.detail;
        qCWarning(lcServer).noquote() << word << "failed:" << result.logError;
        return word + QStringLiteral("&failure&") + result.failure;
    };
    ScoreFileJobs *jobs = context.services().scoreJobs;
    if (!jobs) {
        ScoreStores stores{context.lists(), context.rosters(), context.sheets(), context.scores()};
        context.reply(replyOf(job(stores)));
        return;
    }
    std::shared_ptr<DeferredReply> deferred = context.deferReply();
    // read is used instead of start, with no busy check, so this request is never refused because
    // a generation runs.
    jobs->read(std::move(job),
        [replyOf, deferred](const ScoreJobResult &result) { deferred->reply(replyOf(result)); });
}

} // namespace moheng::server
