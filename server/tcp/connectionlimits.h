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
    // A client that waits for each reply before its next request (as every
    // window does) never meets the marks, so they can be low: what a
    // flooding client gets answered before it is held back is the marks plus
    // the system's buffers, and each answer costs the event thread.
    qint64 replyHighWater = 128 * 1024;
    qint64 replyLowWater = 32 * 1024;
    qint64 replyHardLimit = 64 * 1024 * 1024;
    // The system's send buffer of each connection (0: the system's own
    // choice). The system grows it to megabytes for a client that does not
    // read, all of it requests the server has had to answer before the high
    // water mark is even reached; a fixed size stops such a client sooner,
    // and is plenty for a local network.
    int socketSendBuffer = 256 * 1024;
    // Requests handled per second on one connection, in bursts of up to a
    // second's worth. A marker sends one every few seconds; a client that
    // pipelines as fast as it can would otherwise have the one event thread
    // answer it until the system's buffers are full (tens of thousands of
    // requests for small replies) before the high water mark holds it back.
    int maxRequestsPerSecond = 1000;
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
