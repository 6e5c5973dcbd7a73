// The connection over real TCP on loopback: frames to the bound window, the
// hand-over of a frame still being received, keep-alive on the socket,
// corrupt lengths, the session-closed messages, and SOCKS 4 through a real
// SOCKS server.
#include "core/gbk.h"
#include "net/serverconnection.h"
#include "net/socks4.h"
#include "net/tuser.h"
#include "uisupport/scriptedpeer.h"
#include "uisupport/socksproxy.h"

#include <QtTest>

namespace {

// Holds one client connection with its session values and a TUser whose shown texts are collected
// in shown. The connected and closed callbacks only count and record, except that a close is also
// forwarded to TUser, so a test can check from session.State and shown which message a given close
// produced.
struct Harness
{
    SessionValues session;
    QStringList shown;
    ServerConnection connection;
    // session and shown are declared before user, so the reference and the lambda passed here
    // refer to members already constructed; every text TUser shows is appended to shown.
    TUser user{session, [this](const QString &text) { shown << text; }};
    int connectedEvents = 0;
    // Starts at -99 so that it differs from the success value 0 until a connected event has
    // reported.
    int lastConnectError = -99;
    int closedEvents = 0;

    Harness()
    {
        connection.setOnSessionConnected([this](ServerConnection *, int error) {
            ++connectedEvents;
            lastConnectError = error;
        });
        connection.setOnSessionClosed([this](ServerConnection *sender, int error) {
            ++closedEvents;
            // TUser's handler picks the message, if any, from session.State: Active gives the lost
            // message and moves the state to LostReported, while Closing shows nothing, as the
            // tests below check.
            user.WSocket1SessionClosed(sender, error);
        });
    }

    bool connectTo(quint16 port)
    {
        connection.setAddr(QStringLiteral("127.0.0.1"));
        connection.setPort(QString::number(port));
        connection.Connect();
        // A failed connect also raises a connected event, with a nonzero error, so a refused
        // target returns false at once instead of waiting 5 s. Since only connectedEvents > 0 is
        // tested, a reused Harness must reset connectedEvents to 0 before calling this again, as
        // sessionClosedMessages does.
        return QTest::qWaitFor([this] { return connectedEvents > 0; }, 5000) && lastConnectError == 0;
    }
};

} // namespace

// A window cannot turn on a line mode: there is none.
template <typename Connection>
concept LineModeSettable = requires(Connection &connection) { connection.setLineMode(true); };

class TestServerConnection : public QObject
{
    Q_OBJECT

private slots:
    void connectsWithKeepAliveAndDeliversFrames()
    {
        ScriptedPeer peer;
        Harness h;
        QVERIFY(h.connectTo(peer.port()));
        QCOMPARE(h.connection.state(), int(ServerConnection::Connected));
        QCOMPARE(h.connection.socketKeepAliveIdleMs(), 8000);
        QCOMPARE(h.connection.socketKeepAliveIntervalMs(), 8000);
        QVERIFY(!h.connection.LineMode());
        // The check runs at compile time: ServerConnection has no setLineMode to call, so framing
        // cannot be switched off.
        static_assert(!LineModeSettable<ServerConnection>);
        QVERIFY(peer.waitForClient());

        TCiaBuffer buffer;
        QStringList got;
        h.connection.bind(&buffer, [&](TCiaBuffer *b) { got << b->ReceiveText(); });
        // Both frames arrive in one write and must still come out as two texts in order, the first
        // decoded from GBK.
        peer.write(moheng::encodeFrame(moheng::toGbk(QStringLiteral("loginsuccess&管理"))) +
                   moheng::encodeFrame("second"));
        QTRY_COMPARE(got, (QStringList{QStringLiteral("loginsuccess&管理"), "second"}));

        // Split over several writes with pauses, the prefix cut 3 + 1.
        const QByteArray frame = moheng::encodeFrame(QByteArray(70000, 'x'));
        // The 4-byte length prefix arrives as 3 bytes and then 1, and the 70000-byte body arrives
        // after it. Nothing may be delivered until the prefix is complete and the whole body has
        // been read.
        peer.write(frame.left(3));
        QTest::qWait(20);
        peer.write(frame.mid(3, 1));
        QTest::qWait(20);
        peer.write(frame.mid(4));
        QTRY_COMPARE(got.size(), 3);
        QCOMPARE(got.last().size(), 70000);
    }

