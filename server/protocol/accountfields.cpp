/*
 * Decodes the account window's request fields into the value each request asks for, or refuses
 * them with a reason. Each decoder checks the field count its form needs before reading the values
 * from field 2 on. Values that go into the tagged account list pass cleanValue, which refuses tag
 * brackets, "&", "#", replacement and control characters and limits the length in GBK bytes.
 */
#include "server/protocol/accountfields.h"

#include "core/gbk.h"

namespace moheng::server {

namespace {

// Compared without letter case, so "Admin" or "ADMIN" is refused as a new login too.
const QString AdminName = QStringLiteral("admin");

bool cleanValue(const QString &value, int maxGbkBytes)
{
    for (const QChar c : value) {
        if (c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('&') || c == QLatin1Char('#')
            || c == QChar::ReplacementCharacter || c.category() == QChar::Other_Control)
            return false;
    }
    // The limit counts GBK bytes, not characters: a Chinese character takes two GBK bytes, so 24
    // bytes hold 12 of them.
    return gbkLength(value) <= maxGbkBytes;
}

// A login that can be stored and found again: the window's byte limits, no
// blanks, nothing the list cannot carry.
bool usableLogin(const QString &login)
{
    const int bytes = gbkLength(login);
    // The byte range is checked first, then the characters. "abc" (3 bytes) is refused, and so is
    // a login containing a space.
    return bytes >= MinLoginBytes && bytes <= MaxLoginBytes && !login.contains(QLatin1Char(' '))
        && cleanValue(login, MaxLoginBytes);
}

} // namespace

const QStringList &accountTitles()
{
    static const QStringList titles
        = {QStringLiteral("管理员"), QStringLiteral("质检员"), QStringLiteral("学科组长"),
            QStringLiteral("普通教师"), QStringLiteral("上传员"), QStringLiteral("查询员")};
    return titles;
}

BodyResult<NewAccount> decodeNewAccount(const QStringList &fields)
{
    using Result = BodyResult<NewAccount>;
    // Fields 0 and 1 are "setting" and the operation, so 7 fields are those plus five values.
    if (fields.size() != 7)
        return Result::refused(QStringLiteral("%1 fields instead of 7").arg(fields.size()));
    // Values are trimmed before any check, so surrounding spaces neither count toward the limits
    // nor fail them.
    NewAccount account{fields.at(2).trimmed(), fields.at(3).trimmed(), fields.at(4).trimmed(),
        fields.at(5).trimmed(), fields.at(6).trimmed()};
    if (!usableLogin(account.login))
        return Result::refused(QStringLiteral("the login is not 4 to 16 bytes of plain text"));
    if (account.login.compare(AdminName, Qt::CaseInsensitive) == 0)
        return Result::refused(QStringLiteral("the login admin is reserved"));
    if (account.school.isEmpty() || account.grade.isEmpty())
        return Result::refused(QStringLiteral("no school or no grade"));
    // Full name and subject may be empty; only school and grade are required above.
    if (!cleanValue(account.fullName, 24) || !cleanValue(account.subject, 24)
        || !cleanValue(account.school, 80) || !cleanValue(account.grade, 80))
        return Result::refused(
            QStringLiteral("a value is too long or holds a character the list cannot carry"));
    return {account, {}};
}

BodyResult<RoleChange> decodeRoleChange(const QStringList &fields)
{
    using Result = BodyResult<RoleChange>;
    if (fields.size() != 4)
        return Result::refused(QStringLiteral("%1 fields instead of 4").arg(fields.size()));
    // The login is neither trimmed nor checked for characters here, only for emptiness; the title
    // must equal one of accountTitles exactly.
    if (fields.at(2).isEmpty())
        return Result::refused(QStringLiteral("no login"));
    if (!accountTitles().contains(fields.at(3)))
        return Result::refused(QStringLiteral("unknown role"));
    return {RoleChange{fields.at(2), fields.at(3)}, {}};
}

BodyResult<QString> decodeAccountDelete(const QStringList &fields)
{
    using Result = BodyResult<QString>;
    if (fields.size() != 4 || fields.at(2) != QStringLiteral("user_Name"))
        return Result::refused(QStringLiteral("not user_Name and a login"));
    if (fields.at(3).isEmpty())
        return Result::refused(QStringLiteral("no login"));
    return {fields.at(3), {}};
}

BodyResult<QString> decodeAccountFilter(const QStringList &fields)
{
    // A missing field 2 gives an empty filter, meaning the whole list, not a refusal; the length
    // limit counts characters, not GBK bytes.
    const QString filter = fields.value(2).trimmed();
    if (filter.size() > MaxListNameLength)
        return BodyResult<QString>::refused(QStringLiteral("a filter longer than %1").arg(MaxListNameLength));
    return {filter, {}};
}

BodyResult<PasswordRequest> decodePasswordRequest(const QStringList &fields)
{
    using Result = BodyResult<PasswordRequest>;
    using Kind = PasswordRequest::Kind;
    const QString operation = fields.value(2);
    const QString kind = fields.value(3);
    // The field count must match each form exactly: 5 for the two IsDefine forms and 4 for
    // IsRandpw; anything else is refused at the end.
    if (operation == QStringLiteral("PwReset") && kind == QStringLiteral("IsDefine") && fields.size() == 5) {
        if (fields.at(4).isEmpty())
            return Result::refused(QStringLiteral("no login to reset"));
        return {PasswordRequest{Kind::Reset, fields.at(4), {}}, {}};
    }
    if (operation == QStringLiteral("PwSetting") && kind == QStringLiteral("IsDefine")
        && fields.size() == 5) {
        const QString password = fields.at(4).trimmed();
        // Length is counted in characters after trimming, so " abcd " (4 characters once trimmed)
        // is refused.
        if (password.size() < MinCustomPasswordLength)
            return Result::refused(QStringLiteral("the password is shorter than 5 characters"));
        return {PasswordRequest{Kind::Custom, {}, password}, {}};
    }
    if (operation == QStringLiteral("PwSetting") && kind == QStringLiteral("IsRandpw") && fields.size() == 4)
        return {PasswordRequest{Kind::Random, {}, {}}, {}};
    return Result::refused(QStringLiteral("not a password request"));
}

} // namespace moheng::server
