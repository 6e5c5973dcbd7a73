#pragma once
// One client's TCP connection: buffers what arrives, cuts it into requests
// with the pure decoder, checks the session's rights and hands each request
// to its handler. Replies and pushed messages go out as reply frames.

#include "server/handlers/handlertable.h"
#include "server/handlers/requestcontext.h"
#include "server/protocol/requestdecoder.h"

#include <QByteArray>
#include <QObject>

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
                     QObject *parent = nullptr);
    ~ClientConnection() override;

    quint64 id() const { return m_id; }
    QString peerAddress() const { return m_peerAddress; }
    Session &session() { return m_session; }
    const Session &session() const { return m_session; }

    void sendFrame(const QByteArray &payload);
    void sendText(const QString &text);
    void expectBlock(BlockHandler handler);
    bool expectingBlock() const { return bool(m_blockHandler); }

    // Sends what is queued, then closes.
    void close();

    // The batch this connection's replies waited for is committed (sent
    // now) or failed (the replies promised what is not stored: the
    // connection is dropped without them, so the client asks again).
    void releaseHeldReplies(bool committed);

    void setDecoderLimits(const DecoderLimits &limits) { m_limits = limits; }

    // The one-field reply to a request sent before a login (longer than 5
    // bytes, so the client shows it and closes).
    static QString notLoggedInReply();

signals:
    void closed();

private:
    void readInput();
    void handleRequest(const DecodedRequest &request);
    void handleLine(const QByteArray &line);
    void handleBlock(const DecodedRequest &request);
    void onDisconnected();
    // Whether the session may run a request of that access now. Rights above
    // a marker's are read from the stored account, never from the login:
    // an account demoted meanwhile is refused, and one deleted meanwhile
    // closes the connection.
    bool mayRun(Access access);

    QTcpSocket *m_socket;
    ServerServices &m_services;
    const HandlerTable &m_handlers;
    DecoderLimits m_limits;
    quint64 m_id;
    QString m_peerAddress;
    Session m_session;
    BlockHandler m_blockHandler;
    // The request being handled, and the one whose announce expects the
    // block request that comes next (its rights are checked again then).
    const HandlerEntry *m_running = nullptr;
    const HandlerEntry *m_blockEntry = nullptr;
    QByteArray m_input;
    QByteArray m_heldReplies; // encoded frames waiting for the commit batch
    bool m_closeAfterReplies = false;
    qsizetype m_consumed = 0;
    bool m_closing = false;
    bool m_finished = false;
};

} // namespace moheng::server
