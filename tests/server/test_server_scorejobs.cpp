// Score files are generated on a worker thread of the reference server:
// while a large exam's file is made, a marker is handed his next paper and a
// second generation is refused with its reason; the first still answers,
// and its file (read back with xlrd) holds every examinee with the totals
// computed here from the database. The pass-line window's lines for chosen
// schools are computed on the same worker: asked while a file is made, they
// wait behind it while markers are served, and answer as on a quiet server.
#include "scores/scorecheck.h"
#include "support/referenceserver.h"
#include "support/sqlitequery.h"
#include "support/wireclient.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

const QString Password = QStringLiteral("907718");
const QString Exam = QStringLiteral("2026年高二期末联考");
const QString Listed = QStringLiteral("2026年高二期末联考(高二)");
const QString Arrangement
    = QStringLiteral("<main><sb>数学</sb><sb>语文</sb></main><li><sb>数学</sb></li><wen><sb>语文</sb></wen>");
const QString TotalFile = QStringLiteral("2026年高二期末联考_总成绩.xls");
// Enough examinees that making their file takes far longer than handing out
// a paper (about a second here), few enough for xlrd to read it quickly.
constexpr int Added = 20000;

ReferenceServerOptions options()
{
    ReferenceServerOptions o;
    o.demoExaminees = 6;
    return o;
}

// Writes with the sqlite3 program beside the running server (write-ahead
// logging lets both at the database).
bool sqliteWrite(const QString &database, const QString &sql, QString *error)
{
    QProcess process;
    process.start(
        QStringLiteral("sqlite3"), {QStringLiteral("-cmd"), QStringLiteral(".timeout 10000"), database, sql});
    if (process.waitForFinished(60000) && process.exitCode() == 0)
        return true;
    *error = QString::fromUtf8(process.readAllStandardError());
    return false;
}

} // namespace

class TestServerScoreJobs : public QObject
{
    Q_OBJECT

