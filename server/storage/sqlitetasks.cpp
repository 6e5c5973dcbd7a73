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
    return textColumn(QStringLiteral("SELECT marker FROM group_markers WHERE project = ? AND subject = ?"
                                     " AND group_name = ? ORDER BY rowid"),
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
        return true;
    });
    change.result = done            ? MarkerListChange::Result::Replaced
        : !change.unknown.isEmpty() ? MarkerListChange::Result::UnknownMarkers
                                    : MarkerListChange::Result::Failed;
    return change;
}

} // namespace moheng::server
