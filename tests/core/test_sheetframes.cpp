// The answer-sheet frames: what each window reads out of a reply, and the
// replies that do not hold what they say (lengths past the frame, a length
// that is no number, a detail head cut short), refused with the reason.
#include "core/gbk.h"
#include "core/sheetframes.h"

#include <QtTest>

using namespace moheng;
using namespace moheng::sheets;

namespace {

// Pads with spaces to the given width; it expects text no longer than that width.
QByteArray pad(const QByteArray &text, int width)
{
    return text + QByteArray(width - text.size(), ' ');
}

const QByteArray Jpeg = QByteArrayLiteral("\xFF\xD8\xFF\xE0jpeg");

} // namespace

class TestSheetFrames : public QObject
{
    Q_OBJECT

private slots:
    // Each row is a reply frame and what readSheetReply must report for it: the kind as an int,
    // the annotations, the image bytes, and whether the reply is refused with an error.
    void replies_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("annotations");
        QTest::addColumn<QByteArray>("jpeg");
        QTest::addColumn<bool>("refused");
        // The success word padded to the 40-byte head that each padded reply here starts with.
        const QByteArray ok = pad("getsudentSjok", 40);
        const int image = int(SheetReplyKind::Image);
        const int other = int(SheetReplyKind::Other);
        // The 50-byte length field runs from byte 40 to 89, so with N = 0 the image starts at byte
        // 90.
        QTest::newRow("N = 0: the image right after the length")
            << ok + pad("0", 50) + Jpeg << image << QString() << Jpeg << false;
        // 40 + 50 + 12 = 102: the twelve bytes of annotations sit between the length field and the
        // image.
        QTest::newRow("N = 12: the image starts at byte 102")
            << ok + pad("12", 50) + "(sj){1;2}[3]" + Jpeg << image << "(sj){1;2}[3]" << Jpeg << false;
        // A head followed directly by the image, with no length field, is also read as an image
        // reply, with the JPEG starting at byte 40.
        QTest::newRow("the image window's layout: the JPEG at byte 40")
            << ok + Jpeg << image << QString() << Jpeg << false;
        // The frame has far fewer than 500 bytes after the length field, so the reply is refused
        // as Other with no image.
        QTest::newRow("length past the frame")
            << ok + pad("500", 50) + Jpeg << other << QString() << QByteArray() << true;
        // The whole field must be a number; a trailing letter gets the reply refused.
        QTest::newRow("length not a number")
            << ok + pad("12x", 50) + Jpeg << other << QString() << QByteArray() << true;
        QTest::newRow("negative length")
            << ok + pad("-1", 50) + Jpeg << other << QString() << QByteArray() << true;
        // The frame is 42 bytes long and ends two bytes into the length field.
        QTest::newRow("frame ends inside the length")
            << ok + "12" << other << QString() << QByteArray() << true;
        // The no-sheet word needs no padding to 40 bytes and is not an error.
        QTest::newRow("no sheet, short frame") << QByteArray("getsudentSjno") << int(SheetReplyKind::NoSheet)
                                               << QString() << QByteArray() << false;
        QTest::newRow("refused by the switch")
            << pad("getsudentSjrefused", 40) << int(SheetReplyKind::Refused) << QString() << QByteArray()
            << false;
        // An unknown word is Other but not refused: no error is set, unlike for the malformed
        // frames.
        QTest::newRow("another word")
            << pad("getsudentSjmaybe", 40) + Jpeg << other << QString() << QByteArray() << false;
        // A detail head whose text stops before the detail is complete is refused.
        QTest::newRow("detail head cut short")
            << pad("getsudentSjHeadOk", 40) + "<kh>1</kh>" << other << QString() << QByteArray() << true;
    }
    void replies()
    {
        QFETCH(QByteArray, frame);
        QFETCH(int, kind);
        QFETCH(QString, annotations);
        QFETCH(QByteArray, jpeg);
        QFETCH(bool, refused);
        const SheetReply reply = readSheetReply(frame);
        QCOMPARE(int(reply.kind), kind);
        QCOMPARE(reply.annotations, annotations);
        QCOMPARE(reply.jpeg, jpeg);
        // Refused means an error text is set; every refused row also expects kind Other and no
        // image.
        QCOMPARE(!reply.error.isEmpty(), refused);
    }

    void detailReply()
    {
        // A detail of five parts, one of them empty, plus two question entries; it must read back
        // exactly after going through the text, the frame and the reply.
        SheetDetail detail{"20260001", "57", "30", "", {{"1", "5"}, {"2", "3"}}};
        const SheetReply reply = readSheetReply(sheetDetailFrame(sheetDetailText(detail), Jpeg));
        QCOMPARE(int(reply.kind), int(SheetReplyKind::Detail));
        QCOMPARE(reply.jpeg, Jpeg);
        QCOMPARE(parseSheetDetail(reply.detail), detail);
        // Questions that do not fit the 960 bytes are left out, and counted.
        for (int i = 0; i < 200; ++i)
            detail.questions.append({QStringLiteral("第%1题").arg(i), "10"});
        // Counts the questions that did not fit.
        int dropped = 0;
        const QString text = sheetDetailText(detail, &dropped);
        // The detail text is limited to 960 GBK bytes; the 200 extra questions with Chinese names
        // push it well past that.
        QVERIFY(gbkLength(text) <= 960);
        QVERIFY(dropped > 0);
        // Nothing is lost silently: the questions kept plus those dropped add up to the full
        // count.
        QCOMPARE(parseSheetDetail(text).questions.size() + dropped, detail.questions.size());
    }

    // Rows pair annotation text with the blocks it should parse to.
    void annotations_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<SheetBlock>>("blocks");
        // The braces give the block's two numbers; the brackets set the flag and the subtotal
        // text; each angle-bracketed group is a mark made of a text, two numbers and a text.
        QTest::newRow("one block with a score and two marks")
            << "(sj){140;950}[8]<2;10;20;8><1;30;40;好>(/sj)"
            << QList<SheetBlock>{{140, 950, true, "8", {{"2", 10, 20, "8"}, {"1", 30, 40, "好"}}}};
        QTest::newRow("no origin: 0,0; no subtotal")
            << "(sj)<1;5;6;x>(/sj)" << QList<SheetBlock>{{0, 0, false, "", {{"1", 5, 6, "x"}}}};
        // A block without its closing (/sj) yields no block.
        QTest::newRow("an unclosed block is no block") << "(sj){1;2}[3]" << QList<SheetBlock>{};
        // A mark whose numbers do not parse is skipped, and the marks after it are still read.
        QTest::newRow("a mark that does not read is skipped")
            << "(sj){1;2}<1;x;3;t><9;1;2;k>(/sj)" << QList<SheetBlock>{{1, 2, false, "", {{"9", 1, 2, "k"}}}};
    }
    void annotations()
    {
        QFETCH(QString, text);
        QFETCH(QList<SheetBlock>, blocks);
        QCOMPARE(parseSheetAnnotations(text), blocks);
        // Writing the blocks out and parsing the result again must give the same blocks.
        if (!blocks.isEmpty())
            QCOMPARE(parseSheetAnnotations(sheetAnnotationText(blocks)), blocks);
    }
};

QTEST_GUILESS_MAIN(TestSheetFrames)
#include "test_sheetframes.moc"
