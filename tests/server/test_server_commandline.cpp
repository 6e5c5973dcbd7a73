// The server's command line: options and their defaults, the configuration
// file beneath them, the listening line, the administrator password on a new
// database and the default password.
#include "server/app/commandline.h"
#include "server/app/configfile.h"
#include "support/wireclient.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using namespace moheng::server;

namespace {

// What a server run left to end by itself produced: its exit code and both output streams as text.
// When the run does not finish within runToEnd's wait, exitCode stays -1 and out and err stay
// empty, so a test comparing the code with 1 or 2 fails.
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
    // The server program's path comes from the MOHENG_SERVER environment variable. When that is
    // unset or names nothing runnable, waitForStarted below returns false.
    process.start(qEnvironmentVariable("MOHENG_SERVER"), args);
    if (!process.waitForStarted(5000))
        return false;
    // The listening line carries both ports. MultilineOption lets ^ and $ match at each line of
    // the gathered output, so earlier lines such as the password notice do not hide it. Only the
    // TCP port is captured for the caller.
    static const QRegularExpression listening(
        QStringLiteral("^moheng-server listening tcp=(\\d+) http=(\\d+)$"),
        QRegularExpression::MultilineOption);
    // Ten seconds in all for the listening line, checked in 50 ms steps so that output is read
    // soon after it arrives.
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        // Output is appended to *out on every pass and the whole text is matched again each time.
        // A line that arrives split over two reads is still found, and the caller gets everything
        // the server wrote while starting.
        process.waitForReadyRead(50);
        *out += QString::fromUtf8(process.readAllStandardOutput());
        const auto match = listening.match(*out);
        if (match.hasMatch()) {
            *tcpPort = quint16(match.captured(1).toUInt());
            return true;
        }
        // A server that has already exited, on a bad option or a taken port for example, ends the
        // wait at once instead of after the full ten seconds.
        if (process.state() == QProcess::NotRunning)
            return false;
    }
    return false;
}

// Runs the server for an invocation that should end by itself, such as a refused option or a taken
// port. The child inherits the test's environment, since no environment is set here.
Run runToEnd(const QStringList &args)
{
    QProcess process;
    process.start(qEnvironmentVariable("MOHENG_SERVER"), args);
    Run run;
    // Both streams are read only after the process finished, so they hold the whole output of the
    // run.
    if (process.waitForFinished(10000)) {
        run.exitCode = process.exitCode();
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        run.err = QString::fromUtf8(process.readAllStandardError());
    } else {
        // A server still running after ten seconds is killed and reaped so it does not outlive the
        // test. The Run then keeps its defaults.
        process.kill();
        process.waitForFinished();
    }
    return run;
}

// Writes text as the file's whole contents; WriteOnly truncates an existing file, so a path can be
// rewritten with new text. Returns the path, or an empty string when the file cannot be opened,
// which callers test with isEmpty.
QString writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(text);
    return path;
}

// Ends the server with a termination request first and waits five seconds. A normal exit on that
// request is what newDatabaseGetsARandomAdministratorPassword checks. Only a server that hangs is
// killed.
void stop(QProcess &process)
{
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
    }
}

} // namespace