    ReferenceServer m_server{options()};
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
        // Examinees of 第二中学 with a sheet of each subject and its stored
        // objective score, nothing marked yet.
        QString error;
        QVERIFY2(
            sqliteWrite(m_server.databasePath(),
                QStringLiteral(
                    "BEGIN;"
                    "INSERT INTO examinees (grade, exam_number, name, school, class_name, track)"
                    " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)"
                    " SELECT '高二', printf('3%07d', i), '考生' || i, '第二中学', (i % 9) || '班', 1 + i % 2"
                    " FROM n;"
                    "INSERT INTO exam_sheets (project, subject, exam_number, front, back, state)"
                    " SELECT '%2', s.subject, e.exam_number, x'', x'', 'uploaded'"
                    " FROM examinees e, (SELECT '数学' AS subject UNION ALL SELECT '语文') s"
                    " WHERE e.grade = '高二' AND e.exam_number LIKE '3%';"
                    "INSERT INTO exam_objective_scores (sheet_id, score)"
                    " SELECT id, (id * 7) % 41 FROM exam_sheets WHERE exam_number LIKE '3%';"
                    "COMMIT;")
                    .arg(Added)
                    .arg(Exam),
                &error),
            qPrintable(error));
    }

    void markersAreServedWhileAFileIsMade()
    {
        auto manager = WireClient::loggedIn(m_server.tcpPort(), "manager1", Password);
        auto admin = WireClient::loggedIn(m_server.tcpPort(), "admin", QStringLiteral("admin-test-pw"));
        auto marker = WireClient::loggedIn(m_server.tcpPort(), "teacher1", Password);
        QVERIFY(manager && admin && marker);

        QVERIFY(manager->sendLine({"setting", "createScore", Listed, Arrangement}));
        // The marker's next paper, while the file is being made.
        QVERIFY(marker->sendLine(
            {"yuejuan", "next", Exam, QStringLiteral("数学"), QStringLiteral("第18题"), "gk26sx18"}));
        const QByteArray paper = marker->nextFrame(10000);
        QVERIFY2(!paper.isEmpty() && !paper.startsWith("isover") && !paper.startsWith("yuejuan&"),
            paper.left(60).constData());
        // Still making it after the paper went out: a second generation is
        // refused with the reason, not queued and not mistaken for success.
        QCOMPARE(admin->ask({"setting", "createScore", Listed, Arrangement}, 10000),
            QStringLiteral("createScore&failure&正在生成另一份成绩文件，请等它完成后再试"));
        QCOMPARE(QString::fromUtf8(manager->nextFrame(120000)).trimmed(),
            QStringLiteral("createScoreSuccessSuccess"));

        // The file the first generation stored.
        QVERIFY(manager->sendLine({"setting", "downScoreFile", Listed, TotalFile}));
        const QByteArray frame = manager->nextFrame(60000);
        QVERIFY(frame.startsWith("downScoreFileSuccess"));
        const QString path = m_dir.filePath(QStringLiteral("total.xls"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(frame.mid(20));
        file.close();
        QString error;
        const QJsonObject book = scorecheck::readXls(path, &error);
        QVERIFY2(!book.isEmpty(), qPrintable(error));
        const scorecheck::Sheet total = scorecheck::sheetOf(book, QStringLiteral("总成绩"));
        QCOMPARE(total.rows.size(), Added + 6);
        const auto expected = scorecheck::expectedSubjectScores(m_server.databasePath(), Exam);
        int checked = 0;
        for (auto e = expected.cbegin(); e != expected.cend(); ++e) {
            if (!e.key().startsWith(QLatin1Char('3')))
                continue; // the demo's own, whose objective scores are not stored
            const double sum = e->value(QStringLiteral("数学")) + e->value(QStringLiteral("语文"));
            QVERIFY2(std::abs(total.value(e.key(), QStringLiteral("总分")).toDouble() - sum) < 1e-6,
                qPrintable(e.key()));
            ++checked;
        }
        QCOMPARE(checked, Added);
    }

    void passLinesAreComputedOnTheWorker()
    {
        auto manager = WireClient::loggedIn(m_server.tcpPort(), "manager1", Password);
        auto admin = WireClient::loggedIn(m_server.tcpPort(), "admin", QStringLiteral("admin-test-pw"));
        auto other = WireClient::loggedIn(m_server.tcpPort(), "manager1", Password);
        auto marker = WireClient::loggedIn(m_server.tcpPort(), "teacher1", Password);
        QVERIFY(manager && admin && other && marker);
        const QStringList lines{
            "setting", "getXmFsxBySchool", Listed, QStringLiteral("第二中学;"), "1$100$20000", "li"};
        const QStringList schools{"setting", "getXmSchoolList", Listed, "renshu"};
        const QStringList generate{"setting", "createScore", Listed, Arrangement};

        QVERIFY(manager->sendLine(generate));
        // The worker is busy with the file before the lines are asked.
        QCOMPARE(other->ask(generate, 10000),
            QStringLiteral("createScore&failure&正在生成另一份成绩文件，请等它完成后再试"));
        QVERIFY(admin->sendLine(lines));
        QVERIFY(marker->sendLine(
            {"yuejuan", "next", Exam, QStringLiteral("数学"), QStringLiteral("第18题"), "gk26sx18"}));
        const QByteArray paper = marker->nextFrame(10000);
        QVERIFY2(!paper.isEmpty() && !paper.startsWith("isover") && !paper.startsWith("yuejuan&"),
            paper.left(60).constData());
        // Still making the file after the paper went out and after the lines
        // were asked: they are not answered yet, as they would have been had
        // the event thread computed them in the request.
        QCOMPARE(other->ask(generate, 10000),
            QStringLiteral("createScore&failure&正在生成另一份成绩文件，请等它完成后再试"));
        QVERIFY(admin->noFrameWithin(0));

        QCOMPARE(QString::fromUtf8(manager->nextFrame(120000)).trimmed(),
            QStringLiteral("createScoreSuccessSuccess"));
        const QString waited = admin->nextText(60000).trimmed();
        // The same lines asked again on the quiet server (the third count is
        // more than the school's science examinees: no line).
        const QString quiet = admin->ask(lines, 60000);
        QCOMPARE(waited, quiet);
        QVERIFY2(quiet.startsWith(QStringLiteral("getXmFsxBySchoolSuccess<1:")) && quiet.endsWith("<3:无>"),
            qPrintable(quiet));
        const QString list = admin->ask(schools, 60000);
        QVERIFY2(list.startsWith(QStringLiteral("getXmSchoolListSuccess<"))
                && list.contains(QStringLiteral("<第二中学>")),
            qPrintable(list));
    }
};

QTEST_GUILESS_MAIN(TestServerScoreJobs)
#include "test_server_scorejobs.moc"
