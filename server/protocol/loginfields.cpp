/*
 * Checks that a password can travel as a request field, and reads the login and password-change
 * fields, refusing wrong counts and, for a change, a missing user or an unusable new password.
 */
#include "server/protocol/loginfields.h"

namespace moheng::server {

bool usablePassword(const QString &password)
{
    // Lengths count UTF-16 units, so the range is 3 to 64 of them.
    return password.size() >= MinPasswordChars && password.size() <= MaxPasswordChars
        && !password.contains(QLatin1Char('&')) && !password.contains(QLatin1Char('\r'))
        && !password.contains(QLatin1Char('\n'));
}

BodyResult<LoginRequest> decodeLogin(const QStringList &fields)
{
    using Result = BodyResult<LoginRequest>;
    if (fields.size() != 3 && fields.size() != 4)
        return Result::refused(QStringLiteral("%1 fields instead of 3 or 4").arg(fields.size()));
    // With three fields, value(3) yields an empty host.
    return {LoginRequest{fields.at(1), fields.at(2), fields.value(3)}, {}};
}

BodyResult<PasswordChange> decodePasswordChange(const QStringList &fields)
{
    using Result = BodyResult<PasswordChange>;
    if (fields.size() != 4)
        return Result::refused(QStringLiteral("%1 fields instead of 4").arg(fields.size()));
    if (fields.at(1).isEmpty())
        return Result::refused(QStringLiteral("no user"));
    // Only the new password is checked here; the old one is left for the handler to compare.
    if (!usablePassword(fields.at(3)))
        return Result::refused(
            QStringLiteral("the new password is not 3 to %1 characters that can travel as a field")
                .arg(MaxPasswordChars));
    return {PasswordChange{fields.at(1), fields.at(2), fields.at(3)}, {}};
}

} // namespace moheng::server
