// The score rules by tables: reading the score windows' texts, the final
// score of double marking, competition ranks, the N-th score of a pass line
// with ties, and a small project computed whole (subjects, split parts,
// totals, streams, absent examinees, rounding).
#include "server/protocol/scorefields.h"
#include "server/scores/scorebook.h"
#include "server/scores/scorecomputation.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace moheng::server;

using PassMarks = QList<QPair<int, double>>;

// Registers both vector types with Qt's meta-type system so they can be carried in a QVariant.
Q_DECLARE_METATYPE(std::vector<double>)
Q_DECLARE_METATYPE(std::vector<int>)

class TestServerScoreRules : public QObject
{
    Q_OBJECT

private slots:
    // Each row pairs a score-window arrangement text with the subject list and science list that
    // decodeArrangement must return. An empty subject list marks a text it must refuse.
    void arrangement_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("subjects"); // empty: refused
        QTest::addColumn<QStringList>("science");
        // The <li> part becomes the science list. The empty <wen> part leaves liberal arts with no
        // subjects of their own.
        QTest::newRow("plain and streams")
            << "<main><sb>语文</sb><sb>数学</sb><sb>物理</sb></main><li><sb>物理</sb></li><wen></wen>"
            << QStringList{"语文", "数学", "物理"} << QStringList{"物理"};
        // Plain subjects come before split ones, whatever the order sent.
        QTest::newRow("split subject first in the text")
            << "<main><fg name=语文><基础><写作></fg><sb>数学</sb></main><li></li><wen></wen>"
            << QStringList{"数学", "语文"} << QStringList{};
        // Every row from here on is refused: a text with no <main> part, a subject name holding a
        // path character, a subject given twice, and text outside the tags.
        QTest::newRow("no main part") << "<li><sb>物理</sb></li>" << QStringList{} << QStringList{};
        QTest::newRow("a path character") << "<main><sb>../x</sb></main>" << QStringList{} << QStringList{};
        QTest::newRow("a subject twice")
            << "<main><sb>数学</sb><sb>数学</sb></main>" << QStringList{} << QStringList{};
        QTest::newRow("stray text") << "<main><sb>数学</sb>x</main>" << QStringList{} << QStringList{};
    }
    // Success is read from the decoded result's bool conversion. On success the pointed-to value
    // holds the subject and science lists. On failure the error text must not be empty, so a
    // refusal always carries a reason.
    void arrangement()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, subjects);
        QFETCH(QStringList, science);
        const auto decoded = decodeArrangement(text);
        QCOMPARE(bool(decoded), !subjects.isEmpty());
        if (decoded) {
            QCOMPARE(decoded.value->subjects, subjects);
            QCOMPARE(decoded.value->science, science);
        } else {
            QVERIFY(!decoded.error.isEmpty());
        }
    }

    // Each row pairs a split text for the subject 语文 with the number of new subjects it must
    // decode to.
    void splitText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("parts"); // -1: refused
        QTest::newRow("two new subjects")
            << "<subject name=语文基础><选择1-12><16></subject><subject name=写作><作文></subject>" << 2;
        // A new subject with no questions still counts as one part.
        QTest::newRow("a new subject without questions") << "<subject name=语文基础></subject>" << 1;
        // An empty text is not refused: it decodes to zero parts.
        QTest::newRow("empty: the split is undone") << "" << 0;
        // Refused because the new name equals the subject being split, which is passed to
        // decodeSplitText as 语文.
        QTest::newRow("the subject's own name") << "<subject name=语文><16></subject>" << -1;
        QTest::newRow("a name twice")
            << "<subject name=甲乙><1></subject><subject name=甲乙><2></subject>" << -1;
        // The same question assigned to two new subjects is refused, even though the names differ.
        QTest::newRow("a question in two")
            << "<subject name=甲乙><1></subject><subject name=丙丁><1></subject>" << -1;
        QTest::newRow("a forbidden character") << "<subject name=甲_乙><1></subject>" << -1;
        QTest::newRow("something else") << "<subject name=甲乙><1></subject>junk" << -1;
    }
    void splitText()
    {
        QFETCH(QString, text);
        QFETCH(int, parts);
        // A refused text is turned into -1 so it can be compared with the row's expected count in
        // one QCOMPARE.
        const auto decoded = decodeSplitText(text, QStringLiteral("语文"));
        QCOMPARE(decoded ? int(decoded.value->size()) : -1, parts);
    }

    // Each decoder accepts only its exact shape. Six values must be exactly six numbers. A name
    // run is split at semicolons with the trailing empty piece dropped. Three counts are joined by
    // $. Checked subjects are the <sb css> entries inside <main>.
    void smallTexts()
    {
        QCOMPARE(*decodeSixValues("<600><1500><3000><400><1000><2000>").value,
            (QStringList{"600", "1500", "3000", "400", "1000", "2000"}));
        // Five values are refused, and so are six with one that is not a number.
        QVERIFY(!decodeSixValues("<600><1500><3000><400><1000>"));
        QVERIFY(!decodeSixValues("<600><1500><3000><400><1000><a>"));
        QCOMPARE(*decodeNameRun("c.xls;a.xls;").value, (QStringList{"c.xls", "a.xls"}));
        // Names with parent references, absolute paths, or nothing at all are refused.
        QVERIFY(!decodeNameRun("..\\..\\x.xls;"));
        QVERIFY(!decodeNameRun("/etc/x"));
        QVERIFY(!decodeNameRun(""));
        QCOMPARE(*decodeThreeCounts("50$120$200").value, (QList<int>{50, 120, 200}));
        // A count of zero is refused.
        QVERIFY(!decodeThreeCounts("50$0$200"));
        QCOMPARE(*decodeCheckedSubjects("<main><sb css>数学</sb><sb css>物理</sb></main>").value,
            (QStringList{"数学", "物理"}));
        // A <main> with no checked subject is refused rather than decoded to an empty list.
        QVERIFY(!decodeCheckedSubjects("<main></main>"));
    }

    // Marks are (pass, score) pairs. One pass gives its score. Two passes give their mean, (7 + 8)
    // / 2 = 7.5. A third, arbitrating pass replaces both: 6, not the mean of 2 and 9. No marks
    // give 0.
    void finalScore_data()
    {
        QTest::addColumn<PassMarks>("marks");
        QTest::addColumn<double>("score");
        QTest::newRow("single marking") << PassMarks{{1, 7}} << 7.0;
        QTest::newRow("two marks: their mean") << PassMarks{{1, 7}, {2, 8}} << 7.5;
        QTest::newRow("arbitration wins") << PassMarks{{1, 2}, {2, 9}, {3, 6}} << 6.0;
        // Only the first pass has been marked while a second is due: the first mark stands alone.
        QTest::newRow("first mark only, second due") << PassMarks{{1, 5}} << 5.0;
        QTest::newRow("not marked") << PassMarks{} << 0.0;
    }
    void finalScore()
    {
        QFETCH(PassMarks, marks);
        QFETCH(double, score);
        QCOMPARE(finalGroupScore(marks), score);
    }

    // Competition ranks give ties the same rank and skip the next ones. The two 90s are both 1, 80
    // is 3, and 70 is 4, because NoScore is not counted among the better and itself gets rank 0.
    // scoreOfNth with N past the scores gives a value hasScore rejects. roundedScore rounds halves
    // away from zero.
    void ranksAndLines()
    {
        QCOMPARE(competitionRanks({90, 80, 90, NoScore, 70}), (std::vector<int>{1, 3, 1, 0, 4}));
        // Two scores of 90 fill the first two places, so the 2nd score is 90.
        QCOMPARE(scoreOfNth({90, 80, 90, NoScore, 70}, 2), 90.0); // tied with the first: both reach 90
        // The 3rd score is 80, after the two 90s.
        QCOMPARE(scoreOfNth({90, 80, 90, 70}, 3), 80.0);
        QVERIFY(!hasScore(scoreOfNth({90, 80}, 3)));
        QCOMPARE(roundedScore(2.5), 3.0);
        QCOMPARE(roundedScore(-2.5), -3.0);
        QCOMPARE(roundedScore(2.4), 2.0);
    }

    // Rows pair a name with the file name plainFileName must return. No slash or backslash is left
    // in the output, and a name of dots alone becomes 成绩.
    void plainFileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("plain");
        QTest::newRow("ordinary") << "第一中学"
                                  << "第一中学";
        QTest::newRow("windows parents") << "..\\..\\x.xls"
                                         << "_.._x.xls";
        QTest::newRow("absolute") << "/etc/x"
                                  << "_etc_x";
        QTest::newRow("dots only") << ".."
                                   << "成绩";
    }
    void plainFileNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, plain);
        QCOMPARE(plainFileName(name), plain);
    }

    // Three examinees, two subjects; 语文 split into 基础 (group 16) and 写作
    // (作文); B is absent in 数学.
    void smallProject()
    {
        // Builds an examinee whose name is his exam number; track 1 or 2 selects the stream.
        const auto examinee = [](const QString &number, const QString &school, int track) {
            Examinee e;
            e.grade = "高二";
            e.examNumber = number;
            e.name = number;
            e.school = school;
            e.track = track;
            return e;
        };
        const QList<Examinee> people{
            examinee("A", "一中", 1), examinee("B", "一中", 2), examinee("C", "二中", 1)};
        SubjectMaterial math;
        math.name = "数学";
        math.groups = {{1, "第17题", 12}};
        // Sheet fields as used here are: sheet id, exam number, absent flag, two empty fields, and
        // the stored objective score. B's 数学 sheet is marked absent and has no objective score.
        math.sheets
            = {{1, "A", false, {}, {}, 30.0}, {2, "B", true, {}, {}, {}}, {3, "C", false, {}, {}, 20.0}};
        // Marks are (sheet, group, pass, score). A's two passes average to 9.5, so 数学 is 30 + 9.5
        // = 39.5. C has 20 + 12 = 32.
        math.marks = {{1, 1, 1, 9}, {1, 1, 2, 10}, {3, 1, 1, 12}};
        SubjectMaterial chinese;
        chinese.name = "语文";
        chinese.groups = {{2, "第16题", 6}, {3, "作文", 60}};
        chinese.sheets
            = {{11, "A", false, {}, {}, 10.0}, {12, "B", false, {}, {}, 12.0}, {13, "C", false, {}, {}, 8.0}};
        // 语文 sums the objective score and both groups: A 10 + 4 + 40 = 54, B 12 + 5 + 50 = 67, C 8
        // + 6 + 44.5 = 58.5.
        chinese.marks
            = {{11, 2, 1, 4}, {11, 3, 1, 40}, {12, 2, 1, 5}, {12, 3, 1, 50}, {13, 2, 1, 6}, {13, 3, 1, 44.5}};
        // 基础 takes only 第16题 and 写作 only 作文, so neither includes the objective score. A gets 4 and
        // 40.
        chinese.split = {{"基础", {"第16题"}}, {"写作", {"作文"}}};
        ScoreArrangement arrangement;
        arrangement.subjects = {"数学", "语文"};
        arrangement.science = {"数学"};
        arrangement.arts = {};
        // The last argument leaves scores unrounded. The rounded run below passes true.
        const ScoreTable table = computeScores(people, {math, chinese}, arrangement, false);
        // The columns are 数学, 语文, then the two split parts 基础 and 写作.
        QCOMPARE(table.subjects.size(), 4);
        QCOMPARE(table.subjects[2].name, QString("基础"));
        const ExamineeScore &a = table.rows[0], &b = table.rows[1], &c = table.rows[2];
        QCOMPARE(a.subjects, (std::vector<double>{39.5, 54, 4, 40}));
        QVERIFY(!hasScore(b.subjects[0]));
        // B is absent in 数学, so his total is 语文 alone: 67.
        QCOMPARE(b.total, 67.0);
        QCOMPARE(c.total, 32 + 58.5);
        QCOMPARE(a.total, 93.5);
        // Totals are A 93.5, C 90.5 and B 67, so A ranks 1 and C ranks 2.
        QCOMPARE(a.rank, 1);
        QCOMPARE(c.rank, 2);
        // Science: 数学 + the main subject 语文; liberal arts: 语文 alone.
        QCOMPARE(a.streamTotal, 93.5);
        QCOMPARE(b.streamTotal, 67.0);
        QCOMPARE(b.stream, QString("文科"));
        // C is the only examinee of 二中, so he is first in his school.
        QCOMPARE(c.schoolRank, 1);
        // Statistics of column 0 (数学). Absent B is not counted as sitting, so only A and C are
        // averaged.
        const SubjectStatistics stats = statisticsOf(table, 0, {});
        QCOMPARE(stats.sat, 2);
        QCOMPARE(stats.average, (39.5 + 32) / 2);
        // The full mark here is the group's 12 alone, because the material gives no objective full
        // mark.
        QCOMPARE(stats.fullMarks, 12.0);
        QCOMPARE(stats.passed, 2); // pass mark 60% of 12
        // Rounding applies per subject before summing. A's 39.5 becomes 40, and 40 + 54 = 94. C's
        // 58.5 becomes 59, giving 91.
        const ScoreTable rounded = computeScores(people, {math, chinese}, arrangement, true);
        QCOMPARE(rounded.rows[0].subjects[0], 40.0);
        QCOMPARE(rounded.rows[0].total, 94.0);
        QCOMPARE(rounded.rows[2].total, 32 + 59.0);
    }

    // Sheets come in upload order, not by exam number: each examinee still
    // finds his own (the first stored when an exam number has two), one
    // without a sheet is absent; ranks overall and in the school share ties.
    void sheetsInAnyOrderAndRanksBySchool()
    {
        // Every examinee is on track 1, so only overall and school ranks differ in this test.
        const auto examinee = [](const QString &number, const QString &school) {
            Examinee e;
            e.grade = "高二";
            e.examNumber = number;
            e.school = school;
            e.track = 1;
            return e;
        };
        const QList<Examinee> people{examinee("A", "一中"), examinee("B", "二中"), examinee("C", "一中"),
            examinee("D", "二中"), examinee("E", "一中")};
        SubjectMaterial math;
        math.name = "数学";
        math.groups = {{1, "第1题", 10}};
        math.sheets = {{5, "C", false, {}, {}, 3.0}, {6, "A", false, {}, {}, 1.0},
            {7, "C", false, {}, {}, 99.0}, {8, "E", false, {}, {}, 3.0}, {9, "B", false, {}, {}, 2.0}};
        ScoreArrangement arrangement;
        arrangement.subjects = {"数学"};
        const ScoreTable table = computeScores(people, {math}, arrangement, false);
        QCOMPARE(table.rows.size(), size_t(5));
        std::vector<double> scores;
        std::vector<int> ranks, schoolRanks;
        for (const ExamineeScore &row : table.rows) {
            // Absent examinees are stored as -1 so one vector comparison covers them.
            scores.push_back(hasScore(row.subjects[0]) ? row.subjects[0] : -1);
            ranks.push_back(row.rank);
            schoolRanks.push_back(row.schoolRank);
        }
        QCOMPARE(scores, (std::vector<double>{1, 2, 3, -1, 3}));
        // C and E tie at 3 for rank 1. B's 2 ranks 3, A's 1 ranks 4, and absent D gets 0.
        QCOMPARE(ranks, (std::vector<int>{4, 3, 1, 0, 1}));
        // In 一中, C and E are 1 and A is 3. In 二中, B is 1 and D is 0.
        QCOMPARE(schoolRanks, (std::vector<int>{3, 1, 1, 0, 1}));
        // Ranking a single column on its own must reproduce the ranks of the full table.
        std::vector<double> column = scoreColumn(table, 0);
        const OverallAndSchoolRanks subject = overallAndSchoolRanks(table, column);
        QCOMPARE(subject.overall, ranks);
        QCOMPARE(subject.school, schoolRanks);
    }

    // A sheet longer than .xls holds makes the book an .xlsx, read back here
    // with Python's own zip and XML modules: every examinee on one sheet.
    void longBookIsXlsx()
    {
        // Examinee numbers are "9" plus six zero-padded digits, and each score is e % 150.
        constexpr int Count = 65536; // with the header, one row past the .xls limit
        QList<Examinee> examinees;
        SubjectMaterial math;
        math.name = QStringLiteral("数学");
        for (int e = 0; e < Count; ++e) {
            const QString number = QStringLiteral("9%1").arg(e, 6, 10, QLatin1Char('0'));
            examinees << Examinee{QStringLiteral("高三"), number, QStringLiteral("考生%1").arg(e),
                QStringLiteral("一中"), QStringLiteral("1班"), 1, {}, {}, {}};
            // With no groups or marks, each examinee's 数学 score is just this stored objective
            // score.
            math.sheets << ScoreSheet{e + 1, number, false, {}, {}, double(e % 150)};
        }
        ScoreArrangement arrangement;
        arrangement.subjects = {QStringLiteral("数学")};
        arrangement.kind = TotalKind::All;
        const ScoreTable table = computeScores(examinees, {math}, arrangement, false);
        // The book must report success, mark itself as .xlsx and give that suffix, because one
        // sheet outgrows the .xls row limit.
        const BuiltFile built = totalScoreBook(table);
        QVERIFY2(built.ok(), qPrintable(built.error));
        QVERIFY(built.xlsx);
        QCOMPARE(built.suffix(), QStringLiteral(".xlsx"));
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("book.xlsx")));
        // The write is checked to have written every byte, so a short file fails here rather than
        // in Python.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(built.data) == built.data.size());
        file.close();
        // Rows of the first sheet, and the last row's exam number and score.
        const char *script = R"(
