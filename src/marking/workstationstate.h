#pragma once
// What the marking workstation knows and decides, apart from its widgets:
// the group it marks and the paper shown (header fields, counters,
// sub-question definitions, block heights, the markers of an arbitration
// paper), the review walk, the sub-question scores with their running
// total and the selected field, and the arithmetic of typed, score-button
// and mouse-click scores up to the decision to submit. The window shows
// this state in its widgets and turns its decisions into requests,
// messages and timers.
//
// The fields carry the names the marking selection and the server's frames
// use; the window's views of them keep those names too.

#include "marking/markingframes.h"
#include "marking/scorerules.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace moheng::marking {

// The handler a reply is read with: papers, or the review walk (which also
// carries the excellent-paper downloads).
enum class FrameHandler { Paper, Review };

// The score range of the review filter, as its spin boxes show it.
struct ReviewRange
{
    QString min, max;
};

enum class ReviewMove { First, Previous, Next, Last };

// Which of 第一, 上一, 下一 and 最后 can be pressed. A button that cannot be
// pressed does nothing, also when pressed for the marker (entering review
// presses 最后).
struct ReviewButtons
{
    bool first = true;
    bool previous = true;
    bool next = true;
    bool last = true;
    bool operator==(const ReviewButtons &other) const = default;
};

// What a typed character did to the score.
enum class KeyEffect {
    None, // not a score key here: the view is left alone
    Seen, // a score key that left the score as it was ("0" after "0", a second ".")
    Changed,
};

// What Enter decided. AskLowScore waits for the marker's answer
// (answerLowScore); Submit sends input_score.
enum class EnterOutcome { Nothing, NotANumber, AboveMaximum, AskLowScore, OffStep, Submit };

// A sub-question score entered into field i.
enum class SubEntry {
    Taken,
    NotANumber, // the field is emptied
    AboveMaximum, // the field is emptied and the selection steps back
};

enum class Click { Left, Right };

// A sub-question score refused above its maximum, for the message.
struct SubRefusal
{
    int field = -1;
    QString text;
    bool operator==(const SubRefusal &other) const = default;
};

// A mark of mouse scoring to add, change or remove on the image (None: the
// mark clicked stays as it is).
struct MarkChange
{
    enum class Kind { None, AddTick, AddCross, SetText, Remove };
    Kind kind = Kind::None;
    QString text; // the new or changed mark's text
    bool operator==(const MarkChange &other) const = default;
};

// A score button pressed: the whole score changes (and goes in unless a key
// stops it), a sub-question field is filled, or, past the last field, the
// sub-scores are submitted.
struct ScoreButtonResult
{
    enum class Kind { WholeScore, SubField, SubmitSubScores };
    Kind kind = Kind::WholeScore;
    int field = -1; // SubField: the field filled
    SubEntry entry = SubEntry::Taken; // SubField: how the value was taken
};

// The changes a paper frame made, for the window to show.
struct PaperTaken
{
    bool subQuestionsTaken = false; // the group's records came with this paper
    QString caption; // the window caption; empty: unchanged
    QString labelCaption; // the caption label's text (without project and grade)
    bool arbitration = false;
};

class WorkstationState
{
public:
    // Set by the marking selection before the window is shown.
    QString xm, grade, subject, tizu, tizu_page, maxscore, tizu_buchang, tizu_zntj;

    // The paper flow.
    bool back_flag = false; // review mode
    QString back_input_score; // review: the paper's stored score, Enter alone keeps it
    QString tizu_shuangping_num; // the marking pass of double marking
    QString yiping_er, yiping_score, erping_er, erping_score; // arbitration: cleared at every frame
    QString tongjiStr; // the counters of the image panel's caption
    QList<TMyRect> tizu_list; // the group's sub-questions; empty in whole-score mode
    int tizu_count = -1; // index of the last sub-question
    bool is_fenbu = false; // sub-question mode: set by the first records, kept for the window's life
    QStringList sj_qukuai; // heights of the image's blocks, from the first paper carrying them
    int max_qukuai_height = 0;
    bool is_first_sj = true;
    QString Dir; // folder of excellent-paper downloads
    QString reviewCount, reviewPosition; // of the review paper shown
    ReviewButtons reviewButtons;

