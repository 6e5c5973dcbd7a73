#pragma once
// Accounts: who may log in, with which rights, and the account list of the
// account window (search, paging, adds, role changes, deletes, passwords).

#include "server/storage/storearea.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace moheng::server {

// Rights of an account. Markers only mark; managers administer projects;
// the administrator account "admin" also sets the server's own parameters.
enum class Role { Marker = 0, Manager = 1, Administrator = 2 };

struct Account
{
    QString name;
    Role role = Role::Marker;
    QString passwordHash; // see passwordhash.h
    QDateTime createdAt;
};

// An account as the account window lists it. title is the role shown to
// people ("管理员", "普通教师", ...); role is what the server grants.
struct TeacherRecord
{
    QString name;
    QString fullName;
    QString title;
    QString subject;
    QString school;
    QString grade;
    Role role = Role::Marker;
};

class AccountStore : public virtual StoreArea
{
public:
    // The account of that exact name (names are case-sensitive); empty when
    // there is none or the store failed.
    virtual std::optional<Account> findAccount(const QString &name) = 0;
    // Duplicate when the name is taken.
    virtual AddResult addAccount(const Account &account) = 0;
    virtual bool setPasswordHash(const QString &name, const QString &passwordHash) = 0;

    // The account list. search empty: every account; otherwise the accounts
    // whose login or full name contains it. Ordered by login.
    virtual std::optional<int> teacherCount(const QString &search) = 0;
    virtual std::optional<QList<TeacherRecord>> teachers(const QString &search, int offset, int limit) = 0;
    // Duplicate when the login is taken.
    virtual AddResult addTeacher(const TeacherRecord &teacher, const QString &passwordHash) = 0;
    // Adds accounts (each with its password hash), all or none. Duplicate
    // when a login is taken or repeats within the list; *takenName then
    // names the first one found.
    virtual AddResult addTeachers(const QList<QPair<TeacherRecord, QString>> &teachers, QString *takenName = nullptr)
        = 0;
    // False when there is no such account.
    virtual bool setTeacherTitle(const QString &name, const QString &title, Role role) = 0;
    virtual bool deleteAccount(const QString &name) = 0;
    // Deletes every account with that role; how many went, empty on failure.
    virtual std::optional<int> deleteAccountsWithRole(Role role) = 0;
    virtual std::optional<QStringList> accountNamesWithRole(Role role) = 0;
    // Sets several password hashes in one transaction (name -> hash).
    virtual bool setPasswordHashes(const QList<QPair<QString, QString>> &hashes) = 0;
};

} // namespace moheng::server
