#include "server/tcp/commitbatch.h"

#include "server/serverlog.h"
#include "server/storage/storage.h"
#include "server/tcp/clientconnection.h"

#include <QTimer>

namespace moheng::server {

CommitBatch::CommitBatch(Storage &storage, QObject *parent) : QObject(parent), m_storage(storage)
{ }

CommitBatch::~CommitBatch()
{
    finish();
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
    const bool committed = m_storage.commitBatch();
    if (!committed)
        qCWarning(lcServer) << "committing a batch failed:" << m_storage.lastError();
    const QList<QPointer<ClientConnection>> waiting = std::exchange(m_waiting, {});
    for (const QPointer<ClientConnection> &connection : waiting) {
        if (connection)
            connection->releaseHeldReplies(committed);
    }
}

} // namespace moheng::server
