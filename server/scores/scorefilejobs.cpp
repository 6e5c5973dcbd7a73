#include "server/scores/scorefilejobs.h"

#include "server/storage/sqlitestorage.h"

#include <QMetaObject>

namespace moheng::server {

ScoreFileJobs::ScoreFileJobs(QString databasePath, QObject *parent)
    : QObject(parent), m_databasePath(std::move(databasePath))
{
    // One worker: generations do not run side by side (see busyReason), and
    // the other core stays with the event thread and the password checks.
    m_pool.setMaxThreadCount(1);
}

ScoreFileJobs::~ScoreFileJobs()
{
    // The result is posted to this object; once it is gone Qt drops the
    // posted call, so waiting for the worker is enough.
    m_pool.waitForDone();
}

QString ScoreFileJobs::busyReason()
{
    return QStringLiteral("正在生成另一份成绩文件，请等它完成后再试");
}

bool ScoreFileJobs::start(ScoreJob job, std::function<void(const ScoreJobResult &)> done)
{
    if (m_busy)
        return false;
    m_busy = true;
    m_pool.start([this, path = m_databasePath, job = std::move(job), done = std::move(done)] {
        ScoreJobResult result = runScoreJob(path, job);
        QMetaObject::invokeMethod(
            this,
            [this, result = std::move(result), done] {
                m_busy = false;
                done(result);
            },
            Qt::QueuedConnection);
    });
    return true;
}

void ScoreFileJobs::read(ScoreJob job, std::function<void(const ScoreJobResult &)> done)
{
    m_pool.start([this, path = m_databasePath, job = std::move(job), done = std::move(done)] {
        ScoreJobResult result = runScoreJob(path, job);
        QMetaObject::invokeMethod(
            this, [result = std::move(result), done] { done(result); }, Qt::QueuedConnection);
    });
}

ScoreJobResult runScoreJob(const QString &databasePath, const ScoreJob &job)
{
    SqliteStorage storage;
    if (!storage.openForReading(databasePath))
        return ScoreJobResult{{}, QStringLiteral("读取成绩失败"), storage.lastError(), {}};
    ScoreStores stores{storage, storage, storage, storage};
    ScoreJobResult result;
    // One read transaction: every table as of one moment, even while
    // markers keep scoring.
    const bool read = storage.readingOneSnapshot([&] {
        result = job(stores);
        return true;
    });
    if (!read && result.ok())
        return ScoreJobResult{{}, QStringLiteral("读取成绩失败"), storage.lastError(), {}};
    return result;
}

} // namespace moheng::server
