// The web side's request parser and form decoding, fed whole, split and
// merged, and with the malformed and oversized requests it must refuse.
#include "server/http/httpparser.h"

#include <QtTest>

using namespace moheng::server;

namespace {

// The refusal cases below read these three values as at most 256 bytes of request line and
// headers, at most 4 header fields, and at most 64 bytes of body.
const HttpLimits Small{256, 4, 64};

// Builds a complete POST whose Content-Length always matches the body, so "userName=a&userPw=b"
// announces 19, as the header check below expects.
QByteArray post(const QByteArray &body)
{
    return "POST /yj?op=PcloginCheck HTTP/1.1\r\nHost: x\r\nContent-Length: " + QByteArray::number(body.size())
           + "\r\n\r\n" + body;
}

} // namespace

class TestServerHttpParser : public QObject
{
    Q_OBJECT

private slots:
    void parsesRequests()
    {
        const QByteArray request = post("userName=a&userPw=b");
        // A second request follows the first in the same buffer, so the parse must stop at the end
        // of the first body: result.size counts only the first request, and the remaining bytes
        // stay for a later call.
        const HttpParseResult result = parseHttpRequest(request + "GET /img HTTP/1.1\r\n\r\n");
        QCOMPARE(result.status, HttpParseResult::Status::Ok);
        QCOMPARE(result.size, request.size());
        QCOMPARE(result.request.method, QByteArray("POST"));
        QCOMPARE(result.request.path, QByteArray("/yj"));
        QCOMPARE(result.request.query, QByteArray("op=PcloginCheck"));
        // The header was sent as "Content-Length" but is looked up in lower case, so header names
        // match whatever their case.
        QCOMPARE(result.request.header("content-length"), QByteArray("19"));
        QCOMPARE(result.request.body, QByteArray("userName=a&userPw=b"));
        // HTTP/1.1 with no Connection header means the connection stays open.
        QVERIFY(result.request.keepAlive());

        // Every prefix is incomplete, never an error or a shorter request.
        for (qsizetype n = 0; n < request.size(); ++n)
            QCOMPARE(parseHttpRequest(QByteArrayView(request).first(n)).status, HttpParseResult::Status::Incomplete);
    }

