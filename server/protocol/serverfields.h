#pragma once
// The fields of the administrator's server requests: the server switches of
// one target ("setting&servercfg&YuMingSvrCfg&TARGET",
// "setting&servercfg&YuMingSvrCfgSave&TARGET&RECORDS") and a new hosted
// marking server ("setting&yuming&NewYuMing&DOMAIN&SCHOOL"), read into what
// they ask for or refused with the reason. The fields are the request line
// already split on "&".
//
// The hosted-server list travels as "<ym>N;DOMAIN;SCHOOL;DATE</ym>" records
// without escaping, so a value holding a separator would break every later
// record: such a value is refused here.
//
// Pure functions: no storage, no sockets.

#include "server/protocol/adminbodies.h"
#include "server/storage/serverconfigstore.h"

#include <QString>
#include <QStringList>

namespace moheng::server {

// "test" when the client is connected by address, else the host name it used.
constexpr int MaxTargetLength = 253;
constexpr int MaxDomainLength = 253;
constexpr int MaxSchoolLength = 100;

struct ServerOptionsSave
{
    QString target;
    ServerOptionValues values;
    bool operator==(const ServerOptionsSave &other) const = default;
};

struct NewHostedServer
{
    QString domain; // trimmed, no blanks
    QString school; // trimmed
    bool operator==(const NewHostedServer &other) const = default;
};

// "YuMingSvrCfg": the target, not blank and at most 253 characters.
BodyResult<QString> decodeServerOptionsTarget(const QStringList &fields);
// "YuMingSvrCfgSave": exactly five fields, a target as above and the records
// of parseServerOptions (servercfgtext.h).
BodyResult<ServerOptionsSave> decodeServerOptionsSave(const QStringList &fields);
// "NewYuMing": exactly five fields; a domain of at most 253 characters
// without blanks and a school of at most 100, neither empty.
BodyResult<NewHostedServer> decodeNewHostedServer(const QStringList &fields);

} // namespace moheng::server
