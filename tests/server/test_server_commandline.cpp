// The server's command line: options and their defaults, the listening line,
// the administrator password on a new database and the default password.
#include "server/app/commandline.h"
#include "support/wireclient.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace moheng::server;

namespace {

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Starts the server, waits for its listening line (or its end) and leaves it
// running in process when it listens.
bool startServer(QProcess &process, const QStringList &args, quint16 *tcpPort, QString *out,
                 const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    process.setProcessEnvironment(env);
    process.start(qEnvironmentVariable("MOHENG_SERVER"), args);
    if (!process.waitForStarted(5000))
        return false;
    static const QRegularExpression listening(QStringLiteral("^moheng-server listening tcp=(\\d+) http=(\\d+)$"),
                                              QRegularExpression::MultilineOption);
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        process.waitForReadyRead(50);
        *out += QString::fromUtf8(process.readAllStandardOutput());
        const auto match = listening.match(*out);
        if (match.hasMatch()) {
            *tcpPort = quint16(match.captured(1).toUInt());
            return true;
        }
        if (process.state() == QProcess::NotRunning)
            return false;
    }
    return false;
}

Run runToEnd(const QStringList &args)
{
    QProcess process;
    process.start(qEnvironmentVariable("MOHENG_SERVER"), args);
    Run run;
    if (process.waitForFinished(10000)) {
        run.exitCode = process.exitCode();
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        run.err = QString::fromUtf8(process.readAllStandardError());
    } else {
        process.kill();
        process.waitForFinished();
    }
    return run;
}

void stop(QProcess &process)
{
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
    }
}

} // namespace

