// The limits a broken or hostile client meets, against the real server
// process with small limits so each case takes a second or two: a client that
// never reads its replies, a block announced and never sent, a line that
// never ends, a connection that never logs in, too many connections from one
// address, a web request sent a byte at a time, requests the server cannot
// take, and failed logins.
#include "core/gbk.h"
#include "server/tcp/clientconnection.h"
#include "server/tcp/tcplistener.h"
#include "support/referenceserver.h"
#include "support/wireclient.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QtTest>

using moheng::server::ClientConnection;
using moheng::server::TcpListener;

namespace {

const QString MarkerPassword = QStringLiteral("907718");
const QString AdminPassword = QStringLiteral("admin-test-pw");

// Resident memory of a process in KiB, from /proc.
qint64 residentKib(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    static const QRegularExpression rss(
        QStringLiteral("^VmRSS:\\s+(\\d+) kB"), QRegularExpression::MultilineOption);
    const auto match = rss.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

// A client that sends as fast as the server takes the bytes and never reads.
// Stops once writing has stalled for stallMs (the server stopped reading) or
// limit bytes are out.
struct Flood
{
    qint64 sent = 0;
    bool stalled = false;
};

Flood floodWithoutReading(QTcpSocket &socket, const QByteArray &line, qint64 limit, int stallMs)
{
    Flood flood;
    QByteArray chunk;
    while (chunk.size() < 64 * 1024)
        chunk += line;
    // Qt would otherwise take every reply from the system into its own
    // buffer, which to the server looks like a client that reads.
    socket.setReadBufferSize(1);
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    QObject::connect(&socket, &QTcpSocket::bytesWritten, &socket, [&](qint64 n) {
        flood.sent += n;
        sinceProgress.restart();
    });
    QElapsedTimer total;
    total.start();
    while (flood.sent < limit && total.elapsed() < 60000) {
        if (socket.bytesToWrite() < 256 * 1024)
            socket.write(chunk);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        socket.waitForBytesWritten(20);
        if (sinceProgress.elapsed() > stallMs) {
            flood.stalled = true;
            break;
        }
    }
    socket.disconnect(&socket);
    return flood;
}

bool closedByServer(QTcpSocket &socket, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (socket.state() == QAbstractSocket::ConnectedState && timer.elapsed() < timeoutMs) {
        socket.waitForReadyRead(50);
        socket.readAll();
    }
    return socket.state() != QAbstractSocket::ConnectedState;
}

} // namespace

class TestServerLimits : public QObject
{
    Q_OBJECT

private:
    ReferenceServer m_server{ReferenceServer::Options{true, AdminPassword, QStringLiteral("127.0.0.1"),
        {"--reply-high-water", "65536", "--reply-low-water", "16384", "--reply-limit", "131072",
         // The flooding cases are about unread replies, not the request rate.
         "--max-requests-per-second", "1000000",
            "--line-timeout-ms", "1000", "--block-timeout-ms", "1000", "--login-timeout-ms", "3000",
            "--web-request-timeout-ms", "1000", "--login-delay-ms", "1000", "--login-delay-max-ms", "1000",
            "--login-free-failures", "1"},
        1}};

    quint16 port() const { return m_server.tcpPort(); }

private slots:
    void initTestCase() { QVERIFY2(m_server.start(), qPrintable(m_server.errorText())); }

    // A marker who sends requests and never reads the answers is no longer
    // read once his unread replies pass the high water mark: his sending
    // stalls, the server's memory stays put, and others are still served.
    void nonReadingClientIsHeldBack()
    {
        auto other = WireClient::loggedIn(port(), "teacher2", MarkerPassword);
        QVERIFY(other);
        const qint64 before = residentKib(m_server.processId());
        QVERIFY(before > 0);

        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), port());
        QVERIFY(socket.waitForConnected(5000));
        socket.write("teacherlogin&teacher3&907718\r\n");
        // Each "x" line is answered with a refusal frame four times its size.
        const Flood flood = floodWithoutReading(socket, "x\r\n", 24 * 1024 * 1024, 1000);
        QVERIFY2(flood.stalled, qPrintable(QStringLiteral("the server read all %1 bytes").arg(flood.sent)));

