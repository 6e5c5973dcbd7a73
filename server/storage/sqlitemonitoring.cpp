// Monitoring in the SQLite store: the progress figures, read from the counts
// the marking keeps (mk_marker_totals, mk_marker_speed, mk_marker_spread)
// and from the queue and holds of papers still to mark, never by walking
// the marks.
#include "server/storage/sqlitestorage.h"

#include <algorithm>
#include <cmath>

namespace moheng::server {

// Gathers the progress of one project's groups, or of one subject's groups when subject is not
// empty, plus the exception counts per subject; if either query fails, the whole result is
// nullopt.
std::optional<ProjectProgress> SqliteStorage::projectProgress(const QString &project, const QString &subject)
{
    // The filter adds one placeholder and values gets the subject after the project, so both
    // queries below bind their arguments in the same order.
    const QString subjectFilter = subject.isEmpty() ? QString() : QStringLiteral(" AND g.subject = ?");
    QVariantList values{project};
    if (!subject.isEmpty())
        values << subject;
    // A first-pass paper of a double-marked group still needs two marks.
    auto groups = run(QStringLiteral("SELECT g.id, g.subject, g.name, g.page_key,"
                                     " (SELECT coalesce(sum(t.marks), 0) FROM mk_marker_totals t"
                                     " WHERE t.group_id = g.id),"
                                     " (SELECT coalesce(sum(CASE WHEN q.pass = 1 AND g.double_marking = 1"
                                     " THEN 2 ELSE 1 END), 0) FROM mk_queue q WHERE q.group_id = g.id)"
                                     " + (SELECT coalesce(sum(CASE WHEN h.pass = 1 AND g.double_marking = 1"
                                     " THEN 2 ELSE 1 END), 0) FROM mk_holds h WHERE h.group_id = g.id"
                                     " AND h.reported = 0)"
                                     " FROM mk_groups g WHERE g.project = ?")
            + subjectFilter + QStringLiteral(" ORDER BY g.id"),
        values);
    if (!groups)
        return std::nullopt;
    ProjectProgress progress;
    QList<GroupProgress> inOrder;
    while (groups->next()) {
        GroupProgress group;
        group.id = groups->value(0).toLongLong();
        group.subject = groups->value(1).toString();
        group.name = groups->value(2).toString();
        group.pageKey = groups->value(3).toString();
        // marked sums every marker's count in mk_marker_totals for the group, and left adds queued
        // papers to held papers not yet reported; for example, 3 queued first-pass papers and 1
        // held second-pass paper in a double-marked group give 3×2 + 1 = 7.
        group.marked = groups->value(4).toLongLong();
        group.left = groups->value(5).toLongLong();
        inOrder << group;
    }
    // Subjects in the order of their first group, each subject's groups together.
    QStringList subjects;
    // Rows come sorted by id, so subjects are listed by their lowest group id; for example, groups
    // 1 Maths, 2 Physics and 3 Maths come out as Maths 1, 3, then Physics 2.
    for (const GroupProgress &group : std::as_const(inOrder)) {
        if (!subjects.contains(group.subject))
            subjects << group.subject;
    }
    for (const QString &name : std::as_const(subjects)) {
        for (const GroupProgress &group : std::as_const(inOrder)) {
            if (group.subject == name)
                progress.groups << group;
        }
    }
    // Subjects without any exception get no entry here, and the order follows each subject's
    // lowest group id among its groups that have exceptions.
    auto exceptions = run(QStringLiteral("SELECT g.subject, count(*) FROM mk_exceptions e"
                                         " JOIN mk_groups g ON g.id = e.group_id WHERE g.project = ?")
            + subjectFilter + QStringLiteral(" GROUP BY g.subject ORDER BY min(g.id)"),
        values);
    if (!exceptions)
        return std::nullopt;
    while (exceptions->next())
        progress.exceptions << SubjectExceptions{
            exceptions->value(0).toString(), exceptions->value(1).toLongLong()};
    return progress;
}

// The outer optional is empty only when the query fails, while the inner one is empty when no
// group has this project, subject and page key.
std::optional<std::optional<qint64>> SqliteStorage::groupId(
    const QString &project, const QString &subject, const QString &pageKey)
{
    auto query
        = run(QStringLiteral("SELECT id FROM mk_groups WHERE project = ? AND subject = ? AND page_key = ?"),
            {project, subject, pageKey});
    if (!query)
        return std::nullopt;
    // If several rows matched, only the first one returned is used.
    if (!query->next())
        return std::optional<qint64>();
    return std::optional<qint64>(query->value(0).toLongLong());
}

std::optional<QList<MarkerFigures>> SqliteStorage::markerFigures(qint64 groupId)
{
    // Only markers with at least one mark are listed, and the left joins keep a marker with no
    // account, speed or spread row, whose name and school then become empty strings and whose sums
    // become 0.
    auto query = run(
        QStringLiteral("SELECT t.marker, coalesce(a.full_name, ''), coalesce(a.school, ''), t.marks,"
                       " t.score_sum, coalesce(s.timed_marks, 0), coalesce(s.seconds_sum, 0),"
                       " coalesce(d.marks, 0), coalesce(d.score_sum, 0), coalesce(d.square_sum, 0)"
                       " FROM mk_marker_totals t LEFT JOIN accounts a ON a.name = t.marker"
                       " LEFT JOIN mk_marker_speed s ON s.group_id = t.group_id AND s.marker = t.marker"
                       " LEFT JOIN mk_marker_spread d ON d.group_id = t.group_id AND d.marker = t.marker"
                       " WHERE t.group_id = ? AND t.marks > 0 ORDER BY t.marker"),
        {groupId});
    if (!query)
        return std::nullopt;
    QList<MarkerFigures> figures;
    while (query->next()) {
        MarkerFigures marker;
        marker.marker = query->value(0).toString();
        marker.fullName = query->value(1).toString();
        marker.school = query->value(2).toString();
        marker.marks = query->value(3).toLongLong();
        // The WHERE clause keeps marks above 0, so the average is the score sum over marks; for
        // example, 45 over 3 gives 15.
        marker.average = query->value(4).toDouble() / marker.marks;
        const qint64 timed = query->value(5).toLongLong();
        // Time is averaged over timed marks only, which may be fewer than marks; for example, 120
        // seconds over 4 timed marks gives 30, and it is 0 when no mark was timed.
        marker.secondsPerPaper = timed > 0 ? query->value(6).toDouble() / timed : 0;
        // The spread from its own three sums, which the triggers on the marks
        // keep together: the mean of the squares less the square of the mean
        // (never below 0, which rounding could give).
        const qint64 spreadMarks = query->value(7).toLongLong();
        // For example, two marks of 4 and 6 give a score sum of 10 and a square sum of 52, so the
        // mean is 5, the variance is 26 − 25 = 1 and the spread is 1; with no spread marks, the
        // spread keeps its default.
        if (spreadMarks > 0) {
            const double mean = query->value(8).toDouble() / spreadMarks;
            const double variance = query->value(9).toDouble() / spreadMarks - mean * mean;
            marker.spread = std::sqrt(std::max(0.0, variance));
        }
        figures << marker;
    }
    return figures;
}

// Lists the group's assigned markers that have no totals row with marks above 0, sorted by name,
// with an empty school when there is no account.
std::optional<QList<AssignedMarker>> SqliteStorage::notStartedMarkers(qint64 groupId)
{
    auto query
        = run(QStringLiteral("SELECT a.marker, coalesce(acc.school, '') FROM mk_assignments a"
                             " LEFT JOIN accounts acc ON acc.name = a.marker WHERE a.group_id = ?"
                             " AND NOT EXISTS (SELECT 1 FROM mk_marker_totals t WHERE t.group_id = a.group_id"
                             " AND t.marker = a.marker AND t.marks > 0) ORDER BY a.marker"),
            {groupId});
    if (!query)
        return std::nullopt;
    QList<AssignedMarker> markers;
    while (query->next())
        markers << AssignedMarker{query->value(0).toString(), query->value(1).toString()};
    return markers;
}

} // namespace moheng::server
