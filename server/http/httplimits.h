#pragma once
// What one web connection may cost the server: the parser's size caps, a
// total deadline per request (from its first byte to its last, so a client
// that sends a byte now and then cannot keep a request open), an idle time
// between requests and a cap on connections per address.

#include "server/http/httpparser.h"

namespace moheng::server {

struct WebLimits
{
    HttpLimits parser;
    int requestTimeoutMs = 10 * 1000;
    int idleTimeoutMs = 30 * 1000;
    int maxConnectionsPerAddress = 1000;
    // Responses queued for a client that does not read them: above this the
    // connection stops reading requests until they have gone out.
    qint64 replyHighWater = 1024 * 1024;
};

} // namespace moheng::server
