// The progress windows' rules by tables: progress texts with and without
// the 99.99% cap, subject captions with exceptional papers, payloads read
// into records (malformed counts left out), marker accounts.
#include "monitor/progressmodel.h"

#include <QtTest>

using namespace moheng::monitor;

// Checks the progress model's free functions by tables; each _data slot lists rows that its
// partner slot runs.
class TestProgressModel : public QObject
{
    Q_OBJECT

private slots:
    void progressTexts_data()
    {
        QTest::addColumn<qint64>("marked");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("capped");
        QTest::addColumn<QString>("plain");
        // With total 0 the text is a bare 0% with no decimals, unlike a group that has papers and
        // nothing marked, which shows 00.00%.
        QTest::newRow("empty group") << qint64(0) << qint64(0) << "0%"
                                     << "0%";
        QTest::newRow("nothing marked") << qint64(0) << qint64(7) << "00.00%"
                                        << "00.00%";
        // 11/200 is 5.5%, written with two digits before the point as 05.50%.
        QTest::newRow("below ten: leading zero") << qint64(11) << qint64(200) << "05.50%"
                                                 << "05.50%";
        // 1/3 is 33.333…%, cut to two decimals as 33.33%.
        QTest::newRow("rounded") << qint64(1) << qint64(3) << "33.33%"
                                 << "33.33%";
        // 99999/100000 is 99.999%, which rounds to 100.00%; only the capped form keeps it at
        // 99.99% while a paper is still left.
        QTest::newRow("one left of 100000") << qint64(99999) << qint64(100000) << "99.99%"
                                            << "100.00%";
        // A complete group shows 100.00% even when capped, so the cap applies only while marked is
        // below total.
        QTest::newRow("complete") << qint64(5) << qint64(5) << "100.00%"
                                  << "100.00%";
    }
    void progressTexts()
    {
        QFETCH(qint64, marked);
        QFETCH(qint64, total);
        QFETCH(QString, capped);
        QFETCH(QString, plain);
        // The third argument chooses the capped form.
        QCOMPARE(progressText(marked, total, true), capped);
        QCOMPARE(progressText(marked, total, false), plain);
    }

    void captions_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<qint64>("marked");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("caption");
        QTest::newRow("no exceptions") << "" << qint64(4) << qint64(11) << "数学-------------进度 36.36%";
        // An exception count of 0 adds no suffix and leaves a complete subject at 100.00%.
        QTest::newRow("exception value 0 is none")
            << "<sbyc name=数学>0</sbyc>" << qint64(5) << qint64(5) << "数学-------------进度 100.00%";
        // With exceptions, a complete subject drops to 99.99% and gets the count appended after
        // three spaces.
        QTest::newRow("complete with exceptions shows 99.99%")
            << "<sbyc name=数学>2</sbyc>" << qint64(5) << qint64(5)
            << "数学-------------进度 99.99%   【异常:2】";
        // Of repeated elements for 数学 the last value, 3, wins, and the 语文 element's 9 is ignored;
        // 0 of 0 still shows the bare 0%.
        QTest::newRow("the last element counts, other subjects not")
            << "<sbyc name=数学>1</sbyc><sbyc name=语文>9</sbyc><sbyc name=数学>3</sbyc>" << qint64(0)
            << qint64(0) << "数学-------------进度 0%   【异常:3】";
    }
    void captions()
    {
        QFETCH(QString, payload);
        QFETCH(qint64, marked);
        QFETCH(qint64, total);
        QFETCH(QString, caption);
        // The caption takes its exception count from the payload through exceptionCount for the
        // same subject.
        QCOMPARE(subjectCaption("数学", marked, total, exceptionCount(payload, "数学")), caption);
    }

    void progressPayload()
    {
        // The group named 坏 has a non-numeric first count, so it is absent from groups. The tname
        // after the first group fills that record's last field, and the 语文 group, with no tname,
        // gets an empty one.
        const QString payload
            = "<subject name=数学><tizu name=第13题;enname=sx13><sj_count>4</sj_count>"
              "<sj_count>1</sj_count></tizu><tname>1</tname>"
              "<tizu name=坏;enname=x><sj_count>a</sj_count><sj_count>1</sj_count></tizu>"
              "</subject><subject name=语文><tizu name=作文;enname=yw1><sj_count>0</sj_count>"
              "<sj_count>0</sj_count></tizu></subject><sbyc name=数学>1</sbyc>";
        const ProgressPayload read = parseProgress(payload);
        QCOMPARE(read.subjects, QStringList({"数学", "语文"}));
        QCOMPARE(read.groups,
            QList<GroupRecord>({{"数学", "第13题", "sx13", 4, 1, "1"}, {"语文", "作文", "yw1", 0, 0, ""}}));
        QVERIFY(!read.complete);
    }

    void markerPayloads()
    {
        // The second marker's count x is not a number, so that whole record is dropped, not just
        // its count field.
        QCOMPARE(
            parseMarkers("<yjer>t1(张三)</yjer><yjcount>3</yjcount><avg_score>6.00</avg_score><avg_speed>2.5"
                         "</avg_speed><yjer_school>一中</yjer_school><yjer>t2</yjer><yjcount>x</yjcount>"
                         "<avg_score>1</avg_score><avg_speed>1</avg_speed><yjer_school></yjer_school>"),
            QList<MarkerRecord>({{"t1(张三)", 3, "6.00", "2.5", "一中", ""}}));
        // The spread after a record is read with it; a record without one
        // leaves it empty, and it never comes from the next record.
        QCOMPARE(parseMarkers("<yjer>t1</yjer><yjcount>4</yjcount><avg_score>3.00</avg_score><avg_speed>1.0"
                              "</avg_speed><yjer_school></yjer_school><score_sd>3.00</score_sd>"
                              "<yjer>t2</yjer><yjcount>4</yjcount><avg_score>4.50</avg_score><avg_speed>1.0"
                              "</avg_speed><yjer_school>二中</yjer_school>"
                              "<yjer>t3</yjer><yjcount>2</yjcount><avg_score>4.00</avg_score><avg_speed>1.0"
                              "</avg_speed><yjer_school>二中</yjer_school> <score_sd>1.00</score_sd>"),
            QList<MarkerRecord>({{"t1", 4, "3.00", "1.0", "", "3.00"}, {"t2", 4, "4.50", "1.0", "二中", ""},
                {"t3", 2, "4.00", "1.0", "二中", ""}}));
        // The reply prefix up to & is skipped, and each u is paired with the s after it, which may
        // be empty.
        QCOMPARE(parseNotStarted("getTizuUserListDetailsuccess&<u>t3</u><s>二中</s><u>t4</u><s></s>"),
            QList<AssignedRecord>({{"t3", "二中"}, {"t4", ""}}));
    }

    void accounts_data()
    {
        QTest::addColumn<QString>("marker");
        QTest::addColumn<QString>("account");
        // The account is the marker text before a parenthesised name.
        QTest::newRow("plain") << "teacher1"
                               << "teacher1";
        QTest::newRow("with name") << "teacher1(张三)"
                                   << "teacher1";
        // Without a closing parenthesis the text is kept whole.
        QTest::newRow("not closed") << "teacher1(张三"
                                    << "teacher1(张三";
    }
    void accounts()
    {
        QFETCH(QString, marker);
        QFETCH(QString, account);
        QCOMPARE(markerAccount(marker), account);
    }
};

// The model functions need no widgets, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestProgressModel)
#include "test_progressmodel.moc"