class TestServerCommandLine : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    void defaults()
    {
        const CommandLineResult result = parseCommandLine({"moheng-server", "--db", "x.db"});
        QVERIFY(result.options);
        const StartOptions &options = *result.options;
        QCOMPARE(options.databasePath, QStringLiteral("x.db"));
        QCOMPARE(options.listenAddress, QHostAddress(QHostAddress::LocalHost));
        QCOMPARE(options.tcpPort, 6666);
        QCOMPARE(options.httpPort, 8080);
        QCOMPARE(options.publicHost, QStringLiteral("127.0.0.1"));
        QVERIFY(!options.demo);
        QVERIFY(!options.adminPassword);
        QVERIFY(!options.defaultPassword);
    }

    void options()
    {
        const CommandLineResult result = parseCommandLine(
            {"moheng-server", "--db", "y.db", "--admin-password", "secret", "--demo", "--listen", "0.0.0.0",
             "--tcp-port", "0", "--http-port", "0", "--default-password", "123456"});
        QVERIFY(result.options);
        QCOMPARE(result.options->listenAddress, QHostAddress(QHostAddress::AnyIPv4));
        QCOMPARE(result.options->publicHost, QStringLiteral("0.0.0.0"));
        QCOMPARE(*result.options->adminPassword, QStringLiteral("secret"));
        QCOMPARE(*result.options->defaultPassword, QStringLiteral("123456"));
        QVERIFY(result.options->demo);
        QCOMPARE(result.options->holdGraceSeconds, 120);
        QCOMPARE(parseCommandLine({"s", "--hold-grace", "0"}).options->holdGraceSeconds, 0);
        QCOMPARE(parseCommandLine({"s", "--public-host", "yj.example", "--listen", "::1"}).options->publicHost,
                 QStringLiteral("yj.example"));
    }

    // Every limit is an option named in the help with its default, and
    // reaches the start options.
    void limitOptions()
    {
        const CommandLineResult help = parseCommandLine({"s", "--help"});
        for (const char *name :
             {"--max-line-bytes", "--max-block-bytes", "--reply-high-water", "--reply-low-water", "--reply-limit",
              "--line-timeout-ms", "--block-timeout-ms", "--login-timeout-ms", "--max-connections-per-address",
              "--web-request-timeout-ms", "--web-idle-timeout-ms", "--web-max-header-bytes", "--web-max-body-bytes",
              "--login-delay-ms", "--login-delay-max-ms", "--login-free-failures", "--login-address-free-failures"})
            QVERIFY2(help.message.contains(QLatin1String(name)), name);
        QVERIFY(help.message.contains(QLatin1String("(60000)")));

        const StartOptions defaults = *parseCommandLine({"s"}).options;
        QCOMPARE(defaults.connectionLimits.replyHighWater, ConnectionLimits().replyHighWater);
        QCOMPARE(defaults.connectionLimits.loginTimeoutMs, 60000);
        QCOMPARE(defaults.webLimits.requestTimeoutMs, 10000);
        QCOMPARE(defaults.loginThrottle.maxDelayMs, 30000);

        const CommandLineResult set = parseCommandLine(
            {"s", "--line-timeout-ms", "1500", "--max-connections-per-address", "7", "--web-max-body-bytes", "2048",
             "--login-delay-ms", "250", "--reply-low-water", "1024", "--reply-high-water", "4096"});
        QVERIFY2(set.options, qPrintable(set.message));
        QCOMPARE(set.options->connectionLimits.lineTimeoutMs, 1500);
        QCOMPARE(set.options->connectionLimits.maxConnectionsPerAddress, 7);
        QCOMPARE(set.options->webLimits.maxConnectionsPerAddress, 7);
        QCOMPARE(set.options->webLimits.parser.maxBodyBytes, qsizetype(2048));
        QCOMPARE(set.options->loginThrottle.baseDelayMs, 250);
        QCOMPARE(set.options->connectionLimits.replyHighWater, qint64(4096));
    }

    void adminPasswordFromTheEnvironment()
    {
        // The demo script passes the password this way, out of the process list.
        qputenv("MOHENG_TEST_ADMIN_PW", "from-env-pw");
        const CommandLineResult result
            = parseCommandLine({"s", "--admin-password-env", "MOHENG_TEST_ADMIN_PW"});
        QVERIFY(result.options);
        QCOMPARE(*result.options->adminPassword, QStringLiteral("from-env-pw"));
        QVERIFY(!parseCommandLine({"s", "--admin-password-env", "MOHENG_TEST_UNSET_VARIABLE"}).options);
        QVERIFY(!parseCommandLine({"s", "--admin-password", "abc", "--admin-password-env", "MOHENG_TEST_ADMIN_PW"})
                     .options);
    }

    void defaultDatabaseFollowsXdgDataHome()
    {
        qputenv("XDG_DATA_HOME", "/srv/data");
        QCOMPARE(parseCommandLine({"moheng-server"}).options->databasePath, QStringLiteral("/srv/data/moheng-server/moheng.db"));
        qunsetenv("XDG_DATA_HOME");
        QVERIFY(parseCommandLine({"moheng-server"}).options->databasePath.endsWith("/.local/share/moheng-server/moheng.db"));
    }

    void refusesBadArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("port too big") << QStringList{"--tcp-port", "70000"};
        QTest::newRow("port not a number") << QStringList{"--http-port", "web"};
        QTest::newRow("same ports") << QStringList{"--tcp-port", "7000", "--http-port", "7000"};
        QTest::newRow("listen not an address") << QStringList{"--listen", "yj.example"};
        QTest::newRow("unknown option") << QStringList{"--frobnicate"};
        QTest::newRow("stray argument") << QStringList{"extra"};
        QTest::newRow("short admin password") << QStringList{"--admin-password", "ab"};
        QTest::newRow("admin password with ampersand") << QStringList{"--admin-password", "a&bcd"};
        QTest::newRow("default password with ampersand") << QStringList{"--default-password", "90&718"};
        QTest::newRow("limit not a number") << QStringList{"--line-timeout-ms", "soon"};
        QTest::newRow("limit below its range") << QStringList{"--max-connections-per-address", "0"};
        QTest::newRow("block limit a count could not hold") << QStringList{"--max-block-bytes", "67108864"};
        QTest::newRow("low water above high water") << QStringList{"--reply-low-water", "2000000"};
        QTest::newRow("login delay cap below its base") << QStringList{"--login-delay-max-ms", "10"};
        QTest::newRow("hold grace negative") << QStringList{"--hold-grace", "-1"};
        QTest::newRow("hold grace not a number") << QStringList{"--hold-grace", "2m"};
    }

    void refusesBadArguments()
    {
        QFETCH(QStringList, args);
        const CommandLineResult result = parseCommandLine(QStringList{"moheng-server", "--db", "z.db"} + args);
        QVERIFY(!result.options);
        QVERIFY(result.isError);
        QVERIFY(!result.message.isEmpty());
        // The program says so and ends with an error code, listening nowhere.
        const Run run = runToEnd(QStringList{"--db", m_dir.filePath("refused.db")} + args);
        QCOMPARE(run.exitCode, 2);
        QVERIFY(!run.err.isEmpty());
        QVERIFY(!run.out.contains("listening"));
    }

    void newDatabaseGetsARandomAdministratorPassword()
    {
        const QString db = m_dir.filePath("fresh/sub/moheng.db");
        const QStringList args{"--db", db, "--tcp-port", "0", "--http-port", "0"};
        QString out;
        quint16 port = 0;
        QString password;
        {
            QProcess process;
            QVERIFY(startServer(process, args, &port, &out));
            static const QRegularExpression notice(QStringLiteral("password of the account admin: (\\S+)"));
            const auto match = notice.match(out);
            QVERIFY2(match.hasMatch(), qPrintable(out));
            password = match.captured(1);
            QVERIFY(password.size() >= 12);
            WireClient admin;
            QVERIFY(admin.connectTo(port));
            QCOMPARE(admin.login("admin", password), QStringLiteral("loginsuccess&1"));
            // The listening line is the last line, printed once.
            QCOMPARE(out.count("listening"), 1);
            QVERIFY(out.endsWith(QStringLiteral("http=%1\n").arg(out.section("http=", 1).trimmed())));
            stop(process);
            QCOMPARE(process.exitStatus(), QProcess::NormalExit); // SIGTERM ends it cleanly
        }
        // Once the account exists no password is generated or shown again.
        out.clear();
        QProcess process;
        QVERIFY(startServer(process, args, &port, &out));
        QVERIFY2(!out.contains("password"), qPrintable(out));
        WireClient admin;
        QVERIFY(admin.connectTo(port));
        QCOMPARE(admin.login("admin", password), QStringLiteral("loginsuccess&1"));
        stop(process);
    }

    void defaultPasswordOfNewAccounts()
    {
        const QString db = m_dir.filePath("default-password.db");
        QString out;
        quint16 port = 0;
        QProcess process;
        QVERIFY(startServer(process,
                            {"--db", db, "--tcp-port", "0", "--http-port", "0", "--admin-password", "adminpw",
                             // One examinee: the full demo takes seconds on a busy machine.
                             "--demo", "--demo-examinees", "1", "--default-password", QStringLiteral("新默认123")},
                            &port, &out));
        WireClient teacher;
        QVERIFY(teacher.connectTo(port));
        QCOMPARE(teacher.login("teacher1", "907718"), QStringLiteral("用户名或密码错误"));
        WireClient again;
        QVERIFY(again.connectTo(port));
        QCOMPARE(again.login("teacher1", QStringLiteral("新默认123")), QStringLiteral("loginsuccess&IsNoManager"));
        stop(process);
    }

    void databaseThatCannotBeOpened()
    {
        QFile blocker(m_dir.filePath("not-a-folder"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const Run run = runToEnd({"--db", m_dir.filePath("not-a-folder/moheng.db"), "--tcp-port", "0", "--http-port", "0"});
        QCOMPARE(run.exitCode, 1);
        QVERIFY(!run.out.contains("listening"));
        QVERIFY(!run.err.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestServerCommandLine)
#include "test_server_commandline.moc"
