#pragma once
// TCiaBuffer cuts the connection's byte stream into reply frames: a 4-byte
// little-endian length, then that many payload bytes. The socket reads
// straight into the free space (MemoryWrite / BytesWritten) and each complete
// frame is handed to OnReceived, whose handler takes it out with ReceiveStr,
// Receive or MemoryRead. The buffer restarts at offset 0 whenever everything
// stored has been consumed; a partial frame is moved to the start only when
// the buffer would otherwise have to grow.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <climits>
#include <functional>
#include <memory>

class TCiaBuffer : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void(TCiaBuffer *sender)>;

    static constexpr int DefaultInitialSize = 4096;
    // Free space kept after every receive, and the growth step when less is free.
    static constexpr int MinFree = 512;
    static constexpr int GrowStep = 2048;
    static constexpr qint64 DefaultMaxFrameLength = qint64(1) << 30;
    // The largest capacity: offsets are 32-bit and the storage is 4 bytes larger.
    static constexpr int MaxCapacity = INT_MAX - 4;

    explicit TCiaBuffer(QObject *owner = nullptr);
    ~TCiaBuffer() override;

    int InitialSize() const { return FInitialSize; }
    void setInitialSize(int n);
    bool SwapLen() const { return FSwapLen; }
    void setSwapLen(bool swap) { FSwapLen = swap; }

    const Handler &OnReceived() const { return FOnReceived; }
    void setOnReceived(Handler handler) { FOnReceived = std::move(handler); }

    int RcvdSize() const { return FRcvdSize; }
    int MemFree() const { return FRcvdSize - FWritePtr; }
    char *MemoryWrite() { return FRcvd.get() + FWritePtr; }
    // Commits n bytes placed at MemoryWrite and delivers every complete frame.
    void setBytesWritten(qint64 n);
    // Copies n bytes in, growing as needed, and delivers complete frames.
    // More bytes than the buffer can ever hold mark the stream corrupt.
    void Add(const char *data, qint64 n);
    void Grow(int n);
    // After a receive: make room for the frame being received in one step when
    // its length is known, else keep MinFree bytes free.
    void ensureRoomForNextReceive();

    // Frame access; each consumes the current frame.
    void Receive(char *destination);
    QByteArray ReceiveStr();
    QString ReceiveText();
    const char *MemoryRead();
    int RcvdLen() const { return FRcvdLen; }

    // A length prefix of 2^31 or more, or above this limit, marks the stream
    // as corrupt: nothing more is delivered and OnCorrupt is called once.
    void setMaxFrameLength(qint64 limit) { m_maxFrameLength = limit; }
    qint64 maxFrameLength() const { return m_maxFrameLength; }
    bool isCorrupt() const { return m_corrupt; }
    void setOnCorrupt(Handler handler) { m_onCorrupt = std::move(handler); }

    // Hand-over: removes and returns the bytes of the frame still being
    // received (with its length prefix), leaving complete frames stored.
    QByteArray takePartialFrame();
    // Bytes stored and not yet consumed (complete frames and a partial one).
    int pendingBytes() const { return FWritePtr - FReadPtr + (FLen > 0 ? 4 : 0); }
    // Drops everything stored, for example when the connection is closed.
    void clear();

    // Delivers complete frames now, for a handler assigned after they arrived.
    void DeliverFrames();

private:
    void ReadFrameLength();
    void markCorrupt();
    void ConsumeFrame();
    void reallocate(int capacity);
    quint32 lengthAt(int offset) const;
    void storeLength(quint32 length, char *destination) const;

    std::unique_ptr<char[]> FRcvd;
    int FRcvdSize = 0;
    int FWritePtr = 0;
    int FReadPtr = 0;
    int FLen = 0;
    int FRcvdLen = 0;
    int FInitialSize = DefaultInitialSize;
    bool FSwapLen = false;
    Handler FOnReceived;

    qint64 m_maxFrameLength = DefaultMaxFrameLength;
    bool m_corrupt = false;
    bool m_delivering = false;
    Handler m_onCorrupt;
};
