// The one quota rule on a real store, by a table: how many papers of a
// group of 6 one account is handed (and scores) before nothing more comes,
// for each way he is assigned (task, group marker list, subject teacher)
// with and without a task quantity and a group quantity. The rule: the
// task's quantity when above 0, else the group's when above 0, else none.
#include "server/storage/sqlitestorage.h"
#include "support/testdatabase.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QtTest>

using namespace moheng::server;

namespace {

constexpr int Papers = 6;

class SeedStorage : public SqliteStorage
{
public:
    bool exec(const QString &sql, const QVariantList &values = {}) { return bool(run(sql, values)); }
};

} // namespace

class TestServerQuota : public QObject
{
    Q_OBJECT

private slots:
    void handedOut_data()
    {
        QTest::addColumn<QString>("assignedBy"); // task, list, subject
        QTest::addColumn<int>("taskQuantity"); // for a task
        QTest::addColumn<int>("groupQuantity");
        QTest::addColumn<int>("papers");
        QTest::newRow("task, no quantities") << "task" << 0 << 0 << Papers;
        QTest::newRow("task quantity") << "task" << 3 << 0 << 3;
        QTest::newRow("task quantity wins over the group's") << "task" << 4 << 2 << 4;
        QTest::newRow("task without quantity takes the group's") << "task" << 0 << 2 << 2;
        QTest::newRow("task quantity above the papers") << "task" << 10 << 0 << Papers;
        QTest::newRow("marker list, group quantity") << "list" << 0 << 5 << 5;
        QTest::newRow("marker list, no quantity") << "list" << 0 << 0 << Papers;
        QTest::newRow("subject teacher, group quantity") << "subject" << 0 << 1 << 1;
        QTest::newRow("on the list with a task quantity") << "list+task" << 2 << 5 << 2;
    }
    void handedOut()
    {
        QFETCH(QString, assignedBy);
        QFETCH(int, taskQuantity);
        QFETCH(int, groupQuantity);
        QFETCH(int, papers);
        QTemporaryDir dir;
        SeedStorage storage;
        QVERIFY2(storage.open(testdb::freshDatabase(dir.path())), qPrintable(storage.lastError()));
        QVERIFY(storage.exec("INSERT INTO projects (position, id, name, grade, subjects, state)"
                             " VALUES (1, '1', 'P', '高二', '数学;', '考试中')"));
        QCOMPARE(
            storage.addAccount({"mk", Role::Marker, "x", QDateTime::currentDateTimeUtc()}), AddResult::Added);
        MarkingGroup group;
        group.project = "P";
        group.subject = "数学";
        group.name = "13";
        group.pageKey = "p13";
        group.maxScore = "10";
        group.step = "0";
        group.smartSubmit = "T";
        QVERIFY(storage.addMarkingGroup(group, QList<QByteArray>(Papers, QByteArray("img")), {}, {}));
        if (assignedBy.contains("task"))
            QCOMPARE(storage.saveTasks("P", {{"mk", "数学", "13", false, taskQuantity}}).result,
                TaskChange::Result::Done);
        if (assignedBy.contains("list"))
            QCOMPARE(storage.replaceGroupMarkers("P", "数学", "13", {"mk"}).result,
                MarkerListChange::Result::Replaced);
        if (assignedBy == "subject")
            QCOMPARE(storage.replaceSubjectMarkers("P", "数学", {"mk"}).result,
                MarkerListChange::Result::Replaced);
        QCOMPARE(storage.saveGroupQuantities("P", "数学", {{"13", groupQuantity}}).result,
            TaskChange::Result::Done);
        QVERIFY(storage.assignedGroup("mk", "P", "数学", "p13"));

        int handed = 0;
        for (int i = 0; i < Papers + 2; ++i) {
            const auto paper = storage.nextPaper(group, "mk", 1);
            QVERIFY(paper);
            if (!*paper)
                break;
            ++handed;
            QCOMPARE(storage.saveMark(group, "mk", 1, "5", 5, QString()), SaveMarkResult::Saved);
        }
        QCOMPARE(handed, papers);
        // Stopped at his quota he misses nothing: the end says 0.
        QCOMPARE(storage.papersHeldByOthers(group, "mk"), std::optional<int>(0));
    }
};

QTEST_GUILESS_MAIN(TestServerQuota)
#include "test_server_quota.moc"
