/*
 * Queues re-score requests and drives one RescoreJob at a time on the event thread. rescore()
 * marks the subject pending, merges or appends the request, and starts it when idle. Each slice
 * that leaves more schedules the next on a zero-delay timer. Jobs that fail stay pending in the
 * store.
 */
#include "server/exam/objectiverescorer.h"

#include "server/serverlog.h"

#include <QTimer>

namespace moheng::server {

ObjectiveRescorer::ObjectiveRescorer(SheetStore &store, QObject *parent) : QObject(parent), m_store(store)
{ }

ObjectiveRescorer::~ObjectiveRescorer() = default;

void ObjectiveRescorer::rescore(const QString &project, const QString &subject, const QString &changedBy)
{
    // If the pending mark cannot be written, the request is not queued.
    if (!m_store.markObjectiveRescore(project, subject)) {
        qCWarning(lcServer) << "re-scoring: marking" << project << subject
                            << "failed:" << m_store.lastError();
        return;
    }
    bool queued = false;
    for (Request &request : m_queue) {
        // A waiting request is merged and keeps the latest changedBy. The running job is not in
        // the queue, so asking for its subject again queues another run that reads the new keys.
        if (request.project == project && request.subject == subject) {
            request.changedBy = changedBy;
            queued = true;
        }
    }
    if (!queued)
        m_queue << Request{project, subject, changedBy};
    if (!m_job)
        startNext(); // the first slice now
}

void ObjectiveRescorer::resumePending()
{
    const auto pending = m_store.pendingObjectiveRescores();
    if (!pending) {
        qCWarning(lcServer) << "re-scoring: reading the unfinished re-scores failed:" << m_store.lastError();
        return;
    }
    for (const auto &[project, subject] : *pending) {
        qCInfo(lcServer) << "re-scoring" << project << subject << "again: it did not finish";
        rescore(project, subject, QStringLiteral("(restart)"));
    }
}

void ObjectiveRescorer::startNext()
{
    // This loops because a job can finish in its first slice, which clears m_job and lets the next
    // request start in the same call.
    while (!m_job && !m_queue.isEmpty()) {
        const Request request = m_queue.takeFirst();
        auto job = std::make_unique<RescoreJob>(m_store, request.project, request.subject, request.changedBy);
        if (!job->start()) {
            qCWarning(lcServer) << "re-scoring" << request.project << request.subject
                                << "could not start; it stays pending:" << m_store.lastError();
            // The request leaves the queue, but its pending mark stays in the store.
            continue;
        }
        m_job = std::move(job);
        runSlice();
    }
}

void ObjectiveRescorer::schedule()
{
    // At most one timer is outstanding, and it has this object as context.
    if (m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_scheduled = false;
        runSlice();
        startNext();
    });
}

void ObjectiveRescorer::runSlice()
{
    if (!m_job)
        return;
    switch (m_job->step(m_sliceSheets)) {
    case RescoreJob::Step::More:
        schedule();
        return;
    case RescoreJob::Step::Done: {
        // The job is moved out before finished is emitted, so a slot asking for a re-score with an
        // empty queue starts it at once.
        const auto job = std::move(m_job);
        const RescoreOutcome outcome = job->outcome();
        qCInfo(lcServer) << "objective scores of" << job->project() << job->subject() << ":" << outcome.sheets
                         << "sheets," << outcome.changed << "changed";
        emit finished(job->project(), job->subject(), outcome);
        return;
    }
    case RescoreJob::Step::Failed: {
        // Left pending: the next start of the server tries again.
        const auto job = std::move(m_job);
        qCWarning(lcServer) << "re-scoring" << job->project() << job->subject() << "failed; it stays pending";
        RescoreOutcome failed;
        emit finished(job->project(), job->subject(), failed);
        return;
    }
    }
}

} // namespace moheng::server
