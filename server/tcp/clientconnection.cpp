#include "server/tcp/clientconnection.h"

#include "core/gbk.h"
#include "core/request.h"
#include "core/splitfields.h"
#include "server/handlers/handlertable.h"
#include "server/serverlog.h"
#include "server/storage/accountstore.h"
#include "server/storage/markingstore.h"
#include "server/tcp/commitbatch.h"
#include "server/tcp/onlineregistry.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <utility>

namespace moheng::server {

namespace {

// The most taken from the socket at a time, and the most Qt buffers for a
// connection that is not being read.
constexpr qint64 ReadChunk = 64 * 1024;
// Requests one connection may have handled before the others get their turn.
constexpr int RequestsPerTurn = 16;

bool allowed(Access access, const Session &session)
{
    switch (access) {
    case Access::Anyone:
        return true;
    case Access::LoggedIn:
        return session.loggedIn();
    case Access::Manager:
        return session.loggedIn() && session.role != Role::Marker;
    case Access::Administrator:
        return session.loggedIn() && session.role == Role::Administrator;
    }
    return false;
}

QString addressText(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address.toString();
}

} // namespace

ClientConnection::ClientConnection(QTcpSocket *socket, ServerServices &services, const HandlerTable &handlers,
    const ConnectionLimits &limits, QObject *parent)
    : QObject(parent), m_socket(socket), m_services(services), m_handlers(handlers), m_limits(limits),
      m_id(nextConnectionId()), m_peerAddress(addressText(socket->peerAddress()))
{
    m_socket->setParent(this);
    // Qt stops taking bytes from the system once this much is buffered and
    // unread, so a client the connection is not reading from is held back by
    // TCP itself instead of by the server's memory.
    m_socket->setReadBufferSize(ReadChunk);
    m_session.address = m_peerAddress;
    connect(m_socket, &QTcpSocket::readyRead, this, &ClientConnection::readInput);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &ClientConnection::onBytesWritten);
    connect(m_socket, &QTcpSocket::disconnected, this, &ClientConnection::onDisconnected);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error != QAbstractSocket::RemoteHostClosedError)
            qCInfo(lcServer) << "connection" << m_id << "error:" << m_socket->errorString();
        onDisconnected();
    });

    m_lineDeadline.setSingleShot(true);
    m_lineDeadline.setInterval(m_limits.lineTimeoutMs);
    connect(&m_lineDeadline, &QTimer::timeout, this,
        [this] { closeForLimit(QStringLiteral("a request line did not end in time")); });
    m_blockDeadline.setSingleShot(true);
    m_blockDeadline.setInterval(m_limits.blockTimeoutMs);
    connect(&m_blockDeadline, &QTimer::timeout, this, [this] {
        const QByteArrayView pending = QByteArrayView(m_input).sliced(m_consumed);
        if (!pending.isEmpty() && !inputPaused()
            && decodeRequest(pending, true, m_limits.decoder).request.kind == DecodedRequest::Kind::Block) {
            closeForLimit(QStringLiteral("an announced block did not arrive whole in time"));
            return;
        }
        qCInfo(lcServer) << "connection" << m_id << "no longer waits for the announced block";
        endBlockWait();
    });
    m_loginDeadline.setSingleShot(true);
    m_loginDeadline.setInterval(m_limits.loginTimeoutMs);
    connect(&m_loginDeadline, &QTimer::timeout, this, [this] {
        if (!m_session.loggedIn())
            closeForLimit(QStringLiteral("no login in time"));
    });
    m_loginDeadline.start();

    m_tokens = qMax(1, m_limits.maxRequestsPerSecond);
    m_tokenClock.start();
    m_rateWait.setSingleShot(true);
    connect(&m_rateWait, &QTimer::timeout, this, &ClientConnection::processInput);

    // Bytes may already be waiting when the listener hands the socket over.
    if (m_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &ClientConnection::readInput, Qt::QueuedConnection);
}

ClientConnection::~ClientConnection()
{
    m_services.online.remove(this);
}

QString ClientConnection::notLoggedInReply()
{
    return QStringLiteral("请先登录后再操作");
}

QString ClientConnection::malformedReply()
{
    return QStringLiteral("无效");
}

