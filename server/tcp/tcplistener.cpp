/*
 * Accepts every pending socket, sets its options, wraps it in a ClientConnection and holds each
 * peer address to the connection cap of the limits given by setLimits. m_perAddress counts the
 * open connections per address: raised when one is accepted, lowered by that connection's closed
 * signal.
 */
#include "server/tcp/tcplistener.h"

#include "server/serverlog.h"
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

QString TcpListener::tooManyConnectionsReply()
{
    return QStringLiteral("来自同一地址的连接过多");
}

void TcpListener::acceptConnections()
{
    // Drains all the connections pending at one newConnection signal.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // The client's keep-alive probes need an answering peer; ours lets a
        // dead client's connection (and its online entry) end as well.
        socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        if (m_limits.socketSendBuffer > 0)
            socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, m_limits.socketSendBuffer);
        // Built before the cap check, since the peer address and the refusal reply go through the
        // connection.
        auto *connection = new ClientConnection(socket, m_services, m_handlers, m_limits, this);
        const QString address = connection->peerAddress();
        // The reference creates a zero entry for a new address.
        int &open = m_perAddress[address];
        if (open >= m_limits.maxConnectionsPerAddress) {
            qCWarning(lcServer) << "connection from" << address << "refused: already" << open << "open";
            connection->sendText(tooManyConnectionsReply());
            connection->close();
            // A refused first connection (a cap of 0) must not leave that zero entry behind.
            if (open == 0)
                m_perAddress.remove(address);
            continue;
        }
        // A refused connection is never counted and hooks no closed handler, so it cannot lower
        // the count.
        ++open;
        connect(connection, &ClientConnection::closed, this, [this, address] {
            auto it = m_perAddress.find(address);
            // The entry goes when its count falls to zero. Example: cap 3, a fourth connection
            // from one address is refused until one of the three closes.
            if (it != m_perAddress.end() && --*it <= 0)
                m_perAddress.erase(it);
        });
    }
}

} // namespace moheng::server
