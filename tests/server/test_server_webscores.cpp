// The web score lookup over real HTTP against the reference server: refused
// while 禁止网页查询成绩 is on (as it is until saved otherwise); once off,
// only for a session of the web login, an administrator seeing every
// examinee and a teacher those of his school, with the totals of the score
// file (read back by xlrd), every text HTML-escaped and parameters read
// strictly.
#include "scores/scorecheck.h"
#include "support/referenceserver.h"
#include "support/wireclient.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

namespace {

const QString Password = QStringLiteral("907718");
const QString AdminPassword = QStringLiteral("admin-test-pw");
const QString Exam = QStringLiteral("2026年高二期末联考");
const QString Listed = QStringLiteral("2026年高二期末联考(高二)");
const QString Arrangement
    = QStringLiteral("<main><sb>数学</sb><sb>语文</sb></main><li><sb>数学</sb></li><wen><sb>语文</sb></wen>");
const QString TotalFile = QStringLiteral("2026年高二期末联考_总成绩.xls");
const QString HostileName = QStringLiteral("<script>alert(1)</script>&\"");

ReferenceServerOptions options()
{
    ReferenceServerOptions o;
    o.demoExaminees = 6;
    return o;
}

bool sqliteWrite(const QString &database, const QString &sql)
{
    QProcess process;
    process.start(
        QStringLiteral("sqlite3"), {QStringLiteral("-cmd"), QStringLiteral(".timeout 10000"), database, sql});
    return process.waitForFinished(20000) && process.exitCode() == 0;
}

struct WebReply
{
    int status = 0;
    QByteArray setCookie;
    QString body;
};

// The cells of each table row of a lookup page, by exam number (first cell).
QMap<QString, QStringList> tableRows(const QString &html)
{
    QMap<QString, QStringList> rows;
    static const QRegularExpression row(QStringLiteral("<tr>((?:<td>[^<]*</td>)+)</tr>"));
    static const QRegularExpression cell(QStringLiteral("<td>([^<]*)</td>"));
    for (auto r = row.globalMatch(html); r.hasNext();) {
        QStringList cells;
        for (auto c = cell.globalMatch(r.next().captured(1)); c.hasNext();)
            cells << c.next().captured(1);
        rows.insert(cells.value(0), cells);
    }
    return rows;
}

} // namespace

class TestServerWebScores : public QObject
{
    Q_OBJECT

    ReferenceServer m_server{options()};
    QNetworkAccessManager m_network;
    QTemporaryDir m_dir;
    QByteArray m_adminCookie, m_teacherCookie, m_noSchoolCookie;

    WebReply get(const QString &pathAndQuery, const QByteArray &cookie = {})
    {
        QNetworkRequest request(QUrl(m_server.webBaseUrl() + pathAndQuery));
        // Cookies only as each case sends them.
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        if (!cookie.isEmpty())
            request.setRawHeader("Cookie", cookie);
        return finish(m_network.get(request));
    }

