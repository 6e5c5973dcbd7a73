#pragma once
// One client's TCP connection: buffers what arrives, cuts it into requests
// with the pure decoder, checks the session's rights and hands each request
// to its handler. Replies and pushed messages go out as reply frames.
//
// It also keeps the client within ConnectionLimits: it reads only while the
// client reads its replies and only while no reply is still being worked out
// (a login), so requests are answered in order and nothing piles up; every
// started request, every announced block and the login have deadlines.

#include "server/handlers/handlertable.h"
#include "server/handlers/requestcontext.h"
#include "server/tcp/connectionlimits.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QTcpSocket;

namespace moheng::server {

class HandlerTable;
struct HandlerEntry;

class ClientConnection : public QObject
{
    Q_OBJECT

public:
    // Takes ownership of socket. The connection deletes itself once closed.
    ClientConnection(QTcpSocket *socket, ServerServices &services, const HandlerTable &handlers,
        const ConnectionLimits &limits = {}, QObject *parent = nullptr);
    ~ClientConnection() override;

    quint64 id() const { return m_id; }
    QString peerAddress() const { return m_peerAddress; }
    Session &session() { return m_session; }
    const Session &session() const { return m_session; }

    void sendFrame(const QByteArray &payload);
    void sendText(const QString &text);
    void expectBlock(BlockHandler handler);
    bool expectingBlock() const { return bool(m_blockHandler); }

    // The request being handled will be answered later (through the
    // DeferredReply the context hands out); until then no further request
    // of this connection is read.
    void beginDeferredReply();
    void endDeferredReply();

    // Sends what is queued, then closes.
    void close();

    // The batch this connection's replies waited for is committed (sent
    // now) or failed (the replies promised what is not stored: the
    // connection is dropped without them, so the client asks again).
    void releaseHeldReplies(bool committed);
    // The batch is committed as generation and waits for the disk: the
    // replies held for it are set aside until releaseSynced says it is on
    // disk. Replies sent meanwhile outside a batch wait behind them.
    void sealHeldReplies(quint64 generation);
    // Every generation up to this one is on disk (the replies set aside for
    // them go out, in order) or may not be (the connection is dropped, as
    // for a failed commit).
    void releaseSynced(quint64 generation, bool ok);
    bool hasSealedReplies() const { return !m_sealedReplies.isEmpty(); }


    // The one-field reply to a request sent before a login (longer than 5
    // bytes, so the client shows it and closes).
    static QString notLoggedInReply();
    // The one-field reply to a request the server cannot take: an unknown
    // command, or a known one with fields it cannot read. Five bytes or
    // fewer, so the main window never closes over it, and a word no window
    // acts on, so it only ends a wait.
    static QString malformedReply();

signals:
    void closed();

private:
    void readInput();
    void processInput();
    void handleRequest(const DecodedRequest &request);
    void handleLine(const QByteArray &line);
    void handleBlock(const DecodedRequest &request);
    void answerIfSilent(quint64 framesBefore, int deferredBefore);
    bool inputPaused() const { return m_outputPaused || m_deferredReplies > 0; }
    void onBytesWritten();
    void onDisconnected();
    // Drops the connection without the replies that promised what is not
    // stored, so the client asks again.
    void dropUnstored();
    // Writes replies let through; a close asked for meanwhile follows them.
    void writeReleased(const QByteArray &replies);
    void closeForLimit(const QString &why);
    void endBlockWait();
    bool takeToken();
    // Whether the session may run a request of that access now. Rights above
    // a marker's are read from the stored account, never from the login:
    // an account demoted meanwhile is refused, and one deleted meanwhile
    // closes the connection.
    bool mayRun(Access access);

    QTcpSocket *m_socket;
    ServerServices &m_services;
    const HandlerTable &m_handlers;
    ConnectionLimits m_limits;
    quint64 m_id;
    QString m_peerAddress;
    Session m_session;
    BlockHandler m_blockHandler;
    // A block was announced and has not come yet. Stays set when a request
    // line cancels the save, so that a late block is still cut by its count.
    bool m_blockAnnounced = false;
    // The request being handled, and the one whose announce expects the
    // block request that comes next (its rights are checked again then).
    const HandlerEntry *m_running = nullptr;
    const HandlerEntry *m_blockEntry = nullptr;
    QByteArray m_input;
    QByteArray m_heldReplies; // encoded frames waiting for the commit batch
    // Frames of committed batches waiting for the disk, by generation.
    QList<std::pair<quint64, QByteArray>> m_sealedReplies;
    bool m_closeAfterReplies = false;
    qsizetype m_consumed = 0;
    quint64 m_framesSent = 0;
    int m_deferredReplies = 0;
    bool m_outputPaused = false;
    bool m_turnQueued = false; // processInput will run again from the event loop
    // The request rate: a bucket of tokens refilled with time, one taken per
    // request; an empty bucket waits on m_rateWait.
    double m_tokens = 0;
    QElapsedTimer m_tokenClock;
    QTimer m_rateWait;
    bool m_closing = false;
    bool m_finished = false;
    QTimer m_lineDeadline;
    QTimer m_blockDeadline;
    QTimer m_loginDeadline;
};

} // namespace moheng::server
