/*
 * Builds the SOCKS 4 connect request byte by byte and classifies the proxy's 8-byte reply.
 */
#include "net/socks4.h"

#include <QtEndian>

namespace moheng::socks4 {

QByteArray connectRequest(const QHostAddress &target, quint16 port, const QByteArray &userId)
{
    QByteArray request;
    request.append(char(4));
    request.append(char(1));
    char be[4];
    // Port and address are written in network order; only the first 2 bytes of be hold the port.
    qToBigEndian(port, be);
    request.append(be, 2);
    qToBigEndian(target.toIPv4Address(), be);
    request.append(be, 4);
    request.append(userId);
    request.append(char(0));
    return request;
}

Reply parseReply(const QByteArray &bytes)
{
    // Fewer than 8 bytes means more must be awaited. A first byte other than 0 is malformed, and
    // any code other than 90 is a refusal.
    if (bytes.size() < ReplySize)
        return Reply::Incomplete;
    if (bytes.at(0) != 0)
        return Reply::Malformed;
    return quint8(bytes.at(1)) == 90 ? Reply::Granted : Reply::Refused;
}

} // namespace moheng::socks4
