// Grades, subjects, streams, the subject-stream association and projects of
// the SQLite store. Every list is replaced whole inside one transaction.
#include "server/storage/sqlitestorage.h"

namespace moheng::server {

namespace {

// Table names come from this fixed map, never from a request.
QString tableOf(NameList list)
{
    switch (list) {
    case NameList::Grades:
        return QStringLiteral("grades");
    case NameList::Subjects:
        return QStringLiteral("subjects");
    case NameList::Streams:
        return QStringLiteral("streams");
    }
    return QStringLiteral("grades");
}

} // namespace

std::optional<QStringList> SqliteStorage::nameList(NameList list)
{
    return textColumn(QStringLiteral("SELECT name FROM %1 ORDER BY position").arg(tableOf(list)));
}

bool SqliteStorage::replaceNameList(NameList list, const QStringList &names)
{
    const QString table = tableOf(list);
    return inTransaction([&] {
        if (!run(QStringLiteral("DELETE FROM %1").arg(table)))
            return false;
        for (int i = 0; i < names.size(); ++i) {
            if (!run(QStringLiteral("INSERT INTO %1 (position, name) VALUES (?, ?)").arg(table),
                    {i, names.at(i)}))
                return false;
        }
        return true;
    });
}

std::optional<QStringList> SqliteStorage::subjectStreams(const QString &subject)
{
    return textColumn(
        QStringLiteral("SELECT stream FROM subject_streams WHERE subject = ? ORDER BY position"), {subject});
}

bool SqliteStorage::replaceSubjectStreams(const QString &subject, const QStringList &streams)
{
    return inTransaction([&] {
        if (!run(QStringLiteral("DELETE FROM subject_streams WHERE subject = ?"), {subject}))
            return false;
        for (int i = 0; i < streams.size(); ++i) {
            if (!run(QStringLiteral(
                         "INSERT INTO subject_streams (subject, position, stream) VALUES (?, ?, ?)"),
                    {subject, i, streams.at(i)}))
                return false;
        }
        return true;
    });
}

std::optional<QList<ProjectRecord>> SqliteStorage::projects()
{
    auto query
        = run(QStringLiteral("SELECT id, name, grade, subjects, state FROM projects ORDER BY position"));
    if (!query)
        return std::nullopt;
    QList<ProjectRecord> records;
    while (query->next()) {
        records.append({query->value(0).toString(), query->value(1).toString(), query->value(2).toString(),
            query->value(3).toString(), query->value(4).toString()});
    }
    return records;
}

bool SqliteStorage::replaceProjects(const QList<ProjectRecord> &records)
{
    return inTransaction([&] {
        if (!run(QStringLiteral("DELETE FROM projects")))
            return false;
        for (int i = 0; i < records.size(); ++i) {
            const ProjectRecord &r = records.at(i);
            if (!run(QStringLiteral("INSERT INTO projects (position, id, name, grade, subjects, state)"
                                    " VALUES (?, ?, ?, ?, ?, ?)"),
                    {i, r.id, r.name, r.grade, r.subjects, r.state}))
                return false;
        }
        return true;
    });
}

} // namespace moheng::server
