#include "server/storage/markingstore.h"

#include <QAtomicInteger>
#include <QRandomGenerator>

namespace moheng::server {

quint32 processToken()
{
    // Below 2^30: the id stays a positive 64-bit integer in the database,
    // and the token fits PostgreSQL's 32-bit advisory lock keys.
    static const quint32 token = QRandomGenerator::system()->bounded(1u, 1u << 30);
    return token;
}

quint64 nextConnectionId()
{
    static QAtomicInteger<quint64> counter;
    return (quint64(processToken()) << 32) | (counter.fetchAndAddRelaxed(1) + 1);
}

} // namespace moheng::server
