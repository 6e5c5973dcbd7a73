// The objective-block record and the answer-key texts: the record is the
// template page's format (offsets spelled out as numbers on purpose), the key
// texts are read by the server's scoring as the dialogs write them.
#include "core/answerkey.h"
#include "core/blockrecord.h"
#include "core/gbk.h"

#include <QtTest>

using namespace moheng;
using answerkey::Item;
using answerkey::Kind;

class TestAnswerKey : public QObject
{
    Q_OBJECT

private slots:
    void recordKeysAtTheirOffsetsOtherBytesKept()
    {
        // make(3, 5, 4, 21) lays down a record whose bytes from 1540 hold, as 32-bit little-endian
        // values, the sequence 3, the counts 5 and 4, layout 1 and first question 21, as the
        // golden comparison below spells out.
        QByteArray bytes = blockrecord::make(3, 5, 4, 21);
        bytes.append("tail"); // records may be longer; the rest is kept
        // Bytes 0 and 600 lie outside both key fields; marking them shows withKeys copies the rest
        // of the record untouched.
        bytes[0] = 'x';
        bytes[600] = 'y';
        const auto written
            = blockrecord::withKeys(bytes, QStringLiteral("<21;B;2>"), QStringLiteral("{<21;;><A>}"));
        QVERIFY(written);
        QCOMPARE(written->size(), bytes.size());
        // The first key sits at 260 as a one-byte length (8) followed by the GBK text and a
        // terminating NUL.
        QCOMPARE(written->mid(260, 10), QByteArray("\x08<21;B;2>\0", 10));
        // The linked key sits at 1028 in the same form: length 11, the eleven characters, then
        // NUL.
        QCOMPARE(written->mid(1028, 13), QByteArray("\x0b{<21;;><A>}\0", 13));
        // Golden: sequence, counts, layout, first question, little-endian.
        QCOMPARE(
            written->mid(1540, 20), QByteArray("\x03\0\0\0\x05\0\0\0\x04\0\0\0\x01\0\0\0\x15\0\0\0", 20));
        QCOMPARE(written->at(0), 'x');
        QCOMPARE(written->at(600), 'y');
        QCOMPARE(written->right(4), QByteArray("tail"));
        // A shorter key clears the tail of the longer one it replaces.
        const auto shorter = blockrecord::withKeys(*written, QStringLiteral("<1;>"), QString());
        // Replacing the 8-byte key by the 4-byte "<1;>" leaves zeros, not the old key's remaining
        // characters, after the new terminator.
        QCOMPARE(shorter->mid(260, 10), QByteArray("\x04<1;>\0\0\0\0\0", 10));
        // An empty linked key is written as length 0, so byte 1028 reads back as zero.
        QCOMPARE(shorter->at(1028), '\0');
    }

