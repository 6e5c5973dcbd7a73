#pragma once
// The reference server as a process for the benchmarks: started on free
// ports, and its TCP port read from the line it prints once both listeners
// are up.

#include <QByteArray>
#include <QStringList>

class QProcess;

// Starts the server with arguments (the ports are added) and waits up to a
// minute for it to listen. The first start of a demo database renders its
// images before the server says anything, so a quiet second is not a
// failure. The environment variable MOHENG_BENCH_SERVER names another
// server program to start instead of this build's. Returns the TCP port, or 0 with what the server printed on stderr.
quint16 startBenchServer(QProcess &server, const QStringList &arguments);