    WebReply finish(QNetworkReply *reply)
    {
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!reply->isFinished())
            finished.wait(10000);
        WebReply result{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
            reply->rawHeader("Set-Cookie"), QString::fromUtf8(reply->readAll())};
        reply->deleteLater();
        return result;
    }

    // The session cookie ("moheng_web=...") the web login sets; empty when none.
    QByteArray webLogin(const QString &user, const QString &password)
    {
        QNetworkRequest request(QUrl(m_server.webBaseUrl() + QStringLiteral("/yj?op=PcloginCheck")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        const WebReply reply = finish(m_network.post(request,
            "userName=" + QUrl::toPercentEncoding(user) + "&userPw=" + QUrl::toPercentEncoding(password)));
        return reply.setCookie.split(';').value(0);
    }

    void setLookupSwitch(bool on)
    {
        auto admin = WireClient::loggedIn(m_server.tcpPort(), "admin", AdminPassword);
        QVERIFY(admin);
        QCOMPARE(admin->ask({"setting", "servercfg", "YuMingSvrCfgSave", "test",
                     QStringLiteral("<op>7;%1</op>").arg(on ? "yes" : "no")}),
            QString("YMSvrCfgSave&success"));
    }

    QString lookup(const QString &query) const { return QStringLiteral("/score?") + query; }
    static QString project()
    {
        return QStringLiteral("xm=") + QString::fromLatin1(QUrl::toPercentEncoding(Exam));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
        const QString db = m_server.databasePath();
        // An examinee whose name would be markup, and a school for teacher2.
        QVERIFY(sqliteWrite(db,
            QStringLiteral("INSERT INTO examinees (grade, exam_number, name, school, class_name, track)"
                           " VALUES ('高二', '20269999', '%1', '实验中学', '1班', 1);"
                           "UPDATE accounts SET school = '实验中学' WHERE name = 'teacher2';")
                .arg(QString(HostileName).replace(QLatin1Char('\''), QStringLiteral("''")))));
        auto manager = WireClient::loggedIn(m_server.tcpPort(), "manager1", Password);
        QVERIFY(manager);
        QCOMPARE(manager->ask({"setting", "createScore", Listed, Arrangement}, 60000),
            QString("createScoreSuccessSuccess"));
        m_adminCookie = webLogin(QStringLiteral("admin"), AdminPassword);
        m_teacherCookie = webLogin(QStringLiteral("teacher2"), Password);
        m_noSchoolCookie = webLogin(QStringLiteral("teacher1"), Password);
        QVERIFY(m_adminCookie.startsWith("moheng_web=") && m_teacherCookie.startsWith("moheng_web="));
        QVERIFY(webLogin(QStringLiteral("admin"), QStringLiteral("wrong")).isEmpty());
    }

    void refusedWhileTheSwitchIsOn()
    {
        // Never saved: the switch is on.
        const WebReply reply = get(lookup(project()), m_adminCookie);
        QCOMPARE(reply.status, 403);
        QVERIFY2(reply.body.contains(QStringLiteral("已禁止网页查询成绩")), qPrintable(reply.body));
        QVERIFY(!reply.body.contains(QStringLiteral("20260001")));
    }

    void administratorSeesEveryExamineeWithTheFileTotals()
    {
        setLookupSwitch(false);
        const WebReply reply = get(lookup(project()), m_adminCookie);
        QCOMPARE(reply.status, 200);
        const auto rows = tableRows(reply.body);
        // The file as xlrd reads it: the same examinees, the same totals.
        auto manager = WireClient::loggedIn(m_server.tcpPort(), "manager1", Password);
        QVERIFY(manager && manager->sendLine({"setting", "downScoreFile", Listed, TotalFile}));
        const QByteArray frame = manager->nextFrame(20000);
        QVERIFY(frame.startsWith("downScoreFileSuccess"));
        QFile file(m_dir.filePath(QStringLiteral("total.xls")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(frame.mid(20));
        file.close();
        QString error;
        const scorecheck::Sheet total
            = scorecheck::sheetOf(scorecheck::readXls(file.fileName(), &error), QStringLiteral("总成绩"));
        QVERIFY2(!total.rows.isEmpty(), qPrintable(error));
        QCOMPARE(QStringList(rows.keys()), QStringList(total.rows.keys()));
        const int totalColumn = 4 + 2; // 考号 姓名 学校 班级, 数学 语文, then 总分
        for (auto row = rows.cbegin(); row != rows.cend(); ++row) {
            const QVariant fileTotal = total.value(row.key(), QStringLiteral("总分"));
            const QString expected = fileTotal.typeId() == QMetaType::QString
                ? fileTotal.toString()
                : QString::number(fileTotal.toDouble(), 'g', 10);
            QCOMPARE(row->value(totalColumn), expected);
        }
        // Markup in a name is shown as text.
        QVERIFY(!reply.body.contains(QStringLiteral("<script>")));
        QCOMPARE(rows.value(QStringLiteral("20269999")).value(1), HostileName.toHtmlEscaped());
        // One examinee by exam number.
        const auto one
            = tableRows(get(lookup(project() + QStringLiteral("&kh=20260002")), m_adminCookie).body);
        QCOMPARE(QStringList(one.keys()), QStringList{QStringLiteral("20260002")});
    }

    void teacherSeesHisSchoolOnly()
    {
        const auto rows = tableRows(get(lookup(project()), m_teacherCookie).body);
        QVERIFY(!rows.isEmpty());
        for (const QStringList &row : rows)
            QCOMPARE(row.value(2), QStringLiteral("实验中学"));
        QVERIFY(rows.contains(QStringLiteral("20269999")));
        // Another school's examinee is not found, even by exam number.
        const auto all = tableRows(get(lookup(project()), m_adminCookie).body);
        for (auto row = all.cbegin(); row != all.cend(); ++row) {
            if (row->value(2) != QStringLiteral("实验中学")) {
                QCOMPARE(
                    get(lookup(project() + QStringLiteral("&kh=") + row.key()), m_teacherCookie).status, 404);
                break;
            }
        }
        // A teacher whose account names no school sees nothing.
        const WebReply none = get(lookup(project()), m_noSchoolCookie);
        QCOMPARE(none.status, 403);
        QVERIFY(none.body.contains(QStringLiteral("没有登记学校")));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("cookie"); // 0 none, 1 forged, 2 administrator
        QTest::addColumn<int>("status");
        QTest::newRow("no session") << project() << 0 << 403;
        QTest::newRow("forged session") << project() << 1 << 403;
        QTest::newRow("markup for an exam number")
            << project() + QStringLiteral("&kh=%3Cscript%3E") << 2 << 400;
        QTest::newRow("unknown parameter") << project() + QStringLiteral("&order=name") << 2 << 400;
        QTest::newRow("project twice") << project() + QStringLiteral("&") + project() << 2 << 400;
        QTest::newRow("exam number without project") << QStringLiteral("kh=20260001") << 2 << 400;
        QTest::newRow("project not computed") << QStringLiteral("xm=%3Cb%3Ex") << 2 << 404;
        QTest::newRow("no such examinee") << project() + QStringLiteral("&kh=99999999") << 2 << 404;
    }
    void refusals()
    {
        QFETCH(QString, query);
        QFETCH(int, cookie);
        QFETCH(int, status);
        const QByteArray forged = "moheng_web=" + QByteArray(64, 'a');
        const WebReply reply = get(lookup(query),
            cookie == 0       ? QByteArray()
                : cookie == 1 ? forged
                              : m_adminCookie);
        QCOMPARE(reply.status, status);
        QVERIFY(reply.body.contains(QStringLiteral("<p>"))); // a page saying why
        QVERIFY(!reply.body.contains(QStringLiteral("<td>")));
        QVERIFY(!reply.body.contains(QStringLiteral("<b>")));
    }

    void switchedOnAgain()
    {
        setLookupSwitch(true);
        const WebReply reply = get(lookup(project()), m_adminCookie);
        QCOMPARE(reply.status, 403);
        QVERIFY(reply.body.contains(QStringLiteral("已禁止网页查询成绩")));
    }
};

QTEST_GUILESS_MAIN(TestServerWebScores)
#include "test_server_webscores.moc"
