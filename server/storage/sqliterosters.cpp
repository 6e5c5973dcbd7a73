// The examinee rosters of the SQLite store.
#include "server/storage/sqlitestorage.h"

#include <QSet>

namespace moheng::server {

namespace {

const QString ExamineeColumns
    = QStringLiteral("grade, exam_number, name, school, class_name, track, room, seat, electives");

// A null QString binds as SQL NULL; a field left empty is stored as ''.
QString text(const QString &value)
{
    return value.isNull() ? QStringLiteral("") : value;
}

Examinee examineeFrom(const QSqlQuery &query)
{
    Examinee e;
    e.grade = query.value(0).toString();
    e.examNumber = query.value(1).toString();
    e.name = query.value(2).toString();
    e.school = query.value(3).toString();
    e.className = query.value(4).toString();
    e.track = query.value(5).toInt();
    e.room = query.value(6).toString();
    e.seat = query.value(7).toString();
    e.electives = query.value(8).toString();
    return e;
}

} // namespace

AddResult SqliteStorage::addExaminees(const QList<Examinee> &examinees, QString *duplicateExamNumber)
{
    QString duplicate;
    QSet<QPair<QString, QString>> seen;
    for (const Examinee &e : examinees) {
        if (seen.contains({e.grade, e.examNumber})) {
            duplicate = e.examNumber;
            break;
        }
        seen.insert({e.grade, e.examNumber});
    }
    const bool added = duplicate.isEmpty() && inTransaction([&] {
        for (const Examinee &e : examinees) {
            auto existing = run(QStringLiteral("SELECT 1 FROM examinees WHERE grade = ? AND exam_number = ?"),
                {e.grade, e.examNumber});
            if (!existing)
                return false;
            if (existing->next()) {
                duplicate = e.examNumber;
                return false;
            }
            if (!run(QStringLiteral("INSERT INTO examinees (") + ExamineeColumns
                        + QStringLiteral(") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    {text(e.grade), text(e.examNumber), text(e.name), text(e.school), text(e.className),
                        e.track, text(e.room), text(e.seat), text(e.electives)}))
                return false;
        }
        return true;
    });
    if (duplicateExamNumber)
        *duplicateExamNumber = duplicate;
    return added ? AddResult::Added : !duplicate.isEmpty() ? AddResult::Duplicate : AddResult::Failed;
}

std::optional<int> SqliteStorage::examineeCount(const QString &grade)
{
    auto query = run(QStringLiteral("SELECT count(*) FROM examinees WHERE grade = ?"), {grade});
    if (!query || !query->next())
        return std::nullopt;
    return query->value(0).toInt();
}

std::optional<QList<Examinee>> SqliteStorage::examinees(const QString &grade, int offset, int limit)
{
    auto query = run(QStringLiteral("SELECT ") + ExamineeColumns
            + QStringLiteral(" FROM examinees WHERE grade = ? ORDER BY exam_number LIMIT ? OFFSET ?"),
        {grade, limit, offset});
    if (!query)
        return std::nullopt;
    QList<Examinee> list;
    while (query->next())
        list.append(examineeFrom(*query));
    return list;
}

std::optional<std::optional<Examinee>> SqliteStorage::examinee(
    const QString &grade, const QString &examNumber)
{
    auto query = run(QStringLiteral("SELECT ") + ExamineeColumns
            + QStringLiteral(" FROM examinees WHERE grade = ? AND exam_number = ?"),
        {grade, examNumber});
    if (!query)
        return std::nullopt;
    if (!query->next())
        return std::optional<Examinee>{};
    return std::optional<Examinee>{examineeFrom(*query)};
}

} // namespace moheng::server
