/*
 * Drives the client's single TCP link through a QTcpSocket, optionally through a SOCKS 4 proxy,
 * and turns socket signals into the three Event callbacks that windows install. Connect starts an
 * attempt. onSocketConnected either reports the session at once or starts the proxy handshake, and
 * onReadyRead consumes the proxy's reply before any byte reaches a window. bind makes one
 * TCiaBuffer the receiver, so the data-available Event becomes receiveInto, which drains the
 * socket into that buffer until it is empty or a frame handler rebinds; scheduleReceive then
 * serves the new owner. onSocketUnconnected ends the attempt, drops any half frame and runs the
 * failure and close callbacks.
 */
#include "net/serverconnection.h"

#include "core/gbk.h"
#include "net/socks4.h"

#include <QHostInfo>
#include <QTcpSocket>
#include <QTimer>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstring>

ServerConnection::ServerConnection(QObject *parent) : QObject(parent), m_socket(new QTcpSocket(this))
{
    connect(m_socket, &QTcpSocket::connected, this, &ServerConnection::onSocketConnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &ServerConnection::onReadyRead);
    // Errors are stored offset by one so that 0 keeps meaning no error, even for
    // ConnectionRefusedError, whose enum value is 0. onSocketUnconnected passes this value to the
    // callbacks.
    connect(m_socket, &QTcpSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError error) { m_lastError = int(error) + 1; });
    // Only the unconnected, lookup and connecting states are mapped here. SocksConnected and
    // Connected are set by onSocketConnected and by the proxy reply, because a TCP connection
    // alone may still be waiting on the proxy.
    connect(m_socket, &QTcpSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::UnconnectedState)
            onSocketUnconnected();
        else if (state == QAbstractSocket::HostLookupState || state == QAbstractSocket::ConnectingState)
            setState(Connecting);
    });
}

ServerConnection::~ServerConnection()
{
    // Closing while being destroyed must not call back into windows.
    m_onSessionClosed = nullptr;
    m_onSessionConnected = nullptr;
    m_onDataAvailable = nullptr;
    // Cutting the socket's signals before abort keeps stateChanged from reaching
    // onSocketUnconnected while this object is being destroyed.
    m_socket->disconnect(this);
    m_socket->abort();
}

