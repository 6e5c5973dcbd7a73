#pragma once
// What one marking connection may cost the server. A client that is broken
// or hostile (never reads its replies, sends a line a byte a minute,
// announces a block and never sends it, never logs in) is slowed down or cut
// off instead of holding memory and sockets for ever. The defaults suit a
// real exam; every value is a server option (see server/README.md).

#include "server/protocol/requestdecoder.h"

#include <QtGlobal>

namespace moheng::server {

struct ConnectionLimits
{
    // Longest request line and largest block request.
    DecoderLimits decoder;
    // Replies queued for a client that does not read them: above the high
    // water mark the connection stops reading (and so stops answering) until
    // the queue has drained below the low water mark. The queue then holds
    // at most the high water mark plus one reply; a connection whose queue
    // is past the hard limit when a further frame is due (pushed messages to
    // a client that never reads) is closed.
    qint64 replyHighWater = 1024 * 1024;
    qint64 replyLowWater = 256 * 1024;
    qint64 replyHardLimit = 64 * 1024 * 1024;
    // A request line must arrive whole within this time of its first byte.
    int lineTimeoutMs = 30 * 1000;
    // The block request of a save must arrive whole within this time of the
    // announce being answered; a block that has not started by then is no
    // longer awaited, one that is still arriving closes the connection.
    int blockTimeoutMs = 120 * 1000;
    // A connection must log in within this time of connecting.
    int loginTimeoutMs = 60 * 1000;
    // Open marking connections from one address (a school behind one
    // address marks through it, so this is generous).
    int maxConnectionsPerAddress = 1000;
};

} // namespace moheng::server
