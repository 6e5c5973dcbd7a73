// The end of an exam on the reference server, over TCP: marking switched
// off per group, score files generated from the demo exam marked by scripted
// markers and read back with xlrd against sums computed here from the
// database, rounding, the subject split, pass lines, packing by school, the
// score-file switch and deleting uploaded sheets in one transaction.
#include "scores/scorecheck.h"
#include "support/referenceserver.h"
#include "support/scriptedmarking.h"
#include "support/sqlitequery.h"
#include "support/wireclient.h"

#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

// The password shared by manager1, teacher1 and teacher2 in these tests.
const QString Password = QStringLiteral("907718");
const QString Exam = QStringLiteral("2026年高二期末联考");
// The exam name with its grade appended, which the setting commands take. The bare Exam name goes
// to yuejuan, saving_tizu and the database checks.
const QString Listed = QStringLiteral("2026年高二期末联考(高二)");
const QString Math = QStringLiteral("数学");
const QString Chinese = QStringLiteral("语文");
// <main> lists both subjects. <li> adds 数学 for science and <wen> adds 语文 for liberal arts.
const QString Arrangement
    = QStringLiteral("<main><sb>数学</sb><sb>语文</sb></main><li><sb>数学</sb></li><wen><sb>语文</sb></wen>");
const QString TotalFile = QStringLiteral("2026年高二期末联考_总成绩.xls");

ReferenceServerOptions options()
{
    ReferenceServerOptions o;
    // Six demo examinees, which the file checks count as rows and as two per school.
    o.demoExaminees = 6;
    return o;
}

// Scores read back from the workbooks are compared within 1e-6 instead of exactly.
bool near(double a, double b)
{
    return std::abs(a - b) < 1e-6;
}

} // namespace

// Qt Test runs the private slots in declaration order against one server, so each test builds on
// the state earlier ones leave. The demo exam is marked once, rounding is switched back off after
// its test, and the 语文 split is cancelled after its test.
class TestServerScores : public QObject
{
    Q_OBJECT

    ReferenceServer m_server{options()};
    // The manager connection made in initTestCase, reused by every test and by downloadBook.
    std::unique_ptr<WireClient> m_manager;
    QTemporaryDir m_dir;
    // The count returned by markDemoExam; it is only checked to be positive.
    int m_marks = 0;

    QString db() const { return m_server.databasePath(); }

    // Downloads a score file; empty when the reply was not a file.
    QByteArray download(WireClient &client, const QString &name)
    {
        if (!client.sendLine({"setting", "downScoreFile", Listed, name}))
            return {};
        // The prefix "downScoreFileSuccess" is 20 bytes, so mid(20) leaves the file's bytes. A
        // refusal or any other reply gives an empty array.
        const QByteArray frame = client.nextFrame(20000);
        return frame.startsWith("downScoreFileSuccess") ? frame.mid(20) : QByteArray();
    }

