// Arbitrary byte streams cut into arbitrary receives: the frame buffer must
// deliver exactly the frames a straightforward reference parser finds, keep
// its free-space rule, and stop cleanly at a corrupt length.
#include "core/ciabuffer.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Reference: walk length prefixes over the whole stream.
QList<QByteArray> referenceFrames(const QByteArray &stream, qint64 limit, bool *corrupt)
{
    QList<QByteArray> frames;
    qsizetype pos = 0;
    *corrupt = false;
    while (stream.size() - pos >= 4) {
        quint32 length;
        std::memcpy(&length, stream.constData() + pos, 4);
        pos += 4;
        if (length >= 0x80000000u || qint64(length) > limit) {
            *corrupt = true;
            break;
        }
        if (stream.size() - pos < qsizetype(length))
            break;
        if (length > 0)
            frames << stream.mid(pos, length);
        pos += length;
    }
    return frames;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    // The first bytes choose the receive sizes; the rest is the stream.
    const uint8_t chunkSeed = data[0];
    const bool handlerLate = data[1] & 1;
    const QByteArray stream(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));
    const qint64 limit = 1 << 16;

    TCiaBuffer buffer;
    buffer.setMaxFrameLength(limit);
    QList<QByteArray> got;
    bool corruptSeen = false;
    buffer.setOnCorrupt([&](TCiaBuffer *) { corruptSeen = true; });
    auto handler = [&](TCiaBuffer *b) {
        const int n = b->RcvdLen();
        const char *p = b->MemoryRead();
        got << QByteArray(p, n);
    };
    if (!handlerLate)
        buffer.setOnReceived(handler);

    qsizetype offset = 0;
    unsigned step = chunkSeed;
    while (offset < stream.size() && !buffer.isCorrupt()) {
        step = step * 1103515245u + 12345u;
        const qsizetype want = 1 + qsizetype((step >> 16) % 700);
        const qsizetype n = std::min({want, qsizetype(buffer.MemFree()), stream.size() - offset});
        std::memcpy(buffer.MemoryWrite(), stream.constData() + offset, size_t(n));
        buffer.setBytesWritten(n);
        buffer.ensureRoomForNextReceive();
        if (buffer.MemFree() < TCiaBuffer::MinFree)
            std::abort();
        offset += n;
    }
    if (handlerLate) {
        buffer.setOnReceived(handler);
        buffer.DeliverFrames();
    }

    bool corrupt = false;
    const QList<QByteArray> expected = referenceFrames(stream, limit, &corrupt);
    if (corrupt != corruptSeen)
        std::abort();
    if (got != expected)
        std::abort();
    return 0;
}
