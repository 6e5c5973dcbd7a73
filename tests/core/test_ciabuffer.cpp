// Frame cutting: merged and split receives, 0-length frames, frames kept
// without a handler, growth for large frames, corrupt lengths, hand-over.
#include "core/ciabuffer.h"
#include "core/request.h"

#include <QtTest>

#include <climits>
#include <memory>

namespace {

// Feeds bytes the way the receive step does: into MemoryWrite, at most MemFree
// at a time, then BytesWritten and the growth rule.
void receive(TCiaBuffer &buffer, const QByteArray &bytes)
{
    qsizetype offset = 0;
    while (offset < bytes.size()) {
        // Never copies more than MemFree, so a receive cannot write past the buffer's free space;
        // larger inputs take several rounds.
        const qsizetype n = qMin<qsizetype>(buffer.MemFree(), bytes.size() - offset);
        memcpy(buffer.MemoryWrite(), bytes.constData() + offset, size_t(n));
        // setBytesWritten is what cuts and delivers the complete frames now in the buffer.
        buffer.setBytesWritten(n);
        // Called after every receive, as the real receive step does, to keep at least MinFree
        // bytes free for the next one.
        buffer.ensureRoomForNextReceive();
        offset += n;
    }
}

// A frame is a 4-byte length prefix, little-endian unless SwapLen is set, followed by the payload.
QByteArray frame(const QByteArray &payload) { return moheng::encodeFrame(payload); }

} // namespace

class TestCiaBuffer : public QObject
{
    Q_OBJECT

private slots:
    void defaults()
    {
        TCiaBuffer buffer;
        // A new buffer holds 4096 bytes, all of them free, and reads length prefixes
        // little-endian.
        QCOMPARE(buffer.InitialSize(), 4096);
        QCOMPARE(buffer.RcvdSize(), 4096);
        QCOMPARE(buffer.MemFree(), 4096);
        QVERIFY(!buffer.SwapLen());
    }

    // Every way of cutting the same stream into receives delivers the same frames.
    void chunkings_data()
    {
        QTest::addColumn<QList<int>>("cuts");
        QTest::newRow("all at once") << QList<int>{};
        // Cuts are absolute stream offsets; 3 splits the first frame's length prefix 3 + 1.
        QTest::newRow("prefix split 3+1") << QList<int>{3};
        // The 18 cuts feed the whole first frame (4 + 14 bytes) one byte at a time and the other
        // 17 bytes at once.
        QTest::newRow("byte by byte") << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
        // Offsets 6 and 13 fall inside the first payload.
        QTest::newRow("mid payload") << QList<int>{6, 13};
    }
    void chunkings()
    {
        QFETCH(QList<int>, cuts);
        // The stream is 18 + 4 + 6 + 7 = 35 bytes; the empty frame is consumed without calling the
        // handler, so only three payloads are expected.
        const QByteArray stream = frame("loginsuccess&1") + frame("") + frame("ab") + frame("xyz");
        QList<QByteArray> got;
        TCiaBuffer buffer;
        buffer.setOnReceived([&](TCiaBuffer *b) { got << b->ReceiveStr(); });
        int from = 0;
        for (int cut : cuts) {
            receive(buffer, stream.mid(from, cut - from));
            from = cut;
        }
        receive(buffer, stream.mid(from));
        QCOMPARE(got, (QList<QByteArray>{"loginsuccess&1", "ab", "xyz"}));
        // Every byte of the stream was consumed, so nothing is left waiting.
        QCOMPARE(buffer.pendingBytes(), 0);
    }

    void twoFramesInOneReceiveAreDeliveredInOrderInTheSameEvent()
    {
        TCiaBuffer buffer;
        QList<QByteArray> got;
        buffer.setOnReceived([&](TCiaBuffer *b) { got << b->ReceiveStr(); });
        receive(buffer, frame("first") + frame("second"));
        QCOMPARE(got, (QList<QByteArray>{"first", "second"}));
    }

