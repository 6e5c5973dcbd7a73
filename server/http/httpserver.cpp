/*
 * Accepts TCP connections, counts them per peer address and gives each to an HttpConnection, which
 * cuts requests out of its buffer with parseHttpRequest and passes them one at a time to
 * HttpServer::respond. respond picks the handler by path and method; the handler answers at once
 * or later through the Respond callback, and the connection parses nothing further until then.
 * Each HttpConnection is a child of its socket, and the socket's destruction lowers its address's
 * count.
 */
#include "server/http/httpserver.h"

#include "server/serverlog.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace moheng::server {

namespace {

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Content Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    }
    return "Unknown";
}

// An IPv4 address reported as an IPv6-mapped one is written in dotted form, so a client counts
// against one per-address entry whichever way its socket reports it.
QString addressText(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address.toString();
}

// One accepted socket: buffers input and answers requests in order, one at
// a time (a response still being worked out holds up the next request).
class HttpConnection : public QObject
{
public:
    HttpConnection(QTcpSocket *socket, const HttpServer &server, const QString &peerAddress)
        : QObject(socket), m_socket(socket), m_server(server), m_limits(server.limits()), m_peer(peerAddress)
    {
        // Qt stops taking bytes from the system once this much waits unread.
        socket->setReadBufferSize(qMax<qint64>(64 * 1024, m_limits.parser.maxHeaderBytes));
        m_idle.setSingleShot(true);
        m_idle.setInterval(m_limits.idleTimeoutMs);
        connect(&m_idle, &QTimer::timeout, this, [this] { finish(); });
        // The whole request, from its first byte, within one deadline; a
        // byte now and then does not extend it.
        m_request.setSingleShot(true);
        m_request.setInterval(m_limits.requestTimeoutMs);
        connect(&m_request, &QTimer::timeout, this, [this] {
            qCInfo(lcServer) << "web request from" << m_peer << "did not arrive whole in time";
            refuse(408);
        });
        connect(socket, &QTcpSocket::readyRead, this, [this] { processInput(); });
        // Once the output queue is empty, parsing resumes if replyHighWater had paused it.
        connect(socket, &QTcpSocket::bytesWritten, this, [this] {
            if (m_socket->bytesToWrite() == 0)
                processInput();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        m_idle.start();
    }

private:
    // Either condition stops the parse loop; while a response is pending the timers are not
    // touched until answer runs the loop again.
    bool paused() const { return m_waiting || m_socket->bytesToWrite() > m_limits.replyHighWater; }

    void processInput()
    {
        while (!m_closing && !paused()) {
            const HttpParseResult parsed = parseHttpRequest(m_input, m_limits.parser);
            if (parsed.status == HttpParseResult::Status::Incomplete) {
                // Socket bytes move into m_input only while the parser wants more, 64 KiB at a
                // time, so pipelined requests wait in the socket's read buffer, whose size the
                // constructor caps.
                if (m_socket->bytesAvailable() > 0) {
                    m_input.append(m_socket->read(64 * 1024));
                    continue;
                }
                break;
            }
            if (parsed.status == HttpParseResult::Status::Error) {
                qCInfo(lcServer) << "web request refused:" << parsed.errorStatus << parsed.error;
                refuse(parsed.errorStatus);
                return;
            }
            // The request's bytes leave the buffer and its deadline stops before the handler runs,
            // so handler time is not charged to the request deadline.
            m_input.remove(0, parsed.size);
            m_request.stop();
            const bool keepAlive = parsed.request.keepAlive();
            // HEAD gets the GET handler's headers, Content-Length included, but no body.
            const bool withBody = parsed.request.method != "HEAD";
            // Set before respond, so a synchronous handler's answer clears it again and the loop
            // can go on; an asynchronous one leaves it set and the loop stops.
            m_waiting = true;
            // The callback may run after the socket, and with it this connection, has been
            // deleted; the QPointer turns that call into nothing.
            QPointer<HttpConnection> self(this);
            m_server.respond(
                parsed.request, m_peer, [self, keepAlive, withBody](const HttpResponse &response) {
                    if (self)
                        self->answer(response, keepAlive, withBody);
                });
        }
        if (m_closing || m_waiting)
            return;
        // Between requests only the idle timer runs; once a request has
        // started only its deadline does.
        if (m_input.isEmpty()) {
            m_request.stop();
            if (!m_idle.isActive())
                m_idle.start();
        } else {
            m_idle.stop();
            if (!m_request.isActive())
                m_request.start();
        }
    }

    void answer(const HttpResponse &response, bool keepAlive, bool withBody)
    {
        m_waiting = false;
        // A refusal or timeout may have closed the connection while the handler ran; its late
        // answer is dropped.
        if (m_closing)
            return;
        m_socket->write(response.serialize(keepAlive, withBody));
        if (!keepAlive) {
            // disconnectFromHost waits for the written response to go out before closing.
            finish();
            return;
        }
        // Not from inside the handler that answered.
        QMetaObject::invokeMethod(
            this, [this] { processInput(); }, Qt::QueuedConnection);
    }

    void refuse(int status)
    {
        if (m_closing)
            return;
        m_socket->write(
            HttpResponse::text(status, QString::fromLatin1(reasonPhrase(status))).serialize(false));
        finish();
    }

    void finish()
    {
        m_closing = true;
        m_idle.stop();
        m_request.stop();
        m_socket->disconnectFromHost();
    }

    QTcpSocket *m_socket;
    const HttpServer &m_server;
    WebLimits m_limits;
    QString m_peer;
    QByteArray m_input;
    QTimer m_idle;
    QTimer m_request;
    bool m_waiting = false;
    bool m_closing = false;
};

} // namespace

HttpResponse HttpResponse::text(int status, const QString &text)
{
    HttpResponse response;
    response.status = status;
    response.body = text.toUtf8();
    return response;
}

QByteArray HttpResponse::serialize(bool keepAlive, bool withBody) const
{
    // Content-Length is the body's size even when withBody is false, as a HEAD answer needs.
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    out += "Content-Type: " + contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Cache-Control: no-store\r\n";
    for (const auto &header : extraHeaders)
        out += header.first + ": " + header.second + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    if (withBody)
        out += body;
    return out;
}

HttpServer::HttpServer(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &HttpServer::acceptConnections);
}

