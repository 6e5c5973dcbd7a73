#pragma once
// Group commit for the marking port. The requests that arrive together (in
// one pass of the event loop) run in one storage batch; their replies wait
// in their connections until the batch is on disk, and then go out. A score
// is still answered only once it is stored, but a hundred markers scoring
// at the same moment share one wait for the disk instead of queueing for a
// hundred. The wait for the disk itself runs on a thread of its own
// (tcp/disksyncer.h): while one batch's log is synced, the event thread
// serves the next requests and commits the next batch, whose replies wait
// for the next sync.

#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>

namespace moheng::server {

class ClientConnection;
class DiskSyncer;
class Storage;

class CommitBatch : public QObject
{
    Q_OBJECT

public:
    explicit CommitBatch(Storage &storage, QObject *parent = nullptr);
    ~CommitBatch() override;

    // Opens a batch unless one is open; it is committed as soon as the event
    // loop has handled what is ready now.
    void enter();
    bool isOpen() const { return m_open; }
    // connection has replies that wait for the commit.
    void hold(ClientConnection *connection);

private:
    void finish();
    // Generations up to this one are on disk (or may not be): their
    // replies go out (or their connections are dropped).
    void synced(quint64 generation, bool ok);

    Storage &m_storage;
    std::unique_ptr<DiskSyncer> m_syncer;
    bool m_open = false;
    quint64 m_generation = 0; // of the last batch committed
    QList<QPointer<ClientConnection>> m_waiting;
    // Connections with replies of committed batches that wait for the disk.
    QList<QPointer<ClientConnection>> m_syncing;
};

} // namespace moheng::server