    void recordCountsFollowTheLayoutValue_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<int>("questions");
        QTest::addColumn<int>("options");
        QTest::newRow("layout 1: questions first") << 1 << 5 << 4;
        QTest::newRow("layout 0: options first") << 0 << 4 << 5;
        QTest::newRow("layout 2: options first") << 2 << 4 << 5;
    }
    // The layout value at 1552 decides which stored count is which: with 1 the first count (5) is
    // the question count, while 0 and 2 both swap them, giving 4 questions and 5 options.
    void recordCountsFollowTheLayoutValue()
    {
        QFETCH(int, layout);
        QFETCH(int, questions);
        QFETCH(int, options);
        QByteArray bytes = blockrecord::make(1, 5, 4, 1);
        // Overwrites only the low byte of the little-endian layout value make wrote (1), so the
        // whole value becomes the row's layout.
        bytes[1552] = char(layout);
        const auto record = blockrecord::decode(bytes);
        QVERIFY(record);
        QCOMPARE(record->questions, questions);
        QCOMPARE(record->options, options);
    }

    void recordRefusesWhatDoesNotFit_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("written");
        const QByteArray record = blockrecord::make(1, 5, 4, 1);
        // The length byte caps a key at 255 GBK bytes: 255 fits, 256 is refused.
        QTest::newRow("255 bytes fit") << record << QString(255, QLatin1Char('<')) << true;
        QTest::newRow("256 bytes refused") << record << QString(256, QLatin1Char('<')) << false;
        // 127 Chinese characters are 254 bytes; one more would have to be split.
        QTest::newRow("254 GBK bytes") << record << QString(127, QChar(0x4E2D)) << true;
        // 128 Chinese characters are 256 GBK bytes; the record refuses them rather than cutting
        // one character in half.
        QTest::newRow("256 GBK bytes, not split") << record << QString(128, QChar(0x4E2D)) << false;
        // A character GBK cannot encode makes withKeys refuse the key.
        QTest::newRow("not GBK") << record << QStringLiteral("\U0001F600") << false;
        // 1559 bytes is one short of 1560, where the first-question value at 1556 ends, so such a
        // record is refused.
        QTest::newRow("record too short") << record.left(1559) << QStringLiteral("<1;>") << false;
    }
    void recordRefusesWhatDoesNotFit()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, key);
        QFETCH(bool, written);
        const auto out = blockrecord::withKeys(bytes, key, QString());
        QCOMPARE(bool(out), written);
        // A written key decodes back unchanged through the xzdescription field.
        if (out)
            QCOMPARE(blockrecord::decode(*out)->xzdescription, key);
        QString error;
        // Decoding the too-short record fails and also fills in the error text.
        QCOMPARE(bool(blockrecord::decode(bytes.left(1559), &error)), false);
        QVERIFY(!error.isEmpty());
    }

    void keyTexts_data()
    {
        QTest::addColumn<QList<Item>>("items");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        // Single keys are written as <question;answer;score>, and a row with no answer shrinks to
        // <question;>.
        QTest::newRow("single with a blank row")
            << QList<Item>{{21, "B", {}, "2"}, {22, {}, {}, {}}, {23, "D", {}, "2"}} << int(Kind::Single)
            << "<21;B;2><22;><23;D;2>";
        // A Single row with an answer but no score is written with score 0.
        QTest::newRow("single empty score is 0")
            << QList<Item>{{1, "A", {}, ""}} << int(Kind::Single) << "<1;A;0>";
        // For Multiple keys the partial text goes in brackets right after the answer:
        // <7;AC[A(1)C(1)];3>.
        QTest::newRow("multiple with partial")
            << QList<Item>{{7, "AC", "A(1)C(1)", "3"}} << int(Kind::Multiple) << "<7;AC[A(1)C(1)];3>";
        // A blank Multiple row keeps both separators, <8;;>, unlike the Single form <22;>.
        QTest::newRow("multiple without partial, blank")
            << QList<Item>{{7, "AC", "", "3"}, {8, {}, {}, {}}} << int(Kind::Multiple) << "<7;AC;3><8;;>";
    }
    void keyTexts()
    {
        QFETCH(QList<Item>, items);
        QFETCH(int, kind);
        QFETCH(QString, text);
        QCOMPARE(answerkey::format(items, Kind(kind)), text);
        // Read back: answers, scores and partial texts as written (a key
        // without a partial text reads with the generated one).
        const QList<Item> read = answerkey::parse(text);
        QCOMPARE(read.size(), items.size());
        for (int i = 0; i < items.size(); ++i) {
            QCOMPARE(read[i].question, items[i].question);
            QCOMPARE(read[i].answer, items[i].answer);
            // Partial texts are compared only where the row gave one, since parse fills in the
            // generated partial otherwise.
            if (!items[i].partial.isEmpty())
                QCOMPARE(read[i].partial, items[i].partial);
        }
    }

    void malformedItemsAreSkipped()
    {
        // Each item is refused on its own and parsing goes on: a non-numeric question, too few or
        // too many fields, an unclosed bracket and trailing junk are dropped, leaving questions 4
        // and 6.
        const QList<Item> read
            = answerkey::parse(QStringLiteral("<x;A;1><2;B><3;C;1;4><4;D;2><5;E[;1><6;>junk"));
        QCOMPARE(read.size(), 2);
        QCOMPARE(read[0].question, 4);
        QCOMPARE(read[1].question, 6);
    }

    void partialTexts()
    {
        // Every non-empty subset of the answer except the whole answer is listed with score 0,
        // singles before pairs: for ABC that is A, B, C, AB, AC, BC.
        QCOMPARE(answerkey::generatedPartial("ABC"), QStringLiteral("A(0)B(0)C(0)AB(0)AC(0)BC(0)"));
        // A one-letter answer has no smaller subset, so its generated partial is empty.
        QCOMPARE(answerkey::generatedPartial("A"), QString());
        // Entries whose score is "0" or empty are left out of the written text.
        QCOMPARE(answerkey::formatPartial({{"A", "1"}, {"B", "0"}, {"AB", "2"}, {"C", ""}}),
            QStringLiteral("A(1)AB(2)"));
        // Partial scores may carry a decimal part, as in 2.5.
        const auto read = answerkey::parsePartial("A(1)AB(2.5)");
        QCOMPARE(read, (QList<answerkey::Partial>{{"A", "1"}, {"AB", "2.5"}}));
    }

    void linkedKeys()
    {
        const QList<answerkey::Linked> entries{{"<1;AB;2><2;;>", "A"}, {"<1;C;2><2;;>", "B"}};
        const QString text = answerkey::formatLinked(entries);
        // Each entry is written as a brace holding its key text followed by its label in angle
        // brackets.
        QCOMPARE(text, QStringLiteral("{<1;AB;2><2;;><A>}{<1;C;2><2;;><B>}"));
        QCOMPARE(answerkey::parseLinked(text), entries);
        // Of the two malformed braces here only one is read back as an entry.
        QCOMPARE(answerkey::parseLinked("{<1;AB;2><A}{<B>}").size(), 1);
    }

    void answersAgainstTheBlock_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("options");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("normalised");
        QTest::addColumn<bool>("fits");
        // normalisedAnswer upper-cases and sorts the letters: "dB" becomes "BD".
        QTest::newRow("dB sorted") << "dB" << 4 << int(Kind::Multiple) << "BD" << true;
        QTest::newRow("ca sorted") << "ca" << 4 << int(Kind::Multiple) << "AC" << true;
        // Characters that do not fit are kept as typed; answerProblem is what reports them, with
        // an empty result meaning the answer fits.
        QTest::newRow("letter outside the block") << "E" << 4 << int(Kind::Single) << "E" << false;
        QTest::newRow("two letters for single") << "AB" << 4 << int(Kind::Single) << "AB" << false;
        QTest::newRow("a digit") << "1" << 4 << int(Kind::Single) << "1" << false;
        // Even with 12 options only A to J are offered, so K is refused.
        QTest::newRow("12 options offer A to J") << "K" << 12 << int(Kind::Single) << "K" << false;
        QTest::newRow("J of 12 options") << "j" << 12 << int(Kind::Single) << "J" << true;
    }
    void answersAgainstTheBlock()
    {
        QFETCH(QString, typed);
        QFETCH(int, options);
        QFETCH(int, kind);
        QFETCH(QString, normalised);
        QFETCH(bool, fits);
        QCOMPARE(answerkey::normalisedAnswer(typed), normalised);
        QCOMPARE(answerkey::answerProblem(normalised, options, Kind(kind)).isEmpty(), fits);
        // letters caps the offered letters at ten, whatever larger option count is given.
        QCOMPARE(answerkey::letters(12), QStringLiteral("ABCDEFGHIJ"));
    }

    void importScores_data()
    {
        QTest::addColumn<QString>("score");
        QTest::addColumn<bool>("valid");
        // Accepted scores are plain digits with at most one decimal part, up to 100 in these rows.
        for (const char *good : {"2", "2.5", "10.5", "100", "0.5"})
            QTest::newRow(good) << QString::fromLatin1(good) << true;
        // Refused: a bare leading or trailing point, two points, letters, a leading zero before
        // the point, the empty text, 100.5, a sign and a leading space.
        for (const char *bad : {".5", "5.", "2.5.1", "2a", "00.5", "", "100.5", "-1", " 2"})
            QTest::newRow(*bad ? bad : "empty") << QString::fromLatin1(bad) << false;
    }
    void importScores()
    {
        QFETCH(QString, score);
        QFETCH(bool, valid);
        QCOMPARE(answerkey::isValidImportScore(score), valid);
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestAnswerKey)
#include "test_answerkey.moc"