void HttpServer::addRoute(const QByteArray &method, const QByteArray &path, Handler handler)
{
    // A synchronous handler becomes an asynchronous one that responds at once; the peer address is
    // ignored.
    addAsyncRoute(method, path,
        [handler = std::move(handler)](
            const HttpRequest &request, const QString &, Respond respond) { respond(handler(request)); });
}

void HttpServer::addAsyncRoute(const QByteArray &method, const QByteArray &path, AsyncHandler handler)
{
    m_routes[path].insert(method, std::move(handler));
}

bool HttpServer::listen(const QHostAddress &address, quint16 port)
{
    return m_server.listen(address, port);
}

void HttpServer::respond(const HttpRequest &request, const QString &peerAddress, const Respond &respond) const
{
    const auto route = m_routes.constFind(request.path);
    if (route == m_routes.cend()) {
        respond(HttpResponse::text(404, QStringLiteral("Not Found")));
        return;
    }
    QByteArray method = request.method;
    // HEAD is looked up as GET, so a path with only a POST handler answers HEAD with 405.
    if (method == "HEAD")
        method = "GET";
    const auto handler = route->constFind(method);
    if (handler == route->cend()) {
        HttpResponse response = HttpResponse::text(405, QStringLiteral("Method Not Allowed"));
        // The Allow list is the route's methods in sorted order, for example "GET, POST".
        QList<QByteArray> allowed = route->keys();
        std::sort(allowed.begin(), allowed.end());
        response.extraHeaders.append({"Allow", allowed.join(", ")});
        respond(response);
        return;
    }
    (*handler)(request, peerAddress, respond);
}

void HttpServer::acceptConnections()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        const QString address = addressText(socket->peerAddress());
        // operator[] creates a zero entry for a new address; the refusal path removes it again
        // when nothing is open, which happens only when the limit is zero or less.
        int &open = m_perAddress[address];
        if (open >= m_limits.maxConnectionsPerAddress) {
            qCWarning(lcServer) << "web connection from" << address << "refused: already" << open << "open";
            if (open == 0)
                m_perAddress.remove(address);
            // A refused socket gets a 503 and is deleted once it disconnects; it gets no
            // HttpConnection and was never counted.
            socket->write(HttpResponse::text(503, QStringLiteral("Service Unavailable")).serialize(false));
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            socket->disconnectFromHost();
            continue;
        }
        ++open;
        // The count falls when the socket is destroyed, which also destroys its HttpConnection,
        // and the entry goes at zero so the hash keeps no idle addresses.
        connect(socket, &QObject::destroyed, this, [this, address] {
            auto it = m_perAddress.find(address);
            if (it != m_perAddress.end() && --*it <= 0)
                m_perAddress.erase(it);
        });
        new HttpConnection(socket, *this, address);
    }
}

} // namespace moheng::server
