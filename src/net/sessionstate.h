#pragma once
// Values shared by every window of one client session: what the main window
// learnt at login and the state that chooses the message shown when the
// connection closes. One instance lives as long as the client; windows get it
// handed in, never from a global.

#include <QString>

enum class SessionState : int {
    Idle = 0,          // at start
    Active = 88,       // the main window got a reply of two or more fields
    LostReported = 99, // the loss of an active session has been reported
    Closing = 100,     // logout, or a refused login
};

struct SessionValues
{
    QString LoginUser;
    QString LoginPassword;
    bool IsManager = false;
    QString ServerAddress;
    QString ServerPort = QStringLiteral("6666");
    QString WebPort = QStringLiteral("80");
    SessionState State = SessionState::Idle;
};

// True only for exactly four "."-separated integers from 0 to 255.
bool IsDottedIPv4(const QString &text);
