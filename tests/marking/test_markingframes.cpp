// The reply frames of the workstation and the score arithmetic, by table.
#include "core/gbk.h"
#include "marking/markingframes.h"
#include "marking/scorerules.h"

#include <QTest>

using namespace moheng;
using namespace moheng::marking;

namespace {

// Converts the text to GBK bytes and pads it with spaces up to width, so a slot in a frame has a
// fixed length. Longer text is never cut, so it shifts every later slot. Example: "isover0" is 7
// bytes and gets 33 spaces to reach 40.
QByteArray padded(const QString &text, int width)
{
    QByteArray bytes = toGbk(text);
    if (bytes.size() < width)
        bytes.append(QByteArray(width - bytes.size(), ' '));
    return bytes;
}

// Builds a paper frame from two 100-byte text slots, the header and then the second slot, followed
// by the raw image bytes. The image starts at byte 200 only while both texts fit in their slots.
QByteArray paperFrame(const QString &header, const QString &second, const QByteArray &image)
{
    return padded(header, 100) + padded(second, 100) + image;
}

// Builds a review frame: a 100-byte header, then K in decimal padded to 50 bytes, then K bytes of
// annotations, then the image. K counts GBK bytes, not characters, so with no annotations K is "0"
// and the image starts at byte 150.
QByteArray reviewFrame(const QString &header, const QString &annotations, const QByteArray &image)
{
    const QByteArray text = toGbk(annotations);
    return padded(header, 100) + padded(QString::number(text.size()), 50) + text + image;
}

} // namespace

