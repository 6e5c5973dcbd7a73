// The server's web side over real HTTP: the web login that names the
// marking server, the sheet-image page, and refusals of bad requests.
#include "server/accounts/accounts.h"
#include "server/storage/sqlitestorage.h"
#include "support/referenceserver.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QUrl>
#include <QtTest>

namespace {

const QString PublicHost = QStringLiteral("yj.moheng.test");
const QString SpecialPassword = QStringLiteral("a&b=c 密码+%");

struct WebReply
{
    int status = 0;
    QByteArray contentType;
    QByteArray body;
};

} // namespace

class TestServerWeb : public QObject
{
    Q_OBJECT

private:
    ReferenceServer m_server{ReferenceServer::Options{true, QStringLiteral("admin-test-pw"), PublicHost, {}}};
    QNetworkAccessManager m_network;

    WebReply send(const QByteArray &verb, const QString &pathAndQuery, const QByteArray &body = {})
    {
        QNetworkRequest request(QUrl(m_server.webBaseUrl() + pathAndQuery));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        QNetworkReply *reply = m_network.sendCustomRequest(request, verb, body);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!reply->isFinished())
            finished.wait(5000);
        WebReply result{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                        reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(), reply->readAll()};
        reply->deleteLater();
        return result;
    }

    // The marking server the web login names for this user and password.
    QString webLogin(const QString &user, const QString &password)
    {
        const QByteArray body = "userName=" + QUrl::toPercentEncoding(user) + "&userPw=" + QUrl::toPercentEncoding(password);
        const WebReply reply = send("POST", QStringLiteral("/yj?op=PcloginCheck"), body);
        if (reply.status != 200 || reply.contentType != "application/json; charset=utf-8")
            return QStringLiteral("<status %1, %2>").arg(reply.status).arg(QString::fromLatin1(reply.contentType));
        const QJsonDocument json = QJsonDocument::fromJson(reply.body);
        if (!json.isObject() || !json.object().contains(QLatin1String("user_yuming")))
            return QStringLiteral("<not the login object>");
        return json.object().value(QLatin1String("user_yuming")).toString(QStringLiteral("<not text>"));
    }

    // Sends raw bytes and returns everything the server sends until it closes.
    QByteArray rawExchange(const QByteArray &bytes)
    {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), m_server.httpPort());
        if (!socket.waitForConnected(5000))
            return {};
        socket.write(bytes);
        QByteArray answer;
        while (socket.waitForReadyRead(5000))
            answer += socket.readAll();
        answer += socket.readAll();
        return answer;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
        // Passwords with "&" can only come from the account imports (block
        // requests); put one straight into the running server's database.
        moheng::server::SqliteStorage storage;
        QVERIFY2(storage.open(m_server.databasePath()), qPrintable(storage.lastError()));
        QVERIFY(moheng::server::Accounts(storage).ensureAccount(QStringLiteral("网页用户"), moheng::server::Role::Marker,
                                                                SpecialPassword));
    }

    void webLoginNamesTheMarkingServer_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("server");
        QTest::newRow("right password") << "teacher1" << "907718" << PublicHost;
        QTest::newRow("administrator") << "admin" << "admin-test-pw" << PublicHost;
        QTest::newRow("wrong password") << "teacher1" << "907717" << "";
        QTest::newRow("unknown user") << "nobody" << "907718" << "";
        QTest::newRow("empty password") << "teacher1" << "" << "";
        QTest::newRow("ampersand, equals, plus and chinese, percent-encoded")
            << QStringLiteral("网页用户") << SpecialPassword << PublicHost;
        QTest::newRow("the same password cut at its ampersand") << QStringLiteral("网页用户") << "a" << "";
    }

    void webLoginNamesTheMarkingServer()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, server);
        QCOMPARE(webLogin(user, password), server);
    }

    void imagePage()
    {
        const WebReply reply = send("GET", QStringLiteral("/img"));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.contentType, QByteArray("text/html; charset=utf-8"));
        const QString html = QString::fromUtf8(reply.body);
        static const QRegularExpression title(QStringLiteral("<title>(.+)</title>"));
        const auto match = title.match(html);
        QVERIFY(match.hasMatch());
        QCOMPARE(match.captured(1), QStringLiteral("试卷图像查询"));
    }

    void unknownRoutes()
    {
        QCOMPARE(send("GET", QStringLiteral("/nothing")).status, 404);
        QCOMPARE(send("GET", QStringLiteral("/yj?op=PcloginCheck")).status, 405);
        QCOMPARE(send("POST", QStringLiteral("/yj?op=Other"), "userName=teacher1&userPw=907718").status, 404);
    }

    void refusesBadRequestsAndCloses_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("statusLine");
        QTest::newRow("garbage") << QByteArray("HELLO\r\n\r\n") << QByteArray("HTTP/1.1 400 ");
        QTest::newRow("body too large")
            << QByteArray("POST /yj?op=PcloginCheck HTTP/1.1\r\nContent-Length: 5000000\r\n\r\n")
            << QByteArray("HTTP/1.1 413 ");
        QTest::newRow("headers too large") << "GET /img HTTP/1.1\r\nX: " + QByteArray(40000, 'x')
                                           << QByteArray("HTTP/1.1 431 ");
        QTest::newRow("chunked") << QByteArray("POST /yj HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n")
                                 << QByteArray("HTTP/1.1 501 ");
    }

    void refusesBadRequestsAndCloses()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, statusLine);
        // rawExchange returns only once the server has closed.
        QVERIFY(rawExchange(request).startsWith(statusLine));
    }

    void keepsConnectionsForSeveralRequests()
    {
        const QByteArray body = "userName=teacher1&userPw=907718";
        const QByteArray login = "POST /yj?op=PcloginCheck HTTP/1.1\r\nHost: x\r\nContent-Length: "
                                 + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        const QByteArray answer = rawExchange(login + login + "GET /img HTTP/1.1\r\nConnection: close\r\n\r\n");
        QCOMPARE(answer.count("HTTP/1.1 200 OK"), 2 + 1);
        QCOMPARE(answer.count("{\"user_yuming\":\"yj.moheng.test\"}"), 2);
    }
};

QTEST_GUILESS_MAIN(TestServerWeb)
#include "test_server_web.moc"
