// The progress reply's cost as marks pile up: the figures of a project (per
// group marked and left, per marker count, average, spread of scores and
// seconds per paper, markers not started) read from a store holding 10,000 marks and from one
// holding 1,000,000, each the best of several runs in the same process. The
// figures come from counts kept as marks are given, so the ratio of the
// larger to the smaller should stay near 1 (goal: at most 1.5).
#include "server/storage/sqlitestorage.h"

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace moheng::server;

namespace {

using Clock = std::chrono::steady_clock;

// Reaches the store's statement runner to fill it in bulk.
class BulkStorage : public SqliteStorage
{
public:
    bool exec(const QString &sql, const QVariantList &values = {}) { return bool(run(sql, values)); }
};

// One project of four groups, 40 markers each, marks papers spread over them;
// the marker totals and speeds are built the way the marking keeps them (the
// sums behind the spread by the store's own triggers on the marks).
bool fill(BulkStorage &storage, int marks)
{
    const int groups = 4;
    const int perGroup = marks / groups;
    for (int g = 1; g <= groups; ++g) {
        MarkingGroup group;
        group.project = QStringLiteral("bench");
        group.subject = QStringLiteral("数学");
        group.name = QStringLiteral("第%1题").arg(g);
        group.pageKey = QStringLiteral("k%1").arg(g);
        group.maxScore = QStringLiteral("10");
        group.step = QStringLiteral("0");
        group.smartSubmit = QStringLiteral("T");
        QStringList markers;
        for (int m = 0; m < 40; ++m)
            markers << QStringLiteral("t%1").arg(m);
        if (!storage.addMarkingGroup(group, {QByteArray(1, '\0')}, markers, {}))
            return false;
                if (!storage.exec(
                QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < ?)"
                               " INSERT INTO mk_papers (group_id, number, image) SELECT ?, i, x'00' FROM n"),
                {perGroup, group.id})
            || !storage.exec(
                QStringLiteral("INSERT INTO mk_marks (paper_id, pass, marker, score, score_value,"
                               " annotations, marked_at) SELECT id, 1, 't' || (number % 40), '5', 5, '',"
                               " 'then' FROM mk_papers WHERE group_id = ? AND number > 1"),
                {group.id})
            || !storage.exec(
                QStringLiteral("DELETE FROM mk_queue WHERE group_id = ? AND number > 1"), {group.id})
            || !storage.exec(QStringLiteral("UPDATE mk_groups SET paper_count = ? WHERE id = ?"), {perGroup, group.id})
            || !storage.exec(
                QStringLiteral("INSERT OR REPLACE INTO mk_marker_totals (group_id, marker, marks,"
                               " score_sum) SELECT ?, marker, count(*), total(score_value) FROM mk_marks"
                               " m JOIN mk_papers p ON p.id = m.paper_id WHERE p.group_id = ? GROUP BY"
                               " marker"),
                {group.id, group.id})
            || !storage.exec(
                QStringLiteral("INSERT OR REPLACE INTO mk_marker_speed (group_id, marker, timed_marks,"
                               " seconds_sum) SELECT group_id, marker, marks, marks * 12.5 FROM"
                               " mk_marker_totals WHERE group_id = ?"),
                {group.id}))
            return false;
    }
    return true;
}

// Best of runs: the whole set of progress figures one window asks for.
double timeProgress(BulkStorage &storage, int runs)
{
    double best = 1e9;
    for (int r = 0; r < runs; ++r) {
        const auto start = Clock::now();
        const auto progress = storage.projectProgress(QStringLiteral("bench"), QString());
        if (!progress)
            return -1;
        for (const GroupProgress &group : progress->groups) {
            if (!storage.markerFigures(group.id) || !storage.notStartedMarkers(group.id))
                return -1;
        }
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

} // namespace

int main()
{
    QTemporaryDir dir;
    double times[2] = {0, 0};
    const int sizes[2] = {10000, 1000000};
    for (int i = 0; i < 2; ++i) {
        BulkStorage storage;
        if (!storage.open(dir.filePath(QStringLiteral("bench%1.db").arg(i))) || !fill(storage, sizes[i])) {
            std::fprintf(stderr, "filling the store failed: %s\n", qPrintable(storage.lastError()));
            return 1;
        }
        times[i] = timeProgress(storage, 30);
        if (times[i] < 0) {
            std::fprintf(stderr, "reading the progress failed: %s\n", qPrintable(storage.lastError()));
            return 1;
        }
        std::printf("progress figures, %d marks: %.3f ms\n", sizes[i], times[i] * 1000);
    }
    std::printf("ratio 1,000,000 / 10,000 marks: %.2f (goal: at most 1.5)\n", times[1] / times[0]);
    return 0;
}
