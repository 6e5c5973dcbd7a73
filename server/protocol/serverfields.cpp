/*
 * Checks the split fields of the server-switch and hosted-server requests, returning the decoded
 * value or a refusal with an English reason. The save decoder reuses the target decoder and
 * parseServerOptions. The new-server decoder uses fitsRecord and validDomain to keep out values
 * that would break the ';'-separated records.
 */
#include "server/protocol/serverfields.h"

#include "server/protocol/servercfgtext.h"

namespace moheng::server {

namespace {

bool validTarget(const QString &target)
{
    // The length limit counts the untrimmed text, while blankness is judged after trimming.
    return !target.trimmed().isEmpty() && target.size() <= MaxTargetLength;
}

bool fitsRecord(const QString &value)
{
    for (const QChar c : value) {
        // ';', '<' and '>' are the record separators; control characters are refused too.
        if (c == QLatin1Char(';') || c == QLatin1Char('<') || c == QLatin1Char('>')
            || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

bool validDomain(const QString &domain)
{
    if (domain.isEmpty() || domain.size() > MaxDomainLength || !fitsRecord(domain))
        return false;
    for (const QChar c : domain) {
        if (c.isSpace())
            return false;
    }
    return true;
}

} // namespace

BodyResult<QString> decodeServerOptionsTarget(const QStringList &fields)
{
    // value(3) yields an empty string when there is no fourth field, so a short line is refused as
    // blank rather than read out of range.
    const QString target = fields.value(3);
    if (!validTarget(target))
        return BodyResult<QString>::refused(
            QStringLiteral("no target or one longer than %1").arg(MaxTargetLength));
    return {target, {}};
}

BodyResult<ServerOptionsSave> decodeServerOptionsSave(const QStringList &fields)
{
    using Result = BodyResult<ServerOptionsSave>;
    if (fields.size() != 5)
        return Result::refused(QStringLiteral("%1 fields instead of 5").arg(fields.size()));
    const auto target = decodeServerOptionsTarget(fields);
    if (!target)
        return Result::refused(target.error);
    const std::optional<ServerOptionValues> values = parseServerOptions(fields.at(4));
    if (!values)
        return Result::refused(QStringLiteral("no option records, or one that does not read"));
    return {ServerOptionsSave{*target.value, *values}, {}};
}

BodyResult<NewHostedServer> decodeNewHostedServer(const QStringList &fields)
{
    using Result = BodyResult<NewHostedServer>;
    if (fields.size() != 5)
        return Result::refused(QStringLiteral("%1 fields instead of 5").arg(fields.size()));
    // Both values are trimmed before checking, so surrounding blanks are dropped; the school may
    // keep inner spaces, the domain may not.
    const NewHostedServer server{fields.at(3).trimmed(), fields.at(4).trimmed()};
    if (!validDomain(server.domain))
        return Result::refused(QStringLiteral("the domain is empty, too long or holds a blank or separator"));
    if (server.school.isEmpty() || server.school.size() > MaxSchoolLength || !fitsRecord(server.school))
        return Result::refused(QStringLiteral("the school is empty, too long or holds a separator"));
    return {server, {}};
}

} // namespace moheng::server
