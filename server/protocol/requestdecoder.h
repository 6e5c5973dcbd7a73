#pragma once
// Cuts the bytes a client sent into requests. Two shapes arrive on a
// connection: request lines (GBK text ending in LF, normally CR LF) and,
// right after the server has answered an announce with a word ending in
// "_login_success", one block request (4-byte little-endian count N, then N
// bytes: the command padded with spaces to 40 bytes, then the body).
//
// The decoder is a pure function of the bytes received so far: the
// connection only buffers and dispatches, so every framing case can be tested
// by feeding split and merged chunks.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace moheng::server {

struct DecoderLimits
{
    // A request line longer than this (without its line end) is refused.
    qsizetype maxLineLength = 64 * 1024;
    // A block count above this is refused. It stays below 0x04000000 so that
    // four bytes of printable text (a request line sent where a block was
    // expected) can never be mistaken for a block count.
    qsizetype maxBlockLength = 32 * 1024 * 1024;
};

struct DecodedRequest
{
    enum class Kind { Line, Block };
    Kind kind = Kind::Line;
    // Line: the GBK bytes without the line end. Block: the command, taken from
    // the first 40 bytes (or all of a shorter block) with padding spaces removed.
    QByteArray text;
    // Block only: the bytes after the 40-byte command.
    QByteArray body;
};

struct DecodeResult
{
    enum class Status { Ok, Incomplete, Error };
    Status status = Status::Incomplete;
    // Ok: bytes the request took from the input, line end or count included.
    qsizetype size = 0;
    // Ok: the request. Incomplete: only its kind, so the connection knows
    // which deadline the unfinished request runs against.
    DecodedRequest request;
    // Error: why the input cannot be a request (for the log, never sent back).
    QString error;
};

// Decodes the first request at the start of bytes. With expectBlock a block
// request is read; if the first four bytes cannot be a block count (too
// large) but form the start of a request line, the line is decoded instead,
// so a client that gave up its save still gets its next request answered.
// The connection keeps expectBlock on from an announce until the block has
// come (or its deadline passed), even after a line cancelled the save, so a
// late block is cut by its count and never read as the start of a line.
DecodeResult decodeRequest(QByteArrayView bytes, bool expectBlock, const DecoderLimits &limits = {});

} // namespace moheng::server
