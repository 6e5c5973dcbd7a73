// The requests of one commit batch, each in a savepoint of its own: a request
// that fails takes back only its own changes, never those of a request before
// it whose answer already says stored. On PostgreSQL a request's savepoint
// is released only with the next request's (one round trip less), so these
// cases hold it to the same outcome as a savepoint released at once.
#include "server/storage/sqlitestorage.h"
#include "support/testdatabase.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace moheng::server;

namespace {

// The real store, with its transaction and statement helpers open to the
// test for a request that fails part way.
class Store : public SqliteStorage
{
public:
    using SqliteStorage::inTransaction;
    using SqliteStorage::run;
};

// What a request between two scores does.
enum class Between {
    Nothing, // the next score follows
    FailingRequest, // a request whose change fails and is taken back
    NestedFailure, // a request whose inner step fails, the request itself ends well
    FailingRead, // a statement outside any request fails
};

} // namespace

Q_DECLARE_METATYPE(Between)

class TestServerBatchSavepoints : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        const QString unavailable = testdb::unavailableReason();
        if (!unavailable.isEmpty())
            QSKIP(qPrintable(unavailable));
    }

    void scoresOfABatch_data()
    {
        QTest::addColumn<Between>("between");
        QTest::newRow("two scores") << Between::Nothing;
        QTest::newRow("a failing request between") << Between::FailingRequest;
        QTest::newRow("a request with a failing inner step between") << Between::NestedFailure;
        QTest::newRow("a failing statement outside a request between") << Between::FailingRead;
    }

    void scoresOfABatch()
    {
        QFETCH(Between, between);
        const QString database = testdb::freshDatabase(m_dir.path());
        QVERIFY(!database.isEmpty());
        Store store;
        QVERIFY2(store.open(database), qPrintable(store.lastError()));
        MarkingGroup group;
        group.project = QStringLiteral("p");
        group.subject = QStringLiteral("s");
        group.name = QStringLiteral("g");
        group.pageKey = QStringLiteral("g");
        group.maxScore = QStringLiteral("10");
        group.step = QStringLiteral("1");
        QVERIFY(store.addMarkingGroup(group, QList<QByteArray>(4, QByteArray("img")), {"a", "b"}, {}));
        // Each marker is shown a paper before the batch.
        QVERIFY(store.nextPaper(group, QStringLiteral("a"), 1).value_or(std::nullopt));
        QVERIFY(store.nextPaper(group, QStringLiteral("b"), 2).value_or(std::nullopt));

        QVERIFY(store.beginBatch());
        QCOMPARE(store.saveMark(group, QStringLiteral("a"), 1, QStringLiteral("5"), 5, QString()),
            SaveMarkResult::Saved);
        switch (between) {
        case Between::Nothing:
            break;
        case Between::FailingRequest:
            QVERIFY(!store.inTransaction([&] {
                return bool(store.run(QStringLiteral("UPDATE mk_groups SET name = 'changed'")))
                    && bool(store.run(QStringLiteral("SELECT no_such_column FROM mk_groups")));
            }));
            break;
        case Between::NestedFailure:
            QVERIFY(store.inTransaction([&] {
                const bool inner = store.inTransaction([&] {
                    return bool(store.run(QStringLiteral("UPDATE mk_groups SET name = 'changed'")))
                        && bool(store.run(QStringLiteral("SELECT no_such_column FROM mk_groups")));
                });
                return !inner && bool(store.run(QStringLiteral("UPDATE mk_groups SET step = '2'")));
            }));
            break;
        case Between::FailingRead:
            QVERIFY(!store.run(QStringLiteral("SELECT no_such_column FROM mk_groups")));
            break;
        }
        const SaveMarkResult second
            = store.saveMark(group, QStringLiteral("b"), 2, QStringLiteral("7"), 7, QString());
        const bool committed = store.commitBatch();

        const QString marks
            = testdb::query(database, QStringLiteral("SELECT marker, score FROM mk_marks ORDER BY marker"));
        const QString groups = testdb::query(database, QStringLiteral("SELECT name, step FROM mk_groups"));
        if (between == Between::FailingRead && testdb::usesPostgres()) {
            // The failed statement fails the batch's transaction: the later
            // score is refused and the commit reports the failure, so no
            // answer of the batch claims a score stored.
            QCOMPARE(second, SaveMarkResult::Failed);
            QVERIFY(!committed);
            QCOMPARE(marks, QString());
            return;
        }
        QVERIFY2(committed, qPrintable(store.lastError()));
        QCOMPARE(second, SaveMarkResult::Saved);
        QCOMPARE(marks, QStringLiteral("a|5\nb|7"));
        // A failed request's change is gone; a request that ended well keeps
        // its change even when an inner step of it failed.
        QCOMPARE(groups, between == Between::NestedFailure ? QStringLiteral("g|2") : QStringLiteral("g|1"));
    }
};

QTEST_GUILESS_MAIN(TestServerBatchSavepoints)
#include "test_server_batchsavepoints.moc"
