// The paging part of list replies and the page buttons it sets.
#include "ui/paging.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

// Registering PageButtons as a metatype lets it serve as a QTest column type and be read back with
// QFETCH in buttonStates.
Q_DECLARE_METATYPE(PageButtons)

class TestPaging : public QObject
{
    Q_OBJECT

private slots:
    void pageCounts_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("pages");
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("one") << 1 << 1;
        QTest::newRow("exactly two pages") << 200 << 2;
        QTest::newRow("a third, partly filled") << 250 << 3;
        // These rows imply 100 entries per page, rounded up: 250 gives 3 pages and 101 gives 2,
        // while 0 gives no pages at all.
        QTest::newRow("one past a page") << 101 << 2;
    }
    void pageCounts()
    {
        QFETCH(int, total);
        // QTEST compares the result against the current row's "pages" column without a separate
        // QFETCH.
        QTEST(pageCount(total), "pages");
    }

    void readsThePagingPart_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("found");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("page");
        QTest::newRow("list reply")
            << "<a_c>250</a_c><c_p>3</c_p><end>is_end</end><teacher><nm>x</nm></teacher>" << true << 250 << 3;
        // The position word must be one the parser recognises, so "middle" rejects the whole
        // paging part even though both numbers are valid.
        QTest::newRow("unknown word") << "<a_c>250</a_c><c_p>3</c_p><end>middle</end>" << false << 0 << 0;
        QTest::newRow("no paging part") << "<teacher><nm>x</nm></teacher>" << false << 0 << 0;
        QTest::newRow("not a number") << "<a_c>many</a_c><c_p>1</c_p><end>is_head</end>" << false << 0 << 0;
        // Eleven digits exceed the range of int, so the reply is expected to be rejected rather
        // than wrapped or truncated.
        QTest::newRow("number too long")
            << "<a_c>99999999999</a_c><c_p>1</c_p><end>is_head</end>" << false << 0 << 0;
    }
    void readsThePagingPart()
    {
        QFETCH(QString, text);
        QFETCH(bool, found);
        const auto part = readPagingPart(text);
        QCOMPARE(part.has_value(), found);
        // total and page are compared only when a part was found, so the zeros in failing rows are
        // never read.
        if (part) {
            QTEST(part->total, "total");
            QTEST(part->page, "page");
        }
    }

    void buttonStates_data()
    {
        QTest::addColumn<QString>("position");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("page");
        QTest::addColumn<PageButtons>("expected"); // first, previous, next, last
        QTest::newRow("page 1 of 3, is_head")
            << "is_head" << 250 << 1 << PageButtons{false, false, true, true};
        QTest::newRow("page 3 of 3, is_end") << "is_end" << 250 << 3 << PageButtons{true, true, false, false};
        QTest::newRow("page 2 of 3, no_end") << "no_end" << 250 << 2 << PageButtons{true, true, true, true};
        QTest::newRow("page 2 of 3, no_head") << "no_head" << 250 << 2 << PageButtons{true, true, true, true};
        // With two pages the expected states follow the position word, not just the page: no_end
        // on page 2 keeps only first, no_head keeps only last.
        QTest::newRow("page 2 of 2, no_end")
            << "no_end" << 200 << 2 << PageButtons{true, false, false, false};
        QTest::newRow("page 2 of 2, no_head")
            << "no_head" << 200 << 2 << PageButtons{false, false, false, true};
        QTest::newRow("empty list, is_end") << "is_end" << 0 << 0 << PageButtons{false, false, false, false};
        QTest::newRow("empty list, is_head")
            << "is_head" << 0 << 0 << PageButtons{false, false, false, false};
        // One page, is_head: only the head's two are switched off.
        QTest::newRow("page 1 of 1, is_head")
            << "is_head" << 50 << 1 << PageButtons{false, false, true, true};
        // Unlike is_head on a single page, is_end switches off all four buttons.
        QTest::newRow("page 1 of 1, is_end")
            << "is_end" << 50 << 1 << PageButtons{false, false, false, false};
    }
    void buttonStates()
    {
        QFETCH(QString, position);
        QFETCH(int, total);
        QFETCH(int, page);
        QFETCH(PageButtons, expected);
        PagingBar bar;
        bar.show();
        // The total label stays hidden until the first apply call and is expected to be visible
        // afterwards.
        QVERIFY(bar.totalLabel()->isHidden());
        bar.apply({total, page, position});
        const PageButtons shown = bar.buttons();
        QCOMPARE(shown.first, expected.first);
        QCOMPARE(shown.previous, expected.previous);
        QCOMPARE(shown.next, expected.next);
        QCOMPARE(shown.last, expected.last);
        QVERIFY(bar.totalLabel()->isVisible());
        QCOMPARE(bar.totalLabel()->text(), QStringLiteral("总数: ") + QString::number(total));
        // The page count comes from pageCount, so total 250 on page 2 reads "位置:2/3".
        QCOMPARE(bar.positionLabel()->text(), QStringLiteral("位置:%1/%2").arg(page).arg(pageCount(total)));
    }
};

QTEST_MAIN(TestPaging)
#include "test_paging.moc"
