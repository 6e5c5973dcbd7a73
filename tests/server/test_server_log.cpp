// The server's log as an administrator reads it: start, logins, refusals and
// stop lines, filtered by --log-level, and never a password at any level,
// whichever way a password reached the server (marking login, failed login,
// malformed login, password change, web login, a misspelt request).
#include "support/referenceserver.h"
#include "support/wireclient.h"

#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

namespace {

// The six passwords all differ, so any one found in the log shows which path leaked it: the right
// admin password, a wrong one, one inside a five-field login, the new password of a change, one
// sent only over HTTP, and one in a misspelt request.
const QString AdminPassword = QStringLiteral("Adm1n-Secret-pw");
const QString WrongPassword = QStringLiteral("Wr0ng-Secret-pw");
const QString MalformedPassword = QStringLiteral("Malf0rmed-Secret-pw");
const QString NewPassword = QStringLiteral("N3w-Secret-pw");
const QString WebPassword = QStringLiteral("W3b-Secret-pw");
const QString TypoPassword = QStringLiteral("Typ0-Secret-pw");

// A log that cannot be opened reads as an empty string rather than stopping the test here.
QString readLog(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A web login over raw HTTP, answered or not.
void webLogin(quint16 port, const QString &user, const QString &password)
{
    // Both fields are percent-encoded so that a password holding '&', '=' or '+' stays one form
    // value; the body's byte count becomes the Content-Length below.
    const QByteArray body
        = "userName=" + QUrl::toPercentEncoding(user) + "&userPw=" + QUrl::toPercentEncoding(password);
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    // Without a connection within five seconds nothing is sent and the function just returns,
    // since the test judges only the log and never the reply.
    if (!socket.waitForConnected(5000))
        return;
    // Connection: close asks the server to close after answering, so the read loop below ends on
    // that close or after five seconds without data.
    socket.write("POST /yj?op=PcloginCheck HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                 "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    // Draining the reply until nothing more arrives means the server has handled this login, and
    // logged it, before the caller moves on.
    while (socket.waitForReadyRead(5000))
        socket.readAll();
}

} // namespace

class TestServerLog : public QObject
{
    Q_OBJECT

private slots:
    // Each row's level goes to --log-level. A level keeps its own lines and those above it, in the
    // order debug, info, warning, error: "info" keeps info and warning lines, while "error" keeps
    // none of the three kinds.
    void passwordsNeverLoggedAndLevelFilters_data()
    {
        QTest::addColumn<QString>("level");
        // Which kinds of line the log holds at this level: a request run
        // (debug), a login and the start and stop (info), a connection
        // refused by the per-address cap (warning).
        QTest::addColumn<bool>("debugLines");
        QTest::addColumn<bool>("infoLines");
        QTest::addColumn<bool>("warningLines");
        QTest::newRow("debug") << "debug" << true << true << true;
        QTest::newRow("info") << "info" << false << true << true;
        QTest::newRow("warning") << "warning" << false << false << true;
        QTest::newRow("error") << "error" << false << false << false;
    }

    void passwordsNeverLoggedAndLevelFilters()
    {
        QFETCH(QString, level);
        QFETCH(bool, debugLines);
        QFETCH(bool, infoLines);
        QFETCH(bool, warningLines);
        ReferenceServer::Options options;
        options.adminPassword = AdminPassword;
        // The cap of three connections per address is what the loop of extra clients below goes
        // past.
        options.extraArgs
            = {QStringLiteral("--log-level"), level, QStringLiteral("--max-connections-per-address"),
                QStringLiteral("3"), QStringLiteral("--login-delay-ms"), QStringLiteral("0")};
        ReferenceServer server(options);
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        {
            WireClient client;
            QVERIFY(client.connectTo(server.tcpPort()));
            QCOMPARE(
                client.login(QStringLiteral("admin"), WrongPassword), QStringLiteral("用户名或密码错误"));
            // Five fields where a login takes three or four; the log must record this refusal at
            // info level without the password it carried.
            QVERIFY(client.sendLine({QStringLiteral("teacherlogin"), QStringLiteral("admin"),
                MalformedPassword, QStringLiteral("host"), QStringLiteral("extra")}));
            QCOMPARE(client.nextText(), QStringLiteral("用户名或密码错误"));
            QVERIFY(client.login(QStringLiteral("admin"), AdminPassword)
                        .startsWith(QStringLiteral("loginsuccess")));
            // A password change puts both the old and the new password on the wire. After it,
            // NewPassword is the admin's password for the second web login.
            QCOMPARE(client.ask({QStringLiteral("TeacherModifyPw"), QStringLiteral("admin"), AdminPassword,
                         NewPassword}),
                QStringLiteral("TeacherModifyPwSuccess"));
            // A misspelt request word: its fields are nobody's business.
            QVERIFY(
                !client.ask({QStringLiteral("teacherlogn"), QStringLiteral("admin"), TypoPassword}).isNull());
            webLogin(server.httpPort(), QStringLiteral("admin"), WebPassword);
            webLogin(server.httpPort(), QStringLiteral("admin"), NewPassword);
            // One more than the cap allows, with the client above still open.
            QList<std::shared_ptr<WireClient>> extra;
            // With `client` still open, these three sockets are the second to fourth connections
            // from 127.0.0.1. The first two must connect and stay open; only the last is expected
            // to be closed by the server.
            for (int i = 0; i < 3; ++i) {
                extra << std::make_shared<WireClient>();
                QVERIFY(extra.last()->connectTo(server.tcpPort()));
            }
            QVERIFY(extra.last()->waitForClosedByServer());
        }
        // The log is expected to hold the "stopping on SIGTERM" and "stopped" lines that the stop
        // produces.
        QVERIFY(server.stop());
        const QString log = readLog(server.logPath());
        // Every secret is checked at every level, debug included, where request runs are logged.
        // On failure the whole log is printed to show where the secret appeared.
        for (const QString &secret :
            {AdminPassword, WrongPassword, MalformedPassword, NewPassword, WebPassword, TypoPassword})
            QVERIFY2(
                !log.contains(secret), qPrintable(QStringLiteral("%1 in the log:\n%2").arg(secret, log)));

        // Each substring stands for one kind of line. Comparing its presence with the row's flag
        // checks that it appears at its own level and below, and is absent above it. At "warning",
        // for example, only the per-address refusal and the " warning: " tag are expected.
        QCOMPARE(log.contains(QStringLiteral("runs \"teacherlogin\"")), debugLines);
        QCOMPARE(log.contains(QStringLiteral("moheng-server started on")), infoLines);
        QCOMPARE(log.contains(QStringLiteral("\"admin\" logged in from")), infoLines);
        QCOMPARE(log.contains(QStringLiteral("\"admin\" logged in on the web from")), infoLines);
        QCOMPARE(log.contains(QStringLiteral("login of \"admin\" from")), infoLines);
        QCOMPARE(log.contains(QStringLiteral("refused: \"5 fields instead of 3 or 4\"")), infoLines);
        QCOMPARE(log.contains(QStringLiteral("moheng-server stopping on SIGTERM")), infoLines);
        QCOMPARE(log.contains(QStringLiteral("moheng-server stopped")), infoLines);
        QCOMPARE(log.contains(QStringLiteral("refused: already 3 open")), warningLines);
        QCOMPARE(log.contains(QStringLiteral(" debug: ")), debugLines);
        QCOMPARE(log.contains(QStringLiteral(" info: ")), infoLines);
        QCOMPARE(log.contains(QStringLiteral(" warning: ")), warningLines);
    }

    // A server that cannot start says why at every level, errors included.
    void startFailureLoggedAtEveryLevel()
    {
        // Passing at both debug and error covers the two ends of the level range.
        for (const QString level : {QStringLiteral("debug"), QStringLiteral("error")}) {
            QTemporaryDir dir;
            // An ordinary file called "file" is created, and the database path below treats it as
            // a directory, so the server cannot open its database and has to fail to start.
            QFile blocker(dir.filePath(QStringLiteral("file")));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            blocker.close();
            QProcess process;
            process.start(qEnvironmentVariable("MOHENG_SERVER"),
                {QStringLiteral("--db"), dir.filePath(QStringLiteral("file/moheng.db")),
                    QStringLiteral("--tcp-port"), QStringLiteral("0"), QStringLiteral("--http-port"),
                    QStringLiteral("0"), QStringLiteral("--admin-password"), AdminPassword,
                    QStringLiteral("--log-level"), level});
            QVERIFY(process.waitForFinished(10000));
            // A failed start exits with 1; a refused option value gives 2, as the last test
            // checks.
            QCOMPARE(process.exitCode(), 1);
            const QString err = QString::fromUtf8(process.readAllStandardError());
            // The failure is tagged "critical", which is shown even at the error level.
            QVERIFY2(err.contains(QStringLiteral("critical: moheng-server did not start:")), qPrintable(err));
            // The password was passed on the command line, and the error text must still not echo
            // it.
            QVERIFY(!err.contains(AdminPassword));
        }
    }

    // The database path does not exist, so any attempted start would fail with exit code 1. The
    // expected 2 shows that "verbose" is refused first, and stderr must name the option.
    void levelOptionRefusesUnknownLevels()
    {
        QProcess process;
        process.start(qEnvironmentVariable("MOHENG_SERVER"),
            {QStringLiteral("--db"), QStringLiteral("/nonexistent/x.db"), QStringLiteral("--log-level"),
                QStringLiteral("verbose")});
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitCode(), 2);
        QVERIFY(process.readAllStandardError().contains("--log-level"));
    }
};

QTEST_GUILESS_MAIN(TestServerLog)
#include "test_server_log.moc"
