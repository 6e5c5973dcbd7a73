/*
 * A loopback listener on a port the system picks. The newest accepted socket becomes the client,
 * and its incoming bytes are appended to m_received. The wait helpers poll that while
 * QTest::qWaitFor runs the event loop.
 */
#include "uisupport/scriptedpeer.h"

#include "core/request.h"

#include <QTest>

ScriptedPeer::ScriptedPeer(QObject *parent) : QObject(parent)
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            m_client = socket;
            // A new client starts with an empty record of received bytes.
            m_received.clear();
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { m_received += socket->readAll(); });
        }
    });
}

bool ScriptedPeer::waitForClient(int timeoutMs)
{
    return QTest::qWaitFor([this] { return hasClient(); }, timeoutMs);
}

bool ScriptedPeer::waitForReceived(const QByteArray &needle, int timeoutMs)
{
    return QTest::qWaitFor([this, &needle] { return m_received.contains(needle); }, timeoutMs);
}

void ScriptedPeer::write(const QByteArray &bytes)
{
    // With no client connected, written bytes are dropped.
    if (m_client) {
        m_client->write(bytes);
        m_client->flush();
    }
}

void ScriptedPeer::writeFrame(const QByteArray &payload)
{
    write(moheng::encodeFrame(payload));
}

void ScriptedPeer::closeClient()
{
    if (m_client)
        m_client->close();
}