void ClientConnection::sendFrame(const QByteArray &payload)
{
    if (m_finished || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    // Reading stops at the high water mark, so only frames nobody asked for
    // (pushed messages) can take the queue this far.
    if (m_socket->bytesToWrite() > m_limits.replyHardLimit) {
        closeForLimit(QStringLiteral("more than %1 bytes of replies unread").arg(m_limits.replyHardLimit));
        return;
    }
    ++m_framesSent;
    if (m_services.commits && m_services.commits->isOpen()) {
        if (m_heldReplies.isEmpty())
            m_services.commits->hold(this);
        m_heldReplies += encodeFrame(payload);
        return;
    }
    if (!m_sealedReplies.isEmpty()) {
        // Never ahead of a reply that waits for the disk.
        m_sealedReplies.last().second += encodeFrame(payload);
        return;
    }
    m_socket->write(encodeFrame(payload));
    if (!m_outputPaused && m_socket->bytesToWrite() > m_limits.replyHighWater) {
        m_outputPaused = true;
        qCInfo(lcServer) << "connection" << m_id << "from" << m_peerAddress << "is no longer read:"
                         << m_socket->bytesToWrite() << "bytes of replies unread";
    }
}

void ClientConnection::releaseHeldReplies(bool committed)
{
    QByteArray replies = std::exchange(m_heldReplies, {});
    if (m_finished)
        return;
    if (!committed) {
        dropUnstored();
        return;
    }
    if (!m_sealedReplies.isEmpty()) {
        m_sealedReplies.last().second += replies;
        return;
    }
    writeReleased(replies);
}

void ClientConnection::sealHeldReplies(quint64 generation)
{
    if (m_heldReplies.isEmpty())
        return;
    m_sealedReplies.append({generation, std::exchange(m_heldReplies, {})});
}

void ClientConnection::releaseSynced(quint64 generation, bool ok)
{
    if (m_finished) {
        m_sealedReplies.clear();
        return;
    }
    if (m_sealedReplies.isEmpty() || m_sealedReplies.first().first > generation)
        return;
    if (!ok) {
        dropUnstored();
        return;
    }
    QByteArray replies;
    while (!m_sealedReplies.isEmpty() && m_sealedReplies.first().first <= generation)
        replies += m_sealedReplies.takeFirst().second;
    writeReleased(replies);
}

void ClientConnection::dropUnstored()
{
    m_heldReplies.clear();
    m_sealedReplies.clear();
    qCWarning(lcServer) << "connection" << m_id << "dropped: what it was to be answered is not stored";
    m_socket->abort();
    onDisconnected();
}

void ClientConnection::writeReleased(const QByteArray &replies)
{
    m_socket->write(replies);
    if (m_closeAfterReplies && m_heldReplies.isEmpty() && m_sealedReplies.isEmpty()) {
        m_closeAfterReplies = false;
        m_socket->disconnectFromHost();
        if (m_socket->state() == QAbstractSocket::UnconnectedState)
            onDisconnected();
    }
}

void ClientConnection::sendText(const QString &text)
{
    sendFrame(toGbk(text));
}

void ClientConnection::expectBlock(BlockHandler handler)
{
    m_blockHandler = std::move(handler);
    m_blockAnnounced = true;
    m_blockDeadline.start();
    m_blockEntry = m_running;
}

void ClientConnection::endBlockWait()
{
    m_blockHandler = {};
    m_session.announcedSave.reset();
    m_blockAnnounced = false;
    m_blockEntry = nullptr;
    m_blockDeadline.stop();
}

void ClientConnection::beginDeferredReply()
{
    ++m_deferredReplies;
}

void ClientConnection::endDeferredReply()
{
    if (m_deferredReplies == 0)
        return;
    --m_deferredReplies;
    if (m_session.loggedIn())
        m_loginDeadline.stop();
    // Not from inside the caller (a timer or a worker's result): requests
    // that waited are handled from the event loop.
    if (!inputPaused())
        QMetaObject::invokeMethod(this, &ClientConnection::processInput, Qt::QueuedConnection);
}

bool ClientConnection::mayRun(Access access)
{
    if (access == Access::Manager || access == Access::Administrator) {
        if (!m_session.loggedIn())
            return false;
        const std::optional<Account> account = m_services.accounts.findAccount(m_session.user);
        if (!account) {
            qCWarning(lcServer) << "connection" << m_id << "closed: the account" << m_session.user
                                << "is gone or cannot be read";
            close();
            return false;
        }
        m_session.role = account->role;
    }
    return allowed(access, m_session);
}

void ClientConnection::close()
{
    if (m_closing)
        return;
    m_closing = true;
    m_blockHandler = {};
    m_session.announcedSave.reset();
    m_lineDeadline.stop();
    m_blockDeadline.stop();
    m_loginDeadline.stop();
    m_blockEntry = nullptr;
    if (!m_heldReplies.isEmpty() || !m_sealedReplies.isEmpty()) {
        // The last replies wait for the commit; the close follows them.
        m_closeAfterReplies = true;
        return;
    }
    // disconnectFromHost sends what is queued first; disconnected follows.
    m_socket->disconnectFromHost();
    if (m_socket->state() == QAbstractSocket::UnconnectedState)
        onDisconnected();
}

void ClientConnection::closeForLimit(const QString &why)
{
    if (m_finished)
        return;
    qCWarning(lcServer) << "connection" << m_id << "from" << m_peerAddress
                        << (m_session.loggedIn() ? "of " + m_session.user : QString()) << "closed:" << why;
    // Whatever is still queued would only be held for a client that does
    // not read it.
    m_closing = true;
    m_socket->abort();
    onDisconnected();
}

void ClientConnection::onDisconnected()
{
    if (m_finished)
        return;
    m_finished = true;
    m_closing = true;
    m_lineDeadline.stop();
    m_blockDeadline.stop();
    m_loginDeadline.stop();
    m_rateWait.stop();
    m_services.online.remove(this);
    if (m_session.loggedIn())
        qCInfo(lcServer) << "connection" << m_id << "of" << m_session.user << "closed";
    emit closed();
    deleteLater();
}

void ClientConnection::onBytesWritten()
{
    if (m_outputPaused && m_socket->bytesToWrite() <= m_limits.replyLowWater) {
        m_outputPaused = false;
        processInput();
    }
}

void ClientConnection::readInput()
{
    processInput();
}

void ClientConnection::processInput()
{
    m_turnQueued = false;
    if (m_closing)
        return;
    // Changes made while handling what is ready now are committed together.
    if (m_services.commits)
        m_services.commits->enter();
    bool partialLine = false;
    int handled = 0;
    while (!m_closing && !inputPaused()) {
        // One connection that keeps sending (pipelining, or flooding) gets a
        // turn of a few requests and then waits for the event loop like every
        // other connection, so it cannot hold the one event thread.
        if (handled == RequestsPerTurn) {
            if (!m_turnQueued) {
                m_turnQueued = true;
                QMetaObject::invokeMethod(this, &ClientConnection::processInput, Qt::QueuedConnection);
            }
            return;
        }
        const QByteArrayView pending = QByteArrayView(m_input).sliced(m_consumed);
        const DecodeResult result = decodeRequest(pending, m_blockAnnounced, m_limits.decoder);
        if (result.status == DecodeResult::Status::Incomplete) {
            // Bytes are taken from the socket only when the buffer holds no
            // whole request, so the buffer never outgrows one request.
            if (m_socket->bytesAvailable() > 0) {
                m_input.append(m_socket->read(ReadChunk));
                continue;
            }
            partialLine = !pending.isEmpty() && result.request.kind == DecodedRequest::Kind::Line;
            break;
        }
        if (result.status == DecodeResult::Status::Error) {
            qCWarning(lcServer) << "connection" << m_id << "from" << m_peerAddress
                                << "closed:" << result.error;
            close();
            return;
        }
        if (!takeToken())
            return;
        m_consumed += result.size;
        m_lineDeadline.stop();
        ++handled;
        handleRequest(result.request);
    }
    // A line's deadline runs from its first byte to its end; a block's from
    // the announce (m_blockDeadline).
    if (partialLine && !m_closing) {
        if (!m_lineDeadline.isActive())
            m_lineDeadline.start();
    } else {
        m_lineDeadline.stop();
    }
    // Keep the buffer from growing with consumed bytes; most of the time
    // everything is consumed and it simply empties.
    if (m_consumed == m_input.size()) {
        m_input.clear();
        m_consumed = 0;
    } else if (m_consumed > 64 * 1024 && m_consumed > m_input.size() / 2) {
        m_input.remove(0, m_consumed);
        m_consumed = 0;
    }
}

bool ClientConnection::takeToken()
{
    const double rate = qMax(1, m_limits.maxRequestsPerSecond);
    m_tokens = qMin(rate, m_tokens + m_tokenClock.restart() * rate / 1000.0);
    if (m_tokens >= 1) {
        m_tokens -= 1;
        return true;
    }
    if (!m_rateWait.isActive()) {
        m_rateWait.start(qMax(1, int((1 - m_tokens) * 1000 / rate)));
        qCDebug(lcServer) << "connection" << m_id << "sends more than" << int(rate) << "requests a second";
    }
    return false;
}

void ClientConnection::handleRequest(const DecodedRequest &request)
{
    const quint64 framesBefore = m_framesSent;
    const int deferredBefore = m_deferredReplies;
    if (request.kind == DecodedRequest::Kind::Block) {
        const bool awaited = expectingBlock() && m_session.loggedIn();
        handleBlock(request);
        // A block nobody waits for any more (its save was cancelled by a
        // line) is dropped without an answer: the line got its answer.
        if (awaited)
            answerIfSilent(framesBefore, deferredBefore);
        return;
    }
    // A line where a block was expected: the client gave up the save. The
    // block may still come, late; m_blockAnnounced stays set for it.
    m_blockHandler = {};
    m_session.announcedSave.reset();
    m_blockEntry = nullptr;
    // An empty line asks nothing and gets nothing.
    if (request.text.isEmpty())
        return;
    handleLine(request.text);
    answerIfSilent(framesBefore, deferredBefore);
    // The online list of the other processes follows marking and review.
    m_services.online.refresh(this);
    if (m_session.loggedIn())
        m_loginDeadline.stop();
}

void ClientConnection::answerIfSilent(quint64 framesBefore, int deferredBefore)
{
    if (m_closing || m_framesSent != framesBefore || m_deferredReplies != deferredBefore)
        return;
    sendText(malformedReply());
}

void ClientConnection::handleBlock(const DecodedRequest &request)
{
    BlockHandler handler = std::move(m_blockHandler);
    const AnnouncedSave announced = m_session.announcedSave.value_or(AnnouncedSave{});
    const HandlerEntry *entry = std::exchange(m_blockEntry, nullptr);
    endBlockWait();
    if (!handler || !m_session.loggedIn())
        return;
    if (entry && !mayRun(entry->access)) {
        if (!m_closing)
            sendText(entry->refusal);
        return;
    }
    const QString command = fromGbk(request.text);
    RequestContext context(m_services, *this, SplitFields(command, QLatin1Char('&')));
    handler(context, ReceivedBlock{command, request.body, announced});
}

void ClientConnection::handleLine(const QByteArray &line)
{
    const QString text = fromGbk(line);
    const QStringList fields = SplitFields(text, QLatin1Char('&'));
    const HandlerEntry *entry = m_handlers.find(fields);
    const bool open = entry && entry->access == Access::Anyone;
    if (!m_session.loggedIn() && !open) {
        sendText(notLoggedInReply());
        return;
    }
    if (!entry) {
        // Only the first word is logged: any other field may hold a password
        // (a misspelt login or password change), and so may a first word the
        // server does not know, so it is cut short.
        qCInfo(lcServer) << "connection" << m_id << "sent an unknown request" << fields.value(0).left(20);
        sendText(malformedReply());
        return;
    }
    if (!mayRun(entry->access)) {
        if (m_closing)
            return;
        qCInfo(lcServer) << m_session.user << "may not run" << entry->name;
        sendText(entry->refusal);
        return;
    }
    qCDebug(lcServer) << "connection" << m_id << "of" << m_session.user << "runs" << entry->name;
    RequestContext context(m_services, *this, fields);
    m_running = entry;
    entry->handle(context);
    m_running = nullptr;
}

Session &RequestContext::session()
{
    return m_connection.session();
}

void RequestContext::reply(const QString &text)
{
    m_connection.sendText(text);
}

void RequestContext::replyBytes(const QByteArray &payload)
{
    m_connection.sendFrame(payload);
}

void RequestContext::expectBlock(const QString &word, BlockHandler handler)
{
    static const QString suffix = QStringLiteral("_login_success");
    AnnouncedSave save;
    save.word = word.endsWith(suffix) ? word.chopped(suffix.size()) : word;
    m_connection.session().announcedSave = save;
    m_connection.expectBlock(std::move(handler));
    m_connection.sendText(word);
}

void RequestContext::expectBlock(const AnnouncedSave &save, BlockHandler handler)
{
    m_connection.session().announcedSave = save;
    m_connection.expectBlock(std::move(handler));
    m_connection.sendText(save.word + QStringLiteral("_login_success"));
}

void RequestContext::expectBlock(const AnnouncedSave &save, const QString &answer, BlockHandler handler)
{
    m_connection.session().announcedSave = save;
    m_connection.expectBlock(std::move(handler));
    m_connection.sendText(answer);
}

std::shared_ptr<DeferredReply> RequestContext::deferReply()
{
    return std::make_shared<DeferredReply>(m_connection);
}

DeferredReply::DeferredReply(ClientConnection &connection) : m_guard(&connection), m_connection(&connection)
{
    connection.beginDeferredReply();
}

DeferredReply::~DeferredReply()
{
    if (!m_done)
        reply(ClientConnection::malformedReply());
}

ClientConnection *DeferredReply::connection() const
{
    return m_guard ? m_connection : nullptr;
}

void DeferredReply::reply(const QString &text)
{
    replyBytes(toGbk(text));
}

void DeferredReply::replyBytes(const QByteArray &payload)
{
    if (m_done)
        return;
    if (ClientConnection *target = connection())
        target->sendFrame(payload);
    finish();
}

void DeferredReply::finish()
{
    m_done = true;
    if (ClientConnection *target = connection())
        target->endDeferredReply();
}

} // namespace moheng::server
