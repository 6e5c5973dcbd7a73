#include "server/app/commandline.h"

#include "server/accounts/accounts.h"

#include <QCommandLineParser>
#include <QDir>
#include <QStandardPaths>

namespace moheng::server {

namespace {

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
    if (text == QLatin1String("localhost"))
        return QHostAddress(QHostAddress::LocalHost);
    QHostAddress address;
    if (!address.setAddress(text))
        return std::nullopt;
    return address;
}

constexpr int MaxDemoExaminees = 5000;
constexpr int MaxHoldGraceSeconds = 24 * 3600;

CommandLineResult failure(const QString &message)
{
    return {std::nullopt, message, true};
}

} // namespace

QString defaultDatabasePath()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty())
        base = QDir::home().filePath(QStringLiteral(".local/share"));
    return QDir(base).filePath(QStringLiteral("moheng-server/moheng.db"));
}

CommandLineResult parseCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The reference marking server."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    const QCommandLineOption db(QStringLiteral("db"), QStringLiteral("SQLite database (created if missing)."),
                                QStringLiteral("path"));
    const QCommandLineOption admin(QStringLiteral("admin-password"),
                                   QStringLiteral("Sets the password of the account admin."), QStringLiteral("pw"));
    const QCommandLineOption adminEnv(
        QStringLiteral("admin-password-env"),
        QStringLiteral("Sets the password of the account admin from this environment variable, so it does not "
                       "show in the process list."),
        QStringLiteral("name"));
    const QCommandLineOption demo(QStringLiteral("demo"), QStringLiteral("Loads the demo data if not loaded yet."));
    const QCommandLineOption listen(QStringLiteral("listen"), QStringLiteral("Address to listen on (127.0.0.1)."),
                                    QStringLiteral("addr"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption tcp(QStringLiteral("tcp-port"), QStringLiteral("Marking port (6666; 0 = any free)."),
                                 QStringLiteral("n"), QStringLiteral("6666"));
    const QCommandLineOption http(QStringLiteral("http-port"), QStringLiteral("Web port (8080; 0 = any free)."),
                                  QStringLiteral("n"), QStringLiteral("8080"));
    const QCommandLineOption publicHost(QStringLiteral("public-host"),
                                        QStringLiteral("Marking server name given to web logins (the listen address)."),
                                        QStringLiteral("name"));
    const QCommandLineOption defaultPassword(QStringLiteral("default-password"),
                                             QStringLiteral("Password of new accounts (907718 until set)."),
                                             QStringLiteral("pw"));
    const QCommandLineOption demoExaminees(
        QStringLiteral("demo-examinees"),
        QStringLiteral("Examinees of the demo exam, 1 to 5000 (300); used when the demo is first loaded."),
        QStringLiteral("n"), QStringLiteral("300"));
    const QCommandLineOption holdGrace(
        QStringLiteral("hold-grace"),
        QStringLiteral("Seconds a paper waits for its marker after his connection closes or the server "
                       "restarts, before others get it (120)."),
        QStringLiteral("s"), QStringLiteral("120"));
    parser.addOptions({help, db, admin, adminEnv, demo, listen, tcp, http, publicHost, defaultPassword,
                       demoExaminees, holdGrace});

    if (!parser.parse(arguments))
        return failure(parser.errorText());
    if (parser.isSet(help))
        return {std::nullopt, parser.helpText(), false};
    if (!parser.positionalArguments().isEmpty())
        return failure(QStringLiteral("unexpected argument: %1").arg(parser.positionalArguments().first()));

    StartOptions options;
    options.databasePath = parser.isSet(db) ? parser.value(db) : defaultDatabasePath();
    if (options.databasePath.isEmpty())
        return failure(QStringLiteral("--db needs a path"));
    const auto address = parseAddress(parser.value(listen));
    if (!address)
        return failure(QStringLiteral("--listen: not an address: %1").arg(parser.value(listen)));
    options.listenAddress = *address;
    const auto tcpPort = parsePort(parser.value(tcp));
    const auto httpPort = parsePort(parser.value(http));
    if (!tcpPort || !httpPort)
        return failure(QStringLiteral("ports are numbers from 0 to 65535"));
    options.tcpPort = *tcpPort;
    options.httpPort = *httpPort;
    if (options.tcpPort != 0 && options.tcpPort == options.httpPort)
        return failure(QStringLiteral("--tcp-port and --http-port must differ"));
    options.publicHost = parser.isSet(publicHost) ? parser.value(publicHost) : parser.value(listen);
    options.demo = parser.isSet(demo);
    bool examineesOk = false;
    options.demoExaminees = parser.value(demoExaminees).toInt(&examineesOk);
    if (!examineesOk || options.demoExaminees < 1 || options.demoExaminees > MaxDemoExaminees)
        return failure(QStringLiteral("--demo-examinees: a number from 1 to %1").arg(MaxDemoExaminees));
    bool graceOk = false;
    options.holdGraceSeconds = parser.value(holdGrace).toInt(&graceOk);
    if (!graceOk || options.holdGraceSeconds < 0 || options.holdGraceSeconds > MaxHoldGraceSeconds)
        return failure(QStringLiteral("--hold-grace: seconds from 0 to %1").arg(MaxHoldGraceSeconds));
    if (parser.isSet(admin) && parser.isSet(adminEnv))
        return failure(QStringLiteral("--admin-password and --admin-password-env exclude each other"));
    if (parser.isSet(admin) || parser.isSet(adminEnv)) {
        const QString password = parser.isSet(admin) ? parser.value(admin)
                                                     : qEnvironmentVariable(qPrintable(parser.value(adminEnv)));
        if (!Accounts::isUsablePassword(password))
            return failure(QStringLiteral("--admin-password: at least 3 characters, no \"&\" or line break"));
        options.adminPassword = password;
    }
    if (parser.isSet(defaultPassword)) {
        if (!Accounts::isUsablePassword(parser.value(defaultPassword)))
            return failure(QStringLiteral("--default-password: at least 3 characters, no \"&\" or line break"));
        options.defaultPassword = parser.value(defaultPassword);
    }
    return {options, QString(), false};
}

} // namespace moheng::server
