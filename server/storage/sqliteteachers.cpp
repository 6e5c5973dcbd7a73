// The account list of the SQLite store: profiles, paging, role changes,
// deletes and password hashes set in bulk.
#include "server/storage/sqlitestorage.h"

#include <QSet>

namespace moheng::server {

namespace {

// instr() rather than LIKE, so "%" and "_" in a search are plain characters.
const QString SearchCondition
    = QStringLiteral(" WHERE (coalesce(?, '') = '' OR instr(name, ?) > 0 OR instr(full_name, ?) > 0)");

// Accounts created before profiles existed have no shown role yet.
QString shownTitle(const QString &title, Role role)
{
    // A stored title that is not empty is shown as it is; only an empty one falls back to a title
    // chosen by role.
    if (!title.isEmpty())
        return title;
    // Only Marker gets the first title; Manager and Administrator both get the second.
    return role == Role::Marker ? QStringLiteral("普通教师") : QStringLiteral("管理员");
}

} // namespace

std::optional<int> SqliteStorage::teacherCount(const QString &search)
{
    // SearchCondition has three placeholders, so the search text is bound three times; an empty or
    // NULL search counts every account.
    auto query
        = run(QStringLiteral("SELECT count(*) FROM accounts") + SearchCondition, {search, search, search});
    if (!query || !query->next())
        return std::nullopt;
    return query->value(0).toInt();
}

std::optional<QList<TeacherRecord>> SqliteStorage::teachers(const QString &search, int offset, int limit)
{
    // LIMIT binds before OFFSET, matching the order of the placeholders after the three search
    // bindings; paging relies on the stable ORDER BY name.
    auto query
        = run(QStringLiteral("SELECT name, full_name, title, subject, school, grade, role FROM accounts")
                + SearchCondition + QStringLiteral(" ORDER BY name LIMIT ? OFFSET ?"),
            {search, search, search, limit, offset});
    if (!query)
        return std::nullopt;
    QList<TeacherRecord> list;
    while (query->next()) {
        TeacherRecord teacher;
        teacher.name = query->value(0).toString();
        teacher.fullName = query->value(1).toString();
        teacher.subject = query->value(3).toString();
        teacher.school = query->value(4).toString();
        teacher.grade = query->value(5).toString();
        const int role = query->value(6).toInt();
        // The stored integer maps 2 to Administrator and 1 to Manager; any other value, including
        // an unexpected one, reads as Marker.
        teacher.role = role == 2 ? Role::Administrator : role == 1 ? Role::Manager : Role::Marker;
        // The title is filled after the role because shownTitle needs the role for its fallback.
        teacher.title = shownTitle(query->value(2).toString(), teacher.role);
        list.append(teacher);
    }
    return list;
}

AddResult SqliteStorage::addTeacher(const TeacherRecord &teacher, const QString &passwordHash)
{
    // inTransaction reports only true or false, so this flag is what tells an existing login apart
    // from a store failure.
    bool duplicate = false;
    const bool added = inTransaction([&] {
        auto existing = run(QStringLiteral("SELECT 1 FROM accounts WHERE name = ?"), {teacher.name});
        if (!existing)
            return false;
        if (existing->next()) {
            duplicate = true;
            return false;
        }
        return bool(
            run(QStringLiteral("INSERT INTO accounts (name, role, password_hash, created_at, full_name,"
                               " title, subject, school, grade) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {teacher.name, int(teacher.role), passwordHash,
                    QDateTime::currentDateTimeUtc().toString(Qt::ISODate), teacher.fullName, teacher.title,
                    teacher.subject, teacher.school, teacher.grade}));
    });
    return added ? AddResult::Added : duplicate ? AddResult::Duplicate : AddResult::Failed;
}

AddResult SqliteStorage::addTeachers(const QList<QPair<TeacherRecord, QString>> &teachers, QString *takenName)
{
    QString taken;
    // Repeats inside the list are found before the database is touched. For the names a, b, a,
    // taken becomes "a" and the short circuit below never opens a transaction.
    QSet<QString> seen;
    for (const auto &[teacher, hash] : teachers) {
        if (seen.contains(teacher.name)) {
            taken = teacher.name;
            break;
        }
        seen.insert(teacher.name);
    }
    // Every account of one call gets the same creation time.
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    const bool added = taken.isEmpty() && inTransaction([&] {
        for (const auto &[teacher, hash] : teachers) {
            auto existing = run(QStringLiteral("SELECT 1 FROM accounts WHERE name = ?"), {teacher.name});
            if (!existing)
                return false;
            if (existing->next()) {
                // One login already in the table fails the whole transaction, so the call answers
                // Duplicate naming that login.
                taken = teacher.name;
                return false;
            }
            if (!run(QStringLiteral("INSERT INTO accounts (name, role, password_hash, created_at, full_name,"
                                    " title, subject, school, grade) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    {teacher.name, int(teacher.role), hash, now, teacher.fullName, teacher.title, teacher.subject,
                        teacher.school, teacher.grade}))
                return false;
        }
        return true;
    });
    // takenName may be null; when given it is always written, and it is empty unless a name was
    // taken or repeated.
    if (takenName)
        *takenName = taken;
    return added ? AddResult::Added : !taken.isEmpty() ? AddResult::Duplicate : AddResult::Failed;
}

bool SqliteStorage::setTeacherTitle(const QString &name, const QString &title, Role role)
{
    auto query = run(
        QStringLiteral("UPDATE accounts SET title = ?, role = ? WHERE name = ?"), {title, int(role), name});
    // Zero affected rows, when no account has that name, reads as false just like a store error.
    return query && query->numRowsAffected() == 1;
}

bool SqliteStorage::deleteAccount(const QString &name)
{
    auto query = run(QStringLiteral("DELETE FROM accounts WHERE name = ?"), {name});
    return query && query->numRowsAffected() == 1;
}

std::optional<int> SqliteStorage::deleteAccountsWithRole(Role role)
{
    auto query = run(QStringLiteral("DELETE FROM accounts WHERE role = ?"), {int(role)});
    if (!query)
        return std::nullopt;
    // Zero deleted accounts is a valid count, not a failure.
    return query->numRowsAffected();
}

std::optional<QStringList> SqliteStorage::accountNamesWithRole(Role role)
{
    return textColumn(QStringLiteral("SELECT name FROM accounts WHERE role = ? ORDER BY name"), {int(role)});
}

bool SqliteStorage::setPasswordHashes(const QList<QPair<QString, QString>> &hashes)
{
    return inTransaction([&] {
        for (const auto &[name, hash] : hashes) {
            auto query
                = run(QStringLiteral("UPDATE accounts SET password_hash = ? WHERE name = ?"), {hash, name});
            // A name that matches no account fails the whole transaction, so either every hash is
            // set or the call answers false.
            if (!query || query->numRowsAffected() != 1)
                return false;
        }
        return true;
    });
}

} // namespace moheng::server
