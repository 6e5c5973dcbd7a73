// Golden marking frames: each frame is written by the server's writer,
// compared byte for byte with the layout spelled out here (the offsets are
// written as numbers on purpose: they are the wire format, and a change to
// the named layout must fail here), then read back by the workstation's
// reader.
#include "core/gbk.h"
#include "core/markingframes.h"

#include <QtTest>

using namespace moheng;
using namespace moheng::marking;

namespace {

// Runs of spaces build the padding of the expected frames by hand, such as the 33 spaces that
// bring "isover0" up to the 40-byte message header.
QByteArray spaces(qsizetype n)
{
    return QByteArray(n, ' ');
}

// Bytes padded to width with spaces, for the expected side.
QByteArray slot(const QByteArray &bytes, qsizetype width)
{
    // Precondition: the expected bytes fit the slot, because this side only pads and never cuts;
    // Q_ASSERT checks it in debug builds only.
    Q_ASSERT(bytes.size() <= width);
    return bytes + spaces(width - bytes.size());
}

// The image part appended after the slots. The explicit length of 8 keeps the embedded NUL and the
// bytes after it; the constructor without a length would stop at the NUL.
const QByteArray Tiff("II*\0tiff", 8);

} // namespace

class TestMarkingFramesGolden : public QObject
{
    Q_OBJECT

private slots:
    // The constants hang together. The two 100-byte slots make the 200-byte PaperSlotsLength. The
    // 40-byte message header plus the 60-byte isover tail make the 100-byte MessageFrameMaxLength.
    // A review's 100-byte header plus its 50-byte length field put the image at 150. The 9 bytes
    // of "MsgAdmin&" plus 30 bytes of text make the 39-byte admin frame.
    void layoutIsTheWireFormat()
    {
        QCOMPARE(PaperHeaderLength, 100);
        QCOMPARE(SubQuestionSlotAt, 100);
        QCOMPARE(SubQuestionSlotLength, 100);
        QCOMPARE(PaperSlotsLength, 200);
        QCOMPARE(MessageHeaderLength, 40);
        QCOMPARE(MessageFrameMaxLength, 100);
        QCOMPARE(IsOverTailMaxLength, 60);
        QCOMPARE(MaxAdminMessageFrame, 39);
        QCOMPARE(ReviewTagLength, 6);
        QCOMPARE(ReviewAnnotationLengthAt, 100);
        QCOMPARE(ReviewAnnotationLengthWidth, 50);
        QCOMPARE(ReviewImageBase, 150);
        QCOMPARE(GetASjImageBase, 100);
    }

