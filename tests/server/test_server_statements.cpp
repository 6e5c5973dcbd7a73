// The SQLite store's kept statements (storage/sqlitestatements.h) on a real
// database: a statement runs again with new values, the same text asked for
// while its first result is still being read gets a statement of its own,
// a statement let go no longer holds the write-ahead log, and texts past the
// cache's size still run.
#include "server/storage/sqlitestatements.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace moheng::server;

namespace {

QList<int> column(QSqlQuery &query)
{
    QList<int> values;
    while (query.next())
        values << query.value(0).toInt();
    return values;
}

} // namespace

class TestServerStatements : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_path;

private slots:
    void init()
    {
        m_path = m_dir.filePath(QStringLiteral("%1.db").arg(QTest::currentTestFunction()));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("kept"));
        db.setDatabaseName(m_path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("PRAGMA journal_mode=WAL")));
        QVERIFY(query.exec(QStringLiteral("CREATE TABLE t (x INTEGER)")));
        QVERIFY(query.exec(QStringLiteral("INSERT INTO t VALUES (1), (2), (3)")));
    }
    void cleanup()
    {
        QSqlDatabase::database(QStringLiteral("kept"), false).close();
        QSqlDatabase::removeDatabase(QStringLiteral("kept"));
    }

    void runsAgainWithNewValues()
    {
        SqliteStatements statements(QStringLiteral("kept"));
        const QString sql = QStringLiteral("SELECT x FROM t WHERE x >= ? ORDER BY x");
        for (const auto &[low, expected] : {std::pair{1, QList<int>{1, 2, 3}}, std::pair{3, QList<int>{3}},
                 std::pair{2, QList<int>{2, 3}}}) {
            SqliteStatement query = statements.prepare(sql);
            QVERIFY(query);
            query->bindValue(0, low);
            QVERIFY(query->exec());
            QCOMPARE(column(*query), expected);
        }
        QCOMPARE(statements.size(), size_t(1));
        QVERIFY(!statements.prepare(QStringLiteral("SELECT nothing FROM nowhere")));
        QVERIFY(!statements.lastError().isEmpty());
    }

    // A read of the same text inside a loop over its first result must not
    // disturb that loop.
    void sameTextWhileTheFirstIsRead()
    {
        SqliteStatements statements(QStringLiteral("kept"));
        const QString sql = QStringLiteral("SELECT x FROM t ORDER BY x");
        SqliteStatement outer = statements.prepare(sql);
        QVERIFY(outer && outer->exec());
        QList<int> seen;
        while (outer->next()) {
            seen << outer->value(0).toInt();
            SqliteStatement inner = statements.prepare(sql);
            QVERIFY(inner && inner->exec());
            QCOMPARE(column(*inner), (QList<int>{1, 2, 3}));
        }
        QCOMPARE(seen, (QList<int>{1, 2, 3}));
        QCOMPARE(statements.size(), size_t(1));
    }

    // A read left unfinished and let go must not keep its snapshot: another
    // connection's write can be folded into the database and the log
    // emptied.
    void unfinishedReadLetGoReleasesTheLog()
    {
        SqliteStatements statements(QStringLiteral("kept"));
        {
            SqliteStatement query = statements.prepare(QStringLiteral("SELECT x FROM t ORDER BY x"));
            QVERIFY(query && query->exec() && query->next());
        }
        {
            QSqlDatabase other
                = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            other.setDatabaseName(m_path);
            QVERIFY(other.open());
            QSqlQuery write(other);
            QVERIFY(write.exec(QStringLiteral("INSERT INTO t VALUES (4)")));
            QSqlQuery checkpoint(other);
            QVERIFY(checkpoint.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")) && checkpoint.next());
            QCOMPARE(checkpoint.value(0).toInt(), 0); // not blocked by a reader
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
    }

    void textsPastTheCapacityStillRun()
    {
        SqliteStatements statements(QStringLiteral("kept"));
        for (int i = 0; i < int(SqliteStatements::Capacity) + 20; ++i) {
            SqliteStatement query = statements.prepare(QStringLiteral("SELECT %1").arg(i));
            QVERIFY(query && query->exec() && query->next());
            QCOMPARE(query->value(0).toInt(), i);
        }
        QCOMPARE(statements.size(), SqliteStatements::Capacity);
    }
};

QTEST_GUILESS_MAIN(TestServerStatements)
#include "test_server_statements.moc"
