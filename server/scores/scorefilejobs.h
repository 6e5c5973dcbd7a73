#pragma once
// Generating score files off the event thread. Computing the scores of a
// large exam and writing its workbooks takes seconds (bench/scores); on the
// event thread every marker would wait that long for his next paper. A job
// reads the store through a connection of its own on a worker thread (a
// read-only one: write-ahead logging lets it read one consistent snapshot
// while the server commits marks), computes and writes there, and hands the
// files back to the event thread, which stores them and answers.
//
// One generation runs at a time: a second request meanwhile is refused with
// a reason the window shows (ScoreFileJobs::BusyReason), never queued behind
// the first for an unknown time. Reading jobs that make no file (the
// pass-line window's lines and school list) run on the same worker, after
// whatever runs there: they are short, and the window waiting a little is
// better than a refusal for a mere look-up.

#include "server/scores/scorematerial.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>

namespace moheng::server {

// What a generation made: its files, or the reason shown to the user
// (failure) and the one logged (logError).
struct ScoreJobResult
{
    QList<QPair<QString, QByteArray>> files;
    QString failure;
    QString logError;
    // Anything else the reply needs (the archive's name).
    QString detail;
    // The scores of every subject, when the job computed them (the total
    // score files), kept for the web score lookup.
    std::shared_ptr<const ScoreTable> table;
    bool ok() const { return failure.isEmpty(); }
};

// The work of one generation, given the store's areas to read from.
using ScoreJob = std::function<ScoreJobResult(ScoreStores &stores)>;

class ScoreFileJobs : public QObject
{
    Q_OBJECT

public:
    // databasePath: the database the server has open.
    explicit ScoreFileJobs(QString databasePath, QObject *parent = nullptr);
    ~ScoreFileJobs() override;

    static QString busyReason();

    bool isBusy() const { return m_busy; }
    // Runs job on the worker; done gets its result on this object's thread.
    // False (nothing started) while another job runs.
    bool start(ScoreJob job, std::function<void(const ScoreJobResult &)> done);
    // Runs a reading job on the worker after the jobs before it, whether or
    // not a generation runs; done gets its result on this object's thread.
    void read(ScoreJob job, std::function<void(const ScoreJobResult &)> done);

private:
    QString m_databasePath;
    QThreadPool m_pool;
    bool m_busy = false;
};

// Runs job on a read-only connection of its own to databasePath, in one read
// transaction (the worker's half of ScoreFileJobs::start).
ScoreJobResult runScoreJob(const QString &databasePath, const ScoreJob &job);

} // namespace moheng::server