    // Each row gives the writer's inputs, the expected contents of both slots before they are
    // padded to 100 bytes, and what the reader must recover; pass "-" stands for no pass tag.
    void paperFrames_data()
    {
        QTest::addColumn<QString>("passTag");
        QTest::addColumn<QString>("subQuestions");
        QTest::addColumn<QString>("blockHeights");
        QTest::addColumn<QString>("arbitration");
        QTest::addColumn<QByteArray>("header"); // bytes 0..99 before padding
        QTest::addColumn<QByteArray>("second"); // bytes 100..199 before padding
        QTest::addColumn<QString>("pass"); // "-" for none
        QTest::addColumn<QList<int>>("heights");
        QTest::addColumn<int>("records");
        QTest::addColumn<bool>("arbitrated");

        const QByteArray counters(
            "<allsj>120</allsj><allsjown>60</allsjown><yiyue>7</yiyue><avgscore>6.5</avgscore>");
        // No pass tag: the header holds only the counters, and the second slot holds the two
        // records followed by the block heights.
        QTest::newRow("single marking")
            << QString() << "<1:5><2(a):2.5>"
            << "(320)(410)" << QString() << counters << QByteArray("<1:5><2(a):2.5>(320)(410)") << "-"
            << QList<int>{320, 410} << 2 << false;
        // The pass tag comes first in the header, ahead of the counters, and is read back as "2".
        // With no sub-questions, the second slot holds only the heights.
        QTest::newRow("second pass") << "<sp>2</sp>" << QString() << "(300)" << QString()
                                     << QByteArray("<sp>2</sp>") + counters << QByteArray("(300)") << "2"
                                     << QList<int>{300} << 0 << false;
        // The arbitration tag takes the pass tag's place in the header. The arbitration text
        // follows the heights in the second slot, where the reader splits it into two names and
        // two scores.
        QTest::newRow("arbitration") << "<is_zhongcai>" << QString() << "(150)(150)"
                                     << "<1p er=teacher1>1</1p><2p er=teacher2>10</2p>"
                                     << QByteArray("<is_zhongcai>") + counters
                                     << QByteArray("(150)(150)<1p er=teacher1>1</1p><2p er=teacher2>10</2p>")
                                     << "-" << QList<int>{150, 150} << 0 << true;
        // Chinese names count two bytes each in the slot.
        QTest::newRow("gbk names") << QString() << QStringLiteral("<选择:5><填空:3>") << "(200)" << QString()
                                   << counters << toGbk(QStringLiteral("<选择:5><填空:3>(200)")) << "-"
                                   << QList<int>{200} << 2 << false;
        // 96 bytes of sub-questions: the block heights would overflow the
        // slot, so they are left out whole rather than cut.
        QTest::newRow("full slot") << QString() << QString("<q:1>").repeated(19) << "(300)(200)" << QString()
                                   << counters << QString("<q:1>").repeated(19).toLatin1() << "-"
                                   << QList<int>{} << 19 << false;
    }
    // Writes a frame from the row's inputs and checks it byte for byte against the padded expected
    // slots, then runs every reader over the same frame.
    void paperFrames()
    {
        QFETCH(QString, passTag);
        QFETCH(QString, subQuestions);
        QFETCH(QString, blockHeights);
        QFETCH(QString, arbitration);
        QFETCH(QByteArray, header);
        QFETCH(QByteArray, second);
        PaperFrameInput input;
        input.passTag = passTag;
        // The counters come from countersText rather than from the row, so its output must match
        // the literal counters text of the data rows byte for byte.
        input.counters = countersText(120, 60, 7, 6.5);
        input.subQuestions = subQuestions;
        input.blockHeights = blockHeights;
        input.arbitration = arbitration;
        input.image = Tiff;
        const QByteArray frame = paperFrame(input);
        // A paper frame is the padded header slot, then the padded second slot, then the image
        // unchanged.
        QCOMPARE(frame, slot(header, 100) + slot(second, 100) + Tiff);

        // The kind is chosen from the frame's size alone; this frame is the 200 slot bytes plus
        // the 8 image bytes.
        QCOMPARE(paperFrameKind(frame.size()), PaperFrameKind::Paper);
        QCOMPARE(paperImage(frame), Tiff);
        // The text readers return a whole slot decoded from GBK, trailing padding spaces included,
        // which is why the expected side is padded before it is decoded.
        QCOMPARE(paperHeaderText(frame), fromGbk(slot(header, 100)));
        QCOMPARE(subQuestionSlotText(frame), fromGbk(slot(second, 100)));
        const PaperSlots parsed = parsePaperSlots(frame);
        // A missing pass turns into "-" so that it can be compared with the row's column.
        QTEST(parsed.pass.value_or(QStringLiteral("-")), "pass");
        // The reader marks an arbitration paper exactly when the header carries the arbitration
        // tag.
        QCOMPARE(parsed.arbitrationPaper, passTag == QStringLiteral("<is_zhongcai>"));
        QVERIFY(parsed.counters);
        // Counters come back as the text that was written, so the average is the string "6.5", not
        // a number.
        QCOMPARE(*parsed.counters, (PaperCounters{"120", "60", "7", "6.5"}));
        QTEST(parsed.blockHeights, "heights");
        QTEST(int(parsed.subQuestions.size()), "records");
        // The records parsed out of the slot must equal those that parseSubQuestions gets from the
        // input text alone. In the full slot row, both are the 19 records, even though the heights
        // were dropped.
        QCOMPARE(parsed.subQuestions, parseSubQuestions(subQuestions));
        // Only the arbitration row has an arbitration; its fields come back as the first name and
        // score, then the second.
        QTEST(bool(parsed.arbitration), "arbitrated");
        if (parsed.arbitration)
            QCOMPARE(*parsed.arbitration, (Arbitration{"teacher1", "1", "teacher2", "10"}));
    }

