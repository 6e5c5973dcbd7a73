// The reference marking server: parses the command line, starts the server
// and prints one line with the actual ports once both listeners are up.
// "moheng-server backup" and "moheng-server restore" copy the database;
// "import-sheets" and "import-template" bring scans in (exam/sheetimport.h).
#include "core/gbk.h"
#include "server/app/commandline.h"
#include "server/app/importcommand.h"
#include "server/app/maintenance.h"
#include "server/app/markingserver.h"
#include "server/serverlog.h"
#include "server/storage/sqldialect.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int signal)
{
    const char byte = char(signal);
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT end the event loop, so the database is closed cleanly.
// (Nothing answered is lost either way: every commit is already on disk.)
void quitOnSignals(QCoreApplication &app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char signal = 0;
        [[maybe_unused]] const auto read = ::read(signalPipe[0], &signal, 1);
        qCInfo(lcServer).noquote() << "moheng-server stopping on"
                                   << (signal == SIGINT ? "SIGINT" : "SIGTERM");
        QCoreApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("moheng-server"));
    qSetMessagePattern(QStringLiteral("%{time yyyy-MM-dd hh:mm:ss} %{type}: %{message}"));
    if (!moheng::gbkAvailable()) {
        std::fputs("moheng-server: this system has no GBK text codec; every text on the wire is GBK, "
                   "so the server does not start\n",
            stderr);
        return 1;
    }

    const QStringList arguments = app.arguments();
    if (arguments.size() > 1 && moheng::server::isImportCommand(arguments[1])) {
        QString out, err;
        const int code = moheng::server::runImportCommand(arguments.mid(1), &out, &err);
        std::fputs(qPrintable((code == 0 ? out : err) + QLatin1Char('\n')), code == 0 ? stdout : stderr);
        return code;
    }
    if (moheng::server::isMaintenanceCommand(app.arguments()))
        return moheng::server::runMaintenance(app.arguments());

    const moheng::server::CommandLineResult command = moheng::server::parseCommandLine(app.arguments());
    if (!command.options) {
        std::fputs(qPrintable(command.message + QLatin1Char('\n')), command.isError ? stderr : stdout);
        return command.isError ? 2 : 0;
    }

    const moheng::server::StartOptions &options = *command.options;
    moheng::server::applyLogLevel(options.logLevel);
    qCInfo(lcServer).noquote() << "moheng-server starting: database" << moheng::server::shownLocation(options.databasePath) << "log level"
                               << moheng::server::logLevelName(options.logLevel);
    if (!options.configPath.isEmpty())
        qCInfo(lcServer).noquote() << "moheng-server options read from" << options.configPath;
    moheng::server::MarkingServer server(options);
    QString notices;
    const bool started = server.start(&notices);
    // A password generated before a later step failed (a port taken) is
    // stored already: shown only on success, it would be lost.
    std::fputs(qPrintable(notices), stdout);
    std::fflush(stdout);
    if (!started) {
        qCCritical(lcServer).noquote() << "moheng-server did not start:" << server.errorString();
        return 1;
    }
    quitOnSignals(app);
    qCInfo(lcServer).noquote() << "moheng-server started on" << options.listenAddress.toString()
                               << "marking port" << server.tcpPort() << "web port" << server.httpPort();
    std::printf(
        "moheng-server listening tcp=%u http=%u\n", unsigned(server.tcpPort()), unsigned(server.httpPort()));
    std::fflush(stdout);
    const int code = app.exec();
    qCInfo(lcServer) << "moheng-server stopped";
    return code;
}
