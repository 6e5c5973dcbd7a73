/*
 * Reads the progress windows' requests by position, after checking the number of fields and that
 * none after the operation is blank, and for the not-started request reads the group number as a
 * positive integer.
 */
#include "server/protocol/progressrequests.h"

namespace moheng::server {

namespace {

// The fields after the operation, when there are exactly count of them and
// none is empty; the reason otherwise.
std::optional<QString> checkValues(const QStringList &fields, int count)
{
    if (fields.size() != count + 2)
        return QStringLiteral("%1 fields instead of %2").arg(fields.size()).arg(count + 2);
    for (int i = 2; i < fields.size(); ++i) {
        // Whitespace alone counts as empty; the reason numbers fields from 1, so an empty project
        // at index 2 is "field 3".
        if (fields.at(i).trimmed().isEmpty())
            return QStringLiteral("field %1 is empty").arg(i + 1);
    }
    return std::nullopt;
}

} // namespace

BodyResult<QString> decodeProjectProgress(const QStringList &fields)
{
    if (const auto why = checkValues(fields, 1))
        return BodyResult<QString>::refused(*why);
    return {fields.at(2), {}};
}

BodyResult<SubjectRef> decodeSubjectProgress(const QStringList &fields)
{
    if (const auto why = checkValues(fields, 2))
        return BodyResult<SubjectRef>::refused(*why);
    return {SubjectRef{fields.at(2), fields.at(3)}, {}};
}

BodyResult<GroupRef> decodeGroupDetail(const QStringList &fields)
{
    if (const auto why = checkValues(fields, 3))
        return BodyResult<GroupRef>::refused(*why);
    return {GroupRef{fields.at(2), fields.at(3), fields.at(4)}, {}};
}

BodyResult<GroupNumberRef> decodeNotStartedRequest(const QStringList &fields)
{
    using Result = BodyResult<GroupNumberRef>;
    if (const auto why = checkValues(fields, 3))
        return Result::refused(*why);
    const QString &number = fields.at(4);
    // Only plain digits pass, so "+5" and " 5" are refused while "007" reads as 7; eighteen digits
    // always fit a qint64.
    bool digits = number.size() <= 18;
    for (const QChar c : number)
        digits = digits && c >= u'0' && c <= u'9';
    const qint64 value = digits ? number.toLongLong() : 0;
    // "0" and "000" read as 0 and are refused here.
    if (value <= 0)
        return Result::refused(QStringLiteral("the group number does not read"));
    return {GroupNumberRef{fields.at(2), fields.at(3), value}, {}};
}

} // namespace moheng::server
