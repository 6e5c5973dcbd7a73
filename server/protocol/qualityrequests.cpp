/*
 * Turns the already split fields of the quality-sampling, clearing, history, online-list and kick
 * requests into request structs, or into a refusal that gives the reason. Each decoder checks the
 * field count first. It then checks that the required fields from index 2 on are not blank, and
 * last it parses the ids, scores and conditions its shape carries. The parse helpers are shared:
 * an id is a positive digit string, a score is a plain decimal, and a condition is one operator
 * character in front of a score. No state is kept, so the decoders can be called in any order.
 */
#include "server/protocol/qualityrequests.h"

#include <QRegularExpression>

#include <cmath>

namespace moheng::server {

namespace {

// The fields from 2 up to count (exclusive) must not be blank.
std::optional<QString> blankField(const QStringList &fields, int count)
{
    // Fields 0 and 1 are never checked, and fields at or past count are left to the caller, so
    // optional trailing fields may be empty here. The reported number is 1-based, so an empty
    // fields[4] reads "field 5 is empty".
    for (int i = 2; i < count && i < fields.size(); ++i) {
        if (fields.at(i).trimmed().isEmpty())
            return QStringLiteral("field %1 is empty").arg(i + 1);
    }
    return std::nullopt;
}

QString wrongCount(const QStringList &fields, const QString &expected)
{
    return QStringLiteral("%1 fields instead of %2").arg(fields.size()).arg(expected);
}

std::optional<qint64> parseId(const QString &text)
{
    // At most 18 digits keeps every match below the qint64 maximum, so toLongLong cannot overflow.
    // No sign, space or point is accepted.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,18}$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    const qint64 value = text.toLongLong();
    // Strings of zeros such as "0" or "000" pass the pattern but are refused here, so an id is
    // always at least 1.
    if (value <= 0)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<double> parseScoreValue(const QString &text)
{
    // No sign, exponent, leading or trailing point, or surrounding space is accepted. "8", "8.5"
    // and "123456.789" pass, while "-1", ".5", "5." and " 8" do not, which is why callers trim
    // first. A match is never negative.
    static const QRegularExpression decimal(QStringLiteral("^[0-9]{1,6}(\\.[0-9]{1,3})?$"));
    if (!decimal.match(text).hasMatch())
        return std::nullopt;
    return text.toDouble();
}

std::optional<ScoreCondition> parseScoreCondition(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    ScoreCondition condition;
    // Only the first character picks the operator, so ">=8" is refused: its remainder "=8" does
    // not read as a score.
    switch (text.at(0).unicode()) {
    case u'=':
        condition.compare = ScoreCondition::Compare::Equal;
        break;
    case u'>':
        condition.compare = ScoreCondition::Compare::Above;
        break;
    case u'<':
        condition.compare = ScoreCondition::Compare::Below;
        break;
    default:
        return std::nullopt;
    }
    const auto value = parseScoreValue(text.mid(1));
    if (!value)
        return std::nullopt;
    condition.value = *value;
    return condition;
}

std::optional<double> checkSampledScore(const QString &text, const QString &maxScore, const QString &step)
{
    const auto value = parseScoreValue(text);
    if (!value)
        return std::nullopt;
    bool maxOk = false;
    const double maximum = maxScore.toDouble(&maxOk);
    // The score may not exceed the parsed maximum, with 1e-9 of slack for rounding. A maximum that
    // does not parse refuses every score.
    if (!maxOk || *value > maximum + 1e-9)
        return std::nullopt;
    bool stepOk = false;
    const double stepValue = step.toDouble(&stepOk);
    // A step that does not parse, or is not above zero, skips this check. Otherwise the quotient
    // must lie within 1e-6 of a whole number: 7.5 with step 0.5 gives 15 and passes, but 7.3 gives
    // 14.6 and is refused.
    if (stepOk && stepValue > 0) {
        const double steps = *value / stepValue;
        if (std::fabs(steps - std::round(steps)) > 1e-6)
            return std::nullopt;
    }
    return value;
}

BodyResult<MarkerGroupRequest> decodeSamplingFigures(const QStringList &fields)
{
    using Result = BodyResult<MarkerGroupRequest>;
    if (fields.size() != 6)
        return Result::refused(wrongCount(fields, QStringLiteral("6")));
    if (const auto why = blankField(fields, 6))
        return Result::refused(*why);
    return {MarkerGroupRequest{{fields[2], fields[3], fields[4]}, fields[5]}, {}};
}

BodyResult<SampleRequest> decodeSampleRequest(const QStringList &fields)
{
    using Result = BodyResult<SampleRequest>;
    if (fields.size() < 7 || fields.size() > 9)
        return Result::refused(wrongCount(fields, QStringLiteral("7 to 9")));
    if (const auto why = blankField(fields, 7))
        return Result::refused(*why);
    SampleRequest request;
    // The group name (field 4) is what the window shows; the key names the group.
    request.group = GroupRef{fields[2], fields[3], fields[5]};
    // Nine fields name a mark of the whole group. Fields 6 and 7 must be the fixed words and field
    // 8 the id, and marker and condition stay empty. Fields 7 and 8 lie past the blank check, but
    // an empty one fails these tests anyway.
    if (fields.size() == 9) {
        if (fields[6] != GroupSamplingWord || fields[7] != QLatin1String("cpfilter"))
            return Result::refused(QStringLiteral("a mark is named without 抽检&cpfilter"));
        request.markId = parseId(fields[8]);
        if (!request.markId)
            return Result::refused(QStringLiteral("the mark id does not read"));
        return {request, {}};
    }
    // Seven or eight fields name a marker. An eighth field is a condition such as ">8", trimmed
    // before it is read.
    request.marker = fields[6];
    if (fields.size() == 8) {
        request.condition = parseScoreCondition(fields[7].trimmed());
        if (!request.condition)
            return Result::refused(QStringLiteral("the condition does not read"));
    }
    return {request, {}};
}

BodyResult<ScoreResetRequest> decodeScoreReset(const QStringList &fields)
{
    using Result = BodyResult<ScoreResetRequest>;
    if (fields.size() < 6 || fields.size() > 9)
        return Result::refused(wrongCount(fields, QStringLiteral("6 to 9")));
    if (const auto why = blankField(fields, 6))
        return Result::refused(*why);
    ScoreResetRequest request;
    request.group = GroupRef{fields[2], fields[3], fields[4]};
    int scoreAt = 6;
    // With fewer than 8 fields, the fixed word in field 5 goes to the else branch and is kept as
    // the marker name.
    if (fields[5] == GroupSamplingWord && fields.size() >= 8) {
        // The group-wide window names the mark, twice.
        request.markId = parseId(fields[6]);
        // The two ids are compared as text, so "12" and "012" are refused even though both read as
        // 12.
        if (!request.markId || fields[7] != fields[6])
            return Result::refused(QStringLiteral("the mark id does not read"));
        scoreAt = 8;
    } else {
        request.marker = fields[5];
    }
    // scoreAt is where the optional new score sits: field 6 in the marker form, field 8 in the id
    // form. Anything past it is refused; for example, a marker form with 8 fields reports "8
    // fields instead of 7".
    if (fields.size() > scoreAt + 1)
        return Result::refused(wrongCount(fields, QString::number(scoreAt + 1)));
    if (fields.size() == scoreAt + 1) {
        const QString score = fields[scoreAt].trimmed();
        if (!parseScoreValue(score))
            return Result::refused(QStringLiteral("the new score does not read"));
        // The score is stored as its trimmed text, not as the parsed number.
        request.newScore = score;
    }
    return {request, {}};
}

BodyResult<RangeResetRequest> decodeRangeReset(const QStringList &fields)
{
    using Result = BodyResult<RangeResetRequest>;
    if (fields.size() != 7)
        return Result::refused(wrongCount(fields, QStringLiteral("7")));
    if (const auto why = blankField(fields, 7))
        return Result::refused(*why);
    const auto condition = parseScoreCondition(fields[6].trimmed());
    if (!condition)
        return Result::refused(QStringLiteral("the condition does not read"));
    return {RangeResetRequest{{fields[2], fields[3], fields[4]}, fields[5], *condition}, {}};
}

BodyResult<GroupRef> decodeScoreValues(const QStringList &fields)
{
    using Result = BodyResult<GroupRef>;
    // The window sends its empty marker field, so the line ends with "&".
    if (fields.size() != 5 && fields.size() != 6)
        return Result::refused(wrongCount(fields, QStringLiteral("5 or 6")));
    // Only fields 2 to 4 are checked, so an empty sixth field is accepted. It is never read.
    if (const auto why = blankField(fields, 5))
        return Result::refused(*why);
    return {GroupRef{fields[2], fields[3], fields[4]}, {}};
}

BodyResult<ScoreListRequest> decodeMarksWithScore(const QStringList &fields)
{
    using Result = BodyResult<ScoreListRequest>;
    if (fields.size() != 6)
        return Result::refused(wrongCount(fields, QStringLiteral("6")));
    if (const auto why = blankField(fields, 6))
        return Result::refused(*why);
    const auto score = parseScoreValue(fields[5].trimmed());
    if (!score)
        return Result::refused(QStringLiteral("the score does not read"));
    return {ScoreListRequest{{fields[2], fields[3], fields[4]}, *score}, {}};
}

BodyResult<HistoryRequest> decodeScoreHistory(const QStringList &fields)
{
    using Result = BodyResult<HistoryRequest>;
    if (fields.size() != 5 && fields.size() != 6)
        return Result::refused(wrongCount(fields, QStringLiteral("5 or 6")));
    if (const auto why = blankField(fields, 5))
        return Result::refused(*why);
    HistoryRequest request{{fields[2], fields[3], fields[4]}, std::nullopt};
    // The optional sixth field names the mark. An empty one fails parseId and is refused rather
    // than treated as absent.
    if (fields.size() == 6) {
        request.markId = parseId(fields[5]);
        if (!request.markId)
            return Result::refused(QStringLiteral("the mark id does not read"));
    }
    return {request, {}};
}

BodyResult<ClearMarkerRequest> decodeClearMarker(const QStringList &fields)
{
    using Result = BodyResult<ClearMarkerRequest>;
    if (fields.size() != 7)
        return Result::refused(wrongCount(fields, QStringLiteral("7")));
    if (const auto why = blankField(fields, 7))
        return Result::refused(*why);
    // The group number goes through parseId, so it must be a positive whole number of at most 18
    // digits.
    const auto number = parseId(fields[6]);
    if (!number)
        return Result::refused(QStringLiteral("the group number does not read"));
    return {ClearMarkerRequest{{fields[2], fields[3], fields[4]}, fields[5], *number}, {}};
}

bool decodeOnlineStatus(const QStringList &fields)
{
    // Any other count or word gives false; no reason is reported.
    return fields.size() == 3 && fields[2] == QLatin1String("all");
}

BodyResult<QString> decodeKick(const QStringList &fields)
{
    using Result = BodyResult<QString>;
    if (fields.size() != 2)
        return Result::refused(wrongCount(fields, QStringLiteral("2")));
    // The user must hold more than spaces, but it is returned as sent, untrimmed.
    if (fields[1].trimmed().isEmpty())
        return Result::refused(QStringLiteral("no user"));
    return {fields[1], {}};
}

} // namespace moheng::server