    void splitFrameIsDeliveredOnceWhenComplete()
    {
        TCiaBuffer buffer;
        int calls = 0;
        buffer.setOnReceived([&](TCiaBuffer *b) {
            ++calls;
            // RcvdLen is the payload length (5), not the frame length with its prefix (9).
            QCOMPARE(b->RcvdLen(), 5);
            b->ReceiveStr();
        });
        const QByteArray f = frame("hello");
        receive(buffer, f.left(3));
        receive(buffer, f.mid(3, 1));
        receive(buffer, f.mid(4, 3));
        // Pieces of 3, 1 and 3 bytes leave the 9-byte frame two bytes short, so nothing has been
        // delivered yet.
        QCOMPARE(calls, 0);
        receive(buffer, f.mid(7));
        QCOMPARE(calls, 1);
    }

    void framesAreKeptWhileNoHandlerIsAssigned()
    {
        TCiaBuffer buffer;
        // With no handler set, the complete frames stay in the buffer.
        receive(buffer, frame("one") + frame("two"));
        QList<QByteArray> got;
        buffer.setOnReceived([&](TCiaBuffer *b) { got << b->ReceiveStr(); });
        // Setting a handler alone delivers nothing; the kept frames go out on the next receive,
        // even one that brings only part of a frame.
        QVERIFY(got.isEmpty());
        receive(buffer, frame("three").left(2));
        QCOMPARE(got, (QList<QByteArray>{"one", "two"}));
        receive(buffer, frame("three").mid(2));
        QCOMPARE(got.last(), QByteArray("three"));
    }

    void memoryReadGivesPayloadAndConsumes()
    {
        TCiaBuffer buffer;
        QByteArray copy;
        // The handler reads through MemoryRead instead of ReceiveStr; the frame still counts as
        // consumed afterwards.
        buffer.setOnReceived([&](TCiaBuffer *b) {
            const int n = b->RcvdLen();
            const char *p = b->MemoryRead();
            copy = QByteArray(p, n);
        });
        // The payload holds a NUL byte, showing frames are binary and not cut at zero.
        receive(buffer, frame(QByteArray("\x00\x01\x02", 3)));
        QCOMPARE(copy, QByteArray("\x00\x01\x02", 3));
        QCOMPARE(buffer.pendingBytes(), 0);
    }

    void atLeast512FreeAfterEveryReceiveAndLargeFrameGrowsOnce()
    {
        TCiaBuffer buffer;
        QByteArray payload(300000, 'x');
        // Marking the last byte shows the tail of a long frame is not lost.
        payload[299999] = 'y';
        const QByteArray f = frame(payload);
        QByteArray got;
        buffer.setOnReceived([&](TCiaBuffer *b) { got = b->ReceiveStr(); });
        int growths = 0;
        int lastSize = buffer.RcvdSize();
        qsizetype offset = 0;
        while (offset < f.size()) {
            // Receives of at most 1460 bytes, as TCP segments would bring them.
            const qsizetype n = std::min({qsizetype(1460), qsizetype(buffer.MemFree()), f.size() - offset});
            memcpy(buffer.MemoryWrite(), f.constData() + offset, size_t(n));
            buffer.setBytesWritten(n);
            buffer.ensureRoomForNextReceive();
            // However many segments a frame spans, at least MinFree bytes are free after every
            // receive.
            QVERIFY(buffer.MemFree() >= TCiaBuffer::MinFree);
            if (buffer.RcvdSize() != lastSize) {
                ++growths;
                lastSize = buffer.RcvdSize();
            }
            offset += n;
        }
        QCOMPARE(got.size(), 300000);
        QCOMPARE(got.back(), 'y');
        // The buffer grows once, straight to the announced frame length (300004 bytes with its
        // prefix), not in steps.
        QCOMPARE(growths, 1);
        QVERIFY(buffer.RcvdSize() >= 300004);
    }