class TestMarkingFrames : public QObject
{
    Q_OBJECT

private slots:
    // The rows sit on each boundary of the length ranges: 0 is empty, 1 to 39 is short, 40 to 100
    // is a message, and 101 and up is a paper frame.
    void frameKindByLength_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("kind");
        QTest::newRow("0") << 0 << int(PaperFrameKind::Empty);
        QTest::newRow("1") << 1 << int(PaperFrameKind::Short);
        QTest::newRow("39") << 39 << int(PaperFrameKind::Short);
        QTest::newRow("40") << 40 << int(PaperFrameKind::Message);
        QTest::newRow("100") << 100 << int(PaperFrameKind::Message);
        QTest::newRow("101") << 101 << int(PaperFrameKind::Paper);
    }
    void frameKindByLength()
    {
        QFETCH(int, length);
        QFETCH(int, kind);
        QCOMPARE(int(paperFrameKind(length)), kind);
    }

    // For isover the digits after the keyword become missed, and whatever follows the 40-byte slot
    // comes back untouched as tail. For MsgAdmin the text is what follows '&'.
    void messageFrames_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("missed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("tail");
        // The "0" row has nothing after the slot, so the tail is an empty array, not the padding.
        QTest::newRow("isover 0") << padded("isover0", 40) << int(MessageKind::IsOver) << "0"
                                  << "" << QByteArray();
        QTest::newRow("isover 3 with sub-questions")
            << padded("isover3", 40) + "<1:5><2:3>" << int(MessageKind::IsOver) << "3"
            << "" << QByteArray("<1:5><2:3>");
        // 39 bytes: a short frame, the whole text is shown.
        const QString msg39 = QStringLiteral("MsgAdmin&") + QString(30, QLatin1Char('a'));
        QTest::newRow("MsgAdmin 39") << toGbk(msg39) << int(MessageKind::AdminMessage) << ""
                                     << QString(30, 'a') << QByteArray();
        // 60 bytes: a message frame; only the first 40 bytes carry the text.
        const QString msg60 = QStringLiteral("MsgAdmin&") + QString(51, QLatin1Char('b'));
        QTest::newRow("MsgAdmin 60") << toGbk(msg60) << int(MessageKind::AdminMessage) << ""
                                     << QString(31, 'b') << QByteArray(20, 'b');
        // "MsgAdmin&" is 9 bytes and the seven Chinese characters take 2 GBK bytes each, so the
        // frame is 23 bytes and stays short. The whole text must decode back from GBK.
        QTest::newRow("Chinese message")
            << toGbk(QStringLiteral("MsgAdmin&请注意评分标准")) << int(MessageKind::AdminMessage) << ""
            << QStringLiteral("请注意评分标准") << QByteArray();
        // The trailing spaces do not stop the keyword from matching.
        QTest::newRow("except_sjok") << QByteArray("except_sjok  ") << int(MessageKind::ExceptOk) << ""
                                     << "" << QByteArray();
        // An unknown keyword gives Other with every field left empty.
        QTest::newRow("unknown") << QByteArray("hello") << int(MessageKind::Other) << ""
                                 << "" << QByteArray();
    }
    void messageFrames()
    {
        QFETCH(QByteArray, payload);
        const MessageFrame frame = parseMessageFrame(payload);
        QTEST(int(frame.kind), "kind");
        QTEST(frame.missed, "missed");
        QTEST(frame.text, "text");
        QTEST(frame.tail, "tail");
    }

    void paperSlots()
    {
        // The length is given explicitly because the data holds a NUL byte; a plain C string would
        // stop the array at "II*".
        const QByteArray tiff("II*\0tiffdata", 12);
        const QByteArray payload
            = paperFrame(QStringLiteral("<sp>2</sp><allsj>120</allsj><allsjown>60</allsjown><yiyue>7</"
                                        "yiyue><avgscore>6.5</avgscore>"),
                QStringLiteral("<1:5><2(a):2.5>(320)(410)"), tiff);
        const PaperSlots parsed = parsePaperSlots(payload);
        // The pass number comes from <sp>. value_or makes a missing pass show up as "none" instead
        // of failing the dereference.
        QCOMPARE(parsed.pass.value_or("none"), QStringLiteral("2"));
        QVERIFY(!parsed.arbitrationPaper);
        QVERIFY(parsed.counters);
        QCOMPARE(*parsed.counters, (PaperCounters{"120", "60", "7", "6.5"}));
        // The second slot lists sub-questions as <label:full marks>, and labels may carry
        // parentheses, as in "2(a)". Bracketed numbers become block heights, kept in order.
        QCOMPARE(parsed.subQuestions, (QList<TMyRect>{{"1", "5"}, {"2(a)", "2.5"}}));
        QCOMPARE(parsed.blockHeights, (QList<int>{320, 410}));
        QVERIFY(!parsed.arbitration);
        // The image is returned byte for byte, starting right after the two 100-byte slots.
        QCOMPARE(paperImage(payload), tiff);
        // With pass 2 the caption reads "(双评)2评". The empty second argument adds nothing between
        // the project and the subject.
        QCOMPARE(paperWindowCaption(parsed, QStringLiteral("期末"), QString(), QStringLiteral("数学"),
                     QStringLiteral("第13题"), "10"),
            QStringLiteral("正在评阅: 期末数学 题组:第13题(双评)2评    本题满分:10"));
        // The allsjown value (60) is parsed but appears in neither counter text. Passing true
        // drops only the average.
        QCOMPARE(counterText(parsed, false), QStringLiteral("【试卷总数:120】【您已阅数:7】【平均分:6.5】"));
        QCOMPARE(counterText(parsed, true), QStringLiteral("【试卷总数:120】【您已阅数:7】"));
    }

    // <is_zhongcai> marks an arbitration paper. The second slot names the two earlier scorers and
    // their scores as <1p er=name>score</1p> and <2p ...>.
    void arbitrationHeaders_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("present");
        QTest::newRow("in second slot")
            << "<is_zhongcai><allsj>5</allsj><yiyue>1</yiyue><avgscore>3</avgscore>"
            << "<1p er=teacher1>2</1p><2p er=teacher2>9</2p>" << true;
        // The second slot may lose its leading '<' and still yield both records.
        QTest::newRow("first < missing")
            << "<is_zhongcai><allsj>5</allsj><yiyue>1</yiyue><avgscore>3</avgscore>"
            << "1p er=teacher1>2</1p><2p er=teacher2>9</2p>" << true;
        // This header lacks <avgscore> and the slot lacks the 2p record. The paper is still an
        // arbitration paper, but without arbitration details.
        QTest::newRow("cut") << "<is_zhongcai><allsj>5</allsj><yiyue>1</yiyue>"
                             << "<1p er=teacher1>2</1p>" << false;
    }
    void arbitrationHeaders()
    {
        QFETCH(QString, header);
        QFETCH(QString, second);
        QFETCH(bool, present);
        const PaperSlots parsed = parsePaperSlots(paperFrame(header, second, "II*"));
        QVERIFY(parsed.arbitrationPaper);
        QCOMPARE(bool(parsed.arbitration), present);
        if (present) {
            QCOMPARE(*parsed.arbitration, (Arbitration{"teacher1", "2", "teacher2", "9"}));
            QCOMPARE(counterText(parsed, false),
                QStringLiteral("【试卷总数:5】【您已阅数:1】【平均分:3】【一评:teacher1 "
                               "得分:2】【二评:teacher2 得分:9】"));
        }
        // The caption says 仲裁 whether or not the scorer records were found, as the "cut" row
        // shows.
        QCOMPARE(paperWindowCaption(parsed, QString(), QString(), QStringLiteral("数学"), "G", "10"),
            QStringLiteral("正在评阅: 数学 题组:G(双评)仲裁    本题满分:10"));
    }

    // Without <sp> or <is_zhongcai> the caption is empty. An empty second slot gives empty
    // sub-question and height lists, not an error.
    void plainPaperHasNoCaption()
    {
        const PaperSlots parsed = parsePaperSlots(paperFrame("<allsj>1</allsj><yiyue>0</yiyue>", "", "II*"));
        QVERIFY(paperWindowCaption(parsed, "x", "", "s", "t", "10").isEmpty());
        QVERIFY(parsed.subQuestions.isEmpty());
        QVERIFY(parsed.blockHeights.isEmpty());
    }

    // Keywords are matched at the start of the payload, so downok followed by zip bytes is still
    // DownOk. The Bad rows each break one rule of the K layout: a payload shorter than the 150
    // bytes of header and K slot, K not a number, K past the end of the data, and a negative K.
    void reviewFrames_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<int>("kind");
        QTest::newRow("downok") << QByteArray("downokPK\3\4zip") << int(ReviewKind::DownOk);
        QTest::newRow("downno") << QByteArray("downno") << int(ReviewKind::DownNo);
        QTest::newRow("ishead") << QByteArray("ishead") << int(ReviewKind::IsHead);
        QTest::newRow("is_end") << QByteArray("is_end") << int(ReviewKind::IsEnd);
        QTest::newRow("isover") << padded("isover2", 40) << int(ReviewKind::IsOver);
        // getasj fills a 100-byte slot and is followed by image bytes.
        QTest::newRow("getasj") << padded("getasj1001", 100) + "II*" << int(ReviewKind::GetASj);
        QTest::newRow("short paper") << padded("<score>3</score>", 120) << int(ReviewKind::Bad);
        QTest::newRow("K not a number")
            << padded("<score>3</score>", 100) + padded("x1", 50) + "II*" << int(ReviewKind::Bad);
        QTest::newRow("K past the end")
            << padded("<score>3</score>", 100) + padded("500", 50) + "II*" << int(ReviewKind::Bad);
        QTest::newRow("K negative") << padded("<score>3</score>", 100) + padded("-1", 50) + "II*"
                                    << int(ReviewKind::Bad);
    }
    void reviewFrames()
    {
        QFETCH(QByteArray, payload);
        QTEST(int(parseReviewFrame(payload).kind), "kind");
    }

    // K = 0 checks the case where annotations are absent and the image follows the K slot at once.
    void reviewPapers_data()
    {
        QTest::addColumn<QString>("annotations");
        QTest::newRow("K = 0") << QString();
        QTest::newRow("K > 0") << QStringLiteral("<1;120;40;错别字><2;30;500;√+2>");
    }
    void reviewPapers()
    {
        QFETCH(QString, annotations);
        const QByteArray tiff("II*\0image", 9);
        const QByteArray payload
            = reviewFrame(QStringLiteral("<score>7.5</score><ypcount>12</ypcount><back_pos>3</back_pos>"),
                annotations, tiff);
        // Score, count and position come from <score>, <ypcount> and <back_pos> in the header.
        const ReviewFrame frame = parseReviewFrame(payload);
        QCOMPARE(int(frame.kind), int(ReviewKind::Paper));
        QCOMPARE(frame.score, QStringLiteral("7.5"));
        QCOMPARE(frame.count, QStringLiteral("12"));
        QCOMPARE(frame.position, QStringLiteral("3"));
        QCOMPARE(frame.annotations, annotations);
        QCOMPARE(frame.data, tiff);
        if (annotations.isEmpty())
            QCOMPARE(payload.indexOf("II*"), 150);
        // Parsing and then formatting must give back the exact annotation text, for the empty list
        // as well.
        QCOMPARE(formatAnnotations(parseAnnotations(annotations)), annotations);
    }

    // Records have the form <page;x;y;text>. Text between records, such as "junk", is skipped, and
    // the order of the records is kept.
    void annotations()
    {
        const QList<Annotation> records
            = parseAnnotations(QStringLiteral("<1;10;20;好><7;1;2;x>junk<2;3;4;√+1>"));
        QCOMPARE(records, (QList<Annotation>{{"1", 10, 20, "好"}, {"7", 1, 2, "x"}, {"2", 3, 4, "√+1"}}));
    }

    // Digit runs joined by '+' are added up, so "3+4+2" gives 9. A lone number, decimals included,
    // passes through as it is, and a '+' with no digits gives an empty string.
    void enterSum_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("result");
        QTest::newRow("3+4") << "3+4"
                             << "7";
        QTest::newRow("3+4+2") << "3+4+2"
                               << "9";
        QTest::newRow("12") << "12"
                            << "12";
        QTest::newRow("2.5") << "2.5"
                             << "2.5";
        QTest::newRow("none") << "+"
                              << "";
    }
    void enterSum()
    {
        QFETCH(QString, typed);
        QTEST(sumDigitRuns(typed), "result");
    }

    // stepOk rejects 3 under step 2 but accepts 4. The row for step 3 expects 7 to pass although 7
    // is no multiple of 3. low flags 2 and 3 under a maximum of 30 but not 0 or 4, and flags
    // nothing under a maximum of 10.
    void scoreChecks_data()
    {
        QTest::addColumn<QString>("maxscore");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("score");
        QTest::addColumn<bool>("stepOk");
        QTest::addColumn<bool>("low");
        QTest::newRow("max 10 step 2, 3") << "10"
                                          << "2"
                                          << "3" << false << false;
        QTest::newRow("max 10 step 2, 4") << "10"
                                          << "2"
                                          << "4" << true << false;
        QTest::newRow("max 10 step 3, 7") << "10"
                                          << "3"
                                          << "7" << true << false;
        QTest::newRow("no step, 2.5") << "10"
                                      << "0"
                                      << "2.5" << true << false;
        QTest::newRow("max 30, 2") << "30"
                                   << "0"
                                   << "2" << true << true;
        QTest::newRow("max 30, 3") << "30"
                                   << "0"
                                   << "3" << true << true;
        QTest::newRow("max 30, 4") << "30"
                                   << "0"
                                   << "4" << true << false;
        QTest::newRow("max 30, 0") << "30"
                                   << "0"
                                   << "0" << true << false;
        QTest::newRow("step 2.5 max 10, 7.5") << "10"
                                              << "2.5"
                                              << "7.5" << true << false;
    }
    void scoreChecks()
    {
        QFETCH(QString, maxscore);
        QFETCH(QString, step);
        QFETCH(QString, score);
        // The same text is passed as both step arguments to setUpStep.
        const StepSetup setup = setUpStep(maxscore, step, step);
        const auto value = scoreValue(score);
        // Every score in the table must parse; otherwise the checks below would dereference an
        // empty value.
        QVERIFY(value);
        QTEST(stepCheckPasses(*value, setup, maxscore), "stepOk");
        QTEST(isSuspiciouslyLow(*value, maxscore), "low");
    }

    // More than one dot, a '+' inside the number, and an empty text are all rejected. A trailing
    // dot is accepted and reads as 2.0.
    void badScoreTexts()
    {
        QVERIFY(!scoreValue("1.2.3"));
        QVERIFY(!scoreValue("3+.5"));
        QVERIFY(!scoreValue(""));
        QCOMPARE(scoreValue("2.").value_or(-1), 2.0);
    }

    // Step "0" leaves tizu_buchang at "1" and real_tizu_buchang at "0", with no one-key hint. Step
    // 2 turns the hint on and sets float_buchang. A step equal to the maximum sets stepEqualsMax.
    void stepSetUp()
    {
        const StepSetup none = setUpStep("10", "0", "");
        QCOMPARE(none.tizu_buchang, QStringLiteral("1"));
        QCOMPARE(none.real_tizu_buchang, QStringLiteral("0"));
        QVERIFY(!none.tishi_one_key_one_buchang);
        const StepSetup two = setUpStep("10", "2", "");
        QVERIFY(two.tishi_one_key_one_buchang);
        QCOMPARE(two.float_buchang, 2.0);
        QVERIFY(setUpStep("2", "2", "").stepEqualsMax);
    }

    // A full-mark score gives 1200 ms, even for fractional maxima, and a low score gives 2000. Max
    // 8.5 with score 8 gives 120. A score above the maximum, an empty text or "2." start no timer,
    // even though scoreValue accepts "2.".
    void timerIntervals_data()
    {
        QTest::addColumn<QString>("maxscore");
        QTest::addColumn<QString>("score");
        QTest::addColumn<int>("interval"); // -1: not started
        QTest::newRow("max 10, 1") << "10"
                                   << "1" << 2000;
        QTest::newRow("max 10, 10") << "10"
                                    << "10" << 1200;
        QTest::newRow("max 8, 5") << "8"
                                  << "5" << 1200;
        QTest::newRow("max 15, 1") << "15"
                                   << "1" << 2000;
        QTest::newRow("max 8.5, 8") << "8.5"
                                    << "8" << 120;
        QTest::newRow("max 8.5, 9") << "8.5"
                                    << "9" << -1;
        QTest::newRow("max 2.5, 2.5") << "2.5"
                                      << "2.5" << 1200;
        QTest::newRow("max 20.5, 20.5") << "20.5"
                                        << "20.5" << 1200;
        QTest::newRow("trailing dot") << "10"
                                      << "2." << -1;
        QTest::newRow("empty") << "10"
                               << "" << -1;
    }
    void timerIntervals()
    {
        QFETCH(QString, maxscore);
        QFETCH(QString, score);
        // value_or(-1) turns "no timer" into the -1 stored in the table.
        QTEST(smartSubmitInterval(score, maxscore).value_or(-1), "interval");
    }
};

// The tests run under a QCoreApplication, so no widgets are needed.
QTEST_GUILESS_MAIN(TestMarkingFrames)
#include "test_markingframes.moc"
