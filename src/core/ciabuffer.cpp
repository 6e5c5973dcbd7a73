#include "core/ciabuffer.h"

#include "core/gbk.h"

#include <QPointer>
#include <QtEndian>

#include <climits>
#include <cstring>

TCiaBuffer::TCiaBuffer(QObject *owner) : QObject(owner)
{
    reallocate(FInitialSize);
}

TCiaBuffer::~TCiaBuffer() = default;

void TCiaBuffer::reallocate(int capacity)
{
    // Left uninitialised: only written bytes are read.
    std::unique_ptr<char[]> storage(new char[size_t(capacity) + 4]);
    if (FRcvd && FWritePtr > 0)
        std::memcpy(storage.get(), FRcvd.get(), size_t(FWritePtr));
    FRcvd = std::move(storage);
    FRcvdSize = capacity;
}

void TCiaBuffer::setInitialSize(int n)
{
    if (n == FInitialSize)
        return;
    FInitialSize = n;
    if (n > FRcvdSize)
        reallocate(n);
}

void TCiaBuffer::Grow(int n)
{
    // Offsets are 32-bit and the storage keeps 4 bytes more: a growth past
    // that would wrap the capacity round to a small number.
    if (n > 0 && n <= MaxCapacity - FRcvdSize)
        reallocate(FRcvdSize + n);
}

void TCiaBuffer::ensureRoomForNextReceive()
{
    const qint64 frameEnd = FLen > 0 ? qint64(FReadPtr) + FLen : 0;
    if (MemFree() >= MinFree && frameEnd + MinFree <= FRcvdSize)
        return;
    // Before growing, move what is not consumed yet (usually part of one
    // frame) to the start: a steady stream of frames that never ends on a
    // receive boundary would otherwise grow the buffer without limit.
    // Pointers given out by MemoryRead stay valid until this next receive.
    if (FReadPtr > 0) {
        const int kept = FWritePtr - FReadPtr;
        std::memmove(FRcvd.get(), FRcvd.get() + FReadPtr, size_t(kept));
        FReadPtr = 0;
        FWritePtr = kept;
    }
    if (FLen > 0) {
        // The frame's length is known: grow once so the rest of it fits,
        // instead of one reallocation per receive.
        const qint64 needed = qint64(FLen) + MinFree;
        if (needed > FRcvdSize && needed <= MaxCapacity) {
            reallocate(int(needed));
            return;
        }
    }
    if (MemFree() < MinFree)
        Grow(GrowStep);
}

void TCiaBuffer::setBytesWritten(qint64 n)
{
    if (n <= 0)
        return;
    FWritePtr += int(qMin<qint64>(n, MemFree()));
    DeliverFrames();
}

void TCiaBuffer::Add(const char *data, qint64 n)
{
    if (n <= 0)
        return;
    // The count is 64-bit, the offsets are not: more than the storage can
    // ever hold is a stream this buffer cannot take, never a short copy.
    if (n > qint64(MaxCapacity) - FWritePtr) {
        markCorrupt();
        return;
    }
    if (MemFree() < n)
        Grow(int(qMin<qint64>(n, qint64(MaxCapacity) - FRcvdSize)));
    std::memcpy(MemoryWrite(), data, size_t(n));
    FWritePtr += int(n);
    DeliverFrames();
}

quint32 TCiaBuffer::lengthAt(int offset) const
{
    quint32 raw;
    std::memcpy(&raw, FRcvd.get() + offset, 4);
    return FSwapLen ? qFromBigEndian(raw) : qFromLittleEndian(raw);
}

void TCiaBuffer::storeLength(quint32 length, char *destination) const
{
    if (FSwapLen)
        qToBigEndian(length, destination);
    else
        qToLittleEndian(length, destination);
}