        QElapsedTimer answered;
        answered.start();
        QVERIFY(other->ask({"getyuejuaninfo", "main", "form"}).startsWith("getyuejuaninfosuccess&"));
        qInfo() << "another marker answered in" << answered.elapsed() << "ms while" << flood.sent
                << "bytes of unread requests were sent";
        const qint64 grown = residentKib(m_server.processId()) - before;
        qInfo() << "server memory grew by" << grown << "KiB";
        QVERIFY2(grown < 24 * 1024, qPrintable(QStringLiteral("grew by %1 KiB").arg(grown)));
    }

    // Messages pushed to a client whose queue is already past the limit
    // close that client; the sender learns he is offline.
    void pushesPastTheLimitClose()
    {
        auto manager = WireClient::loggedIn(port(), "manager1", MarkerPassword);
        QVERIFY(manager);
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), port());
        QVERIFY(socket.waitForConnected(5000));
        socket.write("teacherlogin&teacher3&907718\r\n");
        QVERIFY(floodWithoutReading(socket, "x\r\n", 24 * 1024 * 1024, 1000).stalled);
        const QStringList message{
            "setting", "sendMsg", "x", "y", "z", "teacher3", QString(60, QLatin1Char('m'))};
        QString reply;
        for (int i = 0; i < 3000 && reply != QLatin1String("sendMsg&offline"); ++i)
            reply = manager->ask(message);
        QCOMPARE(reply, QStringLiteral("sendMsg&offline"));
        QVERIFY(closedByServer(socket, 5000));
    }

    void unfinishedRequestsTimeOut_data()
    {
        QTest::addColumn<QList<QByteArray>>("pieces"); // sent 200 ms apart, after a login
        QTest::newRow("line without its end") << QList<QByteArray>{"setting&GetGradeList"};
        QList<QByteArray> trickle;
        for (char c : QByteArray("setting&GetGradeList&aaaaaaaaaaaaaaaaaaaaaaa"))
            trickle << QByteArray(1, c);
        QTest::newRow("line a byte at a time") << trickle;
        // The largest accepted block, announced and then left unsent.
        QByteArray count(4, Qt::Uninitialized);
        qToLittleEndian<quint32>(32 * 1024 * 1024, count.data());
        QTest::newRow("block announced and left unsent")
            << QList<QByteArray>{"saving_grade&save\r\n", count + "setting&saving_grade"};
    }
    void unfinishedRequestsTimeOut()
    {
        QFETCH(QList<QByteArray>, pieces);
        auto client = WireClient::loggedIn(port(), "admin", AdminPassword);
        QVERIFY(client);
        QElapsedTimer timer;
        timer.start();
        bool closed = false;
        for (const QByteArray &piece : pieces) {
            if (!client->sendRaw(piece)) {
                closed = true;
                break;
            }
            QTest::qWait(200);
        }
        QVERIFY(closed || client->waitForClosedByServer(6000));
        qInfo() << "closed after" << timer.elapsed() << "ms";
    }

    void connectionsThatDoNotLogInAreClosed()
    {
        WireClient silent;
        QVERIFY(silent.connectTo(port()));
        WireClient chatty; // busy, but never logged in
        QVERIFY(chatty.connectTo(port()));
        auto marker = WireClient::loggedIn(port(), "teacher1", MarkerPassword);
        QVERIFY(marker);
        // Asks every 200 ms until the server closes; each answer is the
        // request to log in first.
        QElapsedTimer timer;
        timer.start();
        int answers = 0;
        while (timer.elapsed() < 6000 && chatty.sendLine({"getyuejuaninfo", "main", "form"})) {
            const QString reply = chatty.nextText(1000);
            if (reply.isNull())
                break;
            QCOMPARE(reply, ClientConnection::notLoggedInReply());
            ++answers;
            QTest::qWait(200);
        }
        QVERIFY(answers > 0);
        QVERIFY(chatty.waitForClosedByServer(5000));
        QVERIFY(silent.waitForClosedByServer(5000));
        // Logged in, the same wait closes nothing.
        QVERIFY(marker->ask({"getyuejuaninfo", "main", "form"}).startsWith("getyuejuaninfosuccess&"));
    }

    // A request the server cannot take gets a one-field refusal instead of
    // nothing, so no client waits for ever.
    void malformedRequestsAreRefused_data()
    {
        QTest::addColumn<QStringList>("request");
        QTest::newRow("unknown command") << QStringList{"nosuchcommand", "x"};
        QTest::newRow("unknown operation") << QStringList{"yuejuan", "nosuch", "a", "b"};
        QTest::newRow("next paper, a field short") << QStringList{"yuejuan", "next", "a", "b", "c"};
        QTest::newRow("score, fields too many")
            << QStringList{"yuejuan", "score", "a", "b", "1", "p", "x", "y"};
        QTest::newRow("exceptional paper, a field short") << QStringList{"yuejuan", "except_sj", "a"};
    }
    void malformedRequestsAreRefused()
    {
        QFETCH(QStringList, request);
        auto marker = WireClient::loggedIn(port(), "teacher1", MarkerPassword);
        QVERIFY(marker);
        QCOMPARE(marker->ask(request), ClientConnection::malformedReply());
        // The word is short enough that the main window never closes over it.
        QVERIFY(moheng::toGbk(ClientConnection::malformedReply()).size() <= 5);
    }

    // After failed logins the account waits: the right password sent during
    // the wait is refused, once the wait is over it is accepted.
    void failedLoginsMakeTheAccountWait()
    {
        WireClient first;
        QVERIFY(first.connectTo(port()));
        QCOMPARE(first.login("teacher2", "wrong-1"), QStringLiteral("用户名或密码错误"));
        // The second failure is past the free one: the account waits.
        QVERIFY(first.sendLine({"teacherlogin", "teacher2", "wrong-2"}));
        QTest::qWait(300);
        WireClient during;
        QVERIFY(during.connectTo(port()));
        QCOMPARE(during.login("teacher2", MarkerPassword), QStringLiteral("用户名或密码错误"));
        QCOMPARE(first.nextText(), QStringLiteral("用户名或密码错误"));
        WireClient after;
        QVERIFY(after.connectTo(port()));
        QCOMPARE(after.login("teacher2", MarkerPassword), QStringLiteral("loginsuccess&IsNoManager"));
    }

    // The web port: a request must arrive whole within its deadline, however
    // steadily its bytes trickle in.
    void webRequestHasATotalDeadline()
    {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), m_server.httpPort());
        QVERIFY(socket.waitForConnected(5000));
        socket.write("POST /yj?op=PcloginCheck HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n");
        QByteArray answer;
        QElapsedTimer timer;
        timer.start();
        while (socket.state() == QAbstractSocket::ConnectedState && timer.elapsed() < 6000) {
            socket.write("u");
            socket.waitForReadyRead(200);
            answer += socket.readAll();
        }
        QVERIFY2(answer.startsWith("HTTP/1.1 408 "), answer.constData());
        qInfo() << "answered after" << timer.elapsed() << "ms";
    }

    void connectionsPerAddressAreCapped()
    {
        ReferenceServer capped{ReferenceServer::Options{
            false, AdminPassword, QStringLiteral("127.0.0.1"), {"--max-connections-per-address", "2"}, 1}};
        QVERIFY2(capped.start(), qPrintable(capped.errorText()));
        auto first = WireClient::loggedIn(capped.tcpPort(), "admin", AdminPassword);
        auto second = WireClient::loggedIn(capped.tcpPort(), "admin", AdminPassword);
        QVERIFY(first && second);
        WireClient third;
        QVERIFY(third.connectTo(capped.tcpPort()));
        QCOMPARE(third.nextText(), TcpListener::tooManyConnectionsReply());
        QVERIFY(third.waitForClosedByServer(5000));
        // Once one closes, there is room again.
        first.reset();
        QElapsedTimer timer;
        timer.start();
        QString reply;
        while (reply != QLatin1String("loginsuccess&1") && timer.elapsed() < 10000) {
            WireClient again;
            QVERIFY(again.connectTo(capped.tcpPort()));
            reply = again.login("admin", AdminPassword);
            if (reply != QLatin1String("loginsuccess&1"))
                QTest::qWait(100);
        }
        QCOMPARE(reply, QStringLiteral("loginsuccess&1"));

        // The web port counts its own connections.
        QTcpSocket web[3];
        for (QTcpSocket &socket : web) {
            socket.connectToHost(QStringLiteral("127.0.0.1"), capped.httpPort());
            QVERIFY(socket.waitForConnected(5000));
        }
        QVERIFY(web[2].waitForReadyRead(5000));
        QVERIFY(web[2].readAll().startsWith("HTTP/1.1 503 "));
        web[0].write("GET /img HTTP/1.1\r\n\r\n");
        QVERIFY(web[0].waitForReadyRead(5000));
        QVERIFY(web[0].readAll().startsWith("HTTP/1.1 200 "));
    }
};

QTEST_GUILESS_MAIN(TestServerLimits)
#include "test_server_limits.moc"