    // Score entry.
    QString input_score; // the score being entered
    QString scoreShown; // the score object's text: Enter sums input_score, not what is shown
    QString real_tizu_buchang;
    double float_buchang = 1;
    bool tishi_one_key_one_buchang = false;
    bool is_one_key_one_buchang = false;
    int xunwen_cishu = 0; // start steps run: the one-key question is asked at the first only
    QStringList keyList; // digits of one-key-per-step entry
    bool is_zhineng_tijiao = false; // smart submit
    bool mouse_score = false;
    double buchang_score = 0.5; // the step of mouse scoring and score buttons
    int sel_edt_id = -1; // the sub-question field last entered
    QStringList subScores; // the sub-question fields' texts, one per field

    // Start step: score-step set-up, and new empty sub-question and block
    // lists. True when the marker is to be asked whether one key gives one
    // step (answer into is_one_key_one_buchang).
    bool startStep();
    bool smartSubmitAllowed() const { return tizu_zntj != QStringLiteral("F"); }
    QString groupCaption() const;

    // Requests, as field lists; the handler a score reply is read with.
    QStringList nextRequest() const;
    QStringList scoreRequest(
        const QString &score, const QString &annotations, const std::optional<ReviewRange> &filter) const;
    QStringList subScoreRequest(const QString &subScores) const;
    QStringList exceptionRequest() const;
    QStringList downloadGoodRequest() const;
    FrameHandler handler() const { return back_flag ? FrameHandler::Review : FrameHandler::Paper; }

    // Frames. Every frame clears the arbitration markers first.
    void beginFrame();
    PaperTaken takePaper(const PaperSlots &parsed);
    // Sub-question records, taken while none are known (at most 30). The
    // first records also give the fields: one score a field in subScores.
    bool takeSubQuestions(const QList<TMyRect> &records);
    // True for the first paper of the window, once.
    bool takeFirstPaper();
    // A review paper's stored score; in sub-question mode its sub-scores go
    // into the fields, where the field's maximum may refuse them.
    QList<SubRefusal> takeReviewPaper(const ReviewFrame &frame);
    QString arbitrationText() const;

    // The review walk.
    void enterReview();
    void leaveReview();
    QStringList moveReview(ReviewMove move, const std::optional<ReviewRange> &filter);
    void setReviewFilter(bool on);
    void reviewRangeChanged();

    // Whole-score entry on the image.
    void setScoreText(const QString &text);
    KeyEffect typeKey(QChar c);
    void backspace();
    // The smart-submit timer's interval after a key; empty: not started.
    std::optional<int> smartSubmitDelay() const;
    EnterOutcome pressEnter();
    EnterOutcome answerLowScore(bool give);
    // The score Enter decided on, for its messages (an above-maximum score
    // is cleared by then).
    const QString &enteredScore() const { return m_enteredScore; }
    void scoreSent();
    void setSmartSubmit(bool on);
    void setMouseScoring(bool on);

    // Score buttons and mouse clicks. hitMark: the text of the mark clicked,
    // empty when the click hit nothing. Empty result: the click changes
    // nothing (it would pass the maximum, or no field is selected).
    QList<double> scoreButtonValues() const;
    ScoreButtonResult scoreButton(double value);
    std::optional<MarkChange> mouseScore(Click click, const std::optional<QString> &hitMark);
    // Full marks by one click: the step is the maximum, a mark is on the
    // image and the score (or the sub-scores' total) is the maximum.
    bool fullMarksReached(bool markShown) const;

    // Sub-question entry. Fields beyond the group's records (a restarted
    // flow whose papers carry fewer) take any text and are not sent.
    int fieldCount() const;
    SubEntry enterSubScore(int index, const QString &text);
    // Entering another field starts a new running total: true when it did.
    bool selectField(int index);
    QList<SubRefusal> fillSubScores(bool full);
    QString subTotalText() const;
    // "<a><b>..." of every field, or the first empty field.
    struct SubScoresLine
    {
        QString scores;
        int emptyField = -1;
    };
    SubScoresLine subScoresLine() const;
    void subScoresSent();

private:
    EnterOutcome checkStep();
    double subTotal() const;

    StepSetup m_step;
    QString m_enteredScore;
    double m_enteredValue = 0;
};

} // namespace moheng::marking
