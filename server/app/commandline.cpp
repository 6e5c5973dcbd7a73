/*
 * Turns the server's arguments into StartOptions. parseCommandLine builds the options, including a
 * table of numeric limits whose store callbacks write straight into StartOptions. It reads a
 * --config file into extra arguments placed ahead of the real ones and hands them all to
 * parseStartOptions, which parses, range-checks and cross-checks each value and stops at the first
 * error. An error about an option the file set is then prefixed with the file and line.
 */
#include "server/app/commandline.h"

#include "server/accounts/accounts.h"
#include "server/app/configfile.h"

#include <QCommandLineParser>
#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <functional>

namespace moheng::server {

namespace {

// toUInt fails on text that is no unsigned whole number; 0 passes, which the help texts give as
// any free port.
std::optional<quint16> parsePort(const QString &text)
{
    bool ok = false;
    const uint port = text.toUInt(&ok);
    if (!ok || port > 65535)
        return std::nullopt;
    return quint16(port);
}

std::optional<QHostAddress> parseAddress(const QString &text)
{
    // Only the literal name localhost is resolved, to the IPv4 loopback; setAddress takes numeric
    // addresses, so other host names fail.
    if (text == QLatin1String("localhost"))
        return QHostAddress(QHostAddress::LocalHost);
    QHostAddress address;
    if (!address.setAddress(text))
        return std::nullopt;
    return address;
}

// Upper bounds for --demo-examinees and --hold-grace; 24 * 3600 seconds is one day.
constexpr int MaxDemoExaminees = 5000;
constexpr int MaxHoldGraceSeconds = 24 * 3600;

// isError true, so the message goes out as an error rather than as help text.
CommandLineResult failure(const QString &message)
{
    return {std::nullopt, message, true};
}

// A whole-number option with its default and range; the value is written to
// target when the text reads.
struct NumberOption
{
    QCommandLineOption option;
    // Inclusive bounds, checked in parseStartOptions before store is called.
    qint64 minimum;
    qint64 maximum;
    // Writes the accepted value into StartOptions through a captured reference.
    std::function<void(qint64)> store;
};

NumberOption number(const QString &name, const QString &what, qint64 defaultValue, qint64 minimum,
    qint64 maximum, std::function<void(qint64)> store)
{
    // The default is shown in parentheses after the description and also set as the option's
    // default value, so parser.value yields text to range-check even when the option is absent.
    return {QCommandLineOption(name, QStringLiteral("%1 (%2).").arg(what).arg(defaultValue),
                QStringLiteral("n"), QString::number(defaultValue)),
        minimum, maximum, std::move(store)};
}

// The limits a hostile or broken client meets, all with the defaults of
// their structs.
QList<NumberOption> limitOptions(StartOptions &options)
{
    // The lambdas capture references into options, so the list must not outlive the StartOptions
    // it came from; the fields' current values serve as the defaults.
    ConnectionLimits &c = options.connectionLimits;
    WebLimits &w = options.webLimits;
    LoginThrottleSettings &l = options.loginThrottle;
    // One day in milliseconds, 86 400 000, the upper bound of every timeout option.
    constexpr qint64 Day = 24 * 3600 * 1000;
    constexpr qint64 GiB = 1024 * 1024 * 1024;
    // max-connections-per-address sets the marking and the web limit together; the delay options
    // are cross-checked after parsing, so the cap is never below the base.
    return {
        number(QStringLiteral("max-line-bytes"), QStringLiteral("Longest request line, bytes"),
            c.decoder.maxLineLength, 64, 16 * 1024 * 1024, [&c](qint64 v) { c.decoder.maxLineLength = v; }),
        // Below 0x04000000 so four bytes of text can never pass for a count.
        number(QStringLiteral("max-block-bytes"), QStringLiteral("Largest block request, bytes"),
            c.decoder.maxBlockLength, 64, 0x03FFFFFF, [&c](qint64 v) { c.decoder.maxBlockLength = v; }),
        number(QStringLiteral("reply-high-water"),
            QStringLiteral("Unread replies, bytes, above which a connection is no longer read"),
            c.replyHighWater, 1024, GiB, [&c](qint64 v) { c.replyHighWater = v; }),
        number(QStringLiteral("reply-low-water"),
            QStringLiteral("Unread replies, bytes, below which reading resumes"), c.replyLowWater, 0, GiB,
            [&c](qint64 v) { c.replyLowWater = v; }),
        number(QStringLiteral("reply-limit"),
            QStringLiteral("Unread replies, bytes, past which a connection is closed"), c.replyHardLimit,
            1024, 4 * GiB, [&c](qint64 v) { c.replyHardLimit = v; }),
        number(QStringLiteral("socket-send-buffer"),
            QStringLiteral("System send buffer of a marking connection, bytes; 0 = the system's choice"),
            c.socketSendBuffer, 0, 64 * 1024 * 1024, [&c](qint64 v) { c.socketSendBuffer = int(v); }),
        number(QStringLiteral("max-requests-per-second"),
            QStringLiteral("Requests handled per second on one marking connection"), c.maxRequestsPerSecond,
            1, 1000000, [&c](qint64 v) { c.maxRequestsPerSecond = int(v); }),
        number(QStringLiteral("line-timeout-ms"),
            QStringLiteral("Time for a request line to arrive whole from its first byte, ms"),
            c.lineTimeoutMs, 100, Day, [&c](qint64 v) { c.lineTimeoutMs = int(v); }),
        number(QStringLiteral("block-timeout-ms"),
            QStringLiteral("Time for an announced block request to arrive whole, ms"), c.blockTimeoutMs, 100,
            Day, [&c](qint64 v) { c.blockTimeoutMs = int(v); }),
        number(QStringLiteral("login-timeout-ms"),
            QStringLiteral("Time a marking connection has to log in, ms"), c.loginTimeoutMs, 100, Day,
            [&c](qint64 v) { c.loginTimeoutMs = int(v); }),
        number(QStringLiteral("max-connections-per-address"),
            QStringLiteral("Open connections from one address, on each port"), c.maxConnectionsPerAddress, 1,
            1000000,
            [&c, &w](qint64 v) { c.maxConnectionsPerAddress = w.maxConnectionsPerAddress = int(v); }),
        number(QStringLiteral("web-request-timeout-ms"),
            QStringLiteral("Time for a web request to arrive whole from its first byte, ms"),
            w.requestTimeoutMs, 100, Day, [&w](qint64 v) { w.requestTimeoutMs = int(v); }),
        number(QStringLiteral("web-idle-timeout-ms"),
            QStringLiteral("Time a web connection may wait for its next request, ms"), w.idleTimeoutMs, 100,
            Day, [&w](qint64 v) { w.idleTimeoutMs = int(v); }),
        number(QStringLiteral("web-max-header-bytes"),
            QStringLiteral("Largest web request line and headers, bytes"), w.parser.maxHeaderBytes, 256,
            16 * 1024 * 1024, [&w](qint64 v) { w.parser.maxHeaderBytes = v; }),
        number(QStringLiteral("web-max-body-bytes"), QStringLiteral("Largest web request body, bytes"),
            w.parser.maxBodyBytes, 0, GiB, [&w](qint64 v) { w.parser.maxBodyBytes = v; }),
        number(QStringLiteral("rescore-slice-sheets"),
            QStringLiteral("Sheets an objective re-score scores before other requests are served again"),
            options.rescoreSliceSheets, 1, 100000000, [&options](qint64 v) { options.rescoreSliceSheets = int(v); }),
        number(QStringLiteral("process-sweep-ms"),
            QStringLiteral("How often a server on PostgreSQL looks for other processes that are gone, ms"),
            options.processSweepMs, 100, 3600 * 1000, [&options](qint64 v) { options.processSweepMs = int(v); }),
        number(QStringLiteral("login-delay-ms"),
            QStringLiteral("Delay after the first counted failed login, ms; doubles with each further one"),
            l.baseDelayMs, 0, Day, [&l](qint64 v) { l.baseDelayMs = int(v); }),
        number(QStringLiteral("login-delay-max-ms"), QStringLiteral("Longest delay after failed logins, ms"),
            l.maxDelayMs, 0, Day, [&l](qint64 v) { l.maxDelayMs = int(v); }),
        number(QStringLiteral("login-free-failures"),
            QStringLiteral("Failed logins of one account before delays start"), l.freeAccountFailures, 0,
            1000, [&l](qint64 v) { l.freeAccountFailures = int(v); }),
        number(QStringLiteral("login-address-free-failures"),
            QStringLiteral("Failed logins from one address before delays start"), l.freeAddressFailures, 0,
            100000, [&l](qint64 v) { l.freeAddressFailures = int(v); }),
    };
}

// The files given by --config (as "--config FILE" or "--config=FILE"),
// found before the options are parsed, as the file's options go first.
QStringList configFileArguments(const QStringList &arguments)
{
    QStringList paths;
    // Index 1 on skips the program name; scanning stops at "--", after which nothing is an option.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == QLatin1String("--"))
            break;
        // value(++i) yields an empty string when --config is the last argument, which
        // parseCommandLine refuses as needing a file; a path given with = is taken after its
        // nine-character prefix.
        if (argument == QLatin1String("--config"))
            paths.append(arguments.value(++i));
        else if (argument.startsWith(QLatin1String("--config=")))
            paths.append(argument.mid(9));
    }
    return paths;
}

bool namesOption(const QString &text, const QString &name)
{
    // The lookahead keeps a key from matching a longer option: key demo does not match
    // "--demo-examinees: a number..." because a hyphen follows.
    const QRegularExpression option(QStringLiteral("--%1(?![\\w-])").arg(QRegularExpression::escape(name)));
    return option.match(text).hasMatch();
}

// An error about an option the file set (and the command line did not)
// names the file and its line, so the administrator knows where to look.
QString placeInConfigFile(
    const QString &message, const ConfigFile &config, const QString &path, const QStringList &commandLine)
{
    // The first file entry named in the message decides; without a file, config.entries is empty
    // and the message is returned as is.
    for (const ConfigEntry &entry : config.entries) {
        if (!namesOption(message, entry.key))
            continue;
        // The raw command line is searched, not the merged arguments, for "--key" or "--key=...";
        // an option given there too was parsed last, so the error is its own and gets no file
        // prefix.
        const bool overridden
            = std::any_of(commandLine.cbegin() + 1, commandLine.cend(), [&entry](const QString &argument) {
                  return argument == QLatin1String("--") + entry.key
                      || argument.startsWith(QLatin1String("--") + entry.key + QLatin1Char('='));
              });
        if (!overridden)
            return QStringLiteral("%1, line %2: %3").arg(path).arg(entry.line).arg(message);
    }
    return message;
}

CommandLineResult parseStartOptions(QCommandLineParser &parser, const QStringList &arguments,
    StartOptions &options, const QList<NumberOption> &limits);

} // namespace

