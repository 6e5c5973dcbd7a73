// The rules of the quality and progress-by-school windows, by tables: the
// sampling replies and frames, number-only input, the picture's name, the
// online list, the outlier flags, the comparison chart's series, masked
// names and clean file names, the school rows with quotas, the summary and
// the per-marker report rows.
#include "monitor/qualityrules.h"
#include "monitor/schoolprogress.h"

#include <QtTest>

using namespace moheng::monitor;

// Registers the list type so outliers_data can use it as a QTest column and outliers can QFETCH
// it.
Q_DECLARE_METATYPE(QList<MarkerRecord>)

class TestQualityRules : public QObject
{
    Q_OBJECT

private slots:
    // Each row names its rule by a key that texts() maps to one function, so one table covers
    // seven text functions.
    void texts_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        // shortestScore drops trailing zeros and then a bare point: 7.50 becomes 7.5 and 5.0
        // becomes 5.
        QTest::newRow("score 7.50") << "shortest"
                                    << "7.50"
                                    << "7.5";
        QTest::newRow("score 5.0") << "shortest"
                                   << "5.0"
                                   << "5";
        QTest::newRow("score empty") << "shortest"
                                     << ""
                                     << "";
        // numberOnly drops non-digit characters, so 5a keeps only 5.
        QTest::newRow("typed 5a") << "number"
                                  << "5a"
                                  << "5";
        QTest::newRow("typed 2.5") << "number"
                                   << "2.5"
                                   << "2.5";
        // Only one decimal point survives, so 2.5. gives 2.5.
        QTest::newRow("typed two points") << "number"
                                          << "2.5."
                                          << "2.5";
        QTest::newRow("typed empty") << "number"
                                     << ""
                                     << "";
        // jpegFileName swaps any extension for lower-case .jpg, so .bmp and .JPG both end as .jpg.
        QTest::newRow("save p.bmp") << "jpeg"
                                    << "/t/p.bmp"
                                    << "/t/p.jpg";
        QTest::newRow("save p.JPG") << "jpeg"
                                    << "/t/p.JPG"
                                    << "/t/p.jpg";
        // A name without an extension gets .jpg added, and one already ending in .jpg is left as
        // it is.
        QTest::newRow("save p") << "jpeg"
                                << "/t/p"
                                << "/t/p.jpg";
        QTest::newRow("save p.jpg") << "jpeg"
                                    << "/t/p.jpg"
                                    << "/t/p.jpg";
        QTest::newRow("state 0") << "state"
                                 << "0"
                                 << "空闲";
        QTest::newRow("state 1") << "state"
                                 << "1"
                                 << "阅卷";
        QTest::newRow("state 2") << "state"
                                 << "2"
                                 << "回评";
        // States 0 to 2 have names; any other code shows 未知 with the code in brackets, as 7 does.
        QTest::newRow("state 7") << "state"
                                 << "7"
                                 << "未知(7)";
        // A count of 0 means the group is finished; any other text goes between 遗漏 and 份试卷, even
        // an empty one.
        QTest::newRow("over 0") << "over"
                                << "0"
                                << "该题组评卷结束!";
        QTest::newRow("over 3") << "over"
                                << "3"
                                << "遗漏3份试卷!";
        QTest::newRow("over nothing") << "over"
                                      << ""
                                      << "遗漏份试卷!";
        // maskedName keeps the trailing Chinese name and replaces the last four characters of the
        // account before it with ****: abcdefg keeps abc, and 13912345678 keeps 1391234.
        QTest::newRow("mask after 7 letters") << "mask"
                                              << "abcdefg王五"
                                              << "abc****王五";
        QTest::newRow("mask a phone number") << "mask"
                                             << "13912345678王五"
                                             << "1391234****王五";
        // A bare name with nothing before it still gets **** in front, while text with no Chinese
        // is returned unchanged.
        QTest::newRow("mask a name only") << "mask"
                                          << "张三"
                                          << "****张三";
        QTest::newRow("mask no Chinese") << "mask"
                                         << "teacher1"
                                         << "teacher1";
        // The leading dots, both kinds of slash, the colon, the star and the question mark are
        // removed.
        QTest::newRow("clean path") << "clean"
                                    << "../a/b\\c:d*?"
                                    << "abcd";
        QTest::newRow("clean keeps Chinese") << "clean"
                                             << "127.0.0.1期末_剩余任务"
                                             << "127.0.0.1期末_剩余任务";
        // A name with nothing left after cleaning becomes 未命名.
        QTest::newRow("clean empty") << "clean"
                                     << "///"
                                     << "未命名";
    }
    void texts()
    {
        QFETCH(QString, rule);
        QFETCH(QString, input);
        QFETCH(QString, output);
        QString got;
        // Any rule key other than the six named here falls through to cleanFileName.
        if (rule == "shortest")
            got = shortestScore(input);
        else if (rule == "number")
            got = numberOnly(input);
        else if (rule == "jpeg")
            got = jpegFileName(input);
        else if (rule == "state")
            got = onlineStateText(input);
        else if (rule == "over")
            got = overMessage(input);
        else if (rule == "mask")
            got = maskedName(input);
        else
            got = cleanFileName(input);
        QCOMPARE(got, output);
    }

    void sampleFrames_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("detail"); // score or over count
        // A paper frame is a 100-byte header followed by image bytes; II* begins a little-endian
        // TIFF signature, enough for the frame to count as a paper.
        QByteArray header = QByteArray("<score>7.50</score><ypcount>0</ypcount><back_pos>0</back_pos>");
        // resize pads with spaces to the same 100-byte header width that padded() produces in the
        // workstation fixture.
        header.resize(100, ' ');
        QByteArray empty = QByteArray("<score></score>");
        empty.resize(100, ' ');
        // The score is shortened the same way as shortestScore, so 7.50 reads as 7.5.
        QTest::newRow("paper") << header + "II*" << int(SampleFrameKind::Paper) << "7.5";
        QTest::newRow("paper without score") << empty + "II*" << int(SampleFrameKind::Paper) << "";
        QTest::newRow("ishead") << QByteArray("ishead") << int(SampleFrameKind::NoPaper) << "";
        QTest::newRow("is_end") << QByteArray("is_end") << int(SampleFrameKind::NoPaper) << "";
        // The digits after isover are read into overCount, here 3.
        QTest::newRow("isover 3") << QByteArray("isover3") << int(SampleFrameKind::Over) << "3";
        // A frame too short for a header and matching no keyword is Bad.
        QTest::newRow("short") << QByteArray("abc") << int(SampleFrameKind::Bad) << "";
    }
    void sampleFrames()
    {
        QFETCH(QByteArray, frame);
        QFETCH(int, kind);
        QFETCH(QString, detail);
        const SampleFrame parsed = parseSampleFrame(frame);
        QCOMPARE(int(parsed.kind), kind);
        // Over rows check the missed count; every other kind checks the score.
        QCOMPARE(kind == int(SampleFrameKind::Over) ? parsed.overCount : parsed.score, detail);
    }

    void replies()
    {
        // Scores after the scoreList& prefix are shortened, so 1.0 reads 1; a reply without an &
        // part gives an empty list.
        QCOMPARE(parseScoreList("scoreList&<s>0</s><s>1.0</s><s>2.5</s>"), QStringList({"0", "1", "2.5"}));
        QCOMPARE(parseScoreList("scoreList"), QStringList());
        // block numbers runs of equal n: the two a rows share 1, b starts 2, and the a after it
        // starts 3 instead of rejoining 1.
        const QList<PaperRow> rows = parsePaperList("<i n=a>1</i><i n=a>2</i><i n=b>3</i><i n=a>4</i>");
        QList<int> blocks;
        for (const PaperRow &row : rows)
            blocks << row.block;
        QCOMPARE(blocks, QList<int>({1, 1, 2, 3}));
        QCOMPARE(rows[2], (PaperRow{"3", "b", 2}));
        // Figures are read by tag after the reply prefix; a reply without them yields no value at
        // all, which the next check tests with !.
        const auto figures = parseSamplingFigures("x&<allsjcount>5</allsjcount><allavg>7.20</"
                                                  "allavg><persjcount>3</persjcount><peravg>6.67</peravg>");
        QCOMPARE(*figures, (SamplingFigures{"5", "7.20", "3", "6.67"}));
        QVERIFY(!parseSamplingFigures("sendMsg&success"));
        // Entries sit in angle brackets with fields split by semicolons. The slot holding 2 in the
        // first entry is empty in the second, so the first line shows the change 2 → 7.5 and the
        // second only 现分 4.
        const QList<HistoryEntry> history
            = parseScoreHistory("getScoreHistory&success&<2026-12-15T01:00:00.000Z;m1;t1;1;2;7.5;抽检改分><"
                                "2026-12-15T00:00:00.000Z;t2;t2;1;;4;>");
        QCOMPARE(history.size(), 2);
        QCOMPARE(history[0].reason, QString("抽检改分"));
        QVERIFY(historyLine(history[0]).contains("2 → 7.5"));
        QVERIFY(historyLine(history[1]).contains("现分 4"));
    }

    void onlineList_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<int>("rows"); // -1: refused
        // Success replies are padded to 30 characters, and records follow the padding.
        const QString ok = QStringLiteral("getOnlineStatus&success").leftJustified(30);
        QTest::newRow("no records") << ok << 0;
        // Each record is angle-bracketed with semicolon fields. The second still counts despite
        // its x, a and empty last field, and state is the third field, 1 for t1.
        QTest::newRow("two records") << ok
                + "<t1;2026-12-15 08:00:00;1;3;0;127.0.0.1;P;S;H><t2;x;2;0;1;a;P;S;>"
                                     << 2;
        // A fail reply, a success carrying a third & field and a reply to another request all give
        // no list, not an empty one.
        QTest::newRow("fail") << QStringLiteral("getOnlineStatus&fail").leftJustified(30) << -1;
        QTest::newRow("three fields") << QStringLiteral("getOnlineStatus&success&x").leftJustified(30) << -1;
        QTest::newRow("kick answer") << QStringLiteral("KickTeacherOffline&success&1") << -1;
    }
    void onlineList()
    {
        QFETCH(QString, frame);
        QFETCH(int, rows);
        const auto parsed = parseOnlineStatus(frame);
        // -1 stands for no list.
        QCOMPARE(parsed ? int(parsed->size()) : -1, rows);
        if (rows == 2)
            QCOMPARE(parsed->at(0).state, QString("1"));
    }

    void outliers_data()
    {
        QTest::addColumn<QList<MarkerRecord>>("markers"); // count, average, speed[, spread]
        QTest::addColumn<QStringList>("flags"); // per marker, "、"-joined
        // Every record gets the same name m and an empty school, so only count, average, speed and
        // spread differ.
        const auto m = [](qint64 count, const QString &average, const QString &speed,
                           const QString &spread = QString()) {
            return MarkerRecord{"m", count, average, speed, "", spread};
        };
        // An average of 0.00 among three near 4.5 is flagged low, and a speed of 1.0 among 11.0 to
        // 13.0 is flagged fast.
        QTest::newRow("zero scorer and one-second marker") << QList<MarkerRecord>{m(10, "0.00", "12.0"),
            m(10, "4.50", "1.0"), m(10, "4.60", "11.0"), m(10, "4.40", "13.0")}
                                                           << QStringList{"均分偏低", "速度过快", "", ""};
        QTest::newRow("all alike") << QList<MarkerRecord>{m(5, "6.0", "10"), m(5, "6.5", "12"),
            m(5, "5.5", "9")} << QStringList{"", "", ""};
        // Two flags on one marker are joined, average first and speed after.
        QTest::newRow("lenient and slow") << QList<MarkerRecord>{m(5, "9.5", "40"), m(5, "6.0", "10"),
            m(5, "6.2", "11")} << QStringList{"均分偏高、速度过慢", "", ""};
        // An average of 1.5 against 1.0 and 1.1 is not flagged when the scores are this small.
        QTest::newRow("small gap on a small scale is no outlier") << QList<MarkerRecord>{m(5, "1.5", "10"),
            m(5, "1.0", "10"), m(5, "1.1", "10")} << QStringList{"", "", ""};
        // With only two markers nobody is flagged, even at 0.0 against 6.0 and speed 1 against 10.
        QTest::newRow("two markers are not judged")
            << QList<MarkerRecord>{m(10, "0.0", "1"), m(10, "6.0", "10")} << QStringList{"", ""};
        // Markers with 1 or 2 marks get no flag, even with averages of 0.0 and 9 and a speed of 1.
        QTest::newRow("markers with few marks are not judged")
            << QList<MarkerRecord>{m(2, "0.0", "1"), m(10, "6.0", "10"), m(10, "6.0", "10"), m(1, "9", "1")}
            << QStringList{"", "", "", ""};
        // Spreads: only the top and the bottom score, or always the same.
        QTest::newRow("extremes only and one value only") << QList<MarkerRecord>{m(10, "3.0", "10", "3.00"),
            m(10, "3.2", "11", "1.20"), m(10, "3.1", "12", "1.10"), m(10, "3.0", "10", "0.00"),
            m(10, "3.3", "9", "1.30")} << QStringList{"分差过大", "", "", "分差过小", ""};
        // A spread of 4.00 against 1.5 and 1.6 adds its flag between the average and the speed
        // flags.
        QTest::newRow("spread with another flag") << QList<MarkerRecord>{m(5, "9.5", "1", "4.00"),
            m(5, "6.0", "10", "1.5"), m(5, "6.2", "11", "1.6")}
                                                  << QStringList{"均分偏高、分差过大、速度过快", "", ""};
        // The spreads run from 0.00 to 0.90, yet all lie within half a point of their median
        // 0.425, and none is flagged.
        QTest::newRow("spreads within half a point are alike") << QList<MarkerRecord>{
            m(5, "1.0", "10", "0.00"), m(5, "1.1", "10", "0.40"), m(5, "1.2", "10", "0.45"),
            m(5, "1.0", "10", "0.90")} << QStringList{"", "", "", ""};
        QTest::newRow("no spread in the reply is not judged") << QList<MarkerRecord>{m(5, "3.0", "10"),
            m(5, "3.1", "10"), m(5, "3.2", "10")} << QStringList{"", "", ""};
        // Only two of four markers carry a spread, so 3.00 against 0.50 is not judged.
        QTest::newRow("too few spreads are not judged") << QList<MarkerRecord>{m(5, "3.0", "10", "3.00"),
            m(5, "3.1", "10", "0.50"), m(5, "3.2", "10"), m(5, "3.0", "10")}
                                                        << QStringList{"", "", "", ""};
        // The non-numeric x is left out, and the other three are still judged: 2.50 against 0.50
        // and 0.60 is too large.
        QTest::newRow("a bad spread is not judged, the others are") << QList<MarkerRecord>{
            m(5, "3.0", "10", "x"), m(5, "3.1", "10", "0.50"), m(5, "3.2", "10", "0.60"),
            m(5, "3.0", "10", "2.50")} << QStringList{"", "", "", "分差过大"};
    }
    void outliers()
    {
        QFETCH(QList<MarkerRecord>, markers);
        QFETCH(QStringList, flags);
        QStringList got;
        // Each marker's flags are joined with 、 so one string per marker can be compared with the
        // table.
        for (const MarkerFlags &f : flagOutliers(markers))
            got << f.flags.join(QStringLiteral("、"));
        QCOMPARE(got, flags);
        QVERIFY(outlierRuleText().contains("中位数"));
        QVERIFY(outlierRuleText().contains("分差过大/过小"));
    }

    void comparison()
    {
        // Averages are parsed from text. meanOfAverages is (2 + 6) / 2 = 4, whereas weighting by
        // the counts 4 and 2 would give 20 / 6 ≈ 3.33.
        const ComparisonData data
            = comparisonData({{"a", 4, "2.00", "1", "", ""}, {"b", 2, "6.00", "1", "", ""}});
        QCOMPARE(data.labels, QStringList({"a", "b"}));
        QCOMPARE(data.counts, QList<double>({4, 2}));
        QCOMPARE(data.averages, QList<double>({2, 6}));
        QCOMPARE(data.meanOfAverages, 4.0); // not weighted by the counts
        // The title joins project, subject and group with ->.
        QCOMPARE(comparisonTitle("P", "S", "G"), QString("P->S->G阅卷教师对比图"));
    }

    void schoolRows()
    {
        // G1 has 10 marked and 0 left, and G2 has 5 and 5. The schools have marked counts and
        // quotas from school_renwu: A 4 of 6, B 1 of 5, C 4 of 7.
        const QString payload = "<tizu name=G1><yj_count>10</yj_count><no_count>0</no_count></tizu>"
                                "<tizu name=G2><yj_count>5</yj_count><no_count>5</no_count></tizu>"
                                "<school name=A><tz>G1</tz><yj_count>4</yj_count></school>"
                                "<school name=B><tz>G2</tz><yj_count>1</yj_count></school>"
                                "<school name=C><tz>G2</tz><yj_count>4</yj_count></school>"
                                "<school_renwu name=A><tz>G1</tz><yj_count>6</yj_count></school_renwu>"
                                "<school_renwu name=B><tz>G2</tz><yj_count>5</yj_count></school_renwu>"
                                "<school_renwu name=C><tz>G2</tz><yj_count>7</yj_count></school_renwu>";
        const SchoolProgress progress = parseSchoolProgress(payload);
        // 10 / (10 + 0) gives 100.00%, and 5 / (5 + 5) gives 50.00%.
        QCOMPARE(progress.groups[0].progress, QString("100.00%"));
        QCOMPARE(progress.groups[1].progress, QString("50.00%"));
        QCOMPARE(progress.unfinishedGroups, QStringList({"G2"}));
        QCOMPARE(progress.schools[0], (SchoolRow{"A", "G1", 4, 6, false}));
        // All three schools are under quota, A included, even though its group G1 is finished.
        QCOMPARE(progress.unfinishedSchools.size(), 3);
        // The summary: G2 with its schools, most owed first.
        const QList<SummaryEntry> entries = summaryEntries(progress.groups, progress.schools);
        // One entry for G2, whose schools show quota minus marked, B 5 − 1 = 4 and C 7 − 4 = 3,
        // each followed by a space.
        QCOMPARE(entries.size(), 1);
        QCOMPARE(summarySchools(entries[0]), QString("B:4 C:3 "));

        // The per-marker report: a group at 100.00% lists nobody even below
        // its school's quota; a quota without marks is "未开始".
        const QString markers
            = "<yjer name=13912345678王五><sc>B</sc><tizu>G2</tizu><yj_count>1</yj_count></yjer>"
              "<yjer name=x张三><sc>A</sc><tizu>G1</tizu><yj_count>4</yj_count></yjer>"
              "<rw_yjer name=13912345678王五><sc>B</sc><tizu>G2</tizu><yj_count>5</yj_count></rw_yjer>"
              "<rw_yjer name=x张三><sc>A</sc><tizu>G1</tizu><yj_count>6</yj_count></rw_yjer>"
              "<rw_yjer name=李四><sc>C</sc><tizu>G2</tizu><yj_count>3</yj_count></rw_yjer>";
        const QList<UnfinishedRow> rows
            = unfinishedRows(markers, "数学", progress.unfinishedGroups, progress.unfinishedSchools);
        // 张三 is under quota in G1 but is left out, leaving two rows.
        QCOMPARE(rows.size(), 2);
        // 王五 marked 1 of 5, shown with the masked name and the count as text.
        QCOMPARE(rows[0], (UnfinishedRow{"B", "1391234****王五", "数学", "G2", 5, "4", false}));
        // 李四 has a quota of 3 but no yjer element, so the count is replaced and the last field is
        // true.
        QCOMPARE(rows[1], (UnfinishedRow{"C", "****李四", "数学", "G2", 3, "未开始", true}));

        const QList<MarkerQuota> quotas
            = markerQuotas("<yjer name=a><er>a</er><yj_count>3</yj_count></yjer>"
                           "<rw_yjer name=a><er>a</er><yj_count>5</yj_count></rw_yjer>"
                           "<rw_yjer name=b><er>b</er><yj_count>2</yj_count></rw_yjer>");
        // Quotas pair each rw_yjer with the yjer of the same name: a marked 3 of 5, and b, with no
        // yjer, counts 0 of 2.
        QCOMPARE(quotas, (QList<MarkerQuota>{{"a", 3, 5, false}, {"b", 0, 2, false}}));
        // The xm name attribute is written in quotes, and the parsed name comes out as P without
        // them.
        QCOMPARE(parseProjectSubjects(
                     "<xm name=\"P\"><subject name=数学>x</subject><subject name=语文>y</subject></xm>"),
            (QList<ProjectSubjects>{{"P", {"数学", "语文"}}}));
    }
};

// The rules are plain functions, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestQualityRules)
#include "test_qualityrules.moc"
