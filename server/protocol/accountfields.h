#pragma once
// The fields of the account window's requests that carry values
// ("setting&InsertOneTeacher&...", "setting&SaveTeacher&...",
// "setting&deleteTeacher&user_Name&...", "setting&SetTeacher&..."), read into
// what they ask for or refused with the reason. The fields are the request
// line already split on "&"; field 0 is "setting", field 1 the operation.
//
// Values end up inside the tagged account list ("<nm>..</nm>"), so none may
// hold a tag bracket, "&", "#" or a control character. Whether an account may
// be changed (not "admin", not an administrator, not the requester) needs the
// stored accounts and stays with the handler.
//
// Pure functions: no storage, no sockets.

#include "server/protocol/adminbodies.h"

#include <QString>
#include <QStringList>

namespace moheng::server {

constexpr int MinLoginBytes = 4;
constexpr int MaxLoginBytes = 16;
constexpr int MinCustomPasswordLength = 5;

struct NewAccount
{
    QString login;
    QString fullName;
    QString subject;
    QString school;
    QString grade;
    bool operator==(const NewAccount &other) const = default;
};

struct RoleChange
{
    QString login;
    QString title; // one of accountTitles()
    bool operator==(const RoleChange &other) const = default;
};

struct PasswordRequest
{
    enum class Kind { Reset, Custom, Random };
    Kind kind = Kind::Reset;
    QString login; // Reset: the one account
    QString password; // Custom: trimmed, at least 5 characters
    bool operator==(const PasswordRequest &other) const = default;
};

// The six roles as the window shows them, the administrator's first.
const QStringList &accountTitles();

// "InsertOneTeacher": login, full name, subject, school, grade, each trimmed.
// The login is 4 to 16 GBK bytes without blanks and is not "admin" in any
// letter case; school and grade are not empty.
BodyResult<NewAccount> decodeNewAccount(const QStringList &fields);
// "SaveTeacher": login and a known title.
BodyResult<RoleChange> decodeRoleChange(const QStringList &fields);
// "deleteTeacher": "user_Name" and the login; the login.
BodyResult<QString> decodeAccountDelete(const QStringList &fields);
// "GetTeacherListSearch" and "downTeacherXls": the search text or the grade
// the list is narrowed to, trimmed; empty for the whole list. Longer than
// any stored login, name or grade (100 characters) is refused: it could
// match nothing.
BodyResult<QString> decodeAccountFilter(const QStringList &fields);
// "SetTeacher": "PwReset&IsDefine&login", "PwSetting&IsDefine&password" or
// "PwSetting&IsRandpw".
BodyResult<PasswordRequest> decodePasswordRequest(const QStringList &fields);

} // namespace moheng::server
