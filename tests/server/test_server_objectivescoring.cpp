// The server's objective scoring by tables: single and multiple choice,
// partial credit, linked keys of optional questions, blank and over-marked
// answers, and the scanner's choice texts.
#include "core/blockrecord.h"
#include "server/exam/objectivescoring.h"

#include <QtTest>

using namespace moheng;
using namespace moheng::server;

class TestObjectiveScoring : public QObject
{
    Q_OBJECT

private slots:
    // Each row holds one key item in the form <question;answer;score>, whether the question is
    // multiple choice, the letters marked, and the expected score. Single choice scores only when
    // exactly the key letter is marked, so a blank or an extra letter gives 0.
    void questions_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("multiple");
        QTest::addColumn<QString>("marked");
        QTest::addColumn<double>("score");
        QTest::newRow("single right") << "<1;B;2>" << false << "B" << 2.0;
        QTest::newRow("single wrong") << "<1;B;2>" << false << "C" << 0.0;
        QTest::newRow("single blank") << "<1;B;2>" << false << "" << 0.0;
        QTest::newRow("single over-marked") << "<1;B;2>" << false << "BC" << 0.0;
        QTest::newRow("single decimal score") << "<1;B;1.5>" << false << "B" << 1.5;
        QTest::newRow("no key answer") << "<1;>" << false << "B" << 0.0;
        QTest::newRow("multiple exact") << "<1;AC;3>" << true << "AC" << 3.0;
        QTest::newRow("multiple subset, no partial") << "<1;AC;3>" << true << "A" << 0.0;
        QTest::newRow("multiple listed partial") << "<1;AC[A(1)C(1.5)];3>" << true << "C" << 1.5;
        // A partial listed at 0 scores 0 even though A is in the key. AB at 2 is its own listing,
        // not a sum of its letters.
        QTest::newRow("multiple partial listed at 0") << "<1;ABC[A(0)AB(2)];4>" << true << "A" << 0.0;
        QTest::newRow("multiple two-letter partial") << "<1;ABC[A(0)AB(2)];4>" << true << "AB" << 2.0;
        QTest::newRow("multiple with a wrong letter") << "<1;AC[A(1)C(1)];3>" << true << "AD" << 0.0;
        QTest::newRow("multiple over-marked") << "<1;AC[A(1)C(1)];3>" << true << "ACD" << 0.0;
        // The listed 9 for A is above the question's 3 and is capped to 3.
        QTest::newRow("partial above the score capped") << "<1;AC[A(9)];3>" << true << "A" << 3.0;
        QTest::newRow("multiple blank") << "<1;AC;3>" << true << "" << 0.0;
    }
    void questions()
    {
        QFETCH(QString, key);
        QFETCH(bool, multiple);
        QFETCH(QString, marked);
        QFETCH(double, score);
        // The key must parse to exactly one item, so questionScore sees only the row's question.
        const auto items = answerkey::parse(key);
        QCOMPARE(items.size(), 1);
        QCOMPARE(questionScore(items.first(), marked, multiple), score);
    }

    void choices_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("questions");
        QTest::addColumn<QStringList>("marks");
        // "1:ABCDA" assigns one letter to each question from 1 to 5, so question 5 gets A. "6:BD"
        // gives question 6 B and question 7 D.
        QTest::newRow("one letter each")
            << "1:ABCDA;6:BD;" << QList<int>{1, 5, 6, 7} << QStringList{"A", "A", "B", "D"};
        // Each of _, - and . leaves its question blank, while the count still advances: B lands on
        // question 7.
        QTest::newRow("blanks") << "3:A_-.B" << QList<int>{3, 4, 5, 6, 7}
                                << QStringList{"A", "", "", "", "B"};
        // Commas separate multi-letter runs. "ca" is upper-cased and sorted to "AC", and the empty
        // run between the commas leaves question 7 blank.
        QTest::newRow("comma runs, sorted")
            << "6:ca,,BD" << QList<int>{6, 7, 8} << QStringList{"AC", "", "BD"};
        // Runs without a usable question number are dropped, so questions 1 and 5 are expected to
        // be empty.
        QTest::newRow("noise skipped") << "x:AB;:C;5" << QList<int>{1, 5} << QStringList{"", ""};
    }
    void choices()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, questions);
        QFETCH(QStringList, marks);
        const auto parsed = parseChoices(text);
        // value() gives an empty string for a question the map lacks, which is how the blank rows
        // compare.
        for (int i = 0; i < questions.size(); ++i)
            QCOMPARE(parsed.value(questions.at(i)), marks.at(i));
    }

    void sheets_data()
    {
        QTest::addColumn<QString>("choices");
        QTest::addColumn<QString>("mark");
        QTest::addColumn<double>("score");
        // Single block 1-3 (B, C, D at 2); multiple block 4-5 with partial
        // credit and a linked key for mark B (question 4: D at 5).
        QTest::newRow("all right") << "1:BCD;4:AC,B"
                                   << "A" << 6.0 + 3 + 2;
        // "1:B_D" gives 2 + 0 + 2 = 4. "4:A,_" gives A its listed partial of 1 and leaves question
        // 5 blank, for 4 + 1.
        QTest::newRow("partial and blank") << "1:B_D;4:A,_"
                                           << "A" << 4.0 + 1;
        // Mark B selects the linked key, where question 4 is D at 5. Question 5 stays B at 2, and
        // the single block still gives 6.
        QTest::newRow("linked key for mark B") << "1:BCD;4:D,B"
                                               << "B" << 6.0 + 5 + 2;
        // Without a mark the block's own key applies. D is not in AC, so question 4 scores 0 and
        // only question 5's 2 is added.
        QTest::newRow("the block's key without a mark") << "1:BCD;4:D,B"
                                                        << "" << 6.0 + 0 + 2;
        QTest::newRow("nothing scanned") << ""
                                         << "A" << 0.0;
    }
    void sheets()
    {
        QFETCH(QString, choices);
        QFETCH(QString, mark);
        QFETCH(double, score);
        const QByteArray single
            = *blockrecord::withKeys(blockrecord::make(1, 3, 4, 1), "<1;B;2><2;C;2><3;D;2>", {});
        const QByteArray multiple = *blockrecord::withKeys(
            blockrecord::make(2, 2, 4, 4), "<4;AC[A(1)C(1)];3><5;B;2>", "{<4;D;5><5;B;2><B>}");
        const QList<ScoringBlock> blocks{scoringBlock(false, single), scoringBlock(true, multiple)};
        QCOMPARE(objectiveScore(blocks, choices, mark), score);
        // A record that cannot be read scores nothing rather than failing.
        QCOMPARE(objectiveScore({scoringBlock(false, "short")}, choices, mark), 0.0);
    }
};

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestObjectiveScoring)
#include "test_server_objectivescoring.moc"
