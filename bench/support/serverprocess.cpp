/*
 * Starts the server with both ports set to 0, then reads its merged output until the TCP port line
 * appears, the process exits or a minute passes. The port is the result, or 0 on failure.
 */
#include "serverprocess.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>

#include <cstdio>

quint16 startBenchServer(QProcess &server, const QStringList &arguments)
{
    server.setProcessChannelMode(QProcess::MergedChannels);
    // MOHENG_BENCH_SERVER runs another build of the server (an A/B
    // comparison with the same driver).
    const QString program = qEnvironmentVariableIsSet("MOHENG_BENCH_SERVER")
        ? qEnvironmentVariable("MOHENG_BENCH_SERVER")
        : QStringLiteral(MOHENG_SERVER_PATH);
    server.start(program,
        arguments
            + QStringList{QStringLiteral("--tcp-port"), QStringLiteral("0"), QStringLiteral("--http-port"),
                QStringLiteral("0")});
    static const QRegularExpression listening(QStringLiteral("listening tcp=(\\d+)"));
    quint16 port = 0;
    QByteArray output;
    QElapsedTimer wait;
    wait.start();
    // Each wait lasts at most a second, so a quiet server is polled again until the 60000 ms
    // limit. All output so far is matched each time, so a line split across reads still matches.
    while (port == 0 && wait.elapsed() < 60000 && server.state() != QProcess::NotRunning) {
        server.waitForReadyRead(1000);
        output += server.readAll();
        const auto match = listening.match(QString::fromLatin1(output));
        if (match.hasMatch())
            port = quint16(match.captured(1).toUInt());
    }
    if (port == 0)
        std::fprintf(stderr, "server did not start: %s\n", output.constData());
    return port;
}
