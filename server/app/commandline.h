#pragma once
// The server's command line. One command serves the demo, the tests and a
// real installation:
//   moheng-server --db PATH [--admin-password PW] [--demo] [--listen ADDR]
//                 [--tcp-port N] [--http-port N] [--public-host NAME]
//                 [--default-password PW] [--demo-examinees N] [--hold-grace S]
//                 [--log-level LEVEL] [limits...] [--config FILE]
// --config reads the same options from a file, KEY=VALUE a line (an
// installed server's /etc/moheng/moheng-server.conf, see configfile.h);
// options on the command line override the file's.
// The limits (per connection, per address, the web port's, the login
// throttle's) are listed by --help and in server/README.md.

#include "server/accounts/loginthrottle.h"
#include "server/http/httplimits.h"
#include "server/serverlog.h"
#include "server/tcp/connectionlimits.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>

#include <optional>

namespace moheng::server {

struct StartOptions
{
    QString databasePath;
    std::optional<QString> adminPassword;
    bool demo = false;
    int demoExaminees = 300; // papers per group of the demo exam, when it is first loaded
    int demoLoadMarkers = 0; // accounts for the load driver (demo/loaddemo.h)
    int demoLoadPapers = 20000; // papers of its group marked once
    int demoLoadDoublePapers = 20000; // and of its double-marked group
    QHostAddress listenAddress = QHostAddress(QHostAddress::LocalHost);
    quint16 tcpPort = 6666;
    quint16 httpPort = 8080;
    QString publicHost; // defaults to the listen address
    std::optional<QString> defaultPassword; // the DB keeps the last one set
    ConnectionLimits connectionLimits;
    WebLimits webLimits;
    LoginThrottleSettings loginThrottle;
    // Seconds a paper whose connection closed (or whose server stopped)
    // waits for its marker before it goes back to the pool.
    int holdGraceSeconds = 120;
    // How often a server on PostgreSQL looks for other processes that are
    // gone, to set their held papers aside (docs/processes.md).
    int processSweepMs = 5000;
    // Sheets an objective re-score scores per turn of the event loop.
    int rescoreSliceSheets = 500;
    LogLevel logLevel = LogLevel::Info;
    QString configPath; // the --config file the options were read from, if any
};

constexpr const char *FactoryDefaultPassword = "907718";

struct CommandLineResult
{
    std::optional<StartOptions> options; // empty: print message and stop
    QString message; // help text or the error
    bool isError = false;
};

// arguments includes the program name, as QCoreApplication::arguments().
CommandLineResult parseCommandLine(const QStringList &arguments);

// Where the database goes when --db is not given: moheng.db in the user's
// data folder ($XDG_DATA_HOME/moheng-server, or ~/.local/share/moheng-server).
QString defaultDatabasePath();

} // namespace moheng::server