// Some slots call parseCommandLine or parseConfigText in process. Others start the server program
// as a child and talk to it over the wire with WireClient. m_dir holds every database and
// configuration file these runs write.
class TestServerCommandLine : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    // Only the database is given. The server listens on the loopback address with 6666 for the
    // wire protocol and 8080 for HTTP. There is no demo and no password is set, and publicHost is
    // the listen address as text.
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
        // Zero lies inside the range of --hold-grace. Only negatives and non-numbers are refused,
        // as in refusesBadArguments.
        QCOMPARE(parseCommandLine({"s", "--hold-grace", "0"}).options->holdGraceSeconds, 0);
        // An explicit --public-host is kept even though --listen names another address.
        QCOMPARE(
            parseCommandLine({"s", "--public-host", "yj.example", "--listen", "::1"}).options->publicHost,
            QStringLiteral("yj.example"));
    }

    // Every limit is an option named in the help with its default, and
    // reaches the start options.
    void limitOptions()
    {
        // --help yields no options but a message, and that text is searched for each limit's
        // option name.
        const CommandLineResult help = parseCommandLine({"s", "--help"});
        for (const char *name :
            {"--max-line-bytes", "--max-block-bytes", "--reply-high-water", "--reply-low-water",
                "--reply-limit", "--line-timeout-ms", "--block-timeout-ms", "--login-timeout-ms",
                "--max-connections-per-address", "--web-request-timeout-ms", "--web-idle-timeout-ms",
                "--web-max-header-bytes", "--web-max-body-bytes", "--login-delay-ms", "--login-delay-max-ms",
                "--login-free-failures", "--login-address-free-failures"})
            QVERIFY2(help.message.contains(QLatin1String(name)), name);
        // A default of 60000 is printed in parentheses; loginTimeoutMs below holds the same value.
        QVERIFY(help.message.contains(QLatin1String("(60000)")));

        const StartOptions defaults = *parseCommandLine({"s"}).options;
        // With no options the limits equal a default-built ConnectionLimits, so the parser's
        // defaults and the struct's own initialisers agree.
        QCOMPARE(defaults.connectionLimits.replyHighWater, ConnectionLimits().replyHighWater);
        QCOMPARE(defaults.connectionLimits.loginTimeoutMs, 60000);
        QCOMPARE(defaults.webLimits.requestTimeoutMs, 10000);
        QCOMPARE(defaults.loginThrottle.maxDelayMs, 30000);

        // Low water 1024 under high water 4096 is a valid pair. In refusesBadArguments a low water
        // of 2000000, given alone against the default high water, is refused.
        const CommandLineResult set = parseCommandLine({"s", "--line-timeout-ms", "1500",
            "--max-connections-per-address", "7", "--web-max-body-bytes", "2048", "--login-delay-ms", "250",
            "--reply-low-water", "1024", "--reply-high-water", "4096"});
        QVERIFY2(set.options, qPrintable(set.message));
        QCOMPARE(set.options->connectionLimits.lineTimeoutMs, 1500);
        QCOMPARE(set.options->connectionLimits.maxConnectionsPerAddress, 7);
        // One --max-connections-per-address sets the cap for both the wire connections and the web
        // server.
        QCOMPARE(set.options->webLimits.maxConnectionsPerAddress, 7);
        QCOMPARE(set.options->webLimits.parser.maxBodyBytes, qsizetype(2048));
        QCOMPARE(set.options->loginThrottle.baseDelayMs, 250);
        QCOMPARE(set.options->connectionLimits.replyHighWater, qint64(4096));
    }

    // --admin-password-env names a variable to read the password from, so the value stays out of
    // the argument list. A variable that is unset gives no options, and giving both password forms
    // at once gives none either.
    void adminPasswordFromTheEnvironment()
    {
        // The demo script passes the password this way, out of the process list.
        qputenv("MOHENG_TEST_ADMIN_PW", "from-env-pw");
        const CommandLineResult result
            = parseCommandLine({"s", "--admin-password-env", "MOHENG_TEST_ADMIN_PW"});
        QVERIFY(result.options);
        QCOMPARE(*result.options->adminPassword, QStringLiteral("from-env-pw"));
        QVERIFY(!parseCommandLine({"s", "--admin-password-env", "MOHENG_TEST_UNSET_VARIABLE"}).options);
        QVERIFY(!parseCommandLine(
            {"s", "--admin-password", "abc", "--admin-password-env", "MOHENG_TEST_ADMIN_PW"})
                     .options);
    }

    // With no --db the database goes under $XDG_DATA_HOME/moheng-server, or under ~/.local/share
    // when the variable is unset. The variable is changed in this process because parseCommandLine
    // runs in it.
    void defaultDatabaseFollowsXdgDataHome()
    {
        qputenv("XDG_DATA_HOME", "/srv/data");
        QCOMPARE(parseCommandLine({"moheng-server"}).options->databasePath,
            QStringLiteral("/srv/data/moheng-server/moheng.db"));
        // The variable is cleared so the home directory fallback is taken, and so no later test
        // sees /srv/data.
        qunsetenv("XDG_DATA_HOME");
        QVERIFY(parseCommandLine({"moheng-server"})
                    .options->databasePath.endsWith("/.local/share/moheng-server/moheng.db"));
    }

    // The file's lines as the parser reads them: "key=value" entries in the
    // file's order, or the first error with its line.
    void configText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("entries"); // "line:key=value"
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << QByteArray() << QStringList{} << QString();
        QTest::newRow("comments and blank lines")
            << QByteArray("# the server\n\n   # indented\ndb=/var/lib/moheng/moheng.db\n")
            << QStringList{"4:db=/var/lib/moheng/moheng.db"} << QString();
        // Spaces and tabs around key and value are trimmed and a trailing CR is dropped, but inner
        // spaces stay, so "a b.db" keeps its space.
        QTest::newRow("spaces around key and value, CRLF")
            << QByteArray("  tcp-port =  6666 \r\n\tdb\t=\ta b.db\r\n")
            << QStringList{"1:tcp-port=6666", "2:db=a b.db"} << QString();
        // Only the first = splits key from value, and # starts a comment only at the head of a
        // line, so a password may hold both.
        QTest::newRow("a password keeps its = and #")
            << QByteArray("admin-password=pa=ss#word\n") << QStringList{"1:admin-password=pa=ss#word"}
            << QString();
        // A UTF-8 byte order mark before the first key is not part of the key, and the non-ASCII
        // value comes through decoded.
        QTest::newRow("Chinese value, byte order mark")
            << QByteArray("\xEF\xBB\xBF") + QStringLiteral("admin-password=密码123\n").toUtf8()
            << QStringList{QStringLiteral("1:admin-password=密码123")} << QString();
        // Leading dashes are stripped, so a line copied from the command line names the same key.
        QTest::newRow("dashes as on the command line")
            << QByteArray("--tcp-port=7000\n") << QStringList{"1:tcp-port=7000"} << QString();
        // The parser accepts an empty value; whether it is allowed is left to the option.
        QTest::newRow("empty value is kept for the option to judge")
            << QByteArray("db=\n") << QStringList{"1:db="} << QString();
        QTest::newRow("switch on and off")
            << QByteArray("demo=true\n") << QStringList{"1:demo=true"} << QString();
        QTest::newRow("switch as yes") << QByteArray("demo=yes\n") << QStringList{"1:demo=true"} << QString();
        QTest::newRow("switch as 0") << QByteArray("demo = 0\n") << QStringList{"1:demo=false"} << QString();
        QTest::newRow("switch with another word")
            << QByteArray("db=x\ndemo=maybe\n") << QStringList{} << QString("line 2: demo is true or false");
        // Any key outside the given list is refused with its name quoted. config is refused here
        // too, since it is not among the four keys.
        QTest::newRow("unknown key") << QByteArray("# c\nfrobnicate=1\n") << QStringList{}
                                     << QString("line 2: unknown key \"frobnicate\"");
        QTest::newRow("a key of the command line only") << QByteArray(
            "config=/etc/other.conf\n") << QStringList{} << QString("line 1: unknown key \"config\"");
        QTest::newRow("no equals sign")
            << QByteArray("tcp-port 6666\n") << QStringList{} << QString("line 1: not a KEY=VALUE line");
        QTest::newRow("no key") << QByteArray("=6666\n") << QStringList{} << QString("line 1: no key");
        // A key given twice is an error at its second line, and the message names the first line;
        // the later value does not override.
        QTest::newRow("set twice") << QByteArray("db=a.db\ntcp-port=1\ndb=b.db\n") << QStringList{}
                                   << QString("line 3: db is set already on line 1");
        // Text that is not valid UTF-8 is refused as a whole, with no line number.
        QTest::newRow("not UTF-8") << QByteArray("db=\xB2\xE2\xCA\xD4.db\n") << QStringList{}
                                   << QString("not UTF-8");
    }

    // Four keys are known here: three that take values, and demo, declared with false, which the
    // switch rows use. Each entry is rendered as line:key=value so the list compares with the data
    // column.
    void configText()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, entries);
        QFETCH(QString, error);
        const QList<ConfigKey> keys{
            {"db", true}, {"tcp-port", true}, {"admin-password", true}, {"demo", false}};
        const ConfigFile file = parseConfigText(text, keys);
        if (error.isEmpty()) {
            QVERIFY2(file.error.isEmpty(), qPrintable(file.error));
        } else {
            // Only the message's beginning is fixed by the row, since it may go on after that. On
            // any error no entry survives.
            QVERIFY2(file.error.startsWith(error), qPrintable(file.error));
            QVERIFY(file.entries.isEmpty());
        }
        QStringList read;
        for (const ConfigEntry &entry : file.entries)
            read << QStringLiteral("%1:%2=%3").arg(entry.line).arg(entry.key, entry.value);
        QCOMPARE(read, entries);
    }

    // The file under the command line: what it sets reaches the options,
    // the command line wins, a switch set to false stays off, and a bad
    // value names the file and its line but never the value.
    void configFileUnderTheCommandLine_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("expected"); // "tcp http demo grace level admin" or the error
        // Every option comes from the file. The password's second = stays in its value, as the
        // expected s3cret=pw shows.
        const QByteArray file("db=/srv/moheng.db\ntcp-port=7001\nhttp-port=7002\nhold-grace=30\n"
                              "log-level=warning\nadmin-password=s3cret=pw\n");
        QTest::newRow("the file alone") << file << QStringList{} << "7001 7002 0 30 warning s3cret=pw";
        // The single-argument form --log-level=debug overrides the file as well as the
        // two-argument form does.
        QTest::newRow("the command line overrides")
            << file << QStringList{"--tcp-port", "7101", "--log-level=debug", "--admin-password", "other"}
            << "7101 7002 0 30 debug other";
        // Demo on shows as 1. Options the file leaves out keep their defaults: 6666, 8080, grace
        // 120, level info, and - for no password.
        QTest::newRow("switch on in the file")
            << QByteArray("demo=true\n") << QStringList{} << "6666 8080 1 120 info -";
        QTest::newRow("switch off in the file")
            << QByteArray("demo=false\n") << QStringList{} << "6666 8080 0 120 info -";
        // The limit has no place in the expected string, so the test body checks it separately.
        QTest::newRow("a limit in the file")
            << QByteArray("max-connections-per-address=7\n") << QStringList{} << "6666 8080 0 120 info -";
        QTest::newRow("bad value in the file")
            << QByteArray("# ports\ntcp-port=70000\n") << QStringList{} << "line 2: --tcp-port: a port";
        // A value on the command line replaces the file's value before that value is judged, so
        // the bad 70000 causes no error here.
        QTest::newRow("bad value in the file, good one on the command line") << QByteArray(
            "tcp-port=70000\n") << QStringList{"--tcp-port", "7000"} << "7000 8080 0 120 info -";
        // A leading ! marks an error of the command line itself. The message must not name the
        // file, and it must contain the text after the first colon.
        QTest::newRow("bad value on the command line over the file")
            << QByteArray("tcp-port=7000\n") << QStringList{"--tcp-port", "x"} << "!line:--tcp-port: a port";
        QTest::newRow("short password in the file") << QByteArray("db=a.db\nadmin-password=ab\n")
                                                    << QStringList{} << "line 2: --admin-password: at least";
        QTest::newRow("unknown key") << QByteArray("tcp-prot=7000\n") << QStringList{}
                                     << "line 1: unknown key \"tcp-prot\"";
        QTest::newRow("file and command line conflict")
            << QByteArray("tcp-port=7000\n") << QStringList{"--http-port", "7000"}
            << "line 1: --tcp-port and --http-port must differ";
        // --config may appear once; a second one in args is a command line error, so no file line
        // is named.
        QTest::newRow("two files") << QByteArray("tcp-port=7000\n") << QStringList{"--config", "other.conf"}
                                   << "!line:--config is given more than once";
    }

    void configFileUnderTheCommandLine()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, args);
        QFETCH(QString, expected);
        // under.conf is rewritten for every row, so each row reads only its own text.
        const QString path = writeFile(m_dir.filePath("under.conf"), text);
        QVERIFY(!path.isEmpty());
        const CommandLineResult result
            = parseCommandLine(QStringList{"moheng-server", "--config", path} + args);
        if (result.options) {
            const StartOptions &o = *result.options;
            QCOMPARE(o.configPath, path);
            // logLevelName turns the level back into its word, and an unset admin password shows
            // as -. The order follows the data column's note.
            QCOMPARE(QStringLiteral("%1 %2 %3 %4 %5 %6")
                         .arg(o.tcpPort)
                         .arg(o.httpPort)
                         .arg(int(o.demo))
                         .arg(o.holdGraceSeconds)
                         .arg(logLevelName(o.logLevel), o.adminPassword.value_or(QStringLiteral("-"))),
                expected);
            // Rows whose file sets the limit or the database path check those fields here, since
            // the expected string has no place for them.
            if (text.contains("max-connections"))
                QCOMPARE(o.connectionLimits.maxConnectionsPerAddress, 7);
            if (text.startsWith("db="))
                QCOMPARE(o.databasePath, QStringLiteral("/srv/moheng.db"));
            return;
        }
        // No options and an error flag, which tells a refusal apart from the message-only result
        // --help gives.
        QVERIFY(result.isError);
        if (expected.startsWith('!')) {
            // An error of the command line's own does not blame the file.
            QVERIFY2(!result.message.contains(path), qPrintable(result.message));
            QVERIFY2(result.message.contains(expected.section(':', 1)), qPrintable(result.message));
        } else {
            QVERIFY2(result.message.startsWith(path + ", " + expected), qPrintable(result.message));
        }
        // 70000 may appear in the message only for rows whose file held it.
        QVERIFY2(!result.message.contains("70000") || text.contains("70000"), qPrintable(result.message));
        QVERIFY(!result.message.contains("ab\n"));
    }

    // A path that does not exist gives no options, and the message names both the failure and the
    // file.
    void configFileThatCannotBeRead()
    {
        const CommandLineResult result
            = parseCommandLine({"moheng-server", "--config", m_dir.filePath("missing.conf")});
        QVERIFY(!result.options);
        QVERIFY2(result.message.contains("cannot read the configuration")
                && result.message.contains("missing.conf"),
            qPrintable(result.message));
    }

    // The program as the service runs it: everything from the file, the
    // password read from it and found nowhere in the log, even at debug;
    // a file with a mistake stops it before it listens, with the line named.
    void serverStartsFromItsConfigurationFile()
    {
        // The password holds = and #, which the file keeps inside the value. A successful login
        // with it shows the whole value reached the server.
        const QString password = QStringLiteral("file-pw=#1");
        // The database, the listen address, port 0 for both ports and debug logging all come from
        // the file; only --config is passed.
        const QString path = writeFile(m_dir.filePath("moheng-server.conf"),
            QStringLiteral("# as installed\ndb=%1\nlisten=127.0.0.1\ntcp-port=0\n"
                           "http-port=0\nlog-level=debug\nadmin-password=%2\n")
                .arg(m_dir.filePath("from-config.db"), password)
                .toUtf8());
        QProcess process;
        QString out;
        quint16 port = 0;
        QVERIFY2(startServer(process, {"--config", path}, &port, &out), qPrintable(out));
        WireClient admin;
        QVERIFY(admin.connectTo(port));
        QCOMPARE(admin.login("admin", password), QStringLiteral("loginsuccess&1"));
        stop(process);
        // stop runs first so all output is there: stdout gathered while starting plus stderr read
        // after the exit. The log must name the file and hold no part of the password, even at
        // debug.
        const QString log = out + QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(log.contains(QStringLiteral("options read from %1").arg(path)), qPrintable(log));
        QVERIFY2(!log.contains(QStringLiteral("file-pw")), qPrintable(log));
        QVERIFY(QFile::exists(m_dir.filePath("from-config.db")));

        writeFile(path, "db=x.db\nlog-level=loud\n");
        const Run refused = runToEnd({"--config", path, "--tcp-port", "0", "--http-port", "0"});
        // Exit code 2 is the one for refused options, as in refusesBadArguments. Failures after
        // the options were accepted exit with 1.
        QCOMPARE(refused.exitCode, 2);
        QVERIFY2(refused.err.contains(path + ", line 2: --log-level"), qPrintable(refused.err));
        QVERIFY(!refused.out.contains("listening"));
    }

    // Each row refuses the start on its own, placed after a valid --db.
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
        // Only the low water is given, so it is compared with the default high water and found
        // above it.
        QTest::newRow("low water above high water") << QStringList{"--reply-low-water", "2000000"};
        // A cap of 10 lies below the default base delay and is refused.
        QTest::newRow("login delay cap below its base") << QStringList{"--login-delay-max-ms", "10"};
        QTest::newRow("hold grace negative") << QStringList{"--hold-grace", "-1"};
        QTest::newRow("hold grace not a number") << QStringList{"--hold-grace", "2m"};
    }

    // Each row is checked twice: by parseCommandLine in process, and by the server program, which
    // must write to stderr, exit with 2 and print no listening line.
    void refusesBadArguments()
    {
        QFETCH(QStringList, args);
        const CommandLineResult result
            = parseCommandLine(QStringList{"moheng-server", "--db", "z.db"} + args);
        QVERIFY(!result.options);
        QVERIFY(result.isError);
        QVERIFY(!result.message.isEmpty());
        // The program says so and ends with an error code, listening nowhere.
        const Run run = runToEnd(QStringList{"--db", m_dir.filePath("refused.db")} + args);
        QCOMPARE(run.exitCode, 2);
        QVERIFY(!run.err.isEmpty());
        QVERIFY(!run.out.contains("listening"));
    }

    // The database lies under folders that do not exist yet. The first start succeeds all the
    // same, creating them, and prints the generated password before the listening line.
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
            // The password is the run of non-space characters after the notice, and it must be at
            // least 12 characters long.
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
            // out.section("http=", 1) is everything after http=, trimmed. Rebuilt with http= and a
            // newline, it must end out, so nothing follows the listening line.
            QVERIFY(out.endsWith(QStringLiteral("http=%1\n").arg(out.section("http=", 1).trimmed())));
            stop(process);
            QCOMPARE(process.exitStatus(), QProcess::NormalExit); // SIGTERM ends it cleanly
        }
        // Once the account exists no password is generated or shown again.
        out.clear();
        // A second start on the same database with the same arguments. out was cleared because
        // startServer appends to it.
        QProcess process;
        QVERIFY(startServer(process, args, &port, &out));
        // No mention of any password at all, not only the notice.
        QVERIFY2(!out.contains("password"), qPrintable(out));
        WireClient admin;
        QVERIFY(admin.connectTo(port));
        QCOMPARE(admin.login("admin", password), QStringLiteral("loginsuccess&1"));
        stop(process);
    }

    // The first start of an installed server may find its port taken: the
    // password it generated is stored by then, so it is shown all the same
    // and works once the server starts.
    void generatedPasswordShownWhenThePortIsTaken()
    {
        // The test holds a loopback listener on a system-chosen port and hands that port to the
        // server, so the server cannot listen on it.
        QTcpServer taken;
        QVERIFY(taken.listen(QHostAddress::LocalHost));
        const QString db = m_dir.filePath("port-taken.db");
        const Run failed
            = runToEnd({"--db", db, "--tcp-port", QString::number(taken.serverPort()), "--http-port", "0"});
        // Exit code 1 marks a failure after the options were accepted, unlike the 2 of a refused
        // option.
        QCOMPARE(failed.exitCode, 1);
        QVERIFY2(failed.err.contains("cannot listen"), qPrintable(failed.err));
        static const QRegularExpression notice(QStringLiteral("password of the account admin: (\\S+)"));
        // The notice is on stdout even though the run failed, so the administrator still learns
        // the stored password.
        const auto match = notice.match(failed.out);
        QVERIFY2(match.hasMatch(), qPrintable(failed.out));
        QProcess process;
        QString out;
        quint16 port = 0;
        // The same database with free ports. The account saved by the failed run must accept the
        // password shown then.
        QVERIFY(startServer(process, {"--db", db, "--tcp-port", "0", "--http-port", "0"}, &port, &out));
        WireClient admin;
        QVERIFY(admin.connectTo(port));
        QCOMPARE(admin.login("admin", match.captured(1)), QStringLiteral("loginsuccess&1"));
        stop(process);
    }

    // Accounts created by --demo take the --default-password value. A login with 907718 is
    // refused, and one with the given value succeeds without manager rights.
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
        // The second attempt uses a new connection rather than the one whose login was refused.
        WireClient again;
        QVERIFY(again.connectTo(port));
        QCOMPARE(
            again.login("teacher1", QStringLiteral("新默认123")), QStringLiteral("loginsuccess&IsNoManager"));
        stop(process);
    }

    // A plain file sits where a folder is needed, so the database path under it cannot be created.
    // The server exits with 1, writes to stderr and never listens.
    void databaseThatCannotBeOpened()
    {
        QFile blocker(m_dir.filePath("not-a-folder"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const Run run = runToEnd(
            {"--db", m_dir.filePath("not-a-folder/moheng.db"), "--tcp-port", "0", "--http-port", "0"});
        QCOMPARE(run.exitCode, 1);
        QVERIFY(!run.out.contains("listening"));
        QVERIFY(!run.err.isEmpty());
    }
};

// QTEST_GUILESS_MAIN builds main around a QCoreApplication, with no GUI, which is enough for
// QProcess and the sockets these tests use.
QTEST_GUILESS_MAIN(TestServerCommandLine)
#include "test_server_commandline.moc"
