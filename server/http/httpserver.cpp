#include "server/http/httpserver.h"

#include "server/serverlog.h"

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
    case 505: return "HTTP Version Not Supported";
    }
    return "Unknown";
}

// One accepted socket: buffers input and answers requests in order.
class HttpConnection : public QObject
{
public:
    HttpConnection(QTcpSocket *socket, const HttpServer &server, const HttpLimits &limits, int idleTimeoutMs)
        : QObject(socket), m_socket(socket), m_server(server), m_limits(limits)
    {
        m_idle.setSingleShot(true);
        m_idle.setInterval(idleTimeoutMs);
        connect(&m_idle, &QTimer::timeout, this, [this] { finish(); });
        connect(socket, &QTcpSocket::readyRead, this, [this] { readInput(); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        m_idle.start();
    }

private:
    void readInput()
    {
        if (m_closing)
            return;
        m_idle.start();
        m_input.append(m_socket->readAll());
        while (!m_closing) {
            const HttpParseResult parsed = parseHttpRequest(m_input, m_limits);
            if (parsed.status == HttpParseResult::Status::Incomplete)
                return;
            if (parsed.status == HttpParseResult::Status::Error) {
                qCInfo(lcServer) << "web request refused:" << parsed.errorStatus << parsed.error;
                m_socket->write(HttpResponse::text(parsed.errorStatus, QString::fromLatin1(reasonPhrase(parsed.errorStatus)))
                                    .serialize(false));
                finish();
                return;
            }
            m_input.remove(0, parsed.size);
            const bool keepAlive = parsed.request.keepAlive();
            const HttpResponse response = m_server.respond(parsed.request);
            m_socket->write(response.serialize(keepAlive, parsed.request.method != "HEAD"));
            if (!keepAlive)
                finish();
        }
    }

    void finish()
    {
        m_closing = true;
        m_idle.stop();
        m_socket->disconnectFromHost();
    }

    QTcpSocket *m_socket;
    const HttpServer &m_server;
    HttpLimits m_limits;
    QByteArray m_input;
    QTimer m_idle;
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
    m_routes[path].insert(method, std::move(handler));
}

bool HttpServer::listen(const QHostAddress &address, quint16 port)
{
    return m_server.listen(address, port);
}

HttpResponse HttpServer::respond(const HttpRequest &request) const
{
    const auto route = m_routes.constFind(request.path);
    if (route == m_routes.cend())
        return HttpResponse::text(404, QStringLiteral("Not Found"));
    QByteArray method = request.method;
    if (method == "HEAD")
        method = "GET";
    const auto handler = route->constFind(method);
    if (handler == route->cend()) {
        HttpResponse response = HttpResponse::text(405, QStringLiteral("Method Not Allowed"));
        QList<QByteArray> allowed = route->keys();
        std::sort(allowed.begin(), allowed.end());
        response.extraHeaders.append({"Allow", allowed.join(", ")});
        return response;
    }
    return (*handler)(request);
}

void HttpServer::acceptConnections()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection())
        new HttpConnection(socket, *this, m_limits, m_idleTimeoutMs);
}

} // namespace moheng::server
