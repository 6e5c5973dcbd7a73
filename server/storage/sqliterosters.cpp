// The examinee rosters of the SQLite store.
#include "server/storage/sqlitestorage.h"

#include <QSet>

namespace moheng::server {

namespace {

const QString ExamineeColumns
    = QStringLiteral("grade, exam_number, name, school, class_name, track, room, seat, electives");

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

// Appends value to json as a JSON string. Every character stays as it is
// except the quote, the backslash and the control characters, which JSON
// escapes; the database decodes them back, so any text travels unchanged.
void appendJsonString(QString &json, const QString &value)
{
    json += QLatin1Char('"');
    qsizetype plainFrom = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t c = value.at(i).unicode();
        if (c >= 0x20 && c != u'"' && c != u'\\')
            continue;
        json += QStringView(value).sliced(plainFrom, i - plainFrom);
        plainFrom = i + 1;
        switch (c) {
        case u'"':
            json += QLatin1String("\\\"");
            break;
        case u'\\':
            json += QLatin1String("\\\\");
            break;
        default: {
            static const char digits[] = "0123456789abcdef";
            const char escaped[] = {'\\', 'u', '0', '0', digits[c >> 4], digits[c & 15]};
            json += QLatin1String(escaped, sizeof escaped);
        }
        }
    }
    json += QStringView(value).sliced(plainFrom);
    json += QLatin1Char('"');
}

// The examinees as one JSON array of rows, each an array of the values in
// ExamineeColumns order, bound as one value.
QString examineesJson(const QList<Examinee> &examinees)
{
    QString json;
    qsizetype size = 2;
    for (const Examinee &e : examinees) {
        size += e.grade.size() + e.examNumber.size() + e.name.size() + e.school.size() + e.className.size()
            + e.room.size() + e.seat.size() + e.electives.size() + 40;
    }
    json.reserve(size);
    json += QLatin1Char('[');
    for (const Examinee &e : examinees) {
        if (json.size() > 1)
            json += QLatin1Char(',');
        json += QLatin1Char('[');
        for (const QString *value : {&e.grade, &e.examNumber, &e.name, &e.school, &e.className}) {
            appendJsonString(json, *value);
            json += QLatin1Char(',');
        }
        json += QString::number(e.track);
        for (const QString *value : {&e.room, &e.seat, &e.electives}) {
            json += QLatin1Char(',');
            appendJsonString(json, *value);
        }
        json += QLatin1Char(']');
    }
    json += QLatin1Char(']');
    return json;
}

} // namespace

std::optional<QString> SqliteStorage::firstDuplicateExaminee(const QList<Examinee> &examinees)
{
    QSet<QPair<QString, QString>> seen;
    seen.reserve(examinees.size());
    for (const Examinee &e : examinees) {
        if (seen.contains({e.grade, e.examNumber}))
            return e.examNumber;
        seen.insert({e.grade, e.examNumber});
    }
    QSet<QString> grades;
    for (const Examinee &e : examinees)
        grades.insert(e.grade);
    QSet<QPair<QString, QString>> taken;
    for (const QString &grade : grades) {
        const auto numbers
            = textColumn(QStringLiteral("SELECT exam_number FROM examinees WHERE grade = ?"), {grade});
        if (!numbers)
            return std::nullopt;
        for (const QString &number : *numbers)
            taken.insert({grade, number});
    }
    for (const Examinee &e : examinees) {
        if (taken.contains({e.grade, e.examNumber}))
            return e.examNumber;
    }
    return QString();
}

AddResult SqliteStorage::addExaminees(const QList<Examinee> &examinees, QString *duplicateExamNumber)
{
    if (duplicateExamNumber)
        duplicateExamNumber->clear();
    if (examinees.isEmpty())
        return AddResult::Added;
    // The whole list goes in as one JSON text, bound once and taken apart by
    // the database: binding each value of a long roster on its own cost more
    // than storing it. The primary key (grade, exam number) refuses a
    // repeated or taken exam number, and with it the whole statement.
    // SQLite renders a row's text anew each time the row's value is named,
    // so the rows are set down once (MATERIALIZED) before their nine values
    // are read; PostgreSQL reads them from its binary form.
    static const auto insertText = [](const char *prefix, const char *element, const char *rows) {
        QStringList values;
        for (int i = 0; i < 9; ++i)
            values.append(QString::fromLatin1(element).arg(i));
        values[5] = QStringLiteral("CAST(%1 AS INTEGER)").arg(values[5]); // the track
        return QString::fromLatin1(prefix) + QStringLiteral("INSERT INTO examinees (") + ExamineeColumns
            + QStringLiteral(") SELECT ") + values.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
            + QString::fromLatin1(rows);
    };
    static const QString sqliteInsert = insertText(
        "WITH r(v) AS MATERIALIZED (SELECT value FROM json_each(?)) ", "json_extract(v, '$[%1]')", "r");
    static const QString postgresInsert
        = insertText("", "value ->> %1", "jsonb_array_elements(CAST(? AS jsonb))");
    const bool postgres = dialect() == SqlDialect::Postgres;
    const QString rows = examineesJson(examinees);
    if (!postgres && qEnvironmentVariableIsSet("R12CACHE"))
        run(QStringLiteral("PRAGMA cache_size=") + qEnvironmentVariable("R12CACHE"));
    if (inTransaction(
            [&] { return bool(run(postgres ? postgresInsert : sqliteInsert, {rows}, Translate::No)); }))
        return AddResult::Added;
    // Refused, all of it: name the first duplicate if that was why.
    const QString error = m_lastError;
    const auto duplicate = firstDuplicateExaminee(examinees);
    if (!duplicate)
        return AddResult::Failed;
    if (duplicate->isEmpty()) {
        m_lastError = error;
        return AddResult::Failed;
    }
    if (duplicateExamNumber)
        *duplicateExamNumber = *duplicate;
    return AddResult::Duplicate;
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
