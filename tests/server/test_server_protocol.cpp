// The pure pieces of the marking protocol on the server side: cutting the
// byte stream into request lines and block requests, the administrator
// message frames and the server-switch records.
#include "core/gbk.h"
#include "core/request.h"
#include "server/protocol/adminmessage.h"
#include "server/protocol/requestdecoder.h"
#include "server/protocol/servercfgtext.h"

#include <QtEndian>
#include <QtTest>

using namespace moheng::server;

namespace {

// Small limits so the refusal cases stay small.
const DecoderLimits Small{16, 64};

// Gives the wire bytes of a block request: the count bytes, then the payload. For command
// "setting&saving_xm" and a 10-byte body this is 4 + 40 + 10 bytes, as
// reportsSizesAndWaitsForWholeRequests checks.
QByteArray block(const QByteArray &command, const QByteArray &body)
{
    const moheng::BlockRequest request = moheng::buildBlockRequest(QString::fromLatin1(command), body);
    return request.count + request.payload;
}

// A four-byte little-endian count, used to build block headers by hand, including ones the decoder
// must refuse.
QByteArray countOf(quint32 n)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToLittleEndian(n, bytes.data());
    return bytes;
}

// Plays the connection: feeds the chunks one after another into a buffer
// and decodes after each, expecting a block after every line that starts
// with "announce". Returns one entry per request ("L:text", "B:command|body")
// and "E" for an error, after which nothing more is read.
QStringList decodeChunks(const QList<QByteArray> &chunks, const DecoderLimits &limits = Small)
{
    QStringList out;
    QByteArray buffer;
    bool expectBlock = false;
    for (const QByteArray &chunk : chunks) {
        buffer += chunk;
        for (;;) {
            // The buffer keeps the bytes not yet consumed, so a request split over chunks is
            // decoded once its last chunk arrives.
            const DecodeResult result = decodeRequest(buffer, expectBlock, limits);
            if (result.status == DecodeResult::Status::Incomplete)
                break;
            if (result.status == DecodeResult::Status::Error) {
                out << QStringLiteral("E");
                return out;
            }
            // A size of zero would decode the same bytes forever, and a size past the buffer would
            // drop bytes never read. Either one ends the run with an entry that no expected list
            // holds.
            if (result.size <= 0 || result.size > buffer.size()) {
                out << QStringLiteral("bad size");
                return out;
            }
            buffer.remove(0, result.size);
            if (result.request.kind == DecodedRequest::Kind::Line) {
                const QString text = moheng::fromGbk(result.request.text);
                out << QStringLiteral("L:") + text;
                // Only a line starting with announce makes the next request a block; a decoded
                // block clears the flag again.
                expectBlock = text.startsWith(QLatin1String("announce"));
            } else {
                out << QStringLiteral("B:") + QString::fromLatin1(result.request.text) + QLatin1Char('|')
                           + QString::fromLatin1(result.request.body);
                expectBlock = false;
            }
        }
    }
    return out;
}

// One-byte chunks make every request arrive in pieces.
QList<QByteArray> oneByteAtATime(const QByteArray &bytes)
{
    QList<QByteArray> chunks;
    for (char c : bytes)
        chunks << QByteArray(1, c);
    return chunks;
}

} // namespace

class TestServerProtocol : public QObject
{
    Q_OBJECT

private slots:
    void decodesStreams_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QStringList>("expected");
        const QByteArray gbkLine = moheng::toGbk(QStringLiteral("登录&张三")) + "\r\n";

