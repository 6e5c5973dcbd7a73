#pragma once
// Group commit for the marking port. The requests that arrive together (in
// one pass of the event loop) run in one storage batch; their replies wait
// in their connections until the batch is on disk, and then go out. A score
// is still answered only once it is stored, but a hundred markers scoring
// at the same moment share one wait for the disk instead of queueing for a
// hundred.

#include <QList>
#include <QObject>
#include <QPointer>

namespace moheng::server {

class ClientConnection;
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

    Storage &m_storage;
    bool m_open = false;
    QList<QPointer<ClientConnection>> m_waiting;
};

} // namespace moheng::server
