#pragma once
// Accepts marking-client connections and gives each its ClientConnection,
// within the per-address cap of ConnectionLimits.

#include "server/handlers/requestcontext.h"
#include "server/tcp/connectionlimits.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

namespace moheng::server {

class HandlerTable;

class TcpListener : public QObject
{
    Q_OBJECT

public:
    TcpListener(ServerServices &services, const HandlerTable &handlers, QObject *parent = nullptr);

    bool listen(const QHostAddress &address, quint16 port);
    quint16 port() const { return m_server.serverPort(); }
    QString errorString() const { return m_server.errorString(); }
    void setLimits(const ConnectionLimits &limits) { m_limits = limits; }

    // The one-field reply to a connection over the per-address cap (longer
    // than 5 bytes, so the client shows it and closes).
    static QString tooManyConnectionsReply();

private:
    void acceptConnections();

    ServerServices &m_services;
    const HandlerTable &m_handlers;
    ConnectionLimits m_limits;
    QTcpServer m_server;
    QHash<QString, int> m_perAddress; // open connections by peer address
};

} // namespace moheng::server
