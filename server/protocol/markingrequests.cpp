/*
 * Reads each marking request's fields by position into a group reference and its extras, refusing
 * wrong field counts and unreadable ranges or levels, and checks a sent score against a group's
 * maxima to give its total. Numbers pass through finiteNumber, which refuses text that does not
 * parse and any value that is not finite.
 */
#include "server/protocol/markingrequests.h"

#include <QRegularExpression>

#include <cmath>

namespace moheng::server {

namespace {

template <typename T> BodyResult<T> wrongCount(const QStringList &fields, const char *expected)
{
    return BodyResult<T>::refused(
        QStringLiteral("%1 fields instead of %2").arg(fields.size()).arg(QLatin1String(expected)));
}

std::optional<double> finiteNumber(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The range in fields low and high; empty when either does not read or they
// are the wrong way round.
std::optional<ScoreRange> rangeOf(const QStringList &fields, int low, int high)
{
    const auto lowValue = finiteNumber(fields.at(low));
    const auto highValue = finiteNumber(fields.at(high));
    // Equal ends are allowed, so a range of 5 to 5 picks a single score.
    if (!lowValue || !highValue || *lowValue > *highValue)
        return std::nullopt;
    return ScoreRange{*lowValue, *highValue};
}

} // namespace

BodyResult<GroupRef> decodeNextPaper(const QStringList &fields)
{
    if (fields.size() != 6)
        return wrongCount<GroupRef>(fields, "6");
    // Field 4, the group, is not kept; the page key at 5 names the group together with project and
    // subject.
    return {GroupRef{fields.at(2), fields.at(3), fields.at(5)}, {}};
}

BodyResult<ScoreRequest> decodeScore(const QStringList &fields)
{
    if (fields.size() != 6 && fields.size() != 7)
        return wrongCount<ScoreRequest>(fields, "6 or 7");
    return {ScoreRequest{{fields.at(2), fields.at(3), fields.at(5)}, fields.at(4), fields.value(6), {}}, {}};
}

BodyResult<ReviewRequest> decodeReviewMove(const QStringList &fields)
{
    using Result = BodyResult<ReviewRequest>;
    if (fields.size() != 6 && fields.size() != 8)
        return wrongCount<ReviewRequest>(fields, "6 or 8");
    // The page key is always the last field, at 5 in the short shape and at 7 when MIN and MAX sit
    // at 5 and 6.
    ReviewRequest request{{fields.at(2), fields.at(3), fields.last()}, {}};
    if (fields.size() == 8) {
        request.range = rangeOf(fields, 5, 6);
        if (!request.range)
            return Result::refused(QStringLiteral("the score range does not read"));
    }
    return {request, {}};
}

BodyResult<ScoreRequest> decodeReviewScore(const QStringList &fields)
{
    using Result = BodyResult<ScoreRequest>;
    const qsizetype count = fields.size();
    if (count < 6 || count > 8)
        return wrongCount<ScoreRequest>(fields, "6 to 8");
    // Seven fields put the page at 5 and annotations at 6; six and eight fields both end with the
    // page, and only eight carry a range.
    ScoreRequest request{{fields.at(2), fields.at(3), count == 7 ? fields.at(5) : fields.last()},
        fields.at(4), count == 7 ? fields.at(6) : QString(), {}};
    if (count == 8) {
        request.range = rangeOf(fields, 5, 6);
        if (!request.range)
            return Result::refused(QStringLiteral("the score range does not read"));
    }
    return {request, {}};
}

BodyResult<SubjectRef> decodeSubjectRequest(const QStringList &fields)
{
    if (fields.size() != 4)
        return wrongCount<SubjectRef>(fields, "4");
    return {SubjectRef{fields.at(2), fields.at(3)}, {}};
}

BodyResult<GoodPaperLevel> decodeGoodPaperLevel(const QStringList &fields)
{
    using Result = BodyResult<GoodPaperLevel>;
    if (fields.size() != 5)
        return wrongCount<GoodPaperLevel>(fields, "5");
    const auto lowest = finiteNumber(fields.at(4));
    if (!lowest || *lowest < 0)
        return Result::refused(QStringLiteral("the level is not a number of at least 0"));
    // The text is kept as sent beside its value, so "60.50" stays "60.50".
    return {GoodPaperLevel{{fields.at(2), fields.at(3)}, fields.at(4), *lowest}, {}};
}

std::optional<double> scoreTotal(const QString &subQuestions, const QString &maxScore, const QString &text)
{
    // Scores are unsigned decimals of at most six integer digits and three decimals, so "-1",
    // "1e3" and "" never read.
    static const QRegularExpression decimal(QStringLiteral("^\\d{1,6}(\\.\\d{1,3})?$"));
    static const QRegularExpression record(QStringLiteral("<([^<>:]+):([^<>:]*)>"));
    static const QRegularExpression subScores(QStringLiteral("^(<[^<>]*>)+$"));
    if (subQuestions.isEmpty()) {
        if (!decimal.match(text).hasMatch())
            return std::nullopt;
        const double value = text.toDouble();
        if (value > maxScore.toDouble())
            return std::nullopt;
        return value;
    }
    if (!subScores.match(text).hasMatch())
        return std::nullopt;
    QList<double> maxima;
    for (auto it = record.globalMatch(subQuestions); it.hasNext();)
        maxima << it.next().captured(2).toDouble();
    // The outer brackets are stripped and the rest split on "><": with subQuestions "<a:3><b:5>",
    // "<3><2.5>" gives parts 3 and 2.5, both within their maxima, and a total of 5.5, while "<3>"
    // fails the count.
    const QStringList parts = text.mid(1, text.size() - 2).split(QStringLiteral("><"));
    if (parts.size() != maxima.size())
        return std::nullopt;
    double total = 0;
    for (int i = 0; i < parts.size(); ++i) {
        if (!decimal.match(parts[i]).hasMatch() || parts[i].toDouble() > maxima[i])
            return std::nullopt;
        total += parts[i].toDouble();
    }
    return total;
}

} // namespace moheng::server
