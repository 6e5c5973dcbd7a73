#include "server/tcp/disksyncer.h"

namespace moheng::server {

DiskSyncer::DiskSyncer(std::function<bool()> sync, QObject *parent)
    : QObject(parent), m_sync(std::move(sync)), m_thread([this] { run(); })
{ }

DiskSyncer::~DiskSyncer()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void DiskSyncer::request(quint64 generation)
{
    {
        std::lock_guard lock(m_mutex);
        m_requested = std::max(m_requested, generation);
    }
    m_wake.notify_one();
}

void DiskSyncer::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || m_requested > m_done; });
        if (m_stop)
            return;
        // Every commit asked for so far was written before this sync began,
        // so one sync covers them all.
        const quint64 target = m_requested;
        lock.unlock();
        const bool ok = m_sync();
        lock.lock();
        m_done = target;
        // Queued: the report is read on the thread this object lives on.
        QMetaObject::invokeMethod(
            this, [this, target, ok] { emit synced(target, ok); }, Qt::QueuedConnection);
    }
}

} // namespace moheng::server
