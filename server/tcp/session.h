#pragma once
// What the server knows about the user of one connection.

#include "server/storage/storage.h"

#include <QDateTime>
#include <QString>

namespace moheng::server {

struct Session
{
    QString user; // empty until a login succeeds
    Role role = Role::Marker;
    QString address;     // the peer's address
    QDateTime loginTime; // UTC
    QString host;        // the server name a client addressed by name gave at login

    bool loggedIn() const { return !user.isEmpty(); }
};

} // namespace moheng::server