void ServerConnection::setState(State state)
{
    // A repeated state emits nothing, so each transition reaches stateChanged listeners once.
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

bool ServerConnection::setSocks(const QString &level, const QString &server, const QString &port)
{
    bool portOk = false;
    const int number = port.toInt(&portOk);
    // Only level "4" with a port from 1 to 65535 is accepted. For example, port "70000" or "abc"
    // returns false and leaves the previous settings as they were.
    if (level != QLatin1String("4") || server.isEmpty() || !portOk || number <= 0 || number > 65535)
        return false;
    m_socksLevel = level;
    m_socksServer = server;
    m_socksPort = port;
    return true;
}

void ServerConnection::clearSocks()
{
    m_socksLevel.clear();
    m_socksServer.clear();
    m_socksPort.clear();
}

void ServerConnection::Connect()
{
    // A Connect made while an attempt is open or established is ignored. m_attemptOpen is cleared
    // only in onSocketUnconnected.
    if (m_attemptOpen)
        return;
    m_attemptOpen = true;
    // Per-attempt state is reset so that an earlier session's report flag, error code or proxy
    // reply cannot carry into this attempt.
    m_reportedConnected = false;
    m_lastError = 0;
    m_socksDone = false;
    m_socksReply.clear();
    m_early.clear();
    // The proxy choice is fixed for the whole attempt; a later setSocks takes effect at the next
    // Connect.
    m_viaSocks = !m_socksLevel.isEmpty();
    setState(Connecting);
    const QString host = m_viaSocks ? m_socksServer : m_addr;
    // A port that is not a number becomes 0 through toUInt.
    const quint16 port = quint16((m_viaSocks ? m_socksPort : m_port).trimmed().toUInt());
    m_socket->connectToHost(host, port);
}

void ServerConnection::onSocketConnected()
{
    applyKeepAlive();
    // Through a proxy the TCP link only reaches the proxy. The session is reported later, when
    // onReadyRead sees a granted reply.
    if (m_viaSocks) {
        setState(SocksConnected);
        startSocksHandshake();
        return;
    }
    setState(Connected);
    // This flag stops onSocketUnconnected from reporting a failed connect for a session that was
    // already announced.
    m_reportedConnected = true;
    if (m_onSessionConnected)
        m_onSessionConnected(this, 0);
}

void ServerConnection::applyKeepAlive()
{
    // KeepAliveOption only switches keep-alive on, so the idle time and probe interval are also
    // set with setsockopt. TCP_KEEPIDLE and TCP_KEEPINTVL take seconds, so 8000 ms becomes 8.
    m_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    const qintptr fd = m_socket->socketDescriptor();
    if (fd < 0)
        return;
    const int on = 1;
    const int idle = KeepAliveTimeMs / 1000;
    const int interval = KeepAliveIntervalMs / 1000;
    ::setsockopt(int(fd), SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(int(fd), IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(int(fd), IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
}

// Reads a TCP-level option given in seconds and returns it in milliseconds, so 8 becomes 8000 and
// can be compared with KeepAliveTimeMs. It returns -1 when there is no socket or getsockopt fails.
static int readTcpOption(qintptr fd, int option)
{
    if (fd < 0)
        return -1;
    int value = 0;
    socklen_t size = sizeof value;
    if (::getsockopt(int(fd), IPPROTO_TCP, option, &value, &size) != 0)
        return -1;
    return value * 1000;
}

int ServerConnection::socketKeepAliveIdleMs() const
{
    return readTcpOption(m_socket->socketDescriptor(), TCP_KEEPIDLE);
}

int ServerConnection::socketKeepAliveIntervalMs() const
{
    return readTcpOption(m_socket->socketDescriptor(), TCP_KEEPINTVL);
}

void ServerConnection::startSocksHandshake()
{
    const QHostAddress literal(m_addr.trimmed());
    // A target that is an IPv4 literal goes out at once. Anything else, including an IPv6 literal,
    // is looked up.
    if (!literal.isNull() && literal.protocol() == QAbstractSocket::IPv4Protocol) {
        sendSocksRequest(literal);
        return;
    }
    // SOCKS 4 carries an IPv4 address, so the name is resolved here.
    QHostInfo::lookupHost(m_addr.trimmed(), this, [this](const QHostInfo &info) {
        // The lookup finishes later. If the socket has meanwhile left SocksConnected, the result
        // is dropped.
        if (m_state != SocksConnected)
            return;
        // The first IPv4 address found is used. With none, the attempt fails as host-not-found,
        // and abort leads to onSocketUnconnected.
        for (const QHostAddress &address : info.addresses()) {
            if (address.protocol() == QAbstractSocket::IPv4Protocol) {
                sendSocksRequest(address);
                return;
            }
        }
        m_lastError = int(QAbstractSocket::HostNotFoundError) + 1;
        m_socket->abort();
    });
}

void ServerConnection::sendSocksRequest(const QHostAddress &target)
{
    // The proxy is asked for the server's port m_port, while the TCP link itself uses m_socksPort.
    const quint16 port = quint16(m_port.trimmed().toUInt());
    m_socket->write(moheng::socks4::connectRequest(target, port));
}

void ServerConnection::onReadyRead()
{
    // Until the proxy grants the connection, incoming bytes are the proxy's reply and not data for
    // the window.
    if (m_viaSocks && !m_socksDone) {
        // Only the missing part of the 8-byte reply is read. Server data in the same segment
        // therefore stays in the socket for the bound buffer.
        m_socksReply.append(m_socket->read(moheng::socks4::ReplySize - m_socksReply.size()));
        switch (moheng::socks4::parseReply(m_socksReply)) {
        case moheng::socks4::Reply::Incomplete:
            return;
        case moheng::socks4::Reply::Granted:
            m_socksDone = true;
            setState(Connected);
            m_reportedConnected = true;
            if (m_onSessionConnected)
                m_onSessionConnected(this, 0);
            // Server data that arrived right behind the reply is handed on now, because readyRead
            // will not fire again for those bytes.
            if (m_socket->bytesAvailable() == 0)
                return;
            break;
        case moheng::socks4::Reply::Refused:
        case moheng::socks4::Reply::Malformed:
            // A refused reply and a malformed reply both end the attempt as a proxy refusal.
            m_lastError = int(QAbstractSocket::ProxyConnectionRefusedError) + 1;
            m_socket->abort();
            return;
        }
    }
    if (m_onDataAvailable)
        m_onDataAvailable(this, 0);
}

void ServerConnection::onSocketUnconnected()
{
    // Only the first unconnected state of an attempt reports. An abort, a close or a failed
    // connect all end here.
    if (!m_attemptOpen)
        return;
    m_attemptOpen = false;
    // The error is read before setState because a stateChanged listener may call Connect, which
    // resets m_lastError now that m_attemptOpen is false.
    const int error = m_lastError;
    setState(Closed);
    releaseStalePartial(m_bound);
    // A connect that never succeeded is reported through the connected callback with the error, or
    // with -1 when none was recorded. The closed callback runs in every case.
    if (!m_reportedConnected && m_onSessionConnected)
        m_onSessionConnected(this, error ? error : -1);
    if (m_onSessionClosed)
        m_onSessionClosed(this, error);
}

void ServerConnection::releaseStalePartial(TCiaBuffer *buffer)
{
    // The rest of a half-received frame will never come; a later session
    // must start at a length prefix.
    if (!buffer)
        return;
    // A corrupt buffer is emptied completely. Otherwise only its partial frame is taken out and
    // discarded.
    if (buffer->isCorrupt())
        buffer->clear();
    else
        buffer->takePartialFrame();
}

qint64 ServerConnection::SendStr(const QByteArray &ansiText)
{
    return Send(ansiText.constData(), ansiText.size());
}

qint64 ServerConnection::SendStr(const QString &text)
{
    return SendStr(moheng::toGbk(text));
}

qint64 ServerConnection::Send(const char *data, qint64 count)
{
    // Sending returns -1 unless the session is Connected, so nothing is sent to the proxy during
    // the handshake. An empty send also returns -1.
    if (m_state != Connected || count <= 0)
        return -1;
    return m_socket->write(data, count);
}

qint64 ServerConnection::Receive(char *buffer, qint64 size)
{
    if (size <= 0)
        return 0;
    // Bytes held in m_early are served first, up to size per call. The socket is read only once
    // m_early is empty.
    if (!m_early.isEmpty()) {
        const qint64 n = qMin<qint64>(size, m_early.size());
        std::memcpy(buffer, m_early.constData(), size_t(n));
        m_early.remove(0, n);
        return n;
    }
    return m_socket->read(buffer, size);
}

void ServerConnection::Close()
{
    m_socket->abort();
}

void ServerConnection::CloseDelayed()
{
    // Deferred to the event loop so that bind's corrupt handler can call it from inside a receive
    // without closing the socket under the running loop.
    QTimer::singleShot(0, this, [this] { m_socket->disconnectFromHost(); });
}

void ServerConnection::Flush()
{
    m_socket->flush();
}

moheng::RequestLine ServerConnection::sendRequest(const QStringList &fields)
{
    moheng::RequestLine line = moheng::buildRequestLine(fields);
    // A refused line comes back unsent, so the caller can name the offending field.
    if (line.ok())
        SendStr(line.bytes);
    return line;
}

void ServerConnection::sendBlock(const QString &command, const QByteArray &body)
{
    const moheng::BlockRequest block = moheng::buildBlockRequest(command, body);
    // The count and the payload go out as two writes, and each is dropped unless the session is
    // Connected.
    Send(block.count.constData(), block.count.size());
    Send(block.payload.constData(), block.payload.size());
}

void ServerConnection::bind(TCiaBuffer *buffer, TCiaBuffer::Handler frameHandler)
{
    // When ownership moves, a half-received frame is carried from the old buffer to the new one so
    // that it completes whole there. When the new buffer is null, the frame is discarded.
    if (buffer != m_bound && m_bound) {
        const QByteArray partial = m_bound->takePartialFrame();
        if (!partial.isEmpty() && buffer)
            buffer->Add(partial.constData(), partial.size());
    }
    m_bound = buffer;
    // Binding null detaches every window. Data then stays in the socket until a later bind.
    if (!buffer) {
        m_onDataAvailable = nullptr;
        return;
    }
    buffer->setMaxFrameLength(m_maxFrameLength);
    // A corrupt stream closes the connection from the event loop.
    buffer->setOnCorrupt([this](TCiaBuffer *) { CloseDelayed(); });
    buffer->setOnReceived(std::move(frameHandler));
    // A QPointer guards the buffer, so a buffer destroyed while still bound is skipped rather than
    // written to.
    QPointer<TCiaBuffer> target(buffer);
    m_onDataAvailable = [this, target](ServerConnection *, int) {
        if (target)
            receiveInto(*target);
    };
    // Frames kept while no handler was assigned are delivered now.
    buffer->DeliverFrames();
    scheduleReceive();
}

void ServerConnection::scheduleReceive()
{
    // Bytes already waiting in the socket raise no new signal, so the new
    // owner is served from the event loop.
    if (m_receiveScheduled || (m_early.isEmpty() && m_socket->bytesAvailable() == 0))
        return;
    m_receiveScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_receiveScheduled = false;
        // By the time this runs, the session may have closed or the window may have been unbound,
        // so both are checked.
        if (m_state == Connected && m_onDataAvailable)
            m_onDataAvailable(this, 0);
    });
}

void ServerConnection::receiveInto(TCiaBuffer &buffer)
{
    // A frame handler run by setBytesWritten may destroy the buffer, so its liveness is checked
    // after each step.
    QPointer<TCiaBuffer> alive(&buffer);
    // Read everything that has arrived: Qt signals new data only once.
    for (;;) {
        if (!alive || buffer.isCorrupt() || m_state != Connected)
            return;
        const qint64 available = m_early.size() + m_socket->bytesAvailable();
        if (available <= 0)
            return;
        // Data is read straight into the buffer's free space; setBytesWritten then cuts out and
        // delivers the complete frames.
        const qint64 n = Receive(buffer.MemoryWrite(), buffer.MemFree());
        if (n <= 0)
            return;
        buffer.setBytesWritten(n);
        if (!alive)
            return;
        buffer.ensureRoomForNextReceive();
        // A frame handler may have handed the connection to another window.
        if (m_bound != &buffer) {
            // The remaining bytes are left for the new owner, which is served from the event loop.
            scheduleReceive();
            return;
        }
    }
}
