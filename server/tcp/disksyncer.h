#pragma once
// Runs the wait for the disk on a thread of its own. The event thread asks
// for a sync after each deferred commit; the thread syncs once for all that
// were asked before it began, and reports the last one covered back on the
// event thread.

#include <QObject>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace moheng::server {

class DiskSyncer : public QObject
{
    Q_OBJECT

public:
    // sync waits for the disk (thread-safe); true when everything written
    // before the call is on it.
    explicit DiskSyncer(std::function<bool()> sync, QObject *parent = nullptr);
    ~DiskSyncer() override; // waits for a sync under way, reports nothing more

    // Everything committed up to generation is to reach the disk.
    void request(quint64 generation);

signals:
    // Every generation up to this one is on disk (ok) or may not be.
    void synced(quint64 generation, bool ok);

private:
    void run();

    std::function<bool()> m_sync;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    quint64 m_requested = 0;
    quint64 m_done = 0;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace moheng::server
