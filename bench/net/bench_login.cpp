// Login round trip on loopback against the reference server: connect, send
// the login line, receive the reply frame, close. The client's connection
// (event-driven, frames cut by TCiaBuffer) against a raw blocking socket that
// sends the same bytes, in the same run.
#include "core/request.h"
#include "net/serverconnection.h"
#include "support/referenceserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTest>

#include <cstdio>

namespace {

constexpr int Rounds = 40;

// Reuses one connection and buffer for every round; the session callback sends the login only when
// the connect reports error 0, so a failed connect shows up as the reply timeout below. Returns
// milliseconds per round, or -1 when a round times out.
double clientRoundTrips(quint16 port)
{
    ServerConnection connection;
    TCiaBuffer buffer;
    int replies = 0;
    connection.setOnSessionConnected([&](ServerConnection *c, int error) {
        if (error == 0)
            c->sendRequest({QStringLiteral("teacherlogin"), QStringLiteral("teacher1"), QStringLiteral("907718")});
    });
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < Rounds; ++i) {
        const int before = replies;
        // The handler takes the frame out of the buffer and counts it; the wait below watches that
        // count.
        connection.bind(&buffer, [&](TCiaBuffer *b) {
            b->ReceiveStr();
            ++replies;
        });
        connection.setAddr(QStringLiteral("127.0.0.1"));
        connection.setPort(QString::number(port));
        connection.Connect();
        // Comparing against the count taken before Connect makes only this round's reply end the
        // wait.
        if (!QTest::qWaitFor([&] { return replies > before; }, 5000)) {
            std::fprintf(stderr, "client: no reply\n");
            return -1;
        }
        connection.Close();
        // The close is inside the timed round, so a round ends only once the connection reports
        // Closed.
        if (!QTest::qWaitFor([&] { return connection.state() == ServerConnection::Closed; }, 1000)) {
            std::fprintf(stderr, "client: the connection did not close\n");
            return -1;
        }
    }
    // Nanoseconds to milliseconds, averaged: for example 80,000,000 ns over 40 rounds gives 2 ms
    // per round.
    return double(timer.nsecsElapsed()) / 1e6 / Rounds;
}

double rawRoundTrips(quint16 port)
{
    const QByteArray line = moheng::buildRequestLine({"teacherlogin", "teacher1", "907718"}).bytes;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < Rounds; ++i) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (!socket.waitForConnected(5000))
            return -1;
        socket.write(line);
        QByteArray got;
        // Reads until the 4-byte length prefix and that many bytes after it have arrived; the
        // prefix is taken in host byte order, so a prefix of 12 needs 16 bytes in all.
        while (got.size() < 4 || got.size() < 4 + qsizetype(*reinterpret_cast<const quint32 *>(got.constData()))) {
            if (!socket.waitForReadyRead(5000))
                return -1;
            got += socket.readAll();
        }
        socket.abort();
    }
    return double(timer.nsecsElapsed()) / 1e6 / Rounds;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // An existing MOHENG_SERVER value wins; the built-in path is used only when it is unset.
    if (qEnvironmentVariableIsEmpty("MOHENG_SERVER"))
        qputenv("MOHENG_SERVER", MOHENG_SERVER_PATH);
    ReferenceServer server;
    if (!server.start()) {
        std::fprintf(stderr, "server did not start: %s\n", qPrintable(server.errorText()));
        return 1;
    }
    // Warm up both paths once (password hash, caches).
    rawRoundTrips(server.tcpPort());
    // The warm-up results are discarded; only the second pair below is reported.
    clientRoundTrips(server.tcpPort());
    const double raw = rawRoundTrips(server.tcpPort());
    const double client = clientRoundTrips(server.tcpPort());
    std::printf("Login round trip on loopback (%d rounds, connect + login + reply + close)\n", Rounds);
    std::printf("  raw socket %.2f ms   client connection %.2f ms   ratio %.2f\n", raw, client, client / raw);
    return 0;
}
