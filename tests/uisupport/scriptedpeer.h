#pragma once
// A scripted server on loopback for connection tests: it accepts one client,
// records the bytes it sends, and writes whatever the test tells it to.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

class ScriptedPeer : public QObject
{
    Q_OBJECT

public:
    explicit ScriptedPeer(QObject *parent = nullptr);
    quint16 port() const { return m_server.serverPort(); }
    // Waits until a client is connected.
    bool waitForClient(int timeoutMs = 5000);
    // Waits until the received bytes contain needle.
    bool waitForReceived(const QByteArray &needle, int timeoutMs = 5000);
    void write(const QByteArray &bytes);
    void writeFrame(const QByteArray &payload);
    void closeClient();
    QByteArray received() const { return m_received; }
    void clearReceived() { m_received.clear(); }
    bool hasClient() const { return m_client && m_client->state() == QAbstractSocket::ConnectedState; }

private:
    QTcpServer m_server;
    QPointer<QTcpSocket> m_client;
    QByteArray m_received;
};
