// The store and the account rules on a real database (an SQLite file, or a
// PostgreSQL database in the *_postgresql run): schema migrations,
// durability settings, password hashing and the stored values.
#include "core/gbk.h"
#include "server/accounts/accounts.h"
#include "server/storage/migrations.h"
#include "server/storage/passwordhash.h"
#include "server/storage/sqlitestorage.h"
#include "support/testdatabase.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace moheng::server;

namespace {

// Reaches the store's own statement runner to look at its connection.
class ProbeStorage : public SqliteStorage
{
public:
    // Runs one statement through the store's own run() and returns the first column of its first
    // row. When the statement fails or gives no rows it returns an invalid QVariant, so a caller
    // can tell "no row" from a row holding a value with isValid().
    QVariant scalar(const QString &sql)
    {
        auto query = run(sql);
        return query && query->next() ? query->value(0) : QVariant();
    }
};

} // namespace

// Each test opens its own path from freshPath() and makes its own storage, so no test depends on
// the order of the others. Both back ends go through the same SqliteStorage class, with testdb
// deciding which one a path names.
class TestServerStorage : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so SQLite files made under it are removed with the
    // directory after the last test.
    QTemporaryDir m_dir;

    // The result is passed to open() as it stands. In the PostgreSQL run it is a connection URL,
    // which refusesAFileThatIsNoDatabase rewrites by its last path segment.
    QString freshPath() { return testdb::freshDatabase(m_dir.path()); }

