// What the quota rule costs the marking loop: papers handed out and scored
// through the store (nextPaper, then saveMark) in a group whose markers have
// no quota, against the same in a group whose markers each have a task with
// a quota (high enough never to stop them), the subject a group quantity,
// and the project 2,000 further tasks; both groups in one store, measured in
// the same run, best of three passes each, every pass in one batch (as the
// marking port commits together what arrives together). The quota is read
// for every paper handed out, so the ratio of the second to the first should
// stay near 1 (goal: at most 1.25).
#include "server/storage/sqlitestorage.h"

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace moheng::server;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Papers = 1500;
constexpr int Markers = 30;

class BulkStorage : public SqliteStorage
{
public:
    bool exec(const QString &sql, const QVariantList &values = {}) { return bool(run(sql, values)); }
};

QString marker(int m)
{
    return QStringLiteral("t%1").arg(m);
}

// Seconds per paper for one pass over the group's papers, the markers
// taking turns; the marks are taken back afterwards so the next pass finds
// the group as it was.
double pass(BulkStorage &storage, const MarkingGroup &group)
{
    // One batch, as the marking port commits requests that arrive together:
    // the figures are the statements' cost, not the disk's.
    storage.beginBatch();
    const auto start = Clock::now();
    for (int i = 0; i < Papers; ++i) {
        const QString who = marker(i % Markers);
        const auto paper = storage.nextPaper(group, who, quint64(i % Markers + 1));
        if (!paper || !*paper
            || storage.saveMark(group, who, quint64(i % Markers + 1), QStringLiteral("5"), 5, QString())
                != SaveMarkResult::Saved) {
            std::fprintf(stderr, "marking failed: %s\n", qPrintable(storage.lastError()));
            return -1;
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    storage.commitBatch();
    storage.exec(QStringLiteral(
                     "DELETE FROM mk_marks WHERE paper_id IN (SELECT id FROM mk_papers WHERE group_id = ?)"),
        {group.id});
    storage.exec(QStringLiteral("DELETE FROM mk_marker_totals WHERE group_id = ?"), {group.id});
    storage.exec(QStringLiteral("DELETE FROM mk_handouts"));
    storage.exec(QStringLiteral("INSERT INTO mk_queue (group_id, pass, number, paper_id)"
                                " SELECT group_id, 1, number, id FROM mk_papers WHERE group_id = ?"),
        {group.id});
    return seconds / Papers;
}

} // namespace

int main()
{
    QTemporaryDir dir;
    BulkStorage storage;
    if (!storage.open(dir.filePath(QStringLiteral("bench.db")))) {
        std::fprintf(stderr, "cannot open the store: %s\n", qPrintable(storage.lastError()));
        return 1;
    }
    storage.exec(QStringLiteral("INSERT INTO projects (position, id, name, grade, subjects, state)"
                                " VALUES (1, '1', 'bench', '高二', '数学;', '考试中')"));
    QStringList markers;
    for (int m = 0; m < Markers + 2000; ++m) {
        storage.exec(
            QStringLiteral(
                "INSERT INTO accounts (name, role, password_hash, created_at) VALUES (?, 0, 'x', 'now')"),
            {marker(m)});
        if (m < Markers)
            markers << marker(m);
    }
    QList<MarkingGroup> groups;
    for (const QString &name : {QStringLiteral("plain"), QStringLiteral("quota")}) {
        MarkingGroup group;
        group.project = QStringLiteral("bench");
        group.subject = QStringLiteral("数学");
        group.name = name;
        group.pageKey = name;
        group.maxScore = QStringLiteral("10");
        group.step = QStringLiteral("0");
        group.smartSubmit = QStringLiteral("T");
        if (!storage.addMarkingGroup(group, QList<QByteArray>(Papers, QByteArray(64, 'p')), markers, {}))
            return 1;
        groups << group;
    }
    // The second group's markers get tasks with a quota; the project has
    // 2,000 more tasks in a group nobody marks here.
    QList<MarkingTask> tasks;
    for (int m = 0; m < Markers; ++m)
        tasks.append({marker(m), QStringLiteral("数学"), QStringLiteral("quota"), false, Papers});
    for (int m = Markers; m < Markers + 2000; ++m)
        tasks.append({marker(m), QStringLiteral("数学"), QStringLiteral("elsewhere"), false, 10});
    if (storage.saveTasks(QStringLiteral("bench"), tasks).result != TaskChange::Result::Done
        || storage
                .saveGroupQuantities(
                    QStringLiteral("bench"), QStringLiteral("数学"), {{QStringLiteral("quota"), 7}})
                .result
            != TaskChange::Result::Done) {
        std::fprintf(stderr, "cannot store the tasks: %s\n", qPrintable(storage.lastError()));
        return 1;
    }
    double plain = 1e9, quota = 1e9;
    for (int run = 0; run < 3; ++run) {
        plain = std::min(plain, pass(storage, groups[0]));
        quota = std::min(quota, pass(storage, groups[1]));
    }
    if (plain <= 0 || quota <= 0)
        return 1;
    std::printf("papers per pass %d, markers %d\n", Papers, Markers);
    std::printf("no quota:   %.1f us per paper\n", plain * 1e6);
    std::printf("with quota: %.1f us per paper\n", quota * 1e6);
    std::printf("ratio %.2f (goal: at most 1.25)\n", quota / plain);
    return 0;
}
