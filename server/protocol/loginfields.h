#pragma once
// The fields of the login ("teacherlogin&USER&PW", with a fourth field for the
// host name when the client addressed the server by name) and of a user's
// own password change ("TeacherModifyPw&USER&OLD&NEW"), read into what they
// ask for or refused with the reason. The fields are the request line already
// split on "&".
//
// Whether the password is right, and whether the named user is the one
// logged in, is for the handler to find out.
//
// Pure functions: no storage, no sockets.

#include "server/protocol/adminbodies.h"

#include <QString>
#include <QStringList>

namespace moheng::server {

constexpr int MinPasswordChars = 3;
constexpr int MaxPasswordChars = 64;

// Passwords travel as request fields, so "&", CR and LF cannot be part of
// one; shorter than 3 characters is refused as the client does.
bool usablePassword(const QString &password);

struct LoginRequest
{
    QString user;
    QString password;
    QString host; // empty when the client connected by address
    bool operator==(const LoginRequest &other) const = default;
};

struct PasswordChange
{
    QString user;
    QString oldPassword;
    QString newPassword; // usable
    bool operator==(const PasswordChange &other) const = default;
};

// Three or four fields. The user and password are taken as sent: an empty or
// overlong one is for the password check to turn down at the usual cost.
BodyResult<LoginRequest> decodeLogin(const QStringList &fields);
// Exactly four fields, a named user and a new password that can travel as a
// field again (3 to 64 characters).
BodyResult<PasswordChange> decodePasswordChange(const QStringList &fields);

} // namespace moheng::server
