#pragma once
// SOCKS 4 is the proxy protocol the client speaks (Qt offers only SOCKS 5).
// Request: VN=4, CD=1 (connect), DSTPORT (2 bytes, network order),
// DSTIP (4 bytes), USERID, NUL. Reply: 8 bytes, VN=0 and CD=90 when granted.

#include <QByteArray>
#include <QHostAddress>

namespace moheng::socks4 {

constexpr int ReplySize = 8;
enum class Reply { Incomplete, Granted, Refused, Malformed };

QByteArray connectRequest(const QHostAddress &target, quint16 port, const QByteArray &userId = {});
// Reads the reply from the first bytes received from the proxy.
Reply parseReply(const QByteArray &bytes);

} // namespace moheng::socks4
