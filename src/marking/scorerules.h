#pragma once
// The arithmetic of score entry, apart from the window: step set-up, the
// digit-run sum of Enter, the checks before a score is sent and the interval
// of the smart-submit timer. No widgets.

#include <QString>

#include <optional>

namespace moheng::marking {

struct StepSetup
{
    QString tizu_buchang; // as used for checking ("0" = no step check)
    QString real_tizu_buchang; // "0" when the group had no step at all
    double float_buchang = 1; // the step as a number
    bool tishi_one_key_one_buchang = false; // the group qualifies for one key per step
    bool stepEqualsMax = false;
};
StepSetup setUpStep(const QString &maxscore, const QString &tizu_buchang, const QString &real_tizu_buchang);

// Without a ".", the sum of all runs of digits ("3+4+2" -> "9", "12" -> "12",
// no digit -> ""); with a "." the text unchanged.
QString sumDigitRuns(const QString &input);

// A decimal score text as a number; empty for texts such as "1.2.3" or "3+.5".
std::optional<double> scoreValue(const QString &text);

bool stepCheckPasses(double score, const StepSetup &step, const QString &maxscore);

// A score that is probably a slip of the finger: maximum above 20, score not 0
// and not above the first digit of the maximum.
bool isSuspiciouslyLow(double score, const QString &maxscore);

// The smart-submit timer interval for the score typed so far; empty when the
// timer is not started.
std::optional<int> smartSubmitInterval(const QString &score, const QString &maxscore);

// Writes a score as the shortest decimal ("4", "2.5").
QString scoreText(double value);

} // namespace moheng::marking