    // The average is written with at most two decimal places and no trailing zeros: 6.257 rounds
    // to 6.26, 6.0 loses its point and becomes "6", and 0.0 becomes "0".
    void countersDropTrailingZeros_data()
    {
        QTest::addColumn<double>("average");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 6.0 << "6";
        QTest::newRow("one place") << 6.5 << "6.5";
        QTest::newRow("two places") << 6.25 << "6.25";
        QTest::newRow("rounded") << 6.257 << "6.26";
        QTest::newRow("zero") << 0.0 << "0";
    }
    void countersDropTrailingZeros()
    {
        QFETCH(double, average);
        QFETCH(QString, text);
        QCOMPARE(countersText(5, 4, 3, average),
            QStringLiteral("<allsj>5</allsj><allsjown>4</allsjown><yiyue>3</yiyue><avgscore>%1</avgscore>")
                .arg(text));
    }

    // A header longer than its slot is cut at a character boundary.
    void slotsCutAtCharacters()
    {
        // 49 ASCII bytes followed by two Chinese characters of two GBK bytes each.
        const QString text = QString(49, QLatin1Char('a')) + QStringLiteral("中文");
        // With width 50, the first Chinese character would end at byte 51, so it is left out whole
        // and a single space fills byte 50.
        QCOMPARE(paddedGbk(text, 50), QByteArray(49, 'a') + ' ');
        // With width 51, the first Chinese character ends exactly at the width and fits; the
        // second one is cut.
        QCOMPARE(paddedGbk(text, 51), QByteArray(49, 'a') + toGbk(QStringLiteral("中")));
        // Empty text becomes all padding.
        QCOMPARE(paddedGbk(QString(), 3), QByteArray("   "));
    }

    // Rows give the missed count, the sub-question records and the expected frame: "isover" and
    // the count padded to the 40-byte header, then the records as the tail.
    void isOverFrames_data()
    {
        QTest::addColumn<int>("missed");
        QTest::addColumn<QString>("subQuestions");
        QTest::addColumn<QByteArray>("expected");
        // "isover0" is 7 bytes, so 33 spaces make the 40-byte header; with no records, that header
        // is the whole frame.
        QTest::newRow("nothing missed") << 0 << QString() << QByteArray("isover0") + spaces(33);
        QTest::newRow("with sub-questions")
            << 3 << "<1:5><2:3>" << QByteArray("isover3") + spaces(33) + "<1:5><2:3>";
        // Up to 60 bytes of records keep the frame a message frame.
        QTest::newRow("60 bytes of records")
            << 12 << QString("<q:1>").repeated(12)
            << QByteArray("isover12") + spaces(32) + QByteArray("<q:1>").repeated(12);
        // Twelve records of 5 bytes plus one more byte make 61, one past the 60-byte tail limit.
        // The whole tail is therefore dropped and the 40-byte header is sent alone, with the count
        // still written.
        QTest::newRow("61 bytes are left out")
            << 1 << QString("<q:1>").repeated(12) + "x" << QByteArray("isover1") + spaces(33);
    }
    void isOverFrames()
    {
        QFETCH(int, missed);
        QFETCH(QString, subQuestions);
        QFETCH(QByteArray, expected);
        const QByteArray frame = isOverFrame(missed, subQuestions);
        QCOMPARE(frame, expected);

        // An isover frame is at most 40 + 60 = 100 bytes, which paperFrameKind classes as a
        // message frame.
        QCOMPARE(paperFrameKind(frame.size()), PaperFrameKind::Message);
        const MessageFrame message = parseMessageFrame(frame);
        QCOMPARE(message.kind, MessageKind::IsOver);
        // The missed count comes back as text, the decimal form of the number written.
        QCOMPARE(message.missed, QString::number(missed));
        // The tail is everything after the 40-byte header; it is empty when the records were
        // dropped.
        QCOMPARE(message.tail, expected.mid(40));
        // The review handler reads the same frame as the end of the review.
        const ReviewFrame review = parseReviewFrame(frame);
        QCOMPARE(review.kind, ReviewKind::IsOver);
        QCOMPARE(review.missed, QString::number(missed));
    }

