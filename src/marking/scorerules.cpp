/*
 * Holds the score-entry checks as plain functions over strings and doubles, so the window only
 * passes its current texts in. setUpStep normalises a group's step once, and stepCheckPasses uses
 * that result for each score; the other functions look only at the typed text and the maximum.
 */
#include "marking/scorerules.h"

#include <QRegularExpression>

#include <cmath>

namespace moheng::marking {

namespace {

bool hasFraction(double value)
{
    // Double arithmetic as the check is defined, with a tolerance for values
    // such as 7.5 / 2.5 that are not exact in binary.
    return std::fabs(value - std::round(value)) > 1e-9;
}

} // namespace

StepSetup setUpStep(const QString &maxscore, const QString &tizu_buchang, const QString &real_tizu_buchang)
{
    StepSetup step;
    step.tizu_buchang = tizu_buchang;
    step.real_tizu_buchang = real_tizu_buchang;
    // A step of "0" becomes 1 for checking but is recorded as no real step, so stepCheckPasses
    // later lets every score through.
    if (step.tizu_buchang == QStringLiteral("0")) {
        step.tizu_buchang = QStringLiteral("1");
        step.real_tizu_buchang = QStringLiteral("0");
    }
    const double max = maxscore.toDouble();
    const double value = step.tizu_buchang.toDouble();
    // A step that does not divide the maximum turns the check off: max 10 with step 3 gives 3.33
    // and tizu_buchang "0", while max 10 with step 2.5 keeps it.
    if (value <= 0 || hasFraction(max / value))
        step.tizu_buchang = QStringLiteral("0");
    // Uses the step from before the divisibility reset, so max 10 with step 3 still qualifies
    // because 10 / 3 > 1.
    step.tishi_one_key_one_buchang = value > 1 && value > 0 && max / value > 1;
    step.float_buchang = value;
    step.stepEqualsMax = value == max;
    return step;
}

QString sumDigitRuns(const QString &input)
{
    if (input.contains(QLatin1Char('.')))
        return input;
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    qint64 sum = 0;
    bool any = false;
    for (auto it = digits.globalMatch(input); it.hasNext();) {
        // Each run is cut to twelve digits so the sum stays within qint64; "3+4+2" adds 3, 4 and 2
        // into "9".
        sum += it.next().captured(0).left(12).toLongLong();
        any = true;
    }
    return any ? QString::number(sum) : QString();
}

std::optional<double> scoreValue(const QString &text)
{
    static const QRegularExpression decimal(QStringLiteral("^\\d+(\\.\\d*)?$"));
    if (!decimal.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

bool stepCheckPasses(double score, const StepSetup &step, const QString &maxscore)
{
    if (step.tizu_buchang == QStringLiteral("0") || step.real_tizu_buchang == QStringLiteral("0")
        || step.tizu_buchang == maxscore)
        return true;
    const double value = step.tizu_buchang.toDouble();
    return value > 0 && !hasFraction(score / value);
}

bool isSuspiciouslyLow(double score, const QString &maxscore)
{
    const double max = maxscore.toDouble();
    if (max <= 20 || score == 0 || maxscore.isEmpty())
        return false;
    // Compares with the first character of the maximum: max 25 flags scores up to 2, and max 100
    // flags scores up to 1.
    return score <= QString(maxscore.at(0)).toDouble();
}

std::optional<int> smartSubmitInterval(const QString &score, const QString &maxscore)
{
    if (score.isEmpty() || score.endsWith(QLatin1Char('.')))
        return std::nullopt;
    // A score as long as the maximum text gets the long interval without its value being checked:
    // max "10" and score "12" gives 1200.
    if (score.size() >= maxscore.size())
        return 1200;
    const double value = score.toDouble();
    const double max = maxscore.toDouble();
    if (value == max)
        return 200;
    // Reached only when the maximum text is longer than the score: with max "7.5", "8" starts no
    // timer and "3" gives 120.
    if (max < 10)
        return value > max ? std::nullopt : std::optional<int>(120);
    return 2000;
}

QString scoreText(double value)
{
    // Twelve significant digits hide binary noise, so 0.1 + 0.2 is written "0.3".
    return QString::number(value, 'g', 12);
}

} // namespace moheng::marking