    void sendsRequestLinesAndBlockRequests()
    {
        ScriptedPeer peer;
        Harness h;
        QVERIFY(h.connectTo(peer.port()));
        QVERIFY(peer.waitForClient());
        QVERIFY(h.connection.sendRequest({"teacherlogin", QStringLiteral("张三"), "pw"}).ok());
        QVERIFY(peer.waitForReceived("\r\n"));
        // Fields are joined with '&', encoded as GBK and ended with CRLF.
        QCOMPARE(peer.received(), moheng::toGbk(QStringLiteral("teacherlogin&张三&pw\r\n")));

        peer.clearReceived();
        const auto refused = h.connection.sendRequest({"TeacherModifyPw", "u", "a&b", "c"});
        // A field containing '&' would split into extra fields, so the request is refused and
        // reports not ok.
        QVERIFY(!refused.ok());
        h.connection.sendBlock("setting&saving_xm", "<1;x>");
        QVERIFY(peer.waitForReceived("<1;x>"));
        // Only the block was received: a 4-byte little-endian prefix, 0x2d = 45, followed by its
        // 45 body bytes. Any byte of the refused request would have made this longer.
        QCOMPARE(peer.received().size(), 4 + 45); // nothing of the refused line went out
        QCOMPARE(peer.received().left(4), QByteArray("\x2d\0\0\0", 4));
    }

    void handOverKeepsAFrameWhole()
    {
        ScriptedPeer peer;
        Harness h;
        QVERIFY(h.connectTo(peer.port()));
        QVERIFY(peer.waitForClient());
        TCiaBuffer parentBuffer, childBuffer;
        QList<QByteArray> parentGot, childGot;
        h.connection.bind(&parentBuffer, [&](TCiaBuffer *b) { parentGot << b->ReceiveStr(); });

        const QByteArray childFrame = moheng::encodeFrame("for the child window");
        // The first 9 bytes of the child frame are its 4-byte prefix and 5 body bytes, so a frame
        // is half received when the owner changes.
        peer.write(moheng::encodeFrame("for the parent") + childFrame.left(9));
        QTRY_COMPARE(parentGot.size(), 1);
        // Waiting lets the partial bytes reach the parent's buffer before rebinding, so the test
        // covers a frame that has already been buffered.
        QTest::qWait(50); // the partial frame is in the parent's buffer now
        // Rebinding carries the partial frame to the new buffer: the child gets it whole and the
        // parent keeps only its own frame.
        h.connection.bind(&childBuffer, [&](TCiaBuffer *b) { childGot << b->ReceiveStr(); });
        peer.write(childFrame.mid(9));
        QTRY_COMPARE(childGot, QList<QByteArray>{"for the child window"});
        QCOMPARE(parentGot, QList<QByteArray>{"for the parent"});
    }

    void framesAlreadyWaitingReachTheNewOwner()
    {
        // A frame handler hands the connection over while more frames wait in
        // the socket; they go to the new owner without new data arriving.
        // Frames already stored in the old owner's buffer stay its own.
        ScriptedPeer peer;
        Harness h;
        QVERIFY(h.connectTo(peer.port()));
        QVERIFY(peer.waitForClient());
        TCiaBuffer first, second;
        QList<QByteArray> firstGot, secondGot;
        h.connection.bind(&first, [&](TCiaBuffer *b) {
            firstGot << b->ReceiveStr();
            // The first handler rebinds from inside its own call, while the rest of the write is
            // still unread.
            h.connection.bind(&second, [&](TCiaBuffer *s) { secondGot << s->ReceiveStr(); });
        });
        QByteArray many = moheng::encodeFrame("switch");
        // 50 frames of 3000 bytes each, with letters cycling a to z, so every frame can be checked
        // by its position.
        for (int i = 0; i < 50; ++i)
            many += moheng::encodeFrame(QByteArray(3000, char('a' + i % 26)));
        peer.write(many);
        QTRY_COMPARE(firstGot.size() + secondGot.size(), 51);
        QCOMPARE(firstGot.first(), QByteArray("switch"));
        // Frames already stored in the first buffer before the switch stay with it, so up to 5 may
        // go there. The remaining frames must reach the second owner without any further data
        // arriving.
        QVERIFY2(secondGot.size() >= 45, qPrintable(QString::number(secondGot.size())));
        // In order, none lost or doubled.
        const QList<QByteArray> all = firstGot.mid(1) + secondGot;
        for (int i = 0; i < 50; ++i)
            QCOMPARE(all[i], QByteArray(3000, char('a' + i % 26)));
    }

    void corruptLengthClosesWithTheLostMessage()
    {
        ScriptedPeer peer;
        Harness h;
        QVERIFY(h.connectTo(peer.port()));
        QVERIFY(peer.waitForClient());
        TCiaBuffer buffer;
        int frames = 0;
        h.connection.bind(&buffer, [&](TCiaBuffer *b) { ++frames; b->ReceiveStr(); });
        // With the session Active, a close shows the lost message.
        h.session.State = SessionState::Active;
        // A length of 0xffffffff cannot be a valid frame. Only the frame before it is delivered,
        // and the connection then closes.
        peer.write(moheng::encodeFrame("ok") + QByteArray("\xff\xff\xff\xff", 4) + "garbage");
        QTRY_COMPARE(h.closedEvents, 1);
        QCOMPARE(frames, 1);
        QCOMPARE(h.shown, QStringList{TUser::lostMessage()});
        QCOMPARE(h.connection.state(), int(ServerConnection::Closed));
        // The buffer is reset after the corrupt input, so a later session can reuse it.
        QVERIFY(!buffer.isCorrupt()); // ready for the next session
    }

