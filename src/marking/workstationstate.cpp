// The workstation's paper flow apart from its widgets: the start step, the
// requests, what paper, message and review frames change, arbitration and
// the review walk. Score entry is in workstationscoring.cpp.
#include "marking/workstationstate.h"

#include "core/taggedtext.h"

namespace moheng::marking {

namespace {

// The fields (and labels) of sub-question mode have 30 places.
constexpr int MaxSubQuestions = 30;

} // namespace

// The step set-up is copied back into the fields. A step equal to the maximum forces one key per
// step without asking; otherwise the question comes only at the first start, since xunwen_cishu
// rises on every call.
bool WorkstationState::startStep()
{
    m_step = setUpStep(maxscore, tizu_buchang, real_tizu_buchang);
    tizu_buchang = m_step.tizu_buchang;
    real_tizu_buchang = m_step.real_tizu_buchang;
    tishi_one_key_one_buchang = m_step.tishi_one_key_one_buchang;
    float_buchang = m_step.float_buchang;
    bool ask = false;
    if (m_step.stepEqualsMax)
        is_one_key_one_buchang = true;
    else if (tishi_one_key_one_buchang && xunwen_cishu == 0)
        ask = true;
    ++xunwen_cishu;
    // A restarted flow learns the group's sub-questions and blocks again
    // from its first paper; the fields made for them stay.
    tizu_list.clear();
    sj_qukuai.clear();
    max_qukuai_height = 0;
    return ask;
}

QString WorkstationState::groupCaption() const
{
    return QStringLiteral("题组:") + tizu + QStringLiteral("满分:") + maxscore;
}

QStringList WorkstationState::nextRequest() const
{
    return {QStringLiteral("yuejuan"), QStringLiteral("next"), xm, subject, tizu, tizu_page};
}

// Review with a filter sends: yuejuan, back_score, xm, subject, score, min, max, tizu_page. Any
// other case sends tizu_page followed by the annotations.
QStringList WorkstationState::scoreRequest(
    const QString &score, const QString &annotations, const std::optional<ReviewRange> &filter) const
{
    QStringList fields{QStringLiteral("yuejuan"),
        back_flag ? QStringLiteral("back_score") : QStringLiteral("score"), xm, subject, score};
    // With the review filter the range takes the place of the annotations.
    if (back_flag && filter)
        fields << filter->min << filter->max << tizu_page;
    else
        fields << tizu_page << annotations;
    return fields;
}

// Sub-scores carry no annotations and no filter range.
QStringList WorkstationState::subScoreRequest(const QString &scores) const
{
    return {QStringLiteral("yuejuan"), back_flag ? QStringLiteral("back_score") : QStringLiteral("score"), xm,
        subject, scores, tizu_page};
}

QStringList WorkstationState::exceptionRequest() const
{
    return {QStringLiteral("yuejuan"), QStringLiteral("except_sj"), xm, subject};
}

QStringList WorkstationState::downloadGoodRequest() const
{
    return {QStringLiteral("yuejuan"), QStringLiteral("downGoodSj"), xm, subject};
}

// Clearing here keeps an earlier paper's arbitration markers from showing on the next one.
void WorkstationState::beginFrame()
{
    yiping_er.clear();
    yiping_score.clear();
    erping_er.clear();
    erping_score.clear();
}

// Records are taken once: later ones are ignored until startStep clears the list. The list is
// capped at MaxSubQuestions, and tizu_count is the last index (4 records give 3). Existing fields
// are kept, so their count can differ from the records.
bool WorkstationState::takeSubQuestions(const QList<TMyRect> &records)
{
    if (!tizu_list.isEmpty() || records.isEmpty())
        return false;
    tizu_list = records.mid(0, MaxSubQuestions);
    is_fenbu = true;
    tizu_count = int(tizu_list.size()) - 1;
    if (subScores.isEmpty())
        subScores = QStringList(tizu_list.size());
    return true;
}

// The label caption is built only when the window caption is, with project and grade left blank.
PaperTaken WorkstationState::takePaper(const PaperSlots &parsed)
{
    PaperTaken taken;
    // The view starts empty for every paper: a new score object shows nothing.
    scoreShown.clear();
    taken.subQuestionsTaken = takeSubQuestions(parsed.subQuestions);
    if (parsed.pass)
        tizu_shuangping_num = *parsed.pass;
    taken.caption = paperWindowCaption(parsed, xm, grade, subject, tizu, maxscore);
    if (!taken.caption.isEmpty())
        taken.labelCaption = paperWindowCaption(parsed, QString(), QString(), subject, tizu, maxscore);
    if (parsed.arbitration) {
        yiping_er = parsed.arbitration->firstMarker;
        yiping_score = parsed.arbitration->firstScore;
        erping_er = parsed.arbitration->secondMarker;
        erping_score = parsed.arbitration->secondScore;
        taken.arbitration = true;
    }
    if (parsed.counters)
        tongjiStr = counterText(parsed, is_fenbu);
    // Later papers are laid out with the first paper's blocks.
    if (sj_qukuai.isEmpty()) {
        max_qukuai_height = 0;
        for (int height : parsed.blockHeights) {
            sj_qukuai << QString::number(height);
            max_qukuai_height = qMax(max_qukuai_height, height);
        }
    }
    return taken;
}

// Returns true once: the flag is cleared on the first call.
bool WorkstationState::takeFirstPaper()
{
    const bool first = is_first_sj;
    is_first_sj = false;
    return first;
}

// In sub-question mode the stored parts are entered field by field, as far as both the parts and
// the fields go. In whole-score mode the stored score waits in back_input_score, and input_score
// is cleared so that Enter alone resubmits it.
QList<SubRefusal> WorkstationState::takeReviewPaper(const ReviewFrame &frame)
{
    QList<SubRefusal> refused;
    scoreShown.clear();
    if (is_fenbu) {
        const QStringList parts = moheng::itemRun(frame.score);
        for (int i = 0; i < parts.size() && i < subScores.size(); ++i) {
            const QString text = scoreText(parts[i].toDouble());
            if (enterSubScore(i, text) == SubEntry::AboveMaximum)
                refused.append({i, text});
        }
    } else {
        back_input_score = frame.score;
        input_score.clear();
    }
    reviewCount = frame.count;
    reviewPosition = frame.position;
    // The counter caption is replaced by the review count and position.
    tongjiStr = QStringLiteral("【需要回评总数:") + frame.count + QStringLiteral("】【当前回评位置:")
        + frame.position + QStringLiteral("】");
    return refused;
}

QString WorkstationState::arbitrationText() const
{
    return QStringLiteral("一评:") + yiping_er + QStringLiteral("(") + yiping_score + QStringLiteral(")二评:")
        + erping_er + QStringLiteral("(") + erping_score + QStringLiteral(")");
}

// Only first and previous are disabled; next and last keep their earlier state.
void WorkstationState::enterReview()
{
    input_score.clear();
    scoreShown.clear();
    back_flag = true;
    reviewButtons.first = false;
    reviewButtons.previous = false;
}

void WorkstationState::leaveReview()
{
    back_flag = false;
    input_score.clear();
    scoreShown.clear();
}

// First and Last set all four buttons. Previous and Next only enable the opposite pair and leave
// their own side as it was. The request is yuejuan, the move word, xm, subject and tizu, then min
// and max when filtering, then tizu_page.
QStringList WorkstationState::moveReview(ReviewMove move, const std::optional<ReviewRange> &filter)
{
    QString word;
    switch (move) {
    case ReviewMove::First:
        reviewButtons = {false, false, true, true};
        word = QStringLiteral("back_first");
        break;
    case ReviewMove::Last:
        reviewButtons = {true, true, false, false};
        word = QStringLiteral("back_last");
        break;
    case ReviewMove::Previous:
        reviewButtons.next = true;
        reviewButtons.last = true;
        word = QStringLiteral("back_pre");
        break;
    case ReviewMove::Next:
        reviewButtons.previous = true;
        reviewButtons.first = true;
        word = QStringLiteral("back_next");
        break;
    }
    back_flag = true;
    QStringList fields{QStringLiteral("yuejuan"), word, xm, subject, tizu};
    if (filter)
        fields << filter->min << filter->max;
    fields << tizu_page;
    return fields;
}

void WorkstationState::setReviewFilter(bool on)
{
    // A new range starts from its last paper, no range from the first.
    reviewButtons = on ? ReviewButtons{false, false, false, true} : ReviewButtons{true, false, false, false};
}

// A changed range resets the buttons to the unfiltered start, with only first enabled.
void WorkstationState::reviewRangeChanged()
{
    reviewButtons = {true, false, false, false};
}

} // namespace moheng::marking
