// Frame delivery throughput of TCiaBuffer, as a ratio to memcpy of the same
// bytes in the same chunks: the receive step reads each chunk into the
// buffer's free space and the handler copies the frame out once, so the ideal
// is about two copies' worth.
#include "core/ciabuffer.h"
#include "core/request.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The socket hands over at most this much per read.
constexpr size_t Chunk = 64 * 1024;

double timeDelivery(const QByteArray &stream, int frames)
{
    TCiaBuffer buffer;
    int delivered = 0;
    QByteArray sink;
    buffer.setOnReceived([&](TCiaBuffer *b) {
        sink = b->ReceiveStr();
        ++delivered;
    });
    const auto start = Clock::now();
    qsizetype offset = 0;
    while (offset < stream.size()) {
        const qsizetype n = std::min<qsizetype>({qsizetype(Chunk), qsizetype(buffer.MemFree()), stream.size() - offset});
        std::memcpy(buffer.MemoryWrite(), stream.constData() + offset, size_t(n));
        buffer.setBytesWritten(n);
        buffer.ensureRoomForNextReceive();
        offset += n;
    }
    const double t = seconds(Clock::now() - start);
    if (delivered != frames)
        std::fprintf(stderr, "delivered %d of %d frames\n", delivered, frames);
    return t;
}

// The same copies into memory allocated per frame, as any receiver that
// keeps a frame must: on this machine first-touch page faults dominate
// large frames, so this is the fair baseline for them.
double timeMemcpyFresh(const QByteArray &stream, qsizetype frameSize)
{
    const auto start = Clock::now();
    for (qsizetype offset = 0; offset < stream.size(); offset += frameSize + 4) {
        QByteArray frame(frameSize, Qt::Uninitialized);
        const qsizetype n = std::min(frameSize, stream.size() - offset - 4);
        for (qsizetype done = 0; done < n; done += qsizetype(Chunk))
            std::memcpy(frame.data() + done, stream.constData() + offset + 4 + done,
                        size_t(std::min<qsizetype>(qsizetype(Chunk), n - done)));
    }
    return seconds(Clock::now() - start);
}

double timeMemcpy(const QByteArray &stream)
{
    std::vector<char> target(size_t(stream.size()));
    const auto start = Clock::now();
    for (qsizetype offset = 0; offset < stream.size(); offset += qsizetype(Chunk)) {
        const size_t n = size_t(std::min<qsizetype>(qsizetype(Chunk), stream.size() - offset));
        std::memcpy(target.data() + offset, stream.constData() + offset, n);
    }
    const double t = seconds(Clock::now() - start);
    volatile char keep = target[target.size() / 2];
    (void)keep;
    return t;
}

void run(const char *label, qsizetype frameSize, qsizetype totalBytes)
{
    const int frames = int(std::max<qsizetype>(1, totalBytes / frameSize));
    QByteArray stream;
    stream.reserve(frames * (frameSize + 4));
    const QByteArray one = moheng::encodeFrame(QByteArray(frameSize, 'x'));
    for (int i = 0; i < frames; ++i)
        stream += one;
    double best = 1e9, bestCopy = 1e9, bestFresh = 1e9;
    for (int round = 0; round < 5; ++round) {
        best = std::min(best, timeDelivery(stream, frames));
        bestCopy = std::min(bestCopy, timeMemcpy(stream));
        bestFresh = std::min(bestFresh, timeMemcpyFresh(stream, frameSize));
    }
    const double mb = double(stream.size()) / (1 << 20);
    std::printf("%-8s %7d frames %6.1f MB  delivery %7.1f MB/s  memcpy %7.1f MB/s (ratio %5.2f)"
                "  memcpy to fresh frames %7.1f MB/s (ratio %5.2f)\n",
                label, frames, mb, mb / best, mb / bestCopy, best / bestCopy, mb / bestFresh, best / bestFresh);
}

} // namespace

int main()
{
    std::printf("Frame delivery through TCiaBuffer against memcpy of the same bytes (64 KB reads)\n");
    run("100 B", 100, 64 << 20);
    run("300 KB", 300 * 1024, 256 << 20);
    run("64 MB", 64 << 20, 256 << 20);
    run("256 MB", 256 << 20, 256 << 20);
    return 0;
}
