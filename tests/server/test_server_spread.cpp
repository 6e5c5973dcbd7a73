// The spread of each marker's scores in the progress figures stays equal to
// the standard deviation of his stored marks, computed here straight from
// the marks, through every way a mark changes: given, changed in review,
// changed or sent back by quality sampling, a range sent back, a marker's
// data cleared, and a store made before the spread was kept (its marks
// counted when the store is opened).
#include "server/storage/sqlitestorage.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace moheng::server;

namespace {

class SeedStorage : public SqliteStorage
{
public:
    bool exec(const QString &sql, const QVariantList &values = {}) { return bool(run(sql, values)); }
    // "marker:spread" of each marker with marks, as the progress figures
    // give it and as the stored marks give it.
    QStringList kept(qint64 groupId)
    {
        QStringList rows;
        const auto figures = markerFigures(groupId);
        if (!figures)
            return {QStringLiteral("<failed: %1>").arg(lastError())};
        for (const MarkerFigures &marker : *figures)
            rows << marker.marker + u':' + QString::number(marker.spread, 'f', 4);
        return rows;
    }
    QStringList fromMarks(qint64 groupId)
    {
        QStringList rows;
        auto query
            = run(QStringLiteral("SELECT m.marker, avg(m.score_value), avg(m.score_value * m.score_value)"
                                 " FROM mk_marks m JOIN mk_papers p ON p.id = m.paper_id"
                                 " WHERE p.group_id = ? GROUP BY m.marker ORDER BY m.marker"),
                {groupId});
        while (query && query->next()) {
            const double mean = query->value(1).toDouble();
            const double spread = std::sqrt(std::max(0.0, query->value(2).toDouble() - mean * mean));
            rows << query->value(0).toString() + u':' + QString::number(spread, 'f', 4);
        }
        return rows;
    }
    qint64 markOf(const QString &marker, double score)
    {
        auto query = run(QStringLiteral("SELECT id FROM mk_marks WHERE marker = ? AND score_value = ?"
                                        " ORDER BY id LIMIT 1"),
            {marker, score});
        return query && query->next() ? query->value(0).toLongLong() : 0;
    }
};

bool give(SeedStorage &storage, const MarkingGroup &group, const QString &marker, quint64 connection,
    const QList<double> &scores)
{
    for (const double score : scores) {
        const auto paper = storage.nextPaper(group, marker, connection);
        if (!paper || !*paper
            || storage.saveMark(group, marker, connection, QString::number(score), score, QString())
                != SaveMarkResult::Saved)
            return false;
    }
    return true;
}

} // namespace

class TestServerSpread : public QObject
{
    Q_OBJECT

private slots:
    void spreadFollowsTheMarks()
    {
        QTemporaryDir dir;
        auto store = std::make_unique<SeedStorage>();
        SeedStorage &storage = *store;
        QVERIFY2(storage.open(dir.filePath("s.db")), qPrintable(storage.lastError()));
        MarkingGroup group;
        group.project = "P";
        group.subject = "数学";
        group.name = "13";
        group.pageKey = "p13";
        group.maxScore = "10";
        group.step = "0";
        group.smartSubmit = "T";
        QVERIFY(
            storage.addMarkingGroup(group, QList<QByteArray>(20, QByteArray("img")), {"a", "b", "c"}, {}));
        QVERIFY(give(storage, group, "a", 1, {0, 10, 0, 10}));
        QVERIFY(give(storage, group, "b", 2, {5, 6, 4, 5}));
        QVERIFY(give(storage, group, "c", 3, {7, 7, 7}));
        QCOMPARE(storage.kept(group.id), QStringList({"a:5.0000", "b:0.7071", "c:0.0000"}));
        QCOMPARE(storage.kept(group.id), storage.fromMarks(group.id));

        // b changes his last mark in review: 5 becomes 9.
        QVERIFY(storage.review(group, "b", ReviewMove::Last, std::nullopt));
        QCOMPARE(storage.rescore(group, "b", "9", 9, QString(), std::nullopt), SaveMarkResult::Saved);
        QCOMPARE(storage.kept(group.id), storage.fromMarks(group.id));
        // Sampling changes one of a's scores and sends one of c's back.
        QCOMPARE(
            storage.changeMarkScore(group.id, storage.markOf("a", 10), "3", 3, "m"), std::optional(true));
        QCOMPARE(storage.kept(group.id), storage.fromMarks(group.id));
        QCOMPARE(storage.sendMarkBack(group.id, storage.markOf("c", 7), "m"), std::optional(true));
        QCOMPARE(storage.kept(group.id), storage.fromMarks(group.id));
        // c marks again (the paper sent back among others), then b's scores
        // above 5 go back.
        QVERIFY(give(storage, group, "c", 3, {1, 2}));
        QCOMPARE(
            storage.sendMarksBack(group.id, "b", {ScoreCondition::Compare::Above, 5}, "m"), std::optional(2));
        QCOMPARE(storage.kept(group.id), storage.fromMarks(group.id));
        // a's data cleared: he is gone from the figures, and his next marks
        // start a spread of their own.
        QCOMPARE(storage.clearMarkerData(group.id, "a", "m"), std::optional(4));
        QCOMPARE(storage.kept(group.id), storage.fromMarks(group.id));
        QVERIFY(give(storage, group, "a", 1, {4, 8}));
        QCOMPARE(storage.kept(group.id), storage.fromMarks(group.id));
        QVERIFY(storage.kept(group.id).contains("a:2.0000"));

        // A store made before the spread was kept: the kept sums are taken
        // away and the store opened again counts them from the marks.
        const QStringList before = storage.kept(group.id);
        for (const char *trigger : {"mk_marks_spread_given", "mk_marks_spread_taken",
                 "mk_marks_spread_changed", "mk_groups_spread_gone"})
            QVERIFY(storage.exec(QStringLiteral("DROP TRIGGER %1").arg(QLatin1String(trigger))));
        QVERIFY(storage.exec("DROP TABLE mk_marker_spread"));
        QVERIFY(storage.exec("DELETE FROM schema_migrations WHERE description LIKE 'marker spread:%'"));
        store.reset();
        SeedStorage reopened;
        QVERIFY2(reopened.open(dir.filePath("s.db")), qPrintable(reopened.lastError()));
        QCOMPARE(reopened.kept(group.id), before);
    }
};

QTEST_GUILESS_MAIN(TestServerSpread)
#include "test_server_spread.moc"
