// The examinee rosters of the SQLite store.
#include "server/storage/sqlitestorage.h"

#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>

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
        const QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        // The exam numbers already in each grade of the list, read once per
        // grade: a roster of tens of thousands of rows then costs one insert
        // a row, prepared once.
        QSet<QString> grades;
        for (const Examinee &e : examinees)
            grades.insert(e.grade);
        QSet<QPair<QString, QString>> taken;
        for (const QString &grade : grades) {
            const auto numbers
                = textColumn(QStringLiteral("SELECT exam_number FROM examinees WHERE grade = ?"), {grade});
            if (!numbers)
                return false;
            for (const QString &number : *numbers)
                taken.insert({grade, number});
        }
        for (const Examinee &e : examinees) {
            if (taken.contains({e.grade, e.examNumber})) {
                duplicate = e.examNumber;
                return false;
            }
        }
        // Many rows a statement: each statement costs the same whatever its
        // rows, so a long roster goes in chunks.
        constexpr int ChunkRows = 100;
        const QString oneRow = QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?)");
        QSqlQuery chunk(db);
        int prepared = 0;
        for (qsizetype start = 0; start < examinees.size(); start += ChunkRows) {
            const int rows = int(qMin<qsizetype>(ChunkRows, examinees.size() - start));
            if (rows != prepared) {
                QStringList values(rows, oneRow);
                if (!chunk.prepare(sql(QStringLiteral("INSERT INTO examinees (") + ExamineeColumns
                        + QStringLiteral(") VALUES ") + values.join(QLatin1Char(','))))) {
                    fail(QStringLiteral("cannot prepare a statement"), chunk.lastError().text());
                    return false;
                }
                prepared = rows;
            }
            int at = 0;
            for (qsizetype i = start; i < start + rows; ++i) {
                const Examinee &e = examinees.at(i);
                chunk.bindValue(at++, text(e.grade));
                chunk.bindValue(at++, text(e.examNumber));
                chunk.bindValue(at++, text(e.name));
                chunk.bindValue(at++, text(e.school));
                chunk.bindValue(at++, text(e.className));
                chunk.bindValue(at++, e.track);
                chunk.bindValue(at++, text(e.room));
                chunk.bindValue(at++, text(e.seat));
                chunk.bindValue(at++, text(e.electives));
            }
            if (!chunk.exec()) {
                fail(QStringLiteral("a statement failed"), chunk.lastError().text());
                return false;
            }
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

namespace {

// The condition of a filtered list; instr, not LIKE, so "%" and "_" typed
// into the search box are searched for as they are.
QString filterCondition(const ExamineeFilter &filter, QVariantList &values)
{
    if (filter.text.isEmpty())
        return QString();
    if (filter.bySchool) {
        values.append(filter.text);
        return QStringLiteral(" AND instr(school, ?) > 0");
    }
    values.append(filter.text);
    values.append(filter.text);
    return QStringLiteral(" AND (instr(exam_number, ?) > 0 OR instr(name, ?) > 0)");
}

} // namespace

std::optional<int> SqliteStorage::matchingExamineeCount(const QString &grade, const ExamineeFilter &filter)
{
    QVariantList values = {grade};
    const QString condition = filterCondition(filter, values);
    auto query = run(QStringLiteral("SELECT count(*) FROM examinees WHERE grade = ?") + condition, values);
    if (!query || !query->next())
        return std::nullopt;
    return query->value(0).toInt();
}

std::optional<QList<Examinee>> SqliteStorage::matchingExaminees(
    const QString &grade, const ExamineeFilter &filter, int offset, int limit)
{
    QVariantList values = {grade};
    const QString condition = filterCondition(filter, values);
    values.append(limit);
    values.append(offset);
    auto query
        = run(QStringLiteral("SELECT ") + ExamineeColumns + QStringLiteral(" FROM examinees WHERE grade = ?")
                + condition + QStringLiteral(" ORDER BY exam_number LIMIT ? OFFSET ?"),
            values);
    if (!query)
        return std::nullopt;
    QList<Examinee> list;
    while (query->next())
        list.append(examineeFrom(*query));
    return list;
}

std::optional<int> SqliteStorage::deleteExaminee(const QString &grade, const QString &examNumber)
{
    auto query = run(
        QStringLiteral("DELETE FROM examinees WHERE grade = ? AND exam_number = ?"), {grade, examNumber});
    return query ? std::optional<int>(query->numRowsAffected()) : std::nullopt;
}

std::optional<int> SqliteStorage::deleteSchoolExaminees(const QString &grade, const QString &school)
{
    auto query = run(QStringLiteral("DELETE FROM examinees WHERE grade = ? AND school = ?"), {grade, school});
    return query ? std::optional<int>(query->numRowsAffected()) : std::nullopt;
}

std::optional<int> SqliteStorage::deleteGradeExaminees(const QString &grade)
{
    auto query = run(QStringLiteral("DELETE FROM examinees WHERE grade = ?"), {grade});
    return query ? std::optional<int>(query->numRowsAffected()) : std::nullopt;
}

} // namespace moheng::server
