// An unrelated marker's next-paper latency against the reference server
// process, on loopback, in three phases of one run:
//   quiet  - nothing else happens;
//   storm  - 200 connections log in at once (each login is a PBKDF2 check);
//   flood  - a logged-in client sends requests as fast as it can and never
//            reads the answers.
// Printed: p50 and p99 of each phase and the ratio of each busy p99 to the
// quiet p99 (goal: at most 2), with how long the storm took and how many
// bytes the flood got in before the server stopped reading it.
#include "core/ciabuffer.h"
#include "core/gbk.h"
#include "core/request.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include "serverprocess.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr int StormLogins = 200;
constexpr int QuietRequests = 2000;
constexpr qint64 FloodMs = 5000;
const QString Password = QStringLiteral("907718");
const QString AdminPassword = QStringLiteral("bench-admin-pw");

QByteArray line(const QStringList &fields)
{
    return moheng::buildRequestLine(fields).bytes;
}

// A blocking client that reads whole reply frames.
class Probe
{
public:
    bool connectTo(quint16 port)
    {
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        return m_socket.waitForConnected(5000);
    }
    QByteArray ask(const QByteArray &request)
    {
        m_socket.write(request);
        m_socket.flush();
        for (;;) {
            if (m_buffer.size() >= 4) {
                const quint32 length = qFromLittleEndian<quint32>(m_buffer.constData());
                if (m_buffer.size() >= 4 + qsizetype(length)) {
                    const QByteArray frame = m_buffer.mid(4, length);
                    m_buffer.remove(0, 4 + length);
                    return frame;
                }
            }
            if (!m_socket.waitForReadyRead(30000))
                return {};
            m_buffer += m_socket.readAll();
        }
    }

private:
    QTcpSocket m_socket;
    QByteArray m_buffer;
};

struct Percentiles
{
    double p50 = 0;
    double p99 = 0;
    int count = 0;
};

Percentiles percentiles(QList<double> samples)
{
    Percentiles result;
    result.count = int(samples.size());
    if (samples.isEmpty())
        return result;
    std::sort(samples.begin(), samples.end());
    result.p50 = samples[samples.size() / 2];
    result.p99 = samples[qMin(samples.size() - 1, qsizetype(samples.size() * 0.99))];
    return result;
}

void print(const char *phase, const Percentiles &p, const Percentiles &quiet)
{
    std::printf("%-8s next paper: %5d requests, p50 %8.3f ms, p99 %8.3f ms, p99 / quiet p99 %6.2f\n", phase,
        p.count, p.p50, p.p99, quiet.p99 > 0 ? p.p99 / quiet.p99 : 0.0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QProcess server;
    const quint16 port = startBenchServer(server, {"--db", dir.filePath(QStringLiteral("bench.db")), "--demo",
                                                      "--demo-examinees", "1", "--admin-password", AdminPassword});
    if (port == 0)
        return 1;
    // The server's log goes nowhere from here on.
    server.setStandardOutputFile(QProcess::nullDevice());

    Probe probe;
    if (!probe.connectTo(port)
        || probe.ask(line({"teacherlogin", "teacher1", Password})) != "loginsuccess&IsNoManager") {
        std::fprintf(stderr, "the probe could not log in\n");
        return 1;
    }
    const QByteArray next = line({"yuejuan", "next", QStringLiteral("2026期末考试"), QStringLiteral("数学"),
        QStringLiteral("第13题"), "sx13"});
    if (probe.ask(next).size() <= 100) {
        std::fprintf(stderr, "the probe got no paper\n");
        return 1;
    }
    auto timedNext = [&] {
        QElapsedTimer timer;
        timer.start();
        const QByteArray frame = probe.ask(next);
        const double ms = timer.nsecsElapsed() / 1e6;
        return frame.size() > 100 ? ms : -1.0;
    };

    QList<double> quiet;
    for (int i = 0; i < QuietRequests; ++i)
        quiet << timedNext();

    // The storm: every login line is out before the probe asks again.
    const QStringList users{"teacher2", "teacher3", "manager1", "admin"};
    std::vector<std::unique_ptr<QTcpSocket>> storm;
    QElapsedTimer stormTime;
    stormTime.start();
    for (int i = 0; i < StormLogins; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QStringLiteral("127.0.0.1"), port);
        if (!socket->waitForConnected(5000)) {
            std::fprintf(stderr, "storm connection %d failed\n", i);
            return 1;
        }
        const QString user = users[i % users.size()];
        socket->write(
            line({"teacherlogin", user, user == QLatin1String("admin") ? AdminPassword : Password}));
        socket->flush();
        storm.push_back(std::move(socket));
    }
    QList<double> during;
    int answered = 0;
    int succeeded = 0;
    std::vector<bool> done(storm.size(), false);
    while (answered < StormLogins && stormTime.elapsed() < 120000) {
        during << timedNext();
        QCoreApplication::processEvents();
        for (size_t i = 0; i < storm.size(); ++i) {
            if (done[i] || storm[i]->bytesAvailable() < 4)
                continue;
            done[i] = true;
            ++answered;
            succeeded += storm[i]->readAll().contains("loginsuccess");
        }
    }
    const qint64 stormMs = stormTime.elapsed();
    storm.clear();

    // The flood: a logged-in client that never reads what it is sent.
    QTcpSocket flood;
    // Qt would otherwise take every reply from the system into its own
    // buffer, which to the server looks like a client that reads.
    flood.setReadBufferSize(1);
    flood.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!flood.waitForConnected(5000))
        return 1;
    flood.write(line({"teacherlogin", "teacher3", Password}));
    QByteArray chunk;
    const QByteArray request = line({"yuejuan", "next", "x", "y", "z", "w"});
    while (chunk.size() < 64 * 1024)
        chunk += request;
    qint64 floodSent = 0;
    QObject::connect(&flood, &QTcpSocket::bytesWritten, [&](qint64 n) { floodSent += n; });
    QList<double> flooded;
    QList<qint64> floodAt; // ms into the flood of each sample
    QElapsedTimer floodTime;
    floodTime.start();
    while (floodTime.elapsed() < FloodMs) {
        if (flood.bytesToWrite() < 256 * 1024)
            flood.write(chunk);
        flood.flush();
        QCoreApplication::processEvents();
        floodAt << floodTime.elapsed();
        flooded << timedNext();
    }

    const Percentiles quietP = percentiles(quiet);
    const Percentiles stormP = percentiles(during);
    const Percentiles floodP = percentiles(flooded);
    std::printf("server load benchmark: one marker asks for his next paper, over loopback\n");
    print("quiet", quietP, quietP);
    print("storm", stormP, quietP);
    std::printf("       %d logins (%d accepted) answered in %lld ms\n", answered, succeeded,
        static_cast<long long>(stormMs));
    print("flood", floodP, quietP);
    // The first second holds the burst while the system's buffers fill and
    // before the server stops reading the flood; the rest is the steady state.
    QList<double> settled;
    for (qsizetype i = 0; i < flooded.size(); ++i) {
        if (floodAt[i] >= 1000)
            settled << flooded[i];
    }
    print("flood>1s", percentiles(settled), quietP);
    std::printf("       the flooding client got %lld bytes of requests in during %lld ms\n",
        static_cast<long long>(floodSent), static_cast<long long>(FloodMs));
    flood.abort();
    server.terminate();
    server.waitForFinished(5000);
    return 0;
}
