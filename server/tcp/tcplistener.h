#pragma once
// Accepts marking-client connections and gives each its ClientConnection.

#include "server/handlers/requestcontext.h"
#include "server/protocol/requestdecoder.h"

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
    void setDecoderLimits(const DecoderLimits &limits) { m_limits = limits; }

private:
    void acceptConnections();

    ServerServices &m_services;
    const HandlerTable &m_handlers;
    DecoderLimits m_limits;
    QTcpServer m_server;
};

} // namespace moheng::server
