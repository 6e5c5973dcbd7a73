// Fuzzes the server's decoding of what clients send: the request stream
// (lines and block requests), the server-switch records of a save request
// and the cutting of administrator messages into frames.
//
// The first byte picks the cut points; the rest is the stream. The stream
// must decode to the same requests whole and cut into pieces, every size
// must lie inside the input, and every message frame must stay short.
#include "core/gbk.h"
#include "server/protocol/adminmessage.h"
#include "server/protocol/requestdecoder.h"
#include "server/protocol/servercfgtext.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <cstdlib>

using namespace moheng::server;

namespace {

const DecoderLimits Limits{64, 256};

struct Step
{
    int status;
    QByteArray text;
    QByteArray body;
    bool operator==(const Step &other) const = default;
};

// Decodes chunk by chunk; a block is expected after a line starting with "a".
QList<Step> decodeStream(const QByteArray &stream, const QList<qsizetype> &cuts)
{
    QList<Step> steps;
    QByteArray buffer;
    bool expectBlock = false;
    qsizetype from = 0;
    QList<qsizetype> ends = cuts;
    ends.append(stream.size());
    for (qsizetype end : ends) {
        buffer += stream.mid(from, end - from);
        from = end;
        for (;;) {
            const DecodeResult result = decodeRequest(buffer, expectBlock, Limits);
            if (result.status == DecodeResult::Status::Incomplete)
                break;
            if (result.status == DecodeResult::Status::Error) {
                steps.append({2, {}, {}});
                return steps;
            }
            if (result.size <= 0 || result.size > buffer.size())
                std::abort();
            buffer.remove(0, result.size);
            steps.append({int(result.request.kind), result.request.text, result.request.body});
            expectBlock = result.request.kind == DecodedRequest::Kind::Line && result.request.text.startsWith('a');
        }
    }
    return steps;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const unsigned seed = data[0];
    const QByteArray stream(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    QList<qsizetype> cuts;
    unsigned state = seed * 2654435761u + 1;
    for (qsizetype at = 0;;) {
        state = state * 1103515245u + 12345u;
        at += 1 + (state >> 16) % 9;
        if (at >= stream.size())
            break;
        cuts.append(at);
    }
    if (decodeStream(stream, {}) != decodeStream(stream, cuts))
        std::abort();

    const QString text = moheng::fromGbk(stream);
    if (const auto values = parseServerOptions(text)) {
        for (auto it = values->cbegin(); it != values->cend(); ++it) {
            if (it.key() < 1 || it.key() > ServerOptionCount)
                std::abort();
        }
        if (formatServerOptions(*values).size() < 7 * 12)
            std::abort();
    }
    for (const QByteArray &frame : adminMessageFrames(text.left(200))) {
        if (frame.size() > MaxAdminMessageFrame || !frame.startsWith("MsgAdmin&"))
            std::abort();
    }
    return 0;
}