    // One row without annotations and one with two; the second includes Chinese text, which the
    // length field must count in GBK bytes.
    void reviewPapers_data()
    {
        QTest::addColumn<QString>("annotations");
        QTest::newRow("no annotations") << QString();
        QTest::newRow("annotations") << QStringLiteral("<1;120;40;错别字><2;30;500;√+2>");
    }
    void reviewPapers()
    {
        QFETCH(QString, annotations);
        const QByteArray notes = toGbk(annotations);
        // Takes the score text, the two numbers written as ypcount and back_pos, the annotations
        // and the image.
        const QByteArray frame = reviewPaperFrame(QStringLiteral("7.5"), 12, 3, annotations, Tiff);
        // The three tags are padded to 100 bytes, then the GBK byte length of the annotations is
        // written as decimal text padded to 50, then come the annotations and the image. With no
        // annotations, the length is "0" and the image starts at byte 150.
        QCOMPARE(frame,
            slot("<score>7.5</score><ypcount>12</ypcount><back_pos>3</back_pos>", 100)
                + slot(QByteArray::number(notes.size()), 50) + notes + Tiff);

        const ReviewFrame review = parseReviewFrame(frame);
        QCOMPARE(review.kind, ReviewKind::Paper);
        QCOMPARE(review.score, QStringLiteral("7.5"));
        QCOMPARE(review.count, QStringLiteral("12"));
        QCOMPARE(review.position, QStringLiteral("3"));
        QCOMPARE(review.annotations, annotations);
        QCOMPARE(review.data, Tiff);
        // Parsing the annotations and formatting them again gives back the same text, in the empty
        // case too.
        QCOMPARE(formatAnnotations(parseAnnotations(review.annotations)), annotations);
    }

    // Each word frame is a six-byte tag, matching ReviewTagLength, followed by any data.
    void reviewWords_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray zip("PK\3\4zip", 7);
        // Only downok carries data, here the zip bytes appended right after the tag.
        QTest::newRow("downok") << int(ReviewKind::DownOk) << zip << QByteArray("downok") + zip;
        QTest::newRow("downno") << int(ReviewKind::DownNo) << QByteArray() << QByteArray("downno");
        QTest::newRow("ishead") << int(ReviewKind::IsHead) << QByteArray() << QByteArray("ishead");
        QTest::newRow("is_end") << int(ReviewKind::IsEnd) << QByteArray() << QByteArray("is_end");
    }
    void reviewWords()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, expected);
        const QByteArray frame = reviewWordFrame(ReviewKind(kind), data);
        QCOMPARE(frame, expected);
        const ReviewFrame review = parseReviewFrame(frame);
        // The kind is compared as an int because the rows carry it in an int column.
        QCOMPARE(int(review.kind), kind);
        QCOMPARE(review.data, data);
    }

    // Each frame carries "MsgAdmin&" and up to 30 bytes of GBK text, so longer text is split at
    // character boundaries across several frames.
    void adminMessages_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<QByteArray>>("expected");
        QTest::newRow("short") << "hello" << QList<QByteArray>{"MsgAdmin&hello"};
        QTest::newRow("30 bytes fill one frame")
            << QString(30, QLatin1Char('a')) << QList<QByteArray>{"MsgAdmin&" + QByteArray(30, 'a')};
        // 31 ASCII bytes: the first 30 fill one 39-byte frame, and the last byte starts a second
        // frame.
        QTest::newRow("31 bytes take two") << QString(
            31, QLatin1Char('a')) << QList<QByteArray>{"MsgAdmin&" + QByteArray(30, 'a'), "MsgAdmin&a"};
        // 15 Chinese characters are 30 bytes; the 16th goes to the next frame.
        QTest::newRow("chinese") << QString(16, QChar(0x4E2D))
                                 << QList<QByteArray>{"MsgAdmin&" + toGbk(QString(15, QChar(0x4E2D))),
                                        "MsgAdmin&" + toGbk(QStringLiteral("中"))};
        // Empty text produces no frame at all.
        QTest::newRow("empty") << QString() << QList<QByteArray>{};
    }
    // Each frame is short enough that the marking window shows it whole.
    void adminMessages()
    {
        QFETCH(QString, text);
        QFETCH(QList<QByteArray>, expected);
        const QList<QByteArray> frames = adminMessageFrames(text);
        QCOMPARE(frames, expected);
        QString shown;
        for (const QByteArray &frame : frames) {
            // Every frame is at most 39 bytes, which paperFrameKind classes as Short.
            QCOMPARE(paperFrameKind(frame.size()), PaperFrameKind::Short);
            const MessageFrame message = parseMessageFrame(frame);
            QCOMPARE(message.kind, MessageKind::AdminMessage);
            // Joining the frames' texts in order must give back the whole message.
            shown += message.text;
        }
        QCOMPARE(shown, text);
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestMarkingFramesGolden)
#include "test_markingframes_golden.moc"
