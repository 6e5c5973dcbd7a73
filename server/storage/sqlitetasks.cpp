// Marking tasks of the SQLite store: the marker accounts the teacher lists
// offer, and each question group's markers.
#include "server/storage/sqlitestorage.h"

#include <QSqlQuery>

namespace moheng::server {

std::optional<QStringList> SqliteStorage::markerNames(const MarkerPlace &filter)
{
    // coalesce: an empty filter value may arrive as NULL.
    return textColumn(
        QStringLiteral("SELECT name FROM accounts WHERE role = ?"
                       " AND (coalesce(?, '') = '' OR school = ?) AND (coalesce(?, '') = '' OR grade = ?)"
                       " AND (coalesce(?, '') = '' OR subject = ?) ORDER BY name"),
        {int(Role::Marker), filter.school, filter.school, filter.grade, filter.grade, filter.subject,
            filter.subject});
}

std::optional<QList<MarkerPlace>> SqliteStorage::markerPlaces()
{
    auto query = run(QStringLiteral("SELECT DISTINCT school, grade, subject FROM accounts"
                                    " WHERE role = ? AND school <> '' ORDER BY school, grade, subject"),
        {int(Role::Marker)});
    if (!query)
        return std::nullopt;
    QList<MarkerPlace> places;
    while (query->next())
        places.append({query->value(0).toString(), query->value(1).toString(), query->value(2).toString()});
    return places;
}

std::optional<QStringList> SqliteStorage::groupMarkers(
    const QString &project, const QString &subject, const QString &group)
{
    auto saved = textColumn(QStringLiteral("SELECT marker FROM group_markers WHERE project = ? AND subject = ?"
                                           " AND group_name = ? ORDER BY rowid"),
        {project, subject, group});
    if (!saved || !saved->isEmpty())
        return saved;
    // A group whose list was never saved from the question-group dialog (the
    // demo's, an imported exam's) shows the markers marking it now.
    return textColumn(QStringLiteral("SELECT a.marker FROM mk_assignments a JOIN mk_groups g ON g.id = a.group_id"
                                     " WHERE g.project = ? AND g.subject = ? AND g.name = ? AND a.arbitrator = 0"
                                     " ORDER BY a.marker"),
        {project, subject, group});
}

MarkerListChange SqliteStorage::replaceGroupMarkers(
    const QString &project, const QString &subject, const QString &group, const QStringList &markers)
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
        if (!run(QStringLiteral(
                     "DELETE FROM group_markers WHERE project = ? AND subject = ? AND group_name = ?"),
                {project, subject, group}))
            return false;
        for (const QString &marker : markers) {
            if (!run(QStringLiteral("INSERT INTO group_markers (project, subject, group_name, marker) VALUES "
                                    "(?, ?, ?, ?)"),
                    {project, subject, group, marker}))
                return false;
        }
        // A group already on a saved template is marked by this list from now
        // on, with its tasks and the subject's teachers (its arbitrators
        // stay); a group not saved yet takes the list when its template is
        // saved (see saveTemplate).
        if (!run(QStringLiteral("DELETE FROM mk_assignments WHERE arbitrator = 0 AND derived = 0 AND group_id IN"
                                " (SELECT id FROM mk_groups WHERE project = ? AND subject = ? AND name = ?)"),
                {project, subject, group}))
            return false;
        return refreshAssignments(project, subject);
    });
    change.result = done            ? MarkerListChange::Result::Replaced
        : !change.unknown.isEmpty() ? MarkerListChange::Result::UnknownMarkers
                                    : MarkerListChange::Result::Failed;
    return change;
}

} // namespace moheng::server