void TCiaBuffer::ReadFrameLength()
{
    if (m_corrupt || FWritePtr - FReadPtr < 4)
        return;
    const quint32 length = lengthAt(FReadPtr);
    FReadPtr += 4;
    if (length >= 0x80000000u || qint64(length) > m_maxFrameLength) {
        markCorrupt();
        return;
    }
    FLen = int(length);
    if (FLen == 0 && FReadPtr == FWritePtr)
        FReadPtr = FWritePtr = 0; // a 0-length frame is skipped
}

void TCiaBuffer::markCorrupt()
{
    if (m_corrupt)
        return;
    m_corrupt = true;
    FLen = 0;
    if (m_onCorrupt)
        m_onCorrupt(this);
}

void TCiaBuffer::DeliverFrames()
{
    if (m_delivering)
        return; // a handler that commits more bytes is served by the outer loop
    m_delivering = true;
    QPointer<TCiaBuffer> alive(this);
    for (;;) {
        // Skip 0-length frames, then read the next prefix.
        while (!m_corrupt && FLen == 0 && FWritePtr - FReadPtr >= 4) {
            ReadFrameLength();
            if (FLen > 0)
                break;
        }
        if (m_corrupt || FLen <= 0 || FWritePtr - FReadPtr < FLen || !FOnReceived)
            break;
        FRcvdLen = FLen;
        const int readBefore = FReadPtr;
        const int lenBefore = FLen;
        Handler handler = FOnReceived;
        handler(this);
        if (!alive)
            return;
        if (FReadPtr == readBefore && FLen == lenBefore && FWritePtr - FReadPtr >= FLen)
            ConsumeFrame(); // a handler that left its frame would stall the stream
    }
    m_delivering = false;
}

void TCiaBuffer::ConsumeFrame()
{
    FReadPtr += FLen;
    FLen = 0;
    if (FReadPtr >= FWritePtr) {
        FReadPtr = 0;
        FWritePtr = 0;
    } else {
        ReadFrameLength();
    }
}

void TCiaBuffer::Receive(char *destination)
{
    if (FLen > 0)
        std::memcpy(destination, FRcvd.get() + FReadPtr, size_t(FLen));
    ConsumeFrame();
}

QByteArray TCiaBuffer::ReceiveStr()
{
    QByteArray bytes(FRcvd.get() + FReadPtr, FLen);
    ConsumeFrame();
    return bytes;
}

QString TCiaBuffer::ReceiveText()
{
    return moheng::fromGbk(ReceiveStr());
}

const char *TCiaBuffer::MemoryRead()
{
    const char *payload = FRcvd.get() + FReadPtr;
    ConsumeFrame();
    return payload;
}

QByteArray TCiaBuffer::takePartialFrame()
{
    int pos = FReadPtr;
    int len = FLen;
    // Walk over the complete frames, which stay with this buffer.
    for (;;) {
        if (len > 0) {
            if (FWritePtr - pos >= len) {
                pos += len;
                len = 0;
                continue;
            }
            // Frame with a known length, partly received. The prefix was
            // consumed, so it is written again in the byte order this
            // buffer (and the one that takes it over) reads.
            QByteArray partial(4, Qt::Uninitialized);
            storeLength(quint32(len), partial.data());
            partial.append(FRcvd.get() + pos, FWritePtr - pos);
            if (pos == FReadPtr)
                FLen = 0;
            FWritePtr = pos;
            if (FLen == 0 && FReadPtr == FWritePtr)
                FReadPtr = FWritePtr = 0;
            return partial;
        }
        if (FWritePtr - pos < 4) {
            QByteArray partial(FRcvd.get() + pos, FWritePtr - pos);
            FWritePtr = pos;
            if (FLen == 0 && FReadPtr == FWritePtr)
                FReadPtr = FWritePtr = 0;
            return partial;
        }
        const quint32 next = lengthAt(pos);
        if (next >= 0x80000000u)
            return {}; // corrupt: nothing sensible to hand over
        pos += 4;
        len = int(next);
    }
}

void TCiaBuffer::clear()
{
    FReadPtr = FWritePtr = FLen = 0;
    m_corrupt = false;
}