import sys, zipfile, xml.etree.ElementTree as ET
ns = {'m': 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'}
z = zipfile.ZipFile(sys.argv[1])
strings = [''.join(t.text or '' for t in si.iter('{%s}t' % ns['m']))
           for si in ET.fromstring(z.read('xl/sharedStrings.xml')).findall('m:si', ns)]
rows = ET.fromstring(z.read('xl/worksheets/sheet1.xml')).findall('m:sheetData/m:row', ns)
def value(c):
    v = c.find('m:v', ns).text
    return strings[int(v)] if c.get('t') == 's' else v
last = rows[-1].findall('m:c', ns)
print(len(rows), value(last[0]), value(last[5]))
)";
        // The script gets the file path as its first argument. Cells typed 's' are resolved
        // through the shared-string table.
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"), QString::fromUtf8(script), file.fileName()});
        QVERIFY(python.waitForFinished(60000));
        // The expected output is 65537 rows, the last exam number 9065535, and its score 65535 %
        // 150 = 135.
        QCOMPARE(QString::fromUtf8(python.readAllStandardOutput()).trimmed(),
            QStringLiteral("%1 9%2 %3")
                .arg(Count + 1)
                .arg(Count - 1, 6, 10, QLatin1Char('0'))
                .arg((Count - 1) % 150));
    }
};

// Builds the test's main without a GUI application.
QTEST_GUILESS_MAIN(TestServerScoreRules)
#include "test_server_scorerules.moc"