        QTest::newRow("one line") << QByteArray("a&b\r\n") << QStringList{"L:a&b"};
        QTest::newRow("two lines") << QByteArray("a&b\r\nc&d\r\n") << QStringList{"L:a&b", "L:c&d"};
        // A bare line feed ends a line just as \r\n does, and empty lines and trailing empty
        // fields come through as they are.
        QTest::newRow("bare line feed") << QByteArray("a&b\nc\r\n") << QStringList{"L:a&b", "L:c"};
        QTest::newRow("empty line") << QByteArray("\r\nx\r\n") << QStringList{"L:", "L:x"};
        QTest::newRow("trailing empty field") << QByteArray("s&x&\r\n") << QStringList{"L:s&x&"};
        QTest::newRow("gbk text") << gbkLine << QStringList{QStringLiteral("L:登录&张三")};
        QTest::newRow("unfinished line waits") << QByteArray("a&b\r\nc&d") << QStringList{"L:a&b"};
        QTest::newRow("announce then block then line")
            << QByteArray("announce&x\r\n") + block("setting&saving_x", "<a>") + "next\r\n"
            << QStringList{"L:announce&x", "B:setting&saving_x|<a>", "L:next"};
        QTest::newRow("block with empty body")
            << QByteArray("announce\r\n") + block("cmd", "") << QStringList{"L:announce", "B:cmd|"};
        // A count of 5 is less than the command width, so all five bytes form the command and the
        // body is empty.
        QTest::newRow("block shorter than the command width")
            << QByteArray("announce\r\n") + countOf(5) + "ab  c" << QStringList{"L:announce", "B:ab  c|"};
        // Inside a block the count sets the length, so \r\n in the body ends nothing.
        QTest::newRow("body bytes that look like a line end")
            << QByteArray("announce\r\n") + block("cmd", "x\r\ny") + "z\r\n"
            << QStringList{"L:announce", "B:cmd|x\r\ny", "L:z"};
        // When a block was expected but the bytes read as a line, they are decoded as a line.
        QTest::newRow("line where a block was expected")
            << QByteArray("announce\r\nsetting&list\r\n") << QStringList{"L:announce", "L:setting&list"};
        QTest::newRow("short line where a block was expected")
            << QByteArray("announce\r\nab\r\nc\n") << QStringList{"L:announce", "L:ab", "L:c"};
        // Without an announce before them, the four count bytes are taken as the start of a line.
        QTest::newRow("block without an announce is no block")
            << countOf(8) + QByteArray("abc\r\n") << QStringList{QStringLiteral("L:") + QString::fromLatin1(countOf(8) + "abc")};
        // With Small, a 16-byte line is accepted and a 17-byte one refused. Forty bytes with no
        // line end are refused before any end arrives. A 65-byte block and an empty block are
        // refused too.
        QTest::newRow("line at the length limit")
            << QByteArray(16, 'x') + "\r\n" << QStringList{QStringLiteral("L:") + QString(16, QLatin1Char('x'))};
        QTest::newRow("oversized line with its end") << QByteArray("ok\r\n") + QByteArray(17, 'x') + "\r\n"
                                                     << QStringList{"L:ok", "E"};
        QTest::newRow("oversized line without an end") << QByteArray(40, 'x') << QStringList{"E"};
        QTest::newRow("block above the limit")
            << QByteArray("announce\r\n") + countOf(65) + QByteArray(65, 'b') << QStringList{"L:announce", "E"};
        QTest::newRow("empty block") << QByteArray("announce\r\n") + countOf(0) << QStringList{"L:announce", "E"};
    }

    // Every stream gives the same requests whole, one byte at a time and
    // split at every position in two.
    void decodesStreams()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QStringList, expected);
        QCOMPARE(decodeChunks({stream}), expected);
        QCOMPARE(decodeChunks(oneByteAtATime(stream)), expected);
        // The first cut that differs is reported together with what it decoded.
        for (qsizetype cut = 1; cut < stream.size(); ++cut) {
            const QStringList got = decodeChunks({stream.first(cut), stream.sliced(cut)});
            if (got != expected)
                QFAIL(qPrintable(QStringLiteral("split at %1: %2").arg(cut).arg(got.join(QLatin1String(" / ")))));
        }
    }

    void reportsSizesAndWaitsForWholeRequests()
    {
        const QByteArray twoLines("ab\r\ncd\r\n");
        // The reported size counts the line end, so "ab\r\n" is 4 bytes while the text holds only
        // "ab".
        const DecodeResult first = decodeRequest(twoLines, false);
        QCOMPARE(first.status, DecodeResult::Status::Ok);
        QCOMPARE(first.size, 4);
        QCOMPARE(first.request.text, QByteArray("ab"));

        const QByteArray whole = block("setting&saving_xm", "<xm>1</xm>");
        QCOMPARE(whole.size(), 4 + 40 + 10);
        // Every proper prefix, the empty one included, is incomplete rather than an error.
        for (qsizetype n = 0; n < whole.size(); ++n)
            QCOMPARE(decodeRequest(whole.first(n), true).status, DecodeResult::Status::Incomplete);
        // Bytes after the block are left alone; the size covers only the block, for the caller to
        // remove.
        const DecodeResult decoded = decodeRequest(whole + "rest", true);
        QCOMPARE(decoded.status, DecodeResult::Status::Ok);
        QCOMPARE(decoded.size, whole.size());
        QCOMPARE(decoded.request.kind, DecodedRequest::Kind::Block);
        QCOMPARE(decoded.request.text, QByteArray("setting&saving_xm"));
        QCOMPARE(decoded.request.body, QByteArray("<xm>1</xm>"));
    }

    void defaultLimitsRefuseHugeInputEarly()
    {
        // A peer that never sends a line end is cut off once the line
        // passes the limit, not when memory runs out.
        const QByteArray junk(64 * 1024 + 2, 'a');
        // These calls pass no limits, so the default line limit lies above 1000 bytes and below 64
        // KiB + 2.
        QCOMPARE(decodeRequest(junk, false).status, DecodeResult::Status::Error);
        QCOMPARE(decodeRequest(junk.first(1000), false).status, DecodeResult::Status::Incomplete);
        // A count whose top byte is a control character cannot start a line.
        QCOMPARE(decodeRequest(countOf(0x03000000), true).status, DecodeResult::Status::Error);
        // Four printable bytes are read as the start of a line.
        QCOMPARE(decodeRequest(QByteArray("sett"), true).status, DecodeResult::Status::Incomplete);
    }

    // The rows expect a frame to hold 30 single-byte or 15 double-byte GBK characters. Seventy
    // Chinese characters fill four frames of 15 and one of 10, so 5. The mixed row is 52 bytes: 5
    // Chinese and 2 single-byte characters, then 20 more Chinese, in 2 frames. Empty text sends no
    // frame.
    void adminMessageFrames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("frames");
        QTest::newRow("short") << QStringLiteral("hello") << 1;
        QTest::newRow("exactly one frame") << QString(30, QLatin1Char('a')) << 1;
        QTest::newRow("one byte more") << QString(31, QLatin1Char('a')) << 2;
        QTest::newRow("chinese, 15 per frame") << QString(15, QChar(0x4E2D)) << 1;
        QTest::newRow("chinese, 70 characters") << QString(70, QChar(0x4E2D)) << 5;
        QTest::newRow("mixed widths") << QStringLiteral("请到3号考场a") + QString(20, QChar(0x9898)) << 2;
        QTest::newRow("empty") << QString() << 0;
    }

    // Each frame is short enough that a marking window shows it whole,
    // no character is cut, and the frames together carry the whole text.
    void adminMessageFrames()
    {
        QFETCH(QString, text);
        QFETCH(int, frames);
        const QList<QByteArray> payloads = moheng::server::adminMessageFrames(text);
        QCOMPARE(payloads.size(), frames);
        QString joined;
        const QByteArray word(moheng::marking::AdminMessageWord);
        for (const QByteArray &payload : payloads) {
            // The text after the word is decoded on its own, so a replacement character would mean
            // a double-byte character was split across frames.
            QVERIFY(payload.startsWith(word));
            QVERIFY2(payload.size() <= MaxAdminMessageFrame, payload.constData());
            const QString part = moheng::fromGbk(payload.sliced(word.size()));
            QVERIFY(!part.contains(QChar::ReplacementCharacter));
            joined += part;
        }
        QCOMPARE(joined, text);
    }

    void serverOptionRecords()
    {
        // Options absent from the map take their defaults; 9 lies outside 1 to 7 and produces no
        // record.
        QCOMPARE(formatServerOptions({}),
                 QStringLiteral("<op>1;yes</op><op>2;no</op><op>3;yes</op><op>4;no</op><op>5;no</op>"
                                "<op>6;yes</op><op>7;yes</op>"));
        QCOMPARE(formatServerOptions({{1, false}, {4, true}, {9, true}}),
                 QStringLiteral("<op>1;no</op><op>2;no</op><op>3;yes</op><op>4;yes</op><op>5;no</op>"
                                "<op>6;yes</op><op>7;yes</op>"));
    }

    void parsesServerOptions_data()
    {
        QTest::addColumn<QString>("records");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("roundTrip");
        const QString allNo = QStringLiteral("<op>1;no</op><op>2;no</op><op>3;no</op><op>4;no</op><op>5;no</op>"
                                             "<op>6;no</op><op>7;no</op>");
        QTest::newRow("all off") << allNo << true << allNo;
        // A single record sets its own option, and the round trip fills every other option with
        // its default.
        QTest::newRow("one record") << QStringLiteral("<op>2;yes</op>") << true
                                    << QStringLiteral("<op>1;yes</op><op>2;yes</op><op>3;yes</op><op>4;no</op>"
                                                      "<op>5;no</op><op>6;yes</op><op>7;yes</op>");
        // The whole text is refused for an option outside 1 to 7, a value other than yes or no, a
        // missing value, text with no record, or one bad record among good ones.
        QTest::newRow("option 8") << QStringLiteral("<op>8;yes</op>") << false << QString();
        QTest::newRow("option 0") << QStringLiteral("<op>0;no</op>") << false << QString();
        QTest::newRow("value maybe") << QStringLiteral("<op>1;maybe</op>") << false << QString();
        QTest::newRow("missing value") << QStringLiteral("<op>1</op>") << false << QString();
        QTest::newRow("no record") << QStringLiteral("yes") << false << QString();
        QTest::newRow("one bad among good") << QStringLiteral("<op>1;no</op><op>x;no</op>") << false << QString();
    }

    void parsesServerOptions()
    {
        QFETCH(QString, records);
        QFETCH(bool, valid);
        QFETCH(QString, roundTrip);
        const auto parsed = parseServerOptions(records);
        // Only parsed text is formatted back, and it must come out as all seven records in order.
        QCOMPARE(parsed.has_value(), valid);
        if (valid)
            QCOMPARE(formatServerOptions(*parsed), roundTrip);
    }
};

QTEST_GUILESS_MAIN(TestServerProtocol)
#include "test_server_protocol.moc"
