// The reference marking server: parses the command line, starts the server
// and prints one line with the actual ports once both listeners are up.
#include "core/gbk.h"
#include "server/app/commandline.h"
#include "server/app/importcommand.h"
#include "server/app/markingserver.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT end the event loop, so the database is closed cleanly.
// (Nothing answered is lost either way: every commit is already on disk.)
void quitOnSignals(QCoreApplication &app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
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

    const moheng::server::CommandLineResult command = moheng::server::parseCommandLine(app.arguments());
    if (!command.options) {
        std::fputs(qPrintable(command.message + QLatin1Char('\n')), command.isError ? stderr : stdout);
        return command.isError ? 2 : 0;
    }

    moheng::server::MarkingServer server(*command.options);
    QString notices;
    if (!server.start(&notices)) {
        std::fprintf(stderr, "moheng-server: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    quitOnSignals(app);
    std::fputs(qPrintable(notices), stdout);
    std::printf("moheng-server listening tcp=%u http=%u\n", unsigned(server.tcpPort()), unsigned(server.httpPort()));
    std::fflush(stdout);
    return app.exec();
}