private slots:
    // Runs once before every other slot; a non-empty reason from testdb skips the whole class
    // rather than failing each test.
    void initTestCase()
    {
        const QString unavailable = testdb::unavailableReason();
        if (!unavailable.isEmpty())
            QSKIP(qPrintable(unavailable));
    }

    // Versions must be 1, 2, 3 and on, with no gap. Other tests compare schemaVersion() with the
    // last entry's version and count schema_migrations rows against the list's size, and both only
    // agree when each version equals its position plus one.
    void migrationsAreNumberedInOrder()
    {
        const QList<Migration> &migrations = sqliteMigrations();
        QVERIFY(!migrations.isEmpty());
        for (int i = 0; i < migrations.size(); ++i) {
            QCOMPARE(migrations[i].version, i + 1);
            QVERIFY(!migrations[i].statements.isEmpty());
        }
    }

    // Opens the same path twice. The first open must bring the schema to the last version and set
    // the durability options; the second must find every version recorded and the setting written
    // before still there.
    void opensDurablyAndMigratesOnce()
    {
        const QString path = freshPath();
        {
            // The block ends the first storage before the second one opens the same path.
            ProbeStorage storage;
            QVERIFY2(storage.open(path), qPrintable(storage.lastError()));
            QCOMPARE(storage.schemaVersion(), sqliteMigrations().constLast().version);
            // Durability is checked per back end: synchronous_commit on for PostgreSQL; for
            // SQLite, WAL journaling, synchronous at 2 and foreign keys enforced.
            if (testdb::usesPostgres()) {
                QCOMPARE(storage.scalar("SHOW synchronous_commit").toString(), QStringLiteral("on"));
            } else {
                QCOMPARE(storage.scalar("PRAGMA journal_mode").toString(), QStringLiteral("wal"));
                QCOMPARE(storage.scalar("PRAGMA synchronous").toInt(), 2); // FULL
                QCOMPARE(storage.scalar("PRAGMA foreign_keys").toInt(), 1);
            }
            // Written through the first storage, so reading it back after reopening shows the
            // write reached the database and did not stay on a connection.
            QVERIFY(storage.setSetting("k", "v"));
        }
        ProbeStorage again;
        QVERIFY2(again.open(path), qPrintable(again.lastError()));
        // A second open that applied migrations again would change this count or fail. Equal to
        // the list size means each version was recorded once.
        QCOMPARE(again.scalar("SELECT COUNT(*) FROM schema_migrations").toInt(), sqliteMigrations().size());
        QCOMPARE(again.setting("k"), std::optional<QString>("v"));
    }

    // A database that lacks a migration below its highest one (a copy
    // restored by hand, a migration that was added late) still gets it
    // when it is opened.
    void lateMigrationRunsBelowTheHighest()
    {
        const QString path = freshPath();
        {
            // The first open builds the whole schema, including the examinees table that the test
            // treats as migration 7's.
            SqliteStorage storage;
            QVERIFY2(storage.open(path), qPrintable(storage.lastError()));
        }
        // On PostgreSQL the script goes through testdb::query. The trailing SELECT gives back a
        // known word, so the comparison shows the script ran to its end.
        if (testdb::usesPostgres()) {
            // As if migration 7 had not been there when the others ran.
            const QString dropped = testdb::query(path,
                "DROP TABLE examinees; DELETE FROM schema_migrations"
                " WHERE version = 7; SELECT 'dropped'");
            QCOMPARE(dropped, QStringLiteral("dropped"));
        } else {
            // A plain Qt connection named "late", separate from the store's, drops the table and
            // deletes the record of version 7, while the higher versions stay recorded.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "late");
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery query(db);
            // As if migration 7 had not been there when the others ran.
            QVERIFY(query.exec("DROP TABLE examinees"));
            QVERIFY(query.exec("DELETE FROM schema_migrations WHERE version = 7"));
        }
        // The handle db has gone out of scope with its branch, so the named connection can be
        // removed without Qt reporting it as still in use.
        QSqlDatabase::removeDatabase("late");
        ProbeStorage again;
        QVERIFY2(again.open(path), qPrintable(again.lastError()));
        // Version 7 is recorded again although higher versions were already there, so open()
        // checks each version of the list rather than only those above the highest.
        QCOMPARE(again.scalar("SELECT count(*) FROM schema_migrations WHERE version = 7").toInt(), 1);
        // The recreated table is empty, and the catalog shows exactly one table of that name on
        // either back end.
        QCOMPARE(again.scalar("SELECT count(*) FROM examinees").toInt(), 0);
        QCOMPARE(again
                     .scalar(testdb::usesPostgres()
                             ? "SELECT count(*) FROM information_schema.tables WHERE table_name = 'examinees'"
                             : "SELECT count(*) FROM sqlite_master WHERE name = 'examinees'")
                     .toInt(),
            1);
    }

    // A database marked under the schema before the marking queue: the
    // queue, the totals, the holds and the exceptional papers are built
    // from what it holds, and handing out goes on where it stood.
    void markingQueueBuiltFromExistingMarks()
    {
        if (testdb::usesPostgres())
            QSKIP("builds a database of an old SQLite schema; PostgreSQL databases begin at the current one");
        const QString path = freshPath();
        {
            // Builds the schema of version 5 by running migrations 1 to 5's own statements on a
            // bare connection. Each one is recorded in schema_migrations, so open() later finds
            // them done and applies only what follows.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "schema5");
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(query.exec("CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY NOT NULL,"
                               " description TEXT NOT NULL, applied_at TEXT NOT NULL)"));
            for (const Migration &migration : sqliteMigrations()) {
                // The list is in version order, as migrationsAreNumberedInOrder checks, so
                // breaking at the first version above 5 stops after exactly five.
                if (migration.version > 5)
                    break;
                for (const QString &statement : migration.statements)
                    QVERIFY2(query.exec(statement), qPrintable(query.lastError().text()));
                QVERIFY(query.exec(QStringLiteral("INSERT INTO schema_migrations VALUES (%1, 'old', 'then')")
                                       .arg(migration.version)));
            }
            // Rows in the old layout. Group 1 is marked once, with papers 1 to 4. Group 2 is
            // marked twice with gap 3, with papers 5 to 7. Paper 1 has one mark; paper 5 has marks
            // 2 and 9, which are 7 apart; paper 6 has only t1's first mark. t2 holds paper 2, and
            // t1 reported paper 3 twice.
            const QStringList data = {
                // Group 1 marked once, group 2 twice with arbitration above 3 apart.
                "INSERT INTO mk_groups VALUES (1, 'p', 's', 'g1', 'k1', '10', '0', 'T', '', '', 0, 0)",
                "INSERT INTO mk_groups VALUES (2, 'p', 's', 'g2', 'k2', '10', '0', 'T', '', '', 1, 3)",
                "INSERT INTO mk_papers (id, group_id, number, image) VALUES (1, 1, 1, x'00'), (2, 1, 2, "
                "x'00'),"
                " (3, 1, 3, x'00'), (4, 1, 4, x'00'), (5, 2, 1, x'00'), (6, 2, 2, x'00'), (7, 2, 3, x'00')",
                "INSERT INTO mk_assignments VALUES (1, 't1', 0), (1, 't2', 0), (2, 't1', 0), (2, 't2', 0),"
                " (2, 't3', 1)",
                "INSERT INTO mk_marks (paper_id, pass, marker, score, score_value, annotations, marked_at) "
                "VALUES"
                " (1, 1, 't1', '4', 4, '', 'then'), (5, 1, 't1', '2', 2, '', 'then'),"
                " (5, 2, 't2', '9', 9, '', 'then'), (6, 1, 't1', '5', 5, '', 'then')",
                "INSERT INTO mk_holds VALUES ('t2', 1, 2, 1)",
                "INSERT INTO mk_exceptions (paper_id, marker, reported_at) VALUES (3, 't1', 'a'), (3, 't1', "
                "'b')",
            };
            for (const QString &statement : data)
                QVERIFY2(query.exec(statement), qPrintable(query.lastError().text()));
            db.close();
        }
        QSqlDatabase::removeDatabase("schema5");

        ProbeStorage storage;
        QVERIFY2(storage.open(path), qPrintable(storage.lastError()));
        // Folds a query's column x into one space-joined string, so each derived table is compared
        // against a single literal.
        const auto column = [&](const QString &sql) {
            return storage.scalar("SELECT group_concat(x, ' ') FROM (" + sql + ")").toString();
        };
        // Traced from the data for group 2. Number 1 (paper 5) has marks 9 and 2, whose difference
        // 7 exceeds the gap 3, so it waits for pass 3. Number 2 (paper 6) has only t1's mark, so
        // it waits for pass 2 with first_marker t1. Number 3 (paper 7) waits for pass 1. In group
        // 1, numbers 3 and 4 wait for their only mark.
        QCOMPARE(column("SELECT group_id || '/' || pass || '/' || number || first_marker AS x FROM mk_queue"
                        " ORDER BY group_id, pass, number"),
            QString("1/1/3 1/1/4 2/1/3 2/2/2t1 2/3/1"));
        // Per group and marker, the count and sum. t1 has one mark of 4 in group 1 and two marks
        // in group 2, 2 + 5 = 7. t2 has the single mark 9. Sums print as reals, so 4 shows as 4.0.
        QCOMPARE(column("SELECT group_id || '/' || marker || '=' || marks || ':' || score_sum AS x"
                        " FROM mk_marker_totals ORDER BY group_id, marker"),
            QString("1/t1=1:4.0 2/t1=2:7.0 2/t2=1:9.0"));
        // The hold on paper 2 is kept with no connection; coalesce prints that null as '-'.
        QCOMPARE(column("SELECT marker || '@' || paper_id || coalesce(connection, '-') AS x FROM mk_holds"),
            QString("t2@2-"));
        // The two reports of paper 3 by t1 become one row carrying pass 1 and group 1, and it
        // keeps the time 'a' of the two.
        QCOMPARE(
            column("SELECT paper_id || '/' || marker || '/' || pass || '/' || group_id || '/' || reported_at"
                   " AS x FROM mk_exceptions"),
            QString("3/t1/1/1/a"));
        // paper_count is filled from the stored papers: 4 in group 1, 3 in group 2.
        QCOMPARE(column("SELECT paper_count AS x FROM mk_groups ORDER BY id"), QString("4 3"));

        // Handing out goes on from the queue: t3 arbitrates paper 1 of
        // group 2, t1 gets the first mark of paper 3, t2 the second mark of
        // paper 2, and then t1 has nothing left: only second marks remain,
        // of papers he marked first.
        MarkingGroup second;
        // Mirrors the stored row of group 2: double marking with arbitration gap 3.
        second.id = 2;
        second.doubleMarking = true;
        second.arbitrationGap = 3;
        // The result has two layers: the outer one for a working query, the inner one for a paper
        // handed out. t3 gets paper 5 for pass 3, together with both earlier scores, 2 and 9.
        auto handout = storage.nextPaper(second, "t3", 1);
        QVERIFY(handout && *handout);
        QCOMPARE((*handout)->paperId, 5);
        QCOMPARE((*handout)->pass, 3);
        QCOMPARE((*handout)->firstScore + "/" + (*handout)->secondScore, QString("2/9"));
        handout = storage.nextPaper(second, "t1", 3);
        QVERIFY(handout && *handout);
        QCOMPARE((*handout)->paperId, 7);
        QCOMPARE((*handout)->pass, 1);
        // Saves t1's first mark 8 on paper 7. After this, group 2's open work is the second marks
        // of papers 6 and 7, both first marked by t1.
        QCOMPARE(storage.saveMark(second, "t1", 3, "8", 8, QString()), SaveMarkResult::Saved);
        handout = storage.nextPaper(second, "t2", 2);
        QVERIFY(handout && *handout);
        QCOMPARE((*handout)->paperId, 6);
        QCOMPARE((*handout)->pass, 2);
        handout = storage.nextPaper(second, "t1", 3);
        // A working query with nothing to hand out leaves the inner optional empty.
        QVERIFY(handout && !*handout);
        // t1's marks in group 2 are now 2, 5 and 8: three marks, average 15 / 3 = 5.0.
        const auto counters = storage.markingCounters(second, "t1");
        QVERIFY(counters);
        QCOMPARE(counters->marked, 3);
        QCOMPARE(counters->average, 5.0);
    }

    // Records a version higher than any in the list. A later open must fail, and its error must
    // name that version.
    void refusesADatabaseFromANewerServer()
    {
        const QString path = freshPath();
        {
            ProbeStorage storage;
            QVERIFY(storage.open(path));
            // RETURNING gives the insert a row, so scalar() yields a valid value only when the
            // insert ran.
            QVERIFY(storage
                        .scalar("INSERT INTO schema_migrations VALUES (999, 'future', '2100-01-01') "
                                "RETURNING version")
                        .isValid());
        }
        SqliteStorage storage;
        QVERIFY(!storage.open(path));
        QVERIFY2(storage.lastError().contains("999"), qPrintable(storage.lastError()));
    }

    void refusesAFileThatIsNoDatabase()
    {
        // In the PostgreSQL run the target is a URL. Each of four targets must fail to open with
        // an error, and no error may show the password put into one of them.
        if (testdb::usesPostgres()) {
            // A database that does not exist, and URLs that name none.
            QString missing = freshPath();
            // Only the part after the last slash changes, so the host, port and user stay those of
            // the test server.
            missing.replace(QRegularExpression("/[^/]*$"), "/moheng_no_such_database");
            const QString password = QStringLiteral("s3cret-pw");
            QString withPassword = missing;
            // When the URL has no "postgres@" this replace changes nothing, and the two URLs are
            // the same.
            withPassword.replace("postgres@", "postgres:" + password + "@");
            for (const QString &url : {missing, withPassword, QStringLiteral("postgresql://127.0.0.1:1/"),
                     QStringLiteral("postgresql://127.0.0.1:1/a/b")}) {
                SqliteStorage storage;
                QVERIFY2(!storage.open(url), qPrintable(url));
                QVERIFY(!storage.lastError().isEmpty());
                QVERIFY2(!storage.lastError().contains(password), qPrintable(storage.lastError()));
            }
            return;
        }
        // 8192 bytes of 'x' cannot carry SQLite's file header, so open() must fail and leave an
        // error text.
        const QString path = freshPath();
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8192, 'x'));
        file.close();
        SqliteStorage storage;
        QVERIFY(!storage.open(path));
        QVERIFY(!storage.lastError().isEmpty());
    }

    void valuesAreStoredAsGiven()
    {
        SqliteStorage storage;
        QVERIFY(storage.open(freshPath()));
        // Values that would break a statement pasted together stay values.
        const QString tricky = QStringLiteral("x'); DROP TABLE accounts; --");
        // A second account with the same name is a duplicate whatever its role. The upper-cased
        // name is not found, so lookup is case-sensitive. setPasswordHash returns false for a name
        // with no account.
        QCOMPARE(storage.addAccount({tricky, Role::Manager, "h", {}}), AddResult::Added);
        QCOMPARE(storage.addAccount({tricky, Role::Marker, "h2", {}}), AddResult::Duplicate);
        const auto account = storage.findAccount(tricky);
        QVERIFY(account);
        QCOMPARE(account->role, Role::Manager);
        QCOMPARE(account->passwordHash, QStringLiteral("h"));
        QVERIFY(!storage.findAccount(tricky.toUpper()));
        QVERIFY(storage.setPasswordHash(tricky, "h3"));
        QVERIFY(!storage.setPasswordHash("nobody", "h3"));

        // A later save merges by key: key 1 keeps false and key 7 becomes true. Options are kept
        // apart per name, and clearServerOptions empties every name. Key 8 is refused and nothing
        // is stored.
        QVERIFY(storage.saveServerOptions("test", {{1, false}, {7, false}}));
        QVERIFY(storage.saveServerOptions("test", {{7, true}}));
        QVERIFY(storage.saveServerOptions("host.example", {{2, true}}));
        QCOMPARE(*storage.serverOptions("test"), (ServerOptionValues{{1, false}, {7, true}}));
        QVERIFY(storage.clearServerOptions());
        QVERIFY(storage.serverOptions("test")->isEmpty());
        QVERIFY(storage.serverOptions("host.example")->isEmpty());
        QVERIFY(!storage.saveServerOptions("test", {{8, true}})); // the schema refuses it too
        QVERIFY(storage.serverOptions("test")->isEmpty());

        const QDate day(2026, 3, 1);
        // Domains clash whatever their letter case. The school keeps the tricky text, and each
        // later server gets a higher number.
        QCOMPARE(storage.addHostedServer("a.example", tricky, day), AddResult::Added);
        QCOMPARE(storage.addHostedServer("A.EXAMPLE", "s", day), AddResult::Duplicate);
        QCOMPARE(storage.addHostedServer("b.example", "s", day), AddResult::Added);
        const auto servers = storage.hostedServers();
        QCOMPARE(servers->size(), 2);
        QCOMPARE(servers->at(0).domain, QStringLiteral("a.example"));
        QCOMPARE(servers->at(0).school, tricky);
        QCOMPARE(servers->at(0).createdOn, day);
        QVERIFY(servers->at(1).number > servers->at(0).number);
        QVERIFY(storage.releaseIdleResources());
    }

    void examineesAllOrNone()
    {
        SqliteStorage storage;
        QVERIFY(storage.open(freshPath()));
        // Only grade, number and name vary; the other fields are fixed, so comparing whole records
        // also checks that they were kept.
        auto person = [](const QString &grade, const QString &number, const QString &name) {
            return Examinee{grade, number, name, QStringLiteral("一中"), QStringLiteral("1班"), 7,
                QStringLiteral("01"), QStringLiteral("12"), QStringLiteral("物理A")};
        };
        QCOMPARE(storage.addExaminees({person("高二", "0002", "王芳"), person("高二", "0001", "李雷"),
                     person("高一", "0001", "韩梅梅")}),
            AddResult::Added);
        // Out parameter that receives the exam number that made a list fail.
        QString duplicate;
        // A repeat inside the list and a clash with a stored examinee both
        // refuse the whole list, naming the exam number.
        QCOMPARE(storage.addExaminees({person("高二", "0003", "a"), person("高二", "0003", "b")}, &duplicate),
            AddResult::Duplicate);
        QCOMPARE(duplicate, QStringLiteral("0003"));
        QCOMPARE(storage.addExaminees({person("高二", "0004", "a"), person("高二", "0002", "b")}, &duplicate),
            AddResult::Duplicate);
        QCOMPARE(duplicate, QStringLiteral("0002"));
        // Only the first two 高二 examinees are stored, and 0004 from a refused list is absent, so a
        // refusal leaves no rows behind.
        QCOMPARE(*storage.examineeCount("高二"), 2);
        QVERIFY(!storage.examinee("高二", "0004")->has_value());

        // Offset 0 and limit 100 give both rows in exam-number order, "0001" before "0002" though
        // it was added second; offset 1 gives one row.
        const auto page = storage.examinees("高二", 0, 100);
        QCOMPARE(page->size(), 2);
        QCOMPARE(page->at(0), person("高二", "0001", "李雷")); // exam-number order, every field kept
        QCOMPARE(storage.examinees("高二", 1, 100)->size(), 1);
        // examinee() also answers in two layers, query success and then found or not.
        QCOMPARE(storage.examinee("高一", "0001")->value().name, QStringLiteral("韩梅梅"));
    }

    // A roster goes to the database as one JSON text: every value comes
    // back as it went in, whatever JSON escapes or a GBK byte could look like.
    void examineeValuesTravelWhole()
    {
        SqliteStorage storage;
        QVERIFY(storage.open(freshPath()));
        // Characters only GBK has (its user areas map to private use), one
        // whose second byte is a backslash, and the euro of code page 936.
        const QString gbkOnly = moheng::fromGbk("\xAA\xA1\xA2\xE3\xFE\x50\x95\x5C\x80");
        // The bytes must round-trip exactly, so the string holds real characters and no
        // replacement marks that would compare equal after storage.
        QCOMPARE(moheng::toGbk(gbkOnly), QByteArray("\xAA\xA1\xA2\xE3\xFE\x50\x95\x5C\x80"));
        // One hazard each: quotes, backslashes, text shaped like JSON escapes or a JSON array,
        // control characters, a character outside the BMP with an ideographic space, placeholders
        // like %1 and ?, and a null string.
        const QStringList tricky = {
            QStringLiteral("O'Neil \"小\" 王"),
            QStringLiteral("C:\\班\\"),
            QStringLiteral("\\u0041 \\n \\\""),
            QStringLiteral("\"],[\"x\", 1]]"),
            gbkOnly,
            QStringLiteral("tab\there\nline\r\x01\x1f\x7f"),
            QStringLiteral("𠮷野家 ") + QChar(0x3000),
            QStringLiteral("%1 ?; -- '"),
            QString(),
        };
        QList<Examinee> list;
        for (int i = 0; i < tricky.size(); ++i) {
            const QString &t = tricky.at(i);
            // Every text field gets the same tricky text and the index as track. Exam numbers 5000
            // upward have equal length, so exam-number order is list order when the rows are read
            // back.
            list.append({QStringLiteral("高三"), QString::number(5000 + i), t, t, t, i, t, t, t});
        }
        QVERIFY2(storage.addExaminees(list) == AddResult::Added, qPrintable(storage.lastError()));
        const auto stored = storage.examinees(QStringLiteral("高三"), 0, 100);
        QVERIFY(stored);
        QCOMPARE(stored->size(), list.size());
        for (int i = 0; i < list.size(); ++i) {
            Examinee expected = list.at(i);
            if (expected.name.isNull()) // a value left out is stored empty
                expected.name = expected.school = expected.className = expected.room = expected.seat
                    = expected.electives = QStringLiteral("");
            QCOMPARE(stored->at(i), expected);
        }
        // A grade named with a quote is a grade like any other.
        QCOMPARE(storage.addExaminees({{QStringLiteral("高\"三\\"), QStringLiteral("1"),
                     QStringLiteral("李雷"), QStringLiteral("一中"), QStringLiteral("1班"), 1, {}, {}, {}}}),
            AddResult::Added);
        // A grade holding a quote and a backslash is stored and counted like any other.
        QCOMPARE(*storage.examineeCount(QStringLiteral("高\"三\\")), 1);
    }

    // Duplicates anywhere in a long list, the last row too, refuse the whole
    // list; an empty list stores nothing and is no failure.
    void examineeDuplicatesAtTheEnd()
    {
        SqliteStorage storage;
        QVERIFY(storage.open(freshPath()));
        // roster(first, count) gives count 高一 examinees numbered first, first + 1, and so on, with
        // track 1 + i % 2. For example, i = 1 gives track 2.
        const auto roster = [](int first, int count) {
            QList<Examinee> list;
            for (int i = 0; i < count; ++i)
                list.append(
                    {QStringLiteral("高一"), QString::number(first + i), QStringLiteral("考生%1").arg(i),
                        QStringLiteral("一中"), QStringLiteral("1班"), 1 + i % 2, {}, {}, {}});
            return list;
        };
        // Starts non-empty, so the checks below show that a success clears it.
        QString duplicate = QStringLiteral("left over");
        QCOMPARE(storage.addExaminees({}, &duplicate), AddResult::Added);
        QVERIFY(duplicate.isEmpty());
        // Stores numbers 1000 to 1499, which the refused lists below clash with.
        QCOMPARE(storage.addExaminees(roster(1000, 500), &duplicate), AddResult::Added);
        QVERIFY(duplicate.isEmpty());

        // The last row repeats the first of its own list.
        QList<Examinee> repeated = roster(2000, 500);
        // Row 499 repeats row 0, and the error names "2000".
        repeated.last().examNumber = repeated.first().examNumber;
        QCOMPARE(storage.addExaminees(repeated, &duplicate), AddResult::Duplicate);
        QCOMPARE(duplicate, QStringLiteral("2000"));
        // The last row is already stored.
        QList<Examinee> taken = roster(3000, 500);
        // "1499" is the last number of the stored roster(1000, 500).
        taken.last().examNumber = QStringLiteral("1499");
        QCOMPARE(storage.addExaminees(taken, &duplicate), AddResult::Duplicate);
        QCOMPARE(duplicate, QStringLiteral("1499"));
        // Both: the repeat within the list is named first, as the handler
        // names the rows of a repeat before it asks the store.
        taken.first().examNumber = QStringLiteral("3001");
        QCOMPARE(storage.addExaminees(taken, &duplicate), AddResult::Duplicate);
        QCOMPARE(duplicate, QStringLiteral("3001"));
        // Still 500: none of the three refused lists left a row, and "3000" from the last one is
        // absent.
        QCOMPARE(*storage.examineeCount(QStringLiteral("高一")), 500);
        QVERIFY(!storage.examinee(QStringLiteral("高一"), QStringLiteral("3000"))->has_value());
        // The same numbers in another grade are no duplicates.
        QList<Examinee> otherGrade = roster(1000, 500);
        for (Examinee &e : otherGrade)
            e.grade = QStringLiteral("高二");
        QCOMPARE(storage.addExaminees(otherGrade, &duplicate), AddResult::Added);
        QCOMPARE(*storage.examineeCount(QStringLiteral("高二")), 500);
        // "1001" is i = 1, so its track is 1 + 1 % 2 = 2.
        QCOMPARE(storage.examinee(QStringLiteral("高二"), QStringLiteral("1001"))->value().track, 2);
    }

    void logFoldedBackOutsideCommits()
    {
        if (testdb::usesPostgres())
            QSKIP("the write-ahead log file is SQLite's; PostgreSQL keeps its own log");
        // The server's connection never checkpoints inside a commit; the
        // checkpoint thread must still fold the log into the database, or
        // the log would grow for the whole exam.
        const QString path = freshPath();
        // 20000 examinees go in one addExaminees call. A -wal file above 1 MB shows the commit
        // went to the log. The main file growing by over 1 MB within 10000 ms, with no further
        // call, shows a checkpoint copied the log back.
        SqliteStorage storage;
        QVERIFY(storage.open(path));
        // The main file grows only when pages are copied into it from the log.
        const qint64 before = QFileInfo(path).size();
        QList<Examinee> many;
        for (int i = 0; i < 20000; ++i)
            many.append({QStringLiteral("高三"), QString::number(100000 + i), QStringLiteral("考生%1").arg(i),
                QStringLiteral("二中"), QStringLiteral("3班"), 1, {}, {}, {}});
        QVERIFY2(storage.addExaminees(many) == AddResult::Added, qPrintable(storage.lastError()));
        QVERIFY(QFileInfo(path + QStringLiteral("-wal")).size() > 1000000);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path).size() > before + 1000000, 10000);
    }

    void hashesPasswords()
    {
        const QString hash = hashPassword(QStringLiteral("密码&=1"));
        // The stored text begins with the scheme and the iteration count, separated by '$'. A hash
        // made with the default count needs no rehash, and one made with 1000 does.
        QVERIFY(hash.startsWith(QStringLiteral("pbkdf2-sha256$%1$").arg(DefaultPasswordIterations)));
        QVERIFY(verifyPassword(QStringLiteral("密码&=1"), hash));
        QVERIFY(!verifyPassword(QStringLiteral("密码&=2"), hash));
        QVERIFY(!verifyPassword(QString(), hash));
        // Two hashes of the same password differ, so each one carries its own salt.
        QVERIFY(hashPassword("same") != hashPassword("same")); // salted
        QVERIFY(!needsRehash(hash));
        QVERIFY(needsRehash(hashPassword("x", 1000)));
        // Each malformed stored value must fail verification: empty, the password stored as is, an
        // unknown scheme, zero iterations, and a salt that is not base64.
        for (const QString &broken :
            {QStringLiteral(""), QStringLiteral("907718"), QStringLiteral("md5$1$AAAA$AAAA"),
                QStringLiteral("pbkdf2-sha256$0$AAAAAAAAAAAAAAAAAAAAAA==$") + QString(44, 'A'),
                QStringLiteral("pbkdf2-sha256$10$!!$AAAA")}) {
            QVERIFY2(!verifyPassword("907718", broken), qPrintable(broken));
        }
        const QString generated = generatePassword();
        QCOMPARE(generated.size(), 16);
        QVERIFY(Accounts::isUsablePassword(generated));
    }

    void accountRules()
    {
        SqliteStorage storage;
        QVERIFY(storage.open(freshPath()));
        Accounts accounts(storage);
        QVERIFY(!accounts.hasDefaultPassword());
        // With no default password set, adding an account with the default fails.
        QCOMPARE(accounts.addWithDefaultPassword("t1", Role::Marker), AddResult::Failed);
        QVERIFY(accounts.setDefaultPassword("907718"));
        // Hashes are salted, so rehashing would change the stored text; an equal text after the
        // second call shows it was not rewritten.
        const QString storedDefault = *storage.setting("default_password_hash");
        QVERIFY(accounts.setDefaultPassword("907718"));
        QCOMPARE(*storage.setting("default_password_hash"), storedDefault); // unchanged when equal
        QCOMPARE(accounts.addWithDefaultPassword("t1", Role::Marker), AddResult::Added);
        QCOMPARE(accounts.addWithDefaultPassword("t1", Role::Marker), AddResult::Duplicate);
        QVERIFY(accounts.authenticate("t1", "907718"));
        QVERIFY(!accounts.authenticate("t1", "907719"));
        QVERIFY(!accounts.authenticate("t2", "907718"));

        using Change = Accounts::ChangeResult;
        // A wrong old password is reported as such. Two new passwords that the rule refuses leave
        // the old one in force, as the later authenticate calls show.
        QCOMPARE(accounts.changePassword("t1", "wrong", "newpass"), Change::WrongPassword);
        QCOMPARE(accounts.changePassword("t1", "907718", "ab"), Change::Refused);
        QCOMPARE(accounts.changePassword("t1", "907718", "a&b"), Change::Refused);
        QCOMPARE(accounts.changePassword("t1", "907718", "newpass"), Change::Changed);
        QVERIFY(accounts.authenticate("t1", "newpass"));
        QVERIFY(!accounts.authenticate("t1", "907718"));

        // A hash from fewer iterations is replaced at the next good login.
        QVERIFY(storage.setPasswordHash("t1", hashPassword("newpass", 1000)));
        QVERIFY(accounts.authenticate("t1", "newpass"));
        QVERIFY(!needsRehash(storage.findAccount("t1")->passwordHash));
        QVERIFY(accounts.authenticate("t1", "newpass"));
    }
};

// Runs the slots under a QCoreApplication, with no GUI needed.
QTEST_GUILESS_MAIN(TestServerStorage)
#include "test_server_storage.moc"
