#pragma once
// The session-closed handlers: a closed connection tells the user whether an
// active session was lost or a connection could not be made. Windows stay
// open; the user logs in again to reconnect.

#include "net/sessionstate.h"

#include <QObject>

#include <functional>

class ServerConnection;

class TUser : public QObject
{
    Q_OBJECT

public:
    using MessageSink = std::function<void(const QString &text)>;

    TUser(SessionValues &session, MessageSink showMessage, QObject *parent = nullptr);

    // Installed while the client runs.
    void WSocket1SessionClosed(ServerConnection *sender, int error);
    // Installed when the client exits: shows nothing.
    void WSocketNormalSessionClosed(ServerConnection *sender, int error);

    static QString lostMessage() { return QStringLiteral("与服务器连接断开!"); }
    static QString unreachableMessage() { return QStringLiteral("无法连接服务器!"); }

private:
    SessionValues &m_session;
    MessageSink m_showMessage;
};
