#pragma once
// Runs the objective re-scores of a running server in slices on its event
// thread (see objectiverescore.h): one slice of sheets per turn of the event
// loop, so the other clients' requests are served between slices. Re-scores
// run one after another in the order asked; a subject asked for again while
// it waits is asked once. The first slice runs at once, so a small subject
// is re-scored before the request that asked for it is answered.

#include "server/exam/objectiverescore.h"

#include <QObject>
#include <QString>

#include <memory>

namespace moheng::server {

class ObjectiveRescorer : public QObject
{
    Q_OBJECT

public:
    explicit ObjectiveRescorer(SheetStore &store, QObject *parent = nullptr);
    ~ObjectiveRescorer() override;

    void rescore(const QString &project, const QString &subject, const QString &changedBy);
    // Re-scores a stopped server left unfinished.
    void resumePending();
    bool busy() const { return m_job != nullptr || !m_queue.isEmpty(); }
    void setSliceSheets(int sheets) { m_sliceSheets = sheets; }

signals:
    void finished(
        const QString &project, const QString &subject, const moheng::server::RescoreOutcome &outcome);

private:
    struct Request
    {
        QString project, subject, changedBy;
    };
    void startNext();
    void runSlice();
    void schedule();

    SheetStore &m_store;
    QList<Request> m_queue;
    std::unique_ptr<RescoreJob> m_job;
    bool m_scheduled = false;
    int m_sliceSheets = RescoreSliceSheets;
};

} // namespace moheng::server