    // Saves the downloaded bytes over the same f.xls on each call and reads it with xlrd. It
    // returns an empty object if the download, the write or the read fails, logging xlrd's error
    // in the last case.
    QJsonObject downloadBook(const QString &name)
    {
        const QByteArray bytes = download(*m_manager, name);
        if (bytes.isEmpty())
            return {};
        const QString path = m_dir.filePath(QStringLiteral("f.xls"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        file.close();
        QString error;
        const QJsonObject book = scorecheck::readXls(path, &error);
        if (book.isEmpty())
            qWarning().noquote() << "xlrd:" << error;
        return book;
    }

    // Saves one numbered server option as yes or no over a fresh admin connection. In these tests
    // option 4 turns rounding on and option 3 blocks ordinary teachers from score files.
    void setSwitch(int option, bool on)
    {
        auto admin = WireClient::loggedIn(m_server.tcpPort(), "admin", QStringLiteral("admin-test-pw"));
        QVERIFY(admin);
        QCOMPARE(admin->ask({"setting", "servercfg", "YuMingSvrCfgSave", "test",
                     QStringLiteral("<op>%1;%2</op>").arg(option).arg(on ? "yes" : "no")}),
            QString("YMSvrCfgSave&success"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
        QString error;
        // Markers answer every paper of the demo exam, so the groups have marks before any file is
        // generated.
        m_marks = markDemoExam(m_server.tcpPort(), Password, &error);
        QVERIFY2(m_marks > 0, qPrintable(error));
        m_manager = WireClient::loggedIn(m_server.tcpPort(), "manager1", Password);
        QVERIFY(m_manager);
        // The administrator saves the templates with their answer keys once
        // more, which stores every sheet's objective score.
        for (const QString &subject : {Math, Chinese}) {
            // The front template image is fetched, its first 120 bytes dropped, and the rest saved
            // back as the template page.
            QVERIFY(m_manager->sendLine({"setting", "getTemplateImage_front", Listed, subject}));
            const QByteArray page = m_manager->nextFrame().mid(120);
            QCOMPARE(m_manager->ask({"saving_tizu", Exam, subject}), QString("saving_tizu_login_success"));
            QVERIFY(m_manager->sendBlock(QStringLiteral("setting&saving_tizu_front"), page));
            QVERIFY(m_manager->nextText(20000).startsWith("saving_tizu_front_ok&"));
        }
        // Six examinees and two subjects give 12 objective-score rows. A positive total shows they
        // are not all zero.
        QCOMPARE(sqliteQuery(db(),
                     "SELECT count(*) || ',' || CASE WHEN total(score) > 0 THEN 1 ELSE 0 END"
                     " FROM exam_objective_scores"),
            QString("12,1"));
    }

    void markingControl()
    {
        QVERIFY(
            m_manager->ask({"getxmsubject", "main", "form"})
                .contains(QStringLiteral("<xm name=\"%1\"><subject name=数学>数学</subject>").arg(Listed)));
        // 数学 has five groups, all running at the start.
        const QString running = m_manager->ask({"setting", "yjControlX", Listed, Math});
        QCOMPARE(running.count(QStringLiteral("进行状态")), 5);
        QCOMPARE(m_manager->ask({"setting", "yjControlXoP", Listed, Math, QStringLiteral("第18题"), "close"}),
            QString("yjControlXoP&success"));
        QVERIFY(m_manager->ask({"setting", "yjControlX", Listed, Math})
                    .contains(QStringLiteral("<tizu name=第18题>停止状态</tizu>")));
        // Stopped: the workstation's end frame, even with papers left.
        auto marker = WireClient::loggedIn(m_server.tcpPort(), "teacher1", Password);
        QVERIFY(marker);
        QVERIFY(marker->sendLine({"yuejuan", "next", Exam, Math, QStringLiteral("第18题"), "gk26sx18"}));
        // The end frame is "isover0" padded with spaces to 40 bytes.
        QCOMPARE(marker->nextFrame(), QByteArray("isover0").leftJustified(40, ' '));
        // The stop is stored on the group row found by its page key.
        QCOMPARE(sqliteQuery(db(), "SELECT marking_stopped FROM mk_groups WHERE page_key = 'gk26sx18'"),
            QString("1"));
        // All at once, both ways; an unknown group is a failure, not a success.
        QCOMPARE(m_manager->ask({"setting", "yjControlXoP", Listed, Math, "", "closeAll"}),
            QString("yjControlXoP&success"));
        QCOMPARE(
            m_manager->ask({"setting", "yjControlX", Listed, Math}).count(QStringLiteral("停止状态")), 5);
        QCOMPARE(m_manager->ask({"setting", "yjControlXoP", Listed, Math, "", "openAll"}),
            QString("yjControlXoP&success"));
        QCOMPARE(
            m_manager->ask({"setting", "yjControlX", Listed, Math}).count(QStringLiteral("进行状态")), 5);
        QVERIFY(m_manager->ask({"setting", "yjControlXoP", Listed, Math, QStringLiteral("第99题"), "close"})
                    .startsWith("yjControlXoP&failure&"));
        // A marker may not switch marking.
        QVERIFY(marker->ask({"setting", "yjControlXoP", Listed, Math, "", "closeAll"})
                    .startsWith("yjControlXoP&failure&"));
    }

    // Rounding is switched off so that file values can be compared with unrounded database sums.
    void totalScoreFile()
    {
        setSwitch(4, false);
        QCOMPARE(m_manager->ask({"setting", "createScore", Listed, Arrangement}, 30000),
            QString("createScoreSuccessSuccess"));
        QVERIFY(m_manager->ask({"setting", "getScoreFileList", Listed}).contains("<" + TotalFile + ">"));
        const QJsonObject book = downloadBook(TotalFile);
        QVERIFY(!book.isEmpty());
        const auto expected = scorecheck::expectedSubjectScores(db(), Exam);
        const auto people = scorecheck::roster(db(), QStringLiteral("高二"));
        // There is one expected entry per demo examinee, all six.
        QCOMPARE(expected.size(), 6);
        const scorecheck::Sheet total = scorecheck::sheetOf(book, QStringLiteral("总成绩"));
        QCOMPARE(total.rows.size(), 6);
        QMap<QString, double> totals, streamTotals;
        for (auto e = expected.cbegin(); e != expected.cend(); ++e) {
            const double sum = e->value(Math) + e->value(Chinese);
            totals[e.key()] = sum;
            // Science: main (none here) + 数学; liberal arts: + 语文.
            streamTotals[e.key()] = people.value(e.key()).second == 1 ? e->value(Math) : e->value(Chinese);
            QVERIFY2(near(total.value(e.key(), Math).toDouble(), e->value(Math)), qPrintable(e.key()));
            QVERIFY2(near(total.value(e.key(), Chinese).toDouble(), e->value(Chinese)), qPrintable(e.key()));
            QVERIFY2(near(total.value(e.key(), QStringLiteral("总分")).toDouble(), sum), qPrintable(e.key()));
            QVERIFY(near(total.value(e.key(), QStringLiteral("文理总分")).toDouble(), streamTotals[e.key()]));
            QCOMPARE(total.value(e.key(), QStringLiteral("文理")).toString(),
                people.value(e.key()).second == 1 ? QStringLiteral("理科") : QStringLiteral("文科"));
        }
        // Competition ranks: one more than the number of better totals.
        for (auto e = totals.cbegin(); e != totals.cend(); ++e) {
            int better = 0, schoolBetter = 0, streamBetter = 0;
            for (auto o = totals.cbegin(); o != totals.cend(); ++o) {
                better += *o > *e ? 1 : 0;
                schoolBetter += *o > *e && people[o.key()].first == people[e.key()].first ? 1 : 0;
                streamBetter += streamTotals[o.key()] > streamTotals[e.key()]
                        && people[o.key()].second == people[e.key()].second
                    ? 1
                    : 0;
            }
            QCOMPARE(total.value(e.key(), QStringLiteral("总名次")).toInt(), better + 1);
            QCOMPARE(total.value(e.key(), QStringLiteral("校名次")).toInt(), schoolBetter + 1);
            QCOMPARE(total.value(e.key(), QStringLiteral("文理名次")).toInt(), streamBetter + 1);
        }
        // The subject sheet: each group's final score and the objective score.
        const scorecheck::Sheet math = scorecheck::sheetOf(book, Math);
        const auto groups = scorecheck::expectedGroupScores(db(), Exam, Math);
        const auto objective = scorecheck::expectedObjectiveScores(db(), Exam, Math);
        // Each examinee's expected group scores are keyed by group name, and each must match the
        // column of that name.
        for (auto e = groups.cbegin(); e != groups.cend(); ++e) {
            for (auto g = e->cbegin(); g != e->cend(); ++g)
                QVERIFY2(near(math.value(e.key(), g.key()).toDouble(), *g), qPrintable(e.key() + g.key()));
            QVERIFY(near(math.value(e.key(), QStringLiteral("客观题")).toDouble(), objective.value(e.key())));
        }
        // The blocks add up to the stored objective score.
        for (auto e = objective.cbegin(); e != objective.cend(); ++e) {
            // The two objective blocks, 选择1-8 and 选择9-12, must add up to the stored objective
            // score.
            QVERIFY(near(math.value(e.key(), QStringLiteral("选择1-8")).toDouble()
                    + math.value(e.key(), QStringLiteral("选择9-12")).toDouble(),
                *e));
        }
        // Statistics: the average and the pass count of 数学 over the six.
        const scorecheck::Sheet stats = scorecheck::sheetOf(book, QStringLiteral("统计"));
        double sum = 0;
        int passed = 0;
        const double full = stats.value(Math, QStringLiteral("满分")).toDouble();
        QCOMPARE(full, 118.0); // 8 x 5 + 4 x 5 objective, 12 + 10 + 12 + 12 + 12 groups
        for (const auto &e : expected) {
            sum += e.value(Math);
            // Passing means at least 60% of 118, which is 70.8.
            passed += e.value(Math) >= full * 0.6 ? 1 : 0;
        }
        QCOMPARE(stats.value(Math, QStringLiteral("参考人数")).toInt(), 6);
        QVERIFY(
            near(stats.value(Math, QStringLiteral("平均分")).toDouble(), std::round(sum / 6 * 100) / 100));
        QCOMPARE(stats.value(Math, QStringLiteral("及格人数")).toInt(), passed);
    }

    // With rounding on, each subject is rounded before the total is summed. For example, 10.5 and
    // 20.5 would give 11 + 21 = 32, not 31.
    void roundedTotals()
    {
        setSwitch(4, true);
        QCOMPARE(m_manager->ask({"setting", "createScore", Listed, Arrangement}, 30000),
            QString("createScoreSuccessSuccess"));
        const scorecheck::Sheet total
            = scorecheck::sheetOf(downloadBook(TotalFile), QStringLiteral("总成绩"));
        const auto expected = scorecheck::expectedSubjectScores(db(), Exam);
        bool anyHalf = false;
        for (auto e = expected.cbegin(); e != expected.cend(); ++e) {
            const double math = std::round(e->value(Math)), chinese = std::round(e->value(Chinese));
            // Records whether any subject score actually had a fraction to round away.
            anyHalf = anyHalf || math != e->value(Math) || chinese != e->value(Chinese);
            QCOMPARE(total.value(e.key(), Math).toDouble(), math);
            QCOMPARE(total.value(e.key(), QStringLiteral("总分")).toDouble(), math + chinese);
        }
        // Double marking gives halves somewhere, or the switch proves nothing.
        QVERIFY(anyHalf);
        // Rounding is switched off again for the tests that follow.
        setSwitch(4, false);
    }

    void subjectSplit()
    {
        // The split dialog's question list.
        const QString list
            = m_manager->ask({"setting", "getXmSubjectTizu", Listed, QStringLiteral("高二"), Chinese});
        // [xz] lists the objective questions 1-12 and [zg] the groups 第16题 and 作文.
        QCOMPARE(list, QStringLiteral("getXmSubjectTizuSuccess[xz]<1-12>[/xz][zg]<第16题><作文>[/zg]"));
        // Refused: a name with a path character, a repeated name, a subject's name.
        const QStringList refused{QStringLiteral("<subject name=语文/基础><选择1-12></subject>"),
            QStringLiteral(
                "<subject name=语文基础><选择1-12></subject><subject name=语文基础><作文></subject>"),
            QStringLiteral("<subject name=数学><作文></subject>")};
        for (const QString &text : refused) {
            QVERIFY2(
                m_manager
                    ->ask({"setting", "saveXmFenGeSubject", Listed, QStringLiteral("高二"), Chinese, text})
                    .startsWith("saveXmFenGeSubject&failure&"),
                qPrintable(text));
        }
        // The success reply names the split subject and its new parts in order.
        QCOMPARE(m_manager->ask({"setting", "saveXmFenGeSubject", Listed, QStringLiteral("高二"), Chinese,
                     QStringLiteral("<subject name=语文基础><选择1-12><第16题></subject><subject "
                                    "name=语文写作><作文></subject>")}),
            QStringLiteral("saveXmFenGeSubjectSuccess&语文&<语文基础><语文写作>"));
        QVERIFY(m_manager->ask({"setting", "getXmSubjectList", Listed})
                    .contains(QStringLiteral("<fg name=语文><语文基础><语文写作></fg>")));
        // The file is generated again with the split in place.
        QCOMPARE(m_manager->ask({"setting", "createScore", Listed, Arrangement}, 30000),
            QString("createScoreSuccessSuccess"));
        const scorecheck::Sheet total
            = scorecheck::sheetOf(downloadBook(TotalFile), QStringLiteral("总成绩"));
        const auto groups = scorecheck::expectedGroupScores(db(), Exam, Chinese);
        const auto objective = scorecheck::expectedObjectiveScores(db(), Exam, Chinese);
        for (auto e = objective.cbegin(); e != objective.cend(); ++e) {
            // 语文基础 takes 选择1-12, so its expected score is the objective score plus 第16题. 语文写作 is
            // 作文 alone.
            const double basics = *e + groups[e.key()].value(QStringLiteral("第16题"));
            const double writing = groups[e.key()].value(QStringLiteral("作文"));
            QVERIFY(near(total.value(e.key(), QStringLiteral("语文基础")).toDouble(), basics));
            QVERIFY(near(total.value(e.key(), QStringLiteral("语文写作")).toDouble(), writing));
            QVERIFY(near(total.value(e.key(), Chinese).toDouble(), basics + writing));
        }
        // Cancelling restores a plain <sb>语文</sb>, so the later tests see 语文 unsplit.
        QCOMPARE(m_manager->ask({"setting", "cancelChaifen", Listed, Chinese}),
            QStringLiteral("cancelChaifenSuccessSuccess&语文"));
        QVERIFY(m_manager->ask({"setting", "getXmSubjectList", Listed})
                    .contains(QStringLiteral("<sb>语文</sb>")));
    }

    // Six counts per row: three science lines, then three liberal-arts lines, read in that order
    // by the check below.
    void passLinesByCount_data()
    {
        QTest::addColumn<QString>("counts");
        QTest::newRow("one, two and three of each stream") << QStringLiteral("<1><2><3><1><2><3>");
        QTest::newRow("everyone for the third line") << QStringLiteral("<1><1><3><2><2><3>");
    }
    void passLinesByCount()
    {
        QFETCH(QString, counts);
        QCOMPARE(m_manager->ask({"SaveShangxianlv", "a", Listed, counts}), QString("SaveShangxianlvSuccess"));
        // The saved counts must come back unchanged.
        QVERIFY(m_manager->ask({"GetShangxianlv", "a", Listed, ""}).contains(counts));
        QCOMPARE(m_manager->ask({"setting", "CreateShangxianlvFile", Listed, "renshu"}, 30000),
            QString("createShangxianlvSuccess"));
        const QJsonObject book = downloadBook(QStringLiteral("2026年高二期末联考_上线率.xls"));
        // The 分数线 sheet has a header row, then a science row and an arts row, each with its three
        // lines in columns 1 to 3.
        const QJsonArray lines = book.value(QStringLiteral("分数线")).toArray();
        QCOMPARE(lines.size(), 3);
        const auto expected = scorecheck::expectedSubjectScores(db(), Exam);
        const auto people = scorecheck::roster(db(), QStringLiteral("高二"));
        // "<1><2><3><1><2><3>" loses its outer brackets and is split at "><" into six counts.
        const QStringList n = counts.mid(1, counts.size() - 2).split(QStringLiteral("><"));
        for (int s = 0; s < 2; ++s) {
            const QJsonArray row = lines.at(1 + s).toArray();
            const int track = s == 0 ? 1 : 2;
            QList<double> streamTotals;
            for (auto e = expected.cbegin(); e != expected.cend(); ++e) {
                if (people[e.key()].second == track)
                    streamTotals << (track == 1 ? e->value(Math) : e->value(Chinese));
            }
            // Example with a tie: stream totals 80, 70 and 70 with N = 2 give a line of 70. Three
            // examinees reach it and one is strictly above.
            for (int t = 0; t < 3; ++t) {
                const double line = row.at(1 + t).toDouble();
                const int wanted = n[3 * s + t].toInt();
                const auto atOrAbove = std::count_if(
                    streamTotals.cbegin(), streamTotals.cend(), [&](double v) { return v >= line; });
                const auto above = std::count_if(
                    streamTotals.cbegin(), streamTotals.cend(), [&](double v) { return v > line; });
                // Exactly N reach the line unless examinees tie with the N-th,
                // who all reach it; fewer than N are strictly above it.
                QVERIFY(atOrAbove >= wanted && above < wanted);
                const bool tie = std::count(streamTotals.cbegin(), streamTotals.cend(), line) > 1;
                if (!tie)
                    QCOMPARE(int(atOrAbove), wanted);
            }
        }
        // The rate table: one row per school and stream and the whole.
        QCOMPARE(book.value(QStringLiteral("上线率")).toArray().size(), 1 + 4 * 2);
    }

    void schoolLines()
    {
        // The reply's first school is 实验中学.
        QVERIFY(m_manager->ask({"setting", "getXmSchoolList", Listed, "renshu"})
                    .startsWith(QStringLiteral("getXmSchoolListSuccess<实验中学>")));
        // Two schools of six demo examinees cannot reach 9 science examinees, so the third line is
        // 无.
        const QString reply = m_manager->ask(
            {"setting", "getXmFsxBySchool", Listed, QStringLiteral("第一中学;实验中学;"), "1$2$9", "li"});
        QVERIFY2(
            reply.startsWith("getXmFsxBySchoolSuccess<1:") && reply.endsWith("<3:无>"), qPrintable(reply));
        // A zero count is refused rather than answered.
        QVERIFY(m_manager
                    ->ask({"setting", "getXmFsxBySchool", Listed, QStringLiteral("第一中学;"), "1$0$9", "li"})
                    .startsWith("getXmFsxBySchool&failure&"));
    }

    void zipBySchool()
    {
        const QString reply = m_manager->ask({"setting", "zipBySchool", Listed, Arrangement}, 30000);
        // The reply must carry a file name after "zipBySchoolSuccess&".
        QVERIFY2(reply.startsWith("zipBySchoolSuccess&") && reply.size() > 20, qPrintable(reply));
        const QString name = reply.section('&', 1);
        const QByteArray zip = download(*m_manager, name);
        QVERIFY(!zip.isEmpty());
        const QString folder = m_dir.filePath(QStringLiteral("zip"));
        QVERIFY(QDir().mkpath(folder));
        QFile out(folder + QStringLiteral("/all.zip"));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(zip);
        out.close();
        QProcess unzip;
        unzip.setWorkingDirectory(folder);
        // The archive is unpacked with Python's zipfile into the same folder.
        unzip.start(QStringLiteral("/usr/bin/python3"),
            {"-c", "import zipfile; zipfile.ZipFile('all.zip').extractall('.')"});
        QVERIFY(unzip.waitForFinished(20000) && unzip.exitCode() == 0);
        // Sorted by name, which gives the order below.
        const QStringList books = QDir(folder).entryList({QStringLiteral("*.xls")}, QDir::Files, QDir::Name);
        QCOMPARE(books,
            (QStringList{QStringLiteral("实验中学.xls"), QStringLiteral("第一中学.xls"),
                QStringLiteral("育才中学.xls")}));
        for (const QString &school : books) {
            QString error;
            const QJsonObject book = scorecheck::readXls(folder + QLatin1Char('/') + school, &error);
            const scorecheck::Sheet total = scorecheck::sheetOf(book, QStringLiteral("总成绩"));
            // Each school's book holds its two demo examinees, and column 2 of every row names the
            // school of the file.
            QCOMPARE(total.rows.size(), 2);
            for (const QJsonArray &row : total.rows)
                QCOMPARE(row.at(2).toString() + QStringLiteral(".xls"), school);
        }
    }

    void scoreFileSwitch()
    {
        // teacher2 is an ordinary teacher, so the score-file switch applies to him.
        auto marker = WireClient::loggedIn(m_server.tcpPort(), "teacher2", Password);
        QVERIFY(marker);
        // Never saved, the switch is on: ordinary teachers get nothing.
        QCOMPARE(marker->ask({"setting", "getScoreFileList", Listed}),
            QStringLiteral("getScoreFileList&failure&禁止普通教师下载成绩文件"));
        setSwitch(3, false);
        const QString list = marker->ask({"setting", "getScoreFileList", Listed});
        QVERIFY2(list.startsWith("getScoreFileListSuccess<"), qPrintable(list));
        QVERIFY(!download(*marker, TotalFile).isEmpty());
        setSwitch(3, true);
        QCOMPARE(marker->ask({"setting", "getScoreFileList", Listed}),
            QStringLiteral("getScoreFileList&failure&禁止普通教师下载成绩文件"));
        // The refusal covers downloads as well as the list.
        QVERIFY(download(*marker, TotalFile).isEmpty());
        // Managers still may; the file names are only names.
        QVERIFY(!download(*m_manager, TotalFile).isEmpty());
        // A name with a parent-folder prefix gives no file, even to a manager.
        QVERIFY(download(*m_manager, QStringLiteral("../") + TotalFile).isEmpty());
        // Deleting some, then all.
        QCOMPARE(m_manager->ask({"setting", "delSelScoreFileList", Listed, TotalFile + ";"}),
            QString("delSelScoreFileListSuccess"));
        QVERIFY(!m_manager->ask({"setting", "getScoreFileList", Listed}).contains(TotalFile));
        QCOMPARE(
            m_manager->ask({"setting", "clearScoreFileList", Listed}), QString("clearScoreFileListSuccess"));
        // With no files left, the list reply is the bare success word.
        QCOMPARE(m_manager->ask({"setting", "getScoreFileList", Listed}), QString("getScoreFileListSuccess"));
    }

    void deletingSheets()
    {
        // Upload progress for 数学: 第一中学 has two uploaded sheets, one of them liberal arts and one
        // science.
        const QString before = m_manager->ask({"setting", "getSjUploadProgressX", Listed, Math});
        QVERIFY2(before.contains(
                     QStringLiteral("<school name=第一中学><lb><name>全部</name><haveupload>2</haveupload>"
                                    "</lb><lb><name>文科</name><haveupload>1</haveupload></lb><lb><name>"
                                    "理科</name><haveupload>1</haveupload></lb></school>")),
            qPrintable(before));
        // 第一中学 has examinees 1 (science) and 4 (liberal arts).
        const QString gone = QStringLiteral("20260001");
        // Counts an examinee's marks in one subject by joining marks to papers and papers to
        // sheets.
        const auto marksOf = [this](const QString &examNumber, const QString &subject) {
            return sqliteQuery(db(),
                QStringLiteral("SELECT count(*) FROM mk_marks m JOIN mk_papers p ON p.id = m.paper_id"
                               " JOIN exam_sheets s ON s.id = p.sheet_id WHERE s.exam_number = '%1'"
                               " AND s.subject = '%2'")
                    .arg(examNumber, subject));
        };
        QVERIFY(marksOf(gone, Math).toInt() > 0);
        // Kept so the end of the test can show 语文 marks untouched by the 数学 deletion.
        const QString chineseMarks = marksOf(gone, Chinese);
        // Deleting 数学 sheets of 第一中学's science stream removes one sheet, as the reply's count
        // says.
        QCOMPARE(m_manager->ask({"setting", "deleteSjUploadX", Listed, Math, QStringLiteral("第一中学"),
                     QStringLiteral("理科")}),
            QString("deleteSjUploadX&success&1"));
        QCOMPARE(
            sqliteQuery(db(),
                QStringLiteral("SELECT count(*) FROM exam_sheets WHERE exam_number = '%1' AND subject = '%2'")
                    .arg(gone, Math)),
            QString("0"));
        // No paper may still point at a deleted sheet.
        QCOMPARE(sqliteQuery(db(),
                     "SELECT count(*) FROM mk_papers p LEFT JOIN exam_sheets s ON s.id = p.sheet_id"
                     " WHERE p.sheet_id IS NOT NULL AND s.id IS NULL"),
            QString("0"));
        // No objective score may remain for a deleted sheet.
        QCOMPARE(sqliteQuery(db(),
                     "SELECT count(*) FROM exam_objective_scores o LEFT JOIN exam_sheets s"
                     " ON s.id = o.sheet_id WHERE s.id IS NULL"),
            QString("0"));
        // No mark may remain for a deleted paper.
        QCOMPARE(sqliteQuery(db(),
                     "SELECT count(*) FROM mk_marks m LEFT JOIN mk_papers p ON p.id = m.paper_id"
                     " WHERE p.id IS NULL"),
            QString("0"));
        // The kept counters follow: papers per group and marks per marker.
        QCOMPARE(sqliteQuery(db(),
                     "SELECT count(*) FROM mk_groups g WHERE g.paper_count !="
                     " (SELECT count(*) FROM mk_papers p WHERE p.group_id = g.id)"),
            QString("0"));
        // A marker's stored total in a group must equal his marks there that remain.
        QCOMPARE(sqliteQuery(db(),
                     "SELECT count(*) FROM mk_marker_totals t WHERE t.marks !="
                     " (SELECT count(*) FROM mk_marks m JOIN mk_papers p ON p.id = m.paper_id"
                     " WHERE p.group_id = t.group_id AND m.marker = t.marker)"),
            QString("0"));
        QCOMPARE(marksOf(gone, Chinese), chineseMarks); // another subject is untouched
        // One examinee by exam number; the school's arts examinee stays.
        QCOMPARE(m_manager->ask({"setting", "deleteSjUploadX", Listed, Chinese, gone}),
            QString("deleteSjUploadX&success&1"));
        // 数学 progress now shows one uploaded sheet for 第一中学: the liberal-arts examinee's.
        QVERIFY(m_manager->ask({"setting", "getSjUploadProgressX", Listed, Math})
                    .contains(QStringLiteral(
                        "<school name=第一中学><lb><name>全部</name><haveupload>1</haveupload>")));
        // A stream other than the three is refused, nothing deleted.
        QVERIFY(m_manager->ask({"setting", "deleteSjUploadX", Listed, Math, QStringLiteral("实验中学"), ""})
                    .startsWith("deleteSjUploadX&failure&"));
        // An absent examinee is 缺考 in the next file, not 0.
        QCOMPARE(m_manager->ask({"setting", "createScore", Listed, Arrangement}, 30000),
            QString("createScoreSuccessSuccess"));
        const scorecheck::Sheet total
            = scorecheck::sheetOf(downloadBook(TotalFile), QStringLiteral("总成绩"));
        QCOMPARE(total.value(gone, Math).toString(), QStringLiteral("缺考"));
        QCOMPARE(total.value(gone, QStringLiteral("总分")).toString(), QStringLiteral("缺考"));
    }
};

// Builds the test's main without a GUI application.
QTEST_GUILESS_MAIN(TestServerScores)
#include "test_server_scores.moc"
