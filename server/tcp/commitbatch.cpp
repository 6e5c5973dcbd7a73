#include "server/tcp/commitbatch.h"

#include "server/serverlog.h"
#include "server/storage/storage.h"
#include "server/tcp/clientconnection.h"
#include "server/tcp/disksyncer.h"

#include <QTimer>

namespace moheng::server {

CommitBatch::CommitBatch(Storage &storage, QObject *parent)
    : QObject(parent), m_storage(storage),
      m_syncer(std::make_unique<DiskSyncer>([&storage] { return storage.waitForDisk(); }))
{
    connect(m_syncer.get(), &DiskSyncer::synced, this, &CommitBatch::synced);
}

CommitBatch::~CommitBatch()
{
    finish();
    m_syncer.reset();
    // The last replies go out once their batches are on disk.
    if (!m_syncing.isEmpty())
        synced(m_generation, m_storage.waitForDisk());
}

void CommitBatch::enter()
{
    if (m_open)
        return;
    if (!m_storage.beginBatch()) {
        // Without a batch every change commits on its own, as it would anyway.
        qCWarning(lcServer) << "cannot open a commit batch:" << m_storage.lastError();
        return;
    }
    m_open = true;
    // A zero timer fires once the event loop has read every socket that is
    // ready now.
    QTimer::singleShot(0, this, &CommitBatch::finish);
}

void CommitBatch::hold(ClientConnection *connection)
{
    m_waiting.append(connection);
}

void CommitBatch::finish()
{
    if (!m_open)
        return;
    m_open = false;
    const QList<QPointer<ClientConnection>> waiting = std::exchange(m_waiting, {});
    const Storage::BatchCommit commit = m_storage.commitBatchDeferred();
    if (commit == Storage::BatchCommit::Failed) {
        qCWarning(lcServer) << "committing a batch failed:" << m_storage.lastError();
        for (const QPointer<ClientConnection> &connection : waiting) {
            if (connection)
                connection->releaseHeldReplies(false);
        }
        return;
    }
    const quint64 generation = ++m_generation;
    for (const QPointer<ClientConnection> &connection : waiting) {
        if (!connection)
            continue;
        connection->sealHeldReplies(generation);
        if (connection->hasSealedReplies() && !m_syncing.contains(connection))
            m_syncing.append(connection);
    }
    // A commit that waited for the disk put every earlier one there too.
    if (commit == Storage::BatchCommit::Durable)
        synced(generation, true);
    else
        m_syncer->request(generation);
}

void CommitBatch::synced(quint64 generation, bool ok)
{
    if (!ok)
        qCCritical(lcServer) << "batches up to" << generation
                             << "may not be on disk; their connections are dropped";
    const QList<QPointer<ClientConnection>> syncing = std::exchange(m_syncing, {});
    for (const QPointer<ClientConnection> &connection : syncing) {
        if (!connection)
            continue;
        connection->releaseSynced(generation, ok);
        if (connection && connection->hasSealedReplies())
            m_syncing.append(connection);
    }
}

} // namespace moheng::server
