#include "server/tcp/tcplistener.h"

#include "server/tcp/clientconnection.h"

#include <QTcpSocket>

namespace moheng::server {

TcpListener::TcpListener(ServerServices &services, const HandlerTable &handlers, QObject *parent)
    : QObject(parent), m_services(services), m_handlers(handlers)
{
    connect(&m_server, &QTcpServer::newConnection, this, &TcpListener::acceptConnections);
}

bool TcpListener::listen(const QHostAddress &address, quint16 port)
{
    return m_server.listen(address, port);
}

void TcpListener::acceptConnections()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // The client's keep-alive probes need an answering peer; ours lets a
        // dead client's connection (and its online entry) end as well.
        socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto *connection = new ClientConnection(socket, m_services, m_handlers, this);
        connection->setDecoderLimits(m_limits);
    }
}

} // namespace moheng::server
