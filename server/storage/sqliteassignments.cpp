// The assignment model of the SQLite store: marking tasks with their quotas
// and arbitration flag, the teachers of a whole subject, the per-group
// quantities, the task check, and the assignments marking reads, rebuilt
// from those lists and the group marker lists whenever one changes.
#include "server/storage/sqlitestorage.h"

#include <QDateTime>
#include <QHash>
#include <QSet>

#include <QSqlQuery>
#include <algorithm>

namespace moheng::server {

namespace {

// A null QString binds as NULL; the columns hold empty text instead.
QString text(const QString &value)
{
    return value.isNull() ? QStringLiteral("") : value;
}

} // namespace

// Returns SQL text, not a value: the caller pastes it into a SELECT where the group alias is in
// scope. marker is pasted twice, so a "?" marker needs two bound values in a row, as quotaReached
// binds them. Example: with task quota 0 and group quantity 30, a plain marker gets nullif(0, 0) =
// NULL, then 30 from the CASE, so his quota is 30. The same account as arbitrator in that group
// gets NULL from the CASE, and coalesce falls to 0.
QString SqliteStorage::quotaExpression(const QString &group, const QString &marker)
{
    // The one quota rule: the account's own task quantity when above 0,
    // else for a marker (not an arbitrator) the group's per-marker quantity
    // when above 0, else 0 for none. group is an alias of mk_groups, marker
    // an expression naming the account.
    return QStringLiteral(
        "coalesce((SELECT nullif(t.quota, 0) FROM mk_tasks t WHERE t.project = %1.project"
        " AND t.subject = %1.subject AND t.group_name = %1.name AND t.account = %2),"
        " CASE WHEN EXISTS (SELECT 1 FROM mk_assignments x WHERE x.group_id = %1.id AND x.marker = %2"
        " AND x.arbitrator = 1) THEN NULL ELSE (SELECT nullif(q.quantity, 0) FROM group_quotas q"
        " WHERE q.project = %1.project AND q.subject = %1.subject AND q.group_name = %1.name) END, 0)")
        .arg(group, marker);
}

// Every caller here runs this inside inTransaction, so the delete and the insert land together;
// the && skips the insert when the delete fails. The six bound values are project and subject for
// each of the three sources. A subject marker joins every group of the subject, since that branch
// matches no group name. An account named twice in one group collapses under GROUP BY with
// max(arb): an arbitrator in the tasks who is also a subject marker stays an arbitrator. WHERE
// true lets SQLite read ON CONFLICT as the upsert clause rather than as a join condition.
bool SqliteStorage::refreshAssignments(const QString &project, const QString &subject)
{
    // Derived assignments of the subject's groups are made again from the
    // four lists; one set up directly (the demo's) takes the derived role
    // when a list names the same account.
    return run(QStringLiteral("DELETE FROM mk_assignments WHERE derived = 1 AND group_id IN"
                              " (SELECT id FROM mk_groups WHERE project = ? AND subject = ?)"),
               {project, subject})
        && run(QStringLiteral("INSERT INTO mk_assignments (group_id, marker, arbitrator, derived)"
                              " SELECT gid, marker, max(arb), 1 FROM ("
                              " SELECT g.id AS gid, t.account AS marker, t.arbitrator AS arb FROM mk_tasks t"
                              " JOIN mk_groups g ON g.project = t.project AND g.subject = t.subject AND "
                              "g.name = t.group_name"
                              " WHERE g.project = ? AND g.subject = ?"
                              " UNION ALL SELECT g.id, m.marker, 0 FROM group_markers m"
                              " JOIN mk_groups g ON g.project = m.project AND g.subject = m.subject AND "
                              "g.name = m.group_name"
                              " WHERE g.project = ? AND g.subject = ?"
                              " UNION ALL SELECT g.id, s.marker, 0 FROM subject_markers s"
                              " JOIN mk_groups g ON g.project = s.project AND g.subject = s.subject"
                              " WHERE g.project = ? AND g.subject = ?) AS chosen"
                              " WHERE true GROUP BY gid, marker"
                              " ON CONFLICT (group_id, marker) DO UPDATE SET arbitrator = "
                              "excluded.arbitrator, derived = 1"),
            {project, subject, project, subject, project, subject});
}

// Lists the project's tasks sorted by subject, group and account; std::nullopt only when the query
// fails, an empty list when the project has none.
std::optional<QList<MarkingTask>> SqliteStorage::tasks(const QString &project)
{
    auto query = run(QStringLiteral("SELECT account, subject, group_name, arbitrator, quota FROM mk_tasks"
                                    " WHERE project = ? ORDER BY subject, group_name, account"),
        {project});
    if (!query)
        return std::nullopt;
    QList<MarkingTask> list;
    while (query->next())
        list.append({query->value(0).toString(), query->value(1).toString(), query->value(2).toString(),
            query->value(3).toInt() != 0, query->value(4).toInt()});
    return list;
}

// Splits the project's stored subject text on semicolons, keeping its order. An unknown project
// gives an empty list, not std::nullopt. SkipEmptyParts drops empty entries, so "a;;b" gives two
// subjects.
std::optional<QStringList> SqliteStorage::projectSubjects(const QString &project)
{
    auto query = run(QStringLiteral("SELECT subjects FROM projects WHERE name = ?"), {project});
    if (!query)
        return std::nullopt;
    if (!query->next())
        return QStringList();
    return query->value(0).toString().split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

// Checks the whole list before writing anything: every subject must belong to the project, and no
// subject, group and account may appear twice; the first problem is refused with its 1-based row.
// Then, in one transaction, each account must be a marker account, the tasks are upserted, and
// assignments are rebuilt once per subject named. Any refusal or failure inside rolls all of it
// back. An empty list passes and saves nothing, with count 0.
TaskChange SqliteStorage::saveTasks(const QString &project, const QList<MarkingTask> &list)
{
    TaskChange change;
    const auto subjects = projectSubjects(project);
    // Without the subject list nothing is checked or written, and the change goes back as it was
    // constructed.
    if (!subjects)
        return change;
    QSet<QString> named;
    QHash<QString, int> seen;
    for (int i = 0; i < list.size(); ++i) {
        const MarkingTask &task = list[i];
        const QString row = QStringLiteral("第%1行 ").arg(i + 1);
        if (!subjects->contains(task.subject)) {
            change.result = TaskChange::Result::Refused;
            change.reason = row + QStringLiteral("项目%1没有科目%2").arg(project, task.subject);
            return change;
        }
        // The newline separator keeps apart keys that plain joining would merge, such as group "a"
        // with account "bc" and group "ab" with account "c".
        const QString key = task.subject + QLatin1Char('\n') + task.group + QLatin1Char('\n') + task.account;
        if (seen.contains(key)) {
            change.result = TaskChange::Result::Refused;
            // seen keeps the first row of each key: when rows 2 and 5 are alike, the refusal names
            // row 5 (i = 4) as a repeat of row 2.
            change.reason = row + QStringLiteral("与第%1行重复").arg(seen.value(key) + 1);
            return change;
        }
        seen.insert(key, i);
        // Each subject is collected once, so a subject with many rows is rebuilt only once below.
        named.insert(task.subject);
    }
    const bool done = inTransaction([&] {
        for (int i = 0; i < list.size(); ++i) {
            auto known = run(QStringLiteral("SELECT 1 FROM accounts WHERE name = ? AND role = ?"),
                {list[i].account, int(Role::Marker)});
            if (!known)
                return false;
            // An account that is missing or has another role refuses the list. Returning false
            // rolls back, and the Refused result set here survives the Failed branch below.
            if (!known->next()) {
                change.result = TaskChange::Result::Refused;
                change.reason = QStringLiteral("第%1行 %2不是阅卷账号").arg(i + 1).arg(list[i].account);
                return false;
            }
        }
        for (const MarkingTask &task : list) {
            // Added or changed; a task the list does not name stays (only a
            // reset removes tasks).
            if (!run(QStringLiteral(
                         "INSERT INTO mk_tasks (project, subject, group_name, account, arbitrator, quota)"
                         " VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (project, subject, group_name, account)"
                         " DO UPDATE SET arbitrator = excluded.arbitrator, quota = excluded.quota"),
                    {project, task.subject, task.group, task.account, int(task.arbitrator), task.quota}))
                return false;
        }
        for (const QString &subject : named) {
            if (!refreshAssignments(project, subject))
                return false;
        }
        return true;
    });
    if (done) {
        change.result = TaskChange::Result::Done;
        // count is the number of rows given, whether they changed or not.
        change.count = int(list.size());
    } else if (change.result != TaskChange::Result::Refused) {
        change.result = TaskChange::Result::Failed;
    }
    return change;
}

// Removes the tasks of one subject, or of every subject of the project when subject is empty or
// null. It then rebuilds the assignments of each subject that had tasks; count is the number of
// rows deleted.
TaskChange SqliteStorage::resetTasks(const QString &project, const QString &subject)
{
    TaskChange change;
    const bool done = inTransaction([&] {
        // The subjects are read before the delete, because afterwards no task row would name them.
        // text() turns a null subject into "", so the ? = '' test matches and the subject filter
        // falls away.
        auto subjects = textColumn(QStringLiteral("SELECT DISTINCT subject FROM mk_tasks WHERE project = ?"
                                                  " AND (? = '' OR subject = ?)"),
            {project, text(subject), text(subject)});
        if (!subjects)
            return false;
        auto removed
            = run(QStringLiteral("DELETE FROM mk_tasks WHERE project = ? AND (? = '' OR subject = ?)"),
                {project, text(subject), text(subject)});
        if (!removed)
            return false;
        change.count = removed->numRowsAffected();
        for (const QString &s : *subjects) {
            if (!refreshAssignments(project, s))
                return false;
        }
        return true;
    });
    change.result = done ? TaskChange::Result::Done : TaskChange::Result::Failed;
    return change;
}

std::optional<QList<GroupTaskFigures>> SqliteStorage::taskCheck(const QString &project)
{
    const auto subjects = projectSubjects(project);
    // The project's subject list sets the final order, so the whole check fails without it.
    if (!subjects)
        return std::nullopt;
    auto query = run(QStringLiteral("SELECT g.subject, g.name, g.paper_count,"
                                    " (SELECT count(*) FROM mk_assignments a WHERE a.group_id = g.id"
                                    " AND a.arbitrator = 0),"
                                    " (SELECT total(")
            + quotaExpression(QStringLiteral("g"), QStringLiteral("a.marker"))
            + QStringLiteral(") FROM mk_assignments a WHERE a.group_id = g.id AND a.arbitrator = 0)"
                             " FROM mk_groups g WHERE g.project = ? ORDER BY g.subject, g.id"),
        {project});
    if (!query)
        return std::nullopt;
    QList<GroupTaskFigures> figures;
    while (query->next()) {
        GroupTaskFigures row;
        row.subject = query->value(0).toString();
        row.group = query->value(1).toString();
        row.papers = query->value(2).toInt();
        row.accounts = query->value(3).toInt();
        row.assigned = int(query->value(4).toDouble());
        figures.append(row);
    }
    // The project's subject order, groups in the order they were made.
    std::stable_sort(
        figures.begin(), figures.end(), [&](const GroupTaskFigures &a, const GroupTaskFigures &b) {
            // A subject missing from the project's list has index -1 and sorts ahead of the listed
            // ones; stable_sort keeps the g.id order inside each subject.
            return subjects->indexOf(a.subject) < subjects->indexOf(b.subject);
        });
    return figures;
}

// Lists everyone assigned to one group, markers before arbitrators and by name within each, with
// school, subject and grade taken from the account. The LEFT JOIN and coalesce keep a marker with
// no account row, with empty fields. The quota column uses quotaExpression, so an arbitrator shows
// 0 unless his own task gives one.
std::optional<QList<GroupMarkerDetail>> SqliteStorage::groupMarkerDetails(
    const QString &project, const QString &subject, const QString &group)
{
    auto query = run(QStringLiteral("SELECT a.marker, coalesce(acc.school, ''), coalesce(acc.subject, ''),"
                                    " coalesce(acc.grade, ''), ")
            + quotaExpression(QStringLiteral("g"), QStringLiteral("a.marker"))
            + QStringLiteral(" FROM mk_assignments a JOIN mk_groups g ON g.id = a.group_id"
                             " LEFT JOIN accounts acc ON acc.name = a.marker"
                             " WHERE g.project = ? AND g.subject = ? AND g.name = ?"
                             " ORDER BY a.arbitrator, a.marker"),
        {project, subject, group});
    if (!query)
        return std::nullopt;
    QList<GroupMarkerDetail> details;
    while (query->next())
        details.append({query->value(0).toString(), query->value(1).toString(), query->value(2).toString(),
            query->value(3).toString(), query->value(4).toInt()});
    return details;
}

std::optional<QStringList> SqliteStorage::subjectMarkers(const QString &project, const QString &subject)
{
    // rowid follows insertion, and replaceSubjectMarkers deletes and re-inserts the whole list, so
    // the order is the one last saved.
    return textColumn(
        QStringLiteral("SELECT marker FROM subject_markers WHERE project = ? AND subject = ? ORDER BY rowid"),
        {project, subject});
}

// Every name is checked before anything changes, and all unknown names are gathered, not only the
// first; any unknown name makes the transaction return false and roll back. Otherwise the
// subject's list is replaced whole and assignments are rebuilt. An empty list therefore clears the
// subject markers and the assignments that only this list gave.
MarkerListChange SqliteStorage::replaceSubjectMarkers(
    const QString &project, const QString &subject, const QStringList &markers)
{
    MarkerListChange change;
    const bool done = inTransaction([&] {
        for (const QString &marker : markers) {
            auto known = run(QStringLiteral("SELECT 1 FROM accounts WHERE name = ? AND role = ?"),
                {marker, int(Role::Marker)});
            if (!known)
                return false;
            if (!known->next())
                change.unknown.append(marker);
        }
        if (!change.unknown.isEmpty())
            return false;
        if (!run(QStringLiteral("DELETE FROM subject_markers WHERE project = ? AND subject = ?"),
                {project, subject}))
            return false;
        for (const QString &marker : markers) {
            if (!run(
                    QStringLiteral("INSERT INTO subject_markers (project, subject, marker) VALUES (?, ?, ?)"),
                    {project, subject, marker}))
                return false;
        }
        return refreshAssignments(project, subject);
    });
    // Replaced only when the whole transaction committed; a failed lookup with no unknown names
    // gathered yet is Failed.
    change.result = done            ? MarkerListChange::Result::Replaced
        : !change.unknown.isEmpty() ? MarkerListChange::Result::UnknownMarkers
                                    : MarkerListChange::Result::Failed;
    return change;
}

// For each group of the subject, in creation order: name, paper count, non-arbitrator assignments
// and stored quantity. The quantity reads as 0 when the group has no group_quotas row.
std::optional<QList<GroupQuantity>> SqliteStorage::groupQuantities(
    const QString &project, const QString &subject)
{
    auto query
        = run(QStringLiteral("SELECT g.name, g.paper_count,"
                             " (SELECT count(*) FROM mk_assignments a WHERE a.group_id = g.id"
                             " AND a.arbitrator = 0),"
                             " coalesce((SELECT q.quantity FROM group_quotas q WHERE q.project = g.project"
                             " AND q.subject = g.subject AND q.group_name = g.name), 0)"
                             " FROM mk_groups g WHERE g.project = ? AND g.subject = ? ORDER BY g.id"),
            {project, subject});
    if (!query)
        return std::nullopt;
    QList<GroupQuantity> list;
    while (query->next())
        list.append({query->value(0).toString(), query->value(1).toInt(), query->value(2).toInt(),
            query->value(3).toInt()});
    return list;
}

// Upserts per-group quantities in one transaction; the first group that is not in this project and
// subject refuses and rolls back the ones before it. Assignments are not rebuilt, because
// quantities reach quotas only through quotaExpression, which reads them at query time. count is
// the number of pairs given.
TaskChange SqliteStorage::saveGroupQuantities(
    const QString &project, const QString &subject, const QList<QPair<QString, int>> &quantities)
{
    TaskChange change;
    const bool done = inTransaction([&] {
        for (const auto &[group, quantity] : quantities) {
            auto known = run(
                QStringLiteral("SELECT 1 FROM mk_groups WHERE project = ? AND subject = ? AND name = ?"),
                {project, subject, group});
            if (!known)
                return false;
            if (!known->next()) {
                change.result = TaskChange::Result::Refused;
                change.reason = QStringLiteral("题组%1不是%2的题组").arg(group, subject);
                return false;
            }
            if (!run(QStringLiteral("INSERT INTO group_quotas (project, subject, group_name, quantity)"
                                    " VALUES (?, ?, ?, ?) ON CONFLICT (project, subject, group_name)"
                                    " DO UPDATE SET quantity = excluded.quantity"),
                    {project, subject, group, quantity}))
                return false;
        }
        return true;
    });
    if (done) {
        change.result = TaskChange::Result::Done;
        change.count = int(quantities.size());
    } else if (change.result != TaskChange::Result::Refused) {
        change.result = TaskChange::Result::Failed;
    }
    return change;
}

// Creates marker accounts and gives each a task in the group, all in one transaction, then
// rebuilds the subject's assignments. A name already used by any account, of any role, stops the
// batch and rolls it all back, and the name comes back through takenName. takenName is written
// whenever it is given, so it is empty after success or any other failure. Each task has quota 0,
// so the group's per-marker quantity applies.
AddResult SqliteStorage::addGroupAccounts(const QList<QPair<TeacherRecord, QString>> &accounts,
    const QString &project, const QString &subject, const QString &group, QString *takenName)
{
    QString taken;
    // One timestamp serves the whole batch.
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    const bool added = inTransaction([&] {
        for (const auto &[teacher, hash] : accounts) {
            auto existing = run(QStringLiteral("SELECT 1 FROM accounts WHERE name = ?"), {teacher.name});
            if (!existing)
                return false;
            if (existing->next()) {
                taken = teacher.name;
                return false;
            }
            if (!run(QStringLiteral("INSERT INTO accounts (name, role, password_hash, created_at, full_name,"
                                    " title, subject, school, grade) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    {teacher.name, int(Role::Marker), hash, now, text(teacher.fullName), text(teacher.title),
                        text(teacher.subject), text(teacher.school), text(teacher.grade)}))
                return false;
            if (!run(QStringLiteral(
                         "INSERT INTO mk_tasks (project, subject, group_name, account, arbitrator, quota)"
                         " VALUES (?, ?, ?, ?, 0, 0)"),
                    {project, subject, group, teacher.name}))
                return false;
        }
        return refreshAssignments(project, subject);
    });
    if (takenName)
        *takenName = taken;
    // Duplicate only when a taken name caused the rollback; any other rollback is Failed.
    return added ? AddResult::Added : !taken.isEmpty() ? AddResult::Duplicate : AddResult::Failed;
}

} // namespace moheng::server
