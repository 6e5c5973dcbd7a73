/*
 * A blocking protocol client over QTcpSocket. Outgoing lines and blocks are built by moheng's
 * request builders and written by sendRaw, which waits until the socket has flushed them. Incoming
 * bytes are fed into a TCiaBuffer whose received callback appends each completed frame to
 * m_frames. fill reads the socket until a frame is queued or the time runs out, and nextFrame and
 * nextText take frames in arrival order. connectTo calls close first, which drops the socket, any
 * partial frame and any queued frames, so nothing carries over between connections.
 */
#include "support/wireclient.h"

#include "core/ciabuffer.h"
#include "core/gbk.h"
#include "core/request.h"

#include <QDeadlineTimer>
#include <QTcpSocket>

WireClient::WireClient() : m_buffer(std::make_unique<TCiaBuffer>())
{
    // The callback captures this; m_buffer is owned by the client, so it cannot call back after
    // the client is gone.
    m_buffer->setOnReceived([this](TCiaBuffer *buffer) { m_frames.append(buffer->ReceiveStr()); });
}

WireClient::~WireClient() = default;

bool WireClient::connectTo(quint16 port, const QString &host, int timeoutMs)
{
    close();
    m_socket = std::make_unique<QTcpSocket>();
    m_socket->connectToHost(host, port);
    // Blocks up to timeoutMs; on failure the socket stays in m_socket, but isConnected reports
    // false.
    return m_socket->waitForConnected(timeoutMs);
}

bool WireClient::isConnected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void WireClient::close()
{
    if (m_socket) {
        // abort drops unsent data at once instead of waiting for a graceful close.
        m_socket->abort();
        m_socket.reset();
    }
    m_buffer->clear();
    m_frames.clear();
}

bool WireClient::sendRaw(const QByteArray &bytes)
{
    if (!isConnected())
        return false;
    // A short write counts as failure. The loop then waits, up to 5 s at a time, until Qt's write
    // buffer is empty, so the bytes have been handed to the system before true is returned.
    if (m_socket->write(bytes) != bytes.size())
        return false;
    while (m_socket->bytesToWrite() > 0) {
        if (!m_socket->waitForBytesWritten(5000))
            return false;
    }
    return true;
}

bool WireClient::sendLine(const QStringList &fields)
{
    const moheng::RequestLine line = moheng::buildRequestLine(fields);
    // When the builder refuses the fields, nothing is sent.
    return line.ok() && sendRaw(line.bytes);
}

bool WireClient::sendBlock(const QString &command, const QByteArray &body)
{
    const moheng::BlockRequest block = moheng::buildBlockRequest(command, body);
    // The count goes first; if its write fails, the payload is not attempted.
    return sendRaw(block.count) && sendRaw(block.payload);
}

bool WireClient::fill(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // Returns true as soon as a frame is queued, including one completed by bytes read before this
    // call.
    while (m_frames.isEmpty()) {
        if (!m_socket)
            return false;
        // Waits only when the socket holds no unread bytes; a closed socket with nothing left
        // fails at once.
        if (m_socket->bytesAvailable() == 0) {
            if (m_socket->state() != QAbstractSocket::ConnectedState)
                return false;
            // Remaining time is clamped at 0; on a timeout the loop ends with no frame queued.
            if (!m_socket->waitForReadyRead(int(qMax<qint64>(deadline.remainingTime(), 0))))
                return !m_frames.isEmpty();
        }
        const QByteArray bytes = m_socket->readAll();
        m_buffer->Add(bytes.constData(), bytes.size());
        // Bytes that arrive but complete no frame still end the wait once the deadline has passed.
        if (m_frames.isEmpty() && deadline.hasExpired())
            return false;
    }
    return true;
}

QByteArray WireClient::nextFrame(int timeoutMs)
{
    if (!fill(timeoutMs))
        return {};
    // Frames leave in the order the buffer completed them.
    return m_frames.takeFirst();
}

QString WireClient::nextText(int timeoutMs)
{
    const QByteArray frame = nextFrame(timeoutMs);
    // A frame that arrived but is empty or cannot be decoded gives an empty, non-null string, so
    // callers can tell "no reply" (null) from "empty reply".
    if (frame.isNull())
        return {};
    QString text = moheng::fromGbk(frame);
    if (text.isNull())
        text = QLatin1String("");
    return text;
}

bool WireClient::noFrameWithin(int ms)
{
    // fill leaves a received frame in m_frames, so a later nextFrame still returns it.
    return !fill(ms);
}

bool WireClient::waitForClosedByServer(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // Returns true at once when there is no socket or it is no longer connected. Bytes read while
    // waiting are fed to the buffer, so frames sent just before the close are kept; each wait
    // lasts at least 1 ms.
    while (m_socket && m_socket->state() == QAbstractSocket::ConnectedState) {
        if (deadline.hasExpired())
            return false;
        if (m_socket->waitForReadyRead(int(qMax<qint64>(deadline.remainingTime(), 1)))) {
            const QByteArray bytes = m_socket->readAll();
            m_buffer->Add(bytes.constData(), bytes.size());
        }
    }
    return true;
}

QString WireClient::login(const QString &user, const QString &password, int timeoutMs)
{
    if (!sendLine({QStringLiteral("teacherlogin"), user, password}))
        return {};
    return nextText(timeoutMs);
}

std::unique_ptr<WireClient> WireClient::loggedIn(quint16 port, const QString &user, const QString &password)
{
    auto client = std::make_unique<WireClient>();
    // Success is judged only by the "loginsuccess&" prefix; a null reply fails the check as well.
    if (!client->connectTo(port) || !client->login(user, password).startsWith(QLatin1String("loginsuccess&")))
        return nullptr;
    return client;
}

QString WireClient::ask(const QStringList &fields, int timeoutMs)
{
    return sendLine(fields) ? nextText(timeoutMs) : QStringLiteral("<not sent>");
}

QString WireClient::askHeaded(const QStringList &fields, const QString &word, int timeoutMs)
{
    const QString reply = ask(fields, timeoutMs);
    const moheng::HeadedReply headed = moheng::parseHeadedReply(reply);
    // A null reply comes back as "<>".
    return headed.word == word ? headed.body : QLatin1Char('<') + reply + QLatin1Char('>');
}

QString WireClient::saveList(const QString &word, const QString &command, const QString &body)
{
    // The announce is "word&save" once sendLine joins the fields; anything other than the exact
    // "_login_success" word stops the exchange before the block is sent.
    const QString answer = ask({word, QStringLiteral("save")});
    if (answer != word + QStringLiteral("_login_success"))
        return QStringLiteral("<announce answered ") + answer + QLatin1Char('>');
    if (!sendBlock(command, moheng::toGbk(body)))
        return QStringLiteral("<block not sent>");
    return nextText();
}
