// Score entry of the workstation apart from its widgets: typed scores and
// Enter, one key per step, smart submit, score buttons, mouse-click marks
// and the sub-question fields.
#include "marking/workstationstate.h"

namespace moheng::marking {

namespace {

// A tick mark's text is this prefix followed by its score, such as "√+1.5"; mouseScore reads the
// number after the prefix back from a clicked mark.
const QString Tick = QStringLiteral("√+");
const QString Cross = QStringLiteral("×");

// Steps such as 0.5 add up in binary with a small error.
constexpr double Tolerance = 1e-9;

} // namespace

// Both texts are kept equal here; only pressEnter lets them part, when it replaces input_score
// with its sum.
void WorkstationState::setScoreText(const QString &text)
{
    input_score = text;
    scoreShown = text;
}

KeyEffect WorkstationState::typeKey(QChar c)
{
    // In one-key-per-step mode the digits typed so far are joined, cut to 12 so they fit a qint64,
    // and multiplied by the step: keys "1", "3" with a step of 0.5 give 13 × 0.5 = 6.5.
    if (is_one_key_one_buchang) {
        if (!c.isDigit())
            return KeyEffect::None;
        keyList << QString(c);
        const qint64 keys = keyList.join(QString()).left(12).toLongLong();
        setScoreText(scoreText(double(keys) * float_buchang));
        return KeyEffect::Changed;
    }
    // '=' is taken as '+', so both keys separate runs that Enter adds up.
    if (c == QLatin1Char('='))
        c = QLatin1Char('+');
    if (!c.isDigit() && c != QLatin1Char('.') && c != QLatin1Char('+'))
        return KeyEffect::None;
    // A second leading zero and a '.' with nothing before it, or straight after another '.', are
    // swallowed without changing the score.
    if (c == QLatin1Char('0') && input_score == QStringLiteral("0"))
        return KeyEffect::Seen;
    if (c == QLatin1Char('.') && (input_score.isEmpty() || input_score.endsWith(QLatin1Char('.'))))
        return KeyEffect::Seen;
    // The key goes after what the score object shows: after a refused Enter
    // that is still the typed text, not its sum.
    setScoreText(scoreShown + c);
    return KeyEffect::Changed;
}

void WorkstationState::backspace()
{
    if (is_one_key_one_buchang) {
        keyList.clear();
        setScoreText(QString());
    } else {
        // On an empty score left(-1) gives an empty string, so the text stays empty.
        setScoreText(input_score.left(input_score.size() - 1));
    }
}

std::optional<int> WorkstationState::smartSubmitDelay() const
{
    if (!is_zhineng_tijiao)
        return std::nullopt;
    return smartSubmitInterval(input_score, maxscore);
}

EnterOutcome WorkstationState::pressEnter()
{
    keyList.clear();
    // Text without a decimal point is replaced by its sum from sumDigitRuns; a decimal entry is
    // taken as typed.
    if (!input_score.contains(QLatin1Char('.'))) {
        input_score = sumDigitRuns(input_score);
        if (input_score.isEmpty())
            scoreShown.clear();
    }
    // In review mode Enter on an empty score resubmits the paper's stored score; outside review it
    // does nothing.
    if (input_score.isEmpty()) {
        if (!back_flag)
            return EnterOutcome::Nothing;
        input_score = back_input_score;
    }
    // Kept before any check so the messages of every later outcome can show what was entered.
    m_enteredScore = input_score;
    const auto value = scoreValue(input_score);
    if (!value)
        return EnterOutcome::NotANumber;
    if (*value > maxscore.toDouble()) {
        setScoreText(QString());
        return EnterOutcome::AboveMaximum;
    }
    // Stored so that answerLowScore can run the step check after the marker answers.
    m_enteredValue = *value;
    if (isSuspiciouslyLow(*value, maxscore))
        return EnterOutcome::AskLowScore;
    return checkStep();
}

// Only meaningful after pressEnter returned AskLowScore, since it checks m_enteredValue from that
// call.
EnterOutcome WorkstationState::answerLowScore(bool give)
{
    if (!give) {
        setScoreText(QString());
        return EnterOutcome::Nothing;
    }
    return checkStep();
}

EnterOutcome WorkstationState::checkStep()
{
    return stepCheckPasses(m_enteredValue, m_step, maxscore) ? EnterOutcome::Submit : EnterOutcome::OffStep;
}

void WorkstationState::scoreSent()
{
    setScoreText(QString());
}

// Smart submit and mouse scoring exclude each other: turning either on turns the other off.
void WorkstationState::setSmartSubmit(bool on)
{
    is_zhineng_tijiao = on;
    if (on)
        mouse_score = false;
}

void WorkstationState::setMouseScoring(bool on)
{
    mouse_score = on;
    if (on)
        is_zhineng_tijiao = false;
}

// Gives 0, step, 2·step, … up to the maximum, with the maximum appended when the steps miss it:
// step 2, maximum 5 gives 0, 2, 4, 5. The tolerance keeps a last step that lands on the maximum,
// and at most 1000 values are made.
QList<double> WorkstationState::scoreButtonValues() const
{
    const double step = buchang_score;
    const double max = maxscore.toDouble();
    QList<double> values;
    if (step <= 0)
        return values;
    for (int k = 0; k * step <= max + Tolerance && k < 1000; ++k)
        values << k * step;
    if (!values.isEmpty() && values.last() < max - Tolerance)
        values << max;
    return values;
}

ScoreButtonResult WorkstationState::scoreButton(double value)
{
    // In whole-score mode the button only sets the text and returns the default WholeScore result.
    if (!is_fenbu) {
        setScoreText(scoreText(value));
        return {};
    }
    // With no field entered yet the button fills the first field; past the last field it submits
    // instead.
    const int target = qMax(0, sel_edt_id);
    if (target >= fieldCount())
        return {ScoreButtonResult::Kind::SubmitSubScores};
    const SubEntry entry = enterSubScore(target, scoreText(value));
    // A value above the field's maximum was refused: the same field stays
    // selected for the next button.
    sel_edt_id = subScores[target].isEmpty() ? target : target + 1;
    return {ScoreButtonResult::Kind::SubField, target, entry};
}

std::optional<MarkChange> WorkstationState::mouseScore(Click click, const std::optional<QString> &hitMark)
{
    if (!mouse_score)
        return std::nullopt;
    const bool field = is_fenbu;
    if (field && (sel_edt_id < 0 || sel_edt_id >= fieldCount()))
        return std::nullopt;
    const double step = buchang_score;
    // In sub-question mode the running total is the selected field's, and
    // its own maximum bounds it: a total above it would only be refused.
    const double max = field ? tizu_list[sel_edt_id].maxScore.toDouble() : maxscore.toDouble();
    const double current = (field ? subScores[sel_edt_id] : scoreShown).toDouble();
    double total = current;
    MarkChange change;
    // With no mark hit, a left click adds a tick worth one step and a right click adds a cross
    // that leaves the total unchanged.
    if (!hitMark) {
        if (click == Click::Left) {
            if (current + step > max + Tolerance)
                return std::nullopt;
            change = {MarkChange::Kind::AddTick, Tick + scoreText(step)};
            total = current + step;
        } else {
            change = {MarkChange::Kind::AddCross, Cross};
        }
    } else if (click == Click::Left) {
        if (current + step > max + Tolerance)
            return std::nullopt;
        const double n = hitMark->startsWith(Tick) ? hitMark->mid(Tick.size()).toDouble() : 0;
        change = {MarkChange::Kind::SetText, Tick + scoreText(n + step)};
        total = current + step;
    } else if (hitMark->startsWith(Tick)) {
        const double n = hitMark->mid(Tick.size()).toDouble() - step;
        change = n <= 0 ? MarkChange{MarkChange::Kind::Remove, QString()}
                        : MarkChange{MarkChange::Kind::SetText, Tick + scoreText(n)};
        total = qMax(0.0, current - step);
    }
    if (field) {
        // After a lone "×" the field reads "0": the question was looked at.
        enterSubScore(sel_edt_id, scoreText(total));
        return change;
    }
    // In whole-score mode the text is rewritten only when the total moved or a tick was added, so
    // a lone cross on an empty score keeps it empty.
    if (total != current || (!hitMark && click == Click::Left))
        setScoreText(scoreText(total));
    // Keeping input_score equal to the shown text lets Enter submit what the marks add up to.
    input_score = scoreShown;
    return change;
}

// The full-marks test compares doubles exactly, against the maximum read from its text.
bool WorkstationState::fullMarksReached(bool markShown) const
{
    const double full = maxscore.toDouble();
    if (buchang_score != full || !markShown)
        return false;
    return (is_fenbu ? subTotal() : input_score.toDouble()) == full;
}

int WorkstationState::fieldCount() const
{
    // subScores may hold more fields than the records (a restarted flow), so only the common part
    // counts.
    return int(qMin(subScores.size(), tizu_list.size()));
}

SubEntry WorkstationState::enterSubScore(int index, const QString &text)
{
    if (index < 0 || index >= subScores.size())
        return SubEntry::Taken;
    subScores[index] = text;
    // Text in a field beyond the records is stored without any check.
    if (text.isEmpty() || index >= tizu_list.size())
        return SubEntry::Taken;
    const auto value = scoreValue(text);
    if (!value) {
        subScores[index].clear();
        return SubEntry::NotANumber;
    }
    if (*value > tizu_list[index].maxScore.toDouble()) {
        subScores[index].clear();
        // Stepping back undoes the advance a caller may have made, so that field is entered again.
        sel_edt_id = qMax(0, sel_edt_id - 1);
        return SubEntry::AboveMaximum;
    }
    return SubEntry::Taken;
}

bool WorkstationState::selectField(int index)
{
    // Re-entering the same field keeps its typed text.
    const bool fresh = index != sel_edt_id;
    if (fresh)
        setScoreText(QString());
    sel_edt_id = index;
    return fresh;
}

QList<SubRefusal> WorkstationState::fillSubScores(bool full)
{
    QList<SubRefusal> refused;
    for (int i = 0; i < fieldCount(); ++i) {
        // Filling uses each record's own maximum text or "0", and collects the values a field
        // refused.
        const QString text = full ? tizu_list[i].maxScore : QStringLiteral("0");
        if (enterSubScore(i, text) == SubEntry::AboveMaximum)
            refused.append({i, text});
    }
    return refused;
}

double WorkstationState::subTotal() const
{
    double total = 0;
    for (int i = 0; i < fieldCount(); ++i)
        total += subScores[i].toDouble();
    return total;
}

// Unlike subTotal this counts every field in subScores, and it is empty while all fields are
// empty.
QString WorkstationState::subTotalText() const
{
    double total = 0;
    bool any = false;
    for (const QString &score : subScores) {
        if (!score.isEmpty()) {
            total += score.toDouble();
            any = true;
        }
    }
    return any ? QStringLiteral("合计:") + scoreText(total) : QString();
}

WorkstationState::SubScoresLine WorkstationState::subScoresLine() const
{
    SubScoresLine line;
    // The first empty field stops the line: fields "2", "", "1" give emptyField 1 with no scores.
    for (int i = 0; i < fieldCount(); ++i) {
        if (subScores[i].isEmpty()) {
            line.emptyField = i;
            line.scores.clear();
            return line;
        }
        line.scores += QStringLiteral("<") + subScores[i] + QStringLiteral(">");
    }
    return line;
}

void WorkstationState::subScoresSent()
{
    // The same number of fields is kept, all emptied, and entry starts again at the first.
    subScores = QStringList(subScores.size());
    setScoreText(QString());
    sel_edt_id = 0;
}

} // namespace moheng::marking