    // HTTP/1.1 stays open unless the client says close, and HTTP/1.0 closes unless it says
    // keep-alive; "Close" with a capital shows the value is matched whatever its case.
    void keepAlive_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("keepAlive");
        QTest::newRow("1.1 default") << QByteArray("GET / HTTP/1.1\r\n\r\n") << true;
        QTest::newRow("1.1 close") << QByteArray("GET / HTTP/1.1\r\nConnection: Close\r\n\r\n") << false;
        QTest::newRow("1.0 default") << QByteArray("GET / HTTP/1.0\r\n\r\n") << false;
        QTest::newRow("1.0 keep-alive") << QByteArray("GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n") << true;
    }

    void keepAlive()
    {
        QFETCH(QByteArray, request);
        QFETCH(bool, keepAlive);
        const HttpParseResult result = parseHttpRequest(request);
        QCOMPARE(result.status, HttpParseResult::Status::Ok);
        QCOMPARE(result.request.keepAlive(), keepAlive);
    }

    // Status codes used here: 400 for a malformed request, 505 for an unsupported version, 501 for
    // chunked bodies, 413 for a body over the limit and 431 for a header section over its limits.
    void refuses_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::newRow("no target") << QByteArray("GET\r\n\r\n") << 400;
        QTest::newRow("absolute target") << QByteArray("GET http://x/ HTTP/1.1\r\n\r\n") << 400;
        QTest::newRow("bad method") << QByteArray("G(T / HTTP/1.1\r\n\r\n") << 400;
        QTest::newRow("http 2") << QByteArray("GET / HTTP/2.0\r\n\r\n") << 505;
        QTest::newRow("no version") << QByteArray("GET / FTP\r\n\r\n") << 400;
        // The request line is judged as soon as its line ends, without waiting for the blank line
        // that ends the headers.
        QTest::newRow("bad request line refused before headers end") << QByteArray("GET\r\nHost") << 400;
        QTest::newRow("folded header") << QByteArray("GET / HTTP/1.1\r\nA: b\r\n c\r\n\r\n") << 400;
        QTest::newRow("header without colon") << QByteArray("GET / HTTP/1.1\r\nAb\r\n\r\n") << 400;
        QTest::newRow("space before colon") << QByteArray("GET / HTTP/1.1\r\nA : b\r\n\r\n") << 400;
        QTest::newRow("bare line feed in header") << QByteArray("GET / HTTP/1.1\r\nA: b\nC: d\r\n\r\n") << 400;
        QTest::newRow("chunked") << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n") << 501;
        QTest::newRow("negative length") << QByteArray("POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n") << 400;
        QTest::newRow("two lengths") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n")
                                     << 400;
        QTest::newRow("body above the limit") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 65\r\n\r\n") << 413;
        // The number is larger than a 64-bit integer can hold, yet it must come back as too large
        // (413) rather than wrap round or count as malformed.
        QTest::newRow("huge length") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n")
                                     << 413;
        // Five header fields against the limit of four.
        QTest::newRow("too many headers") << QByteArray("GET / HTTP/1.1\r\na: 1\r\nb: 2\r\nc: 3\r\nd: 4\r\ne: 5\r\n\r\n")
                                          << 431;
        // With 300 bytes and no end of line yet, the section already passes 256 bytes, so it is
        // refused before it finishes.
        QTest::newRow("header section too large, unfinished") << "GET / HTTP/1.1\r\nA: " + QByteArray(300, 'x') << 431;
        // 16 bytes of request line, 3 of "A: ", 240 of value and 4 of line ends come to 263, just
        // past 256.
        QTest::newRow("header section too large, finished")
            << "GET / HTTP/1.1\r\nA: " + QByteArray(240, 'x') + "\r\n\r\n" << 431;
    }

    void refuses()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        // Only these cases use the Small limits; the other slots parse with the parser's default
        // limits.
        const HttpParseResult result = parseHttpRequest(request, Small);
        QCOMPARE(result.status, HttpParseResult::Status::Error);
        QCOMPARE(result.errorStatus, status);
    }

    // Form text is split on "&" and "=", "+" turns into a space, and percent escapes are decoded
    // as UTF-8 bytes. Bad escapes stay as written, and where a name repeats, the first value is
    // used.
    void decodesForms_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::newRow("plain") << QByteArray("userName=teacher1&userPw=907718") << "teacher1" << "907718";
        QTest::newRow("escaped ampersand, equals and chinese")
            << QByteArray("userName=t1&userPw=a%26b%3Dc%E5%AF%86") << "t1" << QStringLiteral("a&b=c密");
        QTest::newRow("plus is a space, %2B a plus") << QByteArray("userName=a+b&userPw=%2B") << "a b" << "+";
        QTest::newRow("raw utf-8 is taken as it is")
            << QStringLiteral("userName=张三&userPw=x").toUtf8() << QStringLiteral("张三") << "x";
        QTest::newRow("malformed escapes are kept") << QByteArray("userName=%zz&userPw=%4") << "%zz" << "%4";
        QTest::newRow("first value wins") << QByteArray("userName=a&userName=b&userPw=") << "a" << "";
        // Empty pairs and a pair with an empty name give neither field, so both come back empty.
        QTest::newRow("missing") << QByteArray("&&=x") << "" << "";
    }

    void decodesForms()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, name);
        QFETCH(QString, password);
        const auto form = decodeForm(text);
        QCOMPARE(formValue(form, QStringLiteral("userName")), name);
        QCOMPARE(formValue(form, QStringLiteral("userPw")), password);
    }
};

QTEST_GUILESS_MAIN(TestServerHttpParser)
#include "test_server_httpparser.moc"