    void sessionClosedMessages()
    {
        Harness h;
        {
            ScriptedPeer peer;
            QVERIFY(h.connectTo(peer.port()));
            QVERIFY(peer.waitForClient());
            h.session.State = SessionState::Active;
            peer.closeClient();
            QTRY_COMPARE(h.closedEvents, 1);
            QCOMPARE(h.shown, QStringList{TUser::lostMessage()});
            // After reporting, the state moves to LostReported.
            QCOMPARE(h.session.State, SessionState::LostReported);
        }
        // The next failure: nothing listens on that port any more.
        quint16 deadPort;
        {
            // The probe frees its port when it leaves this scope, so afterwards nothing listens on
            // deadPort.
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            deadPort = probe.serverPort();
        }
        h.connectedEvents = 0;
        h.connection.setPort(QString::number(deadPort));
        h.connection.Connect();
        QTRY_COMPARE(h.closedEvents, 2);
        QCOMPARE(h.connectedEvents, 1);
        // A failed connect raises both a connected event, with a nonzero error, and a closed
        // event.
        QVERIFY(h.lastConnectError != 0);
        // With the session already at LostReported, the failure shows the unreachable message
        // rather than the lost message a second time.
        QCOMPARE(h.shown, (QStringList{TUser::lostMessage(), TUser::unreachableMessage()}));

        // Logging out shows nothing.
        h.connectedEvents = 0;
        ScriptedPeer peer;
        QVERIFY(h.connectTo(peer.port()));
        // Closing marks the close as a logout, so TUser adds nothing to shown.
        h.session.State = SessionState::Closing;
        h.connection.CloseDelayed();
        QTRY_COMPARE(h.closedEvents, 3);
        QCOMPARE(h.shown.size(), 2);
    }

    void socksRequestBytes()
    {
        const QByteArray request = moheng::socks4::connectRequest(QHostAddress("10.1.2.3"), 6666);
        // A SOCKS 4 connect request: version 4, command 1, port 6666 as big-endian 0x1a0a, the
        // four address bytes, then an empty user id ended by a zero byte.
        QCOMPARE(request, QByteArray("\x04\x01\x1a\x0a\x0a\x01\x02\x03\x00", 9));
        // A reply is 8 bytes, so 7 bytes are reported as incomplete rather than judged.
        QCOMPARE(moheng::socks4::parseReply(QByteArray("\x00\x5a\0\0\0\0\0", 7)), moheng::socks4::Reply::Incomplete);
        QCOMPARE(moheng::socks4::parseReply(QByteArray("\x00\x5a\0\0\0\0\0\0", 8)), moheng::socks4::Reply::Granted);
        QCOMPARE(moheng::socks4::parseReply(QByteArray("\x00\x5b\0\0\0\0\0\0", 8)), moheng::socks4::Reply::Refused);
        // 0x5a grants and 0x5b refuses, and a first byte other than 0 makes the reply malformed.
        QCOMPARE(moheng::socks4::parseReply(QByteArray("\x05\x00\0\0\0\0\0\0", 8)), moheng::socks4::Reply::Malformed);
    }

    void throughARealSocks4Server()
    {
        if (!SocksProxy::available())
            QSKIP("danted is not installed (scripts/setup installs dante-server)");
        SocksProxy proxy;
        QVERIFY2(proxy.start(), qPrintable(proxy.errorText()));
        ScriptedPeer peer;
        Harness h;
        QVERIFY(h.connection.setSocks("4", "127.0.0.1", QString::number(proxy.port())));
        // Only version 4 is accepted, so asking for 5 fails.
        QVERIFY(!h.connection.setSocks("5", "127.0.0.1", "1080"));
        QVERIFY(h.connectTo(peer.port()));
        QVERIFY(peer.waitForClient());
        TCiaBuffer buffer;
        QList<QByteArray> got;
        h.connection.bind(&buffer, [&](TCiaBuffer *b) { got << b->ReceiveStr(); });
        h.connection.sendRequest({"teacherlogin", "u", "p"});
        QVERIFY(peer.waitForReceived("teacherlogin&u&p\r\n"));
        peer.writeFrame("loginsuccess&1");
        QTRY_COMPARE(got, QList<QByteArray>{"loginsuccess&1"});

        // The proxy refuses a target where nothing listens: the attempt fails.
        Harness refused;
        quint16 deadPort;
        {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            deadPort = probe.serverPort();
        }
        QVERIFY(refused.connection.setSocks("4", "127.0.0.1", QString::number(proxy.port())));
        // The proxy refuses a target where nothing listens, and that refusal reaches connectTo as
        // a nonzero connect error.
        QVERIFY(!refused.connectTo(deadPort));
        QTRY_COMPARE(refused.closedEvents, 1);
        // This fresh Harness never reached a session, so its only message is the unreachable one.
        QCOMPARE(refused.shown, QStringList{TUser::unreachableMessage()});
    }
};

QTEST_MAIN(TestServerConnection)
#include "test_serverconnection.moc"
