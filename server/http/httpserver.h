#pragma once
// The server's own small HTTP/1.1 server on QTcpServer: the socket side only
// buffers, cuts requests with parseHttpRequest and answers each through the
// route table. Persistent connections are kept; an idle one is closed.

#include "server/http/httpparser.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

#include <functional>

namespace moheng::server {

struct HttpResponse
{
    int status = 200;
    QByteArray contentType = "text/plain; charset=utf-8";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> extraHeaders;

    static HttpResponse text(int status, const QString &text);
    QByteArray serialize(bool keepAlive, bool withBody = true) const;
};

class HttpServer : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<HttpResponse(const HttpRequest &request)>;

    explicit HttpServer(QObject *parent = nullptr);

    // One handler per method and path (the path without its query).
    void addRoute(const QByteArray &method, const QByteArray &path, Handler handler);

    bool listen(const QHostAddress &address, quint16 port);
    quint16 port() const { return m_server.serverPort(); }
    QString errorString() const { return m_server.errorString(); }

    void setLimits(const HttpLimits &limits) { m_limits = limits; }
    void setIdleTimeout(int ms) { m_idleTimeoutMs = ms; }

    // The response a request gets, found through the route table: 404 for an
    // unknown path, 405 (with Allow) for a known path and another method.
    HttpResponse respond(const HttpRequest &request) const;

private:
    void acceptConnections();

    QTcpServer m_server;
    QHash<QByteArray, QHash<QByteArray, Handler>> m_routes; // path -> method -> handler
    HttpLimits m_limits;
    int m_idleTimeoutMs = 30000;
};

} // namespace moheng::server