    void steadySmallFramesKeepTheBufferSmall()
    {
        // Receives that never end on a frame boundary: the buffer must not
        // grow with the length of the stream.
        TCiaBuffer buffer;
        int delivered = 0;
        buffer.setOnReceived([&](TCiaBuffer *b) {
            QCOMPARE(b->ReceiveStr(), QByteArray(100, 'k'));
            ++delivered;
        });
        QByteArray stream;
        for (int i = 0; i < 20000; ++i)
            stream += frame(QByteArray(100, 'k'));
        for (qsizetype offset = 0; offset < stream.size();) {
            const qsizetype n = std::min({qsizetype(997), qsizetype(buffer.MemFree()), stream.size() - offset});
            memcpy(buffer.MemoryWrite(), stream.constData() + offset, size_t(n));
            buffer.setBytesWritten(n);
            buffer.ensureRoomForNextReceive();
            QVERIFY(buffer.MemFree() >= TCiaBuffer::MinFree);
            offset += n;
        }
        QCOMPARE(delivered, 20000);
        // After 20000 frames the buffer is still its default size.
        QCOMPARE(buffer.RcvdSize(), TCiaBuffer::DefaultInitialSize);
    }

    void corruptLength_data()
    {
        QTest::addColumn<QByteArray>("prefix");
        QTest::addColumn<qint64>("limit");
        // 0x80000000 read little-endian is 2^31, beyond the default frame limit.
        QTest::newRow("2^31") << QByteArray("\x00\x00\x00\x80", 4) << TCiaBuffer::DefaultMaxFrameLength;
        QTest::newRow("all ones") << QByteArray("\xff\xff\xff\xff", 4) << TCiaBuffer::DefaultMaxFrameLength;
        // 0x0401 is 1025, one above the limit of 1024 set for this row.
        QTest::newRow("above limit") << QByteArray("\x01\x04\x00\x00", 4) << qint64(1024);
    }
    void corruptLength()
    {
        QFETCH(QByteArray, prefix);
        QFETCH(qint64, limit);
        TCiaBuffer buffer;
        buffer.setMaxFrameLength(limit);
        int corrupt = 0;
        int delivered = 0;
        buffer.setOnCorrupt([&](TCiaBuffer *) { ++corrupt; });
        buffer.setOnReceived([&](TCiaBuffer *b) { ++delivered; b->ReceiveStr(); });
        receive(buffer, frame("ok") + prefix + QByteArray(16, 'z'));
        // The frame before the bad prefix is still delivered.
        QCOMPARE(delivered, 1);
        QCOMPARE(corrupt, 1);
        QVERIFY(buffer.isCorrupt());
        // Once corrupt, the buffer ignores later data and does not report the corruption again.
        receive(buffer, frame("after"));
        QCOMPARE(delivered, 1);
        QCOMPARE(corrupt, 1);
        QVERIFY(buffer.RcvdSize() < 1 << 20); // nothing was reserved for the bogus length
    }

    void handlerThatLeavesItsFrameDoesNotStall()
    {
        TCiaBuffer buffer;
        int calls = 0;
        // The handler consumes nothing; each frame still produces exactly one call instead of the
        // same frame being offered again or the buffer stopping.
        buffer.setOnReceived([&](TCiaBuffer *) { ++calls; });
        receive(buffer, frame("a") + frame("b"));
        QCOMPARE(calls, 2);
    }

    void handOverTakesOnlyThePartialFrame_data()
    {
        QTest::addColumn<int>("partialBytes");
        // 2 cuts the second frame inside its length prefix, 4 right after it, and 7 three bytes
        // into its payload.
        QTest::newRow("prefix half") << 2;
        QTest::newRow("prefix whole") << 4;
        QTest::newRow("payload part") << 7;
    }
    void handOverTakesOnlyThePartialFrame()
    {
        QFETCH(int, partialBytes);
        TCiaBuffer oldOwner;
        TCiaBuffer newOwner;
        const QByteArray next = frame("for the new owner");
        receive(oldOwner, frame("kept") + next.left(partialBytes));
        // Only the incomplete trailing frame is taken; the complete "kept" frame stays with the
        // old owner.
        const QByteArray partial = oldOwner.takePartialFrame();
        QCOMPARE(partial, next.left(partialBytes));

        QList<QByteArray> oldGot, newGot;
        oldOwner.setOnReceived([&](TCiaBuffer *b) { oldGot << b->ReceiveStr(); });
        newOwner.setOnReceived([&](TCiaBuffer *b) { newGot << b->ReceiveStr(); });
        // Add puts the taken bytes in the new owner, whose next receive completes the frame.
        newOwner.Add(partial.constData(), partial.size());
        receive(newOwner, next.mid(partialBytes));
        // DeliverFrames hands the old owner's kept frame to its newly set handler without a
        // further receive.
        oldOwner.DeliverFrames();
        QCOMPARE(oldGot, QList<QByteArray>{"kept"});
        QCOMPARE(newGot, QList<QByteArray>{"for the new owner"});
    }

