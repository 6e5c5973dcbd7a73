#pragma once
// The server's own small HTTP/1.1 server on QTcpServer: the socket side only
// buffers, cuts requests with parseHttpRequest and answers each through the
// route table. Persistent connections are kept within WebLimits: a request
// must arrive whole within its deadline, an idle connection is closed, an
// address may hold only so many connections, and a client that does not
// read its responses is not read either.

#include "server/http/httplimits.h"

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
    // A handler that answers later (a login, whose password is checked on a
    // worker thread). respond may be called once, from the event thread; the
    // connection answers nothing else until then.
    using Respond = std::function<void(const HttpResponse &response)>;
    using AsyncHandler
        = std::function<void(const HttpRequest &request, const QString &peerAddress, Respond respond)>;

    explicit HttpServer(QObject *parent = nullptr);

    // One handler per method and path (the path without its query).
    void addRoute(const QByteArray &method, const QByteArray &path, Handler handler);
    void addAsyncRoute(const QByteArray &method, const QByteArray &path, AsyncHandler handler);

    bool listen(const QHostAddress &address, quint16 port);
    quint16 port() const { return m_server.serverPort(); }
    QString errorString() const { return m_server.errorString(); }

    void setLimits(const WebLimits &limits) { m_limits = limits; }
    const WebLimits &limits() const { return m_limits; }

    // The response a request gets, found through the route table: 404 for an
    // unknown path, 405 (with Allow) for a known path and another method.
    // respond is called at once, or later for an asynchronous route.
    void respond(const HttpRequest &request, const QString &peerAddress, const Respond &respond) const;

private:
    void acceptConnections();

    QTcpServer m_server;
    QHash<QByteArray, QHash<QByteArray, AsyncHandler>> m_routes; // path -> method -> handler
    WebLimits m_limits;
    QHash<QString, int> m_perAddress; // open connections by peer address
};

} // namespace moheng::server