QString defaultDatabasePath()
{
    // An unset or empty XDG_DATA_HOME falls back to ~/.local/share, giving
    // ~/.local/share/moheng-server/moheng.db.
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty())
        base = QDir::home().filePath(QStringLiteral(".local/share"));
    return QDir(base).filePath(QStringLiteral("moheng-server/moheng.db"));
}

CommandLineResult parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The reference marking server.\n"
        "moheng-server backup --help and moheng-server restore --help: copying the database."));
    const QCommandLineOption help(
        {QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    const QCommandLineOption db(QStringLiteral("db"), QStringLiteral("SQLite database file (created if missing), or a PostgreSQL"
                       " database as postgresql://user@host:port/database."),
        QStringLiteral("path"));
    const QCommandLineOption admin(QStringLiteral("admin-password"),
        QStringLiteral("Sets the password of the account admin."), QStringLiteral("pw"));
    const QCommandLineOption adminEnv(QStringLiteral("admin-password-env"),
        QStringLiteral(
            "Sets the password of the account admin from this environment variable, so it does not "
            "show in the process list."),
        QStringLiteral("name"));
    const QCommandLineOption demo(
        QStringLiteral("demo"), QStringLiteral("Loads the demo data if not loaded yet."));
    const QCommandLineOption listen(QStringLiteral("listen"),
        QStringLiteral("Address to listen on (127.0.0.1)."), QStringLiteral("addr"),
        QStringLiteral("127.0.0.1"));
    const QCommandLineOption tcp(QStringLiteral("tcp-port"),
        QStringLiteral("Marking port (6666; 0 = any free)."), QStringLiteral("n"), QStringLiteral("6666"));
    const QCommandLineOption http(QStringLiteral("http-port"),
        QStringLiteral("Web port (8080; 0 = any free)."), QStringLiteral("n"), QStringLiteral("8080"));
    const QCommandLineOption publicHost(QStringLiteral("public-host"),
        QStringLiteral("Marking server name given to web logins (the listen address)."),
        QStringLiteral("name"));
    const QCommandLineOption defaultPassword(QStringLiteral("default-password"),
        QStringLiteral("Password of new accounts (907718 until set)."), QStringLiteral("pw"));
    const QCommandLineOption demoExaminees(QStringLiteral("demo-examinees"),
        QStringLiteral("Examinees of the demo exam, 1 to 5000 (300); used when the demo is first loaded."),
        QStringLiteral("n"), QStringLiteral("300"));
    const QCommandLineOption demoLoadMarkers(QStringLiteral("demo-load-markers"),
        QStringLiteral("Marker accounts load00000... for the load driver, 0 to 20000 (0); used when the demo "
                       "is first loaded with them."),
        QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption demoLoadPapers(QStringLiteral("demo-load-papers"),
        QStringLiteral("Papers of the load driver's question group marked once and of its double-marked "
                       "one (N or N,M), each 1 to 1000000 (20000)."),
        QStringLiteral("n[,m]"), QStringLiteral("20000"));
    const QCommandLineOption holdGrace(QStringLiteral("hold-grace"),
        QStringLiteral("Seconds a paper waits for its marker after his connection closes or the server "
                       "restarts, before others get it (120)."),
        QStringLiteral("s"), QStringLiteral("120"));
    const QCommandLineOption logLevel(QStringLiteral("log-level"),
        QStringLiteral("Least level of the log lines written: debug, info, warning or error (info)."),
        QStringLiteral("level"), QStringLiteral("info"));
    const QCommandLineOption config(QStringLiteral("config"),
        QStringLiteral("Reads options from this file first, one a line as KEY=VALUE with the long "
                       "options below as keys (tcp-port=6666, demo=true); the command line overrides it."),
        QStringLiteral("file"));
    // Only these, with the limit options appended, are offered as config keys; help and config
    // reach the parser but never the file.
    QList<QCommandLineOption> settable{db, admin, adminEnv, demo, listen, tcp, http, publicHost,
        defaultPassword, demoExaminees, demoLoadMarkers, demoLoadPapers, holdGrace, logLevel};
    StartOptions options;
    // Built before any parsing, so its store callbacks and default texts refer to this options
    // object, which parseStartOptions then fills.
    const QList<NumberOption> limits = limitOptions(options);
    for (const NumberOption &limit : limits)
        settable.append(limit.option);
    parser.addOptions({help, config});
    parser.addOptions(settable);

    const QStringList configPaths = configFileArguments(arguments);
    // Two or more --config arguments are refused before any file is read.
    if (configPaths.size() > 1)
        return failure(QStringLiteral("--config is given more than once"));
    ConfigFile configFile;
    QStringList allArguments = arguments;
    if (!configPaths.isEmpty()) {
        options.configPath = configPaths.constFirst();
        // Covers both "--config=" and a trailing --config with no file after it.
        if (options.configPath.isEmpty())
            return failure(QStringLiteral("--config needs a file"));
        QList<ConfigKey> keys;
        for (const QCommandLineOption &option : std::as_const(settable))
            keys.append({option.names().constLast(), !option.valueName().isEmpty()});
        configFile = readConfigFile(options.configPath, keys);
        if (!configFile.error.isEmpty())
            return failure(configFile.error);
        // The file's options come first, so the command line's win.
        allArguments = arguments.mid(0, 1) + configArguments(configFile.entries) + arguments.mid(1);
    }
    CommandLineResult result = parseStartOptions(parser, allArguments, options, limits);
    if (result.isError)
        result.message = placeInConfigFile(result.message, configFile, options.configPath, arguments);
    return result;
}

namespace {

CommandLineResult parseStartOptions(QCommandLineParser &parser, const QStringList &arguments,
    StartOptions &options, const QList<NumberOption> &limits)
{
    // These long names must match those given to the parser in parseCommandLine; isSet and value
    // look options up by them.
    const QString help = QStringLiteral("help");
    const QString db = QStringLiteral("db");
    const QString admin = QStringLiteral("admin-password");
    const QString adminEnv = QStringLiteral("admin-password-env");
    const QString demo = QStringLiteral("demo");
    const QString listen = QStringLiteral("listen");
    const QString tcp = QStringLiteral("tcp-port");
    const QString http = QStringLiteral("http-port");
    const QString publicHost = QStringLiteral("public-host");
    const QString defaultPassword = QStringLiteral("default-password");
    const QString demoExaminees = QStringLiteral("demo-examinees");
    const QString demoLoadMarkers = QStringLiteral("demo-load-markers");
    const QString demoLoadPapers = QStringLiteral("demo-load-papers");
    const QString holdGrace = QStringLiteral("hold-grace");
    const QString logLevel = QStringLiteral("log-level");
    // parse, unlike process, reports errors as text instead of exiting, so they come back as a
    // failure.
    if (!parser.parse(arguments))
        return failure(parser.errorText());
    // Help is returned as a message with isError false and no options, before any value is
    // checked.
    if (parser.isSet(help))
        return {std::nullopt, parser.helpText(), false};
    // Any positional argument is refused, naming the first.
    if (!parser.positionalArguments().isEmpty())
        return failure(QStringLiteral("unexpected argument: %1").arg(parser.positionalArguments().first()));

    // Each limit has one name; a value that is no whole number or lies outside its bounds stops
    // parsing, e.g. --max-line-bytes=32 against the minimum 64.
    for (const NumberOption &limit : limits) {
        const QString name = limit.option.names().constFirst();
        bool ok = false;
        const qint64 value = parser.value(name).toLongLong(&ok);
        if (!ok || value < limit.minimum || value > limit.maximum)
            return failure(QStringLiteral("--%1: a number from %2 to %3")
                               .arg(name)
                               .arg(limit.minimum)
                               .arg(limit.maximum));
        // Stored at once, so the cross-checks below compare the parsed values.
        limit.store(value);
    }
    // The reply thresholds must run low, then high, then limit; with high 65536, low 70000 is
    // refused although each alone is in range.
    if (options.connectionLimits.replyLowWater > options.connectionLimits.replyHighWater
        || options.connectionLimits.replyHighWater > options.connectionLimits.replyHardLimit)
        return failure(
            QStringLiteral("--reply-low-water, --reply-high-water and --reply-limit must not decrease"));
    // delayAfter caps each delay at maxDelayMs, so a cap below the base would turn every counted
    // delay into the cap.
    if (options.loginThrottle.maxDelayMs < options.loginThrottle.baseDelayMs)
        return failure(QStringLiteral("--login-delay-max-ms must not be below --login-delay-ms"));
    // An absent --db uses the default path; --db given with an empty value is refused below.
    options.databasePath = parser.isSet(db) ? parser.value(db) : defaultDatabasePath();
    if (options.databasePath.isEmpty())
        return failure(QStringLiteral("--db needs a path"));
    const auto address = parseAddress(parser.value(listen));
    if (!address)
        return failure(QStringLiteral("--listen: not an address: %1").arg(parser.value(listen)));
    options.listenAddress = *address;
    const auto tcpPort = parsePort(parser.value(tcp));
    if (!tcpPort)
        return failure(QStringLiteral("--tcp-port: a port from 0 to 65535"));
    const auto httpPort = parsePort(parser.value(http));
    if (!httpPort)
        return failure(QStringLiteral("--http-port: a port from 0 to 65535"));
    options.tcpPort = *tcpPort;
    options.httpPort = *httpPort;
    // Port 0 on both is let through, as 0 means any free port.
    if (options.tcpPort != 0 && options.tcpPort == options.httpPort)
        return failure(QStringLiteral("--tcp-port and --http-port must differ"));
    // Without --public-host the listen text is taken as written, so --listen localhost gives the
    // name localhost, not the parsed address.
    options.publicHost = parser.isSet(publicHost) ? parser.value(publicHost) : parser.value(listen);
    options.demo = parser.isSet(demo);
    bool examineesOk = false;
    // The defaults in the option texts (300) fall inside the range enforced here.
    options.demoExaminees = parser.value(demoExaminees).toInt(&examineesOk);
    if (!examineesOk || options.demoExaminees < 1 || options.demoExaminees > MaxDemoExaminees)
        return failure(QStringLiteral("--demo-examinees: a number from 1 to %1").arg(MaxDemoExaminees));
    bool loadMarkersOk = false, loadPapersOk = false, loadDoubleOk = false;
    options.demoLoadMarkers = parser.value(demoLoadMarkers).toInt(&loadMarkersOk);
    if (!loadMarkersOk || options.demoLoadMarkers < 0 || options.demoLoadMarkers > 20000)
        return failure(QStringLiteral("--demo-load-markers: a number from 0 to 20000"));
    // With one number both counts take it: "500" splits into one item, so value(0) and value(size
    // - 1) both read 500; "500,20" gives 500 and 20, and three items are refused.
    const QStringList loadPapers = parser.value(demoLoadPapers).split(QLatin1Char(','));
    options.demoLoadPapers = loadPapers.value(0).toInt(&loadPapersOk);
    options.demoLoadDoublePapers = loadPapers.value(loadPapers.size() - 1).toInt(&loadDoubleOk);
    if (loadPapers.size() > 2 || !loadPapersOk || !loadDoubleOk || options.demoLoadPapers < 1
        || options.demoLoadPapers > 1000000 || options.demoLoadDoublePapers < 1
        || options.demoLoadDoublePapers > 1000000)
        return failure(QStringLiteral("--demo-load-papers: N or N,M, numbers from 1 to 1000000"));
    bool graceOk = false;
    options.holdGraceSeconds = parser.value(holdGrace).toInt(&graceOk);
    // Whole seconds from 0 up to one day.
    if (!graceOk || options.holdGraceSeconds < 0 || options.holdGraceSeconds > MaxHoldGraceSeconds)
        return failure(QStringLiteral("--hold-grace: seconds from 0 to %1").arg(MaxHoldGraceSeconds));
    const auto level = parseLogLevel(parser.value(logLevel));
    if (!level)
        return failure(QStringLiteral("--log-level: debug, info, warning or error"));
    options.logLevel = *level;
    // Both password sources at once are refused before either is read.
    if (parser.isSet(admin) && parser.isSet(adminEnv))
        return failure(QStringLiteral("--admin-password and --admin-password-env exclude each other"));
    if (parser.isSet(admin) || parser.isSet(adminEnv)) {
        // The env form reads the named variable; an unset one yields an empty string, which then
        // meets the same usability check.
        const QString password = parser.isSet(admin)
            ? parser.value(admin)
            : qEnvironmentVariable(qPrintable(parser.value(adminEnv)));
        if (!Accounts::isUsablePassword(password))
            return failure(QStringLiteral("--admin-password: at least 3 characters, no \"&\" or line break"));
        options.adminPassword = password;
    }
    if (parser.isSet(defaultPassword)) {
        // Checked with the same rule as the admin password.
        if (!Accounts::isUsablePassword(parser.value(defaultPassword)))
            return failure(
                QStringLiteral("--default-password: at least 3 characters, no \"&\" or line break"));
        options.defaultPassword = parser.value(defaultPassword);
    }
    // Reached only when every check passed: isError false, with an empty message.
    return {options, QString(), false};
}

} // namespace

} // namespace moheng::server