    // The recreated length prefix of a handed-over frame is read by the new
    // owner with its own byte order, so it must be written in that order.
    void handOverKeepsTheLengthByteOrder_data()
    {
        QTest::addColumn<bool>("swapLen");
        QTest::newRow("little-endian") << false;
        QTest::newRow("swapped") << true;
    }
    void handOverKeepsTheLengthByteOrder()
    {
        QFETCH(bool, swapLen);
        const QByteArray payload("for the new owner");
        const QByteArray prefix
            = swapLen ? QByteArray("\x00\x00\x00\x11", 4) : QByteArray("\x11\x00\x00\x00", 4);
        const QByteArray next = prefix + payload;
        TCiaBuffer oldOwner;
        TCiaBuffer newOwner;
        oldOwner.setSwapLen(swapLen);
        newOwner.setSwapLen(swapLen);
        // Nine bytes are the 4-byte prefix and the first 5 payload bytes.
        receive(oldOwner, next.left(9));
        QCOMPARE(oldOwner.takePartialFrame(), next.left(9));

        QList<QByteArray> got;
        newOwner.setOnReceived([&](TCiaBuffer *b) { got << b->ReceiveStr(); });
        newOwner.Add(next.constData(), 9);
        receive(newOwner, next.mid(9));
        QCOMPARE(got, QList<QByteArray>{payload});
    }

    // A frame announcing almost 2 GiB reserves nothing for itself, and bytes
    // beyond what a buffer with 32-bit offsets can hold are refused as a
    // corrupt stream instead of being copied past the storage.
    void hugeLengthsAreBounded()
    {
        TCiaBuffer buffer;
        // Raising the limit to INT_MAX lets the announced length 0x7ffffff0 pass as a real frame.
        buffer.setMaxFrameLength(INT_MAX);
        int corrupt = 0;
        int delivered = 0;
        buffer.setOnCorrupt([&](TCiaBuffer *) { ++corrupt; });
        buffer.setOnReceived([&](TCiaBuffer *b) {
            ++delivered;
            b->ReceiveStr();
        });
        receive(buffer, QByteArray("\xf0\xff\xff\x7f", 4) + QByteArray(100, 'x'));
        // Only 100 bytes of the announced frame have arrived and no room has been reserved for the
        // rest, so the stream is not yet corrupt.
        QVERIFY(buffer.RcvdSize() < 1 << 20);
        QVERIFY(!buffer.isCorrupt());

        // More than 2 GiB in one Add: the block is never touched (its pages
        // stay unmapped), only its size is looked at.
        const qint64 huge = qint64(INT_MAX) + 16;
        std::unique_ptr<char[]> block(new char[size_t(huge)]);
        // INT_MAX + 16 bytes in one Add exceed what 32-bit offsets can hold, so the whole call is
        // refused as corrupt.
        buffer.Add(block.get(), huge);
        QCOMPARE(corrupt, 1);
        QVERIFY(buffer.isCorrupt());
        QCOMPARE(delivered, 0);
        QVERIFY(buffer.RcvdSize() < 1 << 20);
    }
};

// These tests create no application object.
QTEST_APPLESS_MAIN(TestCiaBuffer)
#include "test_ciabuffer.moc"
