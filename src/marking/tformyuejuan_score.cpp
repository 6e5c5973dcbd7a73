// Score entry of the workstation: typed scores with Enter, one key per step,
// smart submit, score buttons, mouse scoring and sub-question fields.
#include "marking/tformyuejuan.h"

#include "core/gbk.h"
#include "net/serverconnection.h"
#include "ui/dialogs.h"
#include "ui/flowlayout.h"
#include "ui/imageview/imageview.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTimer>

using namespace moheng::marking;

namespace {

// View objects are told apart only by these names; the view file creates the same objects with the
// literals "score", "score_" and "txt", so a name changed here must change there too.
const QString ScoreName = QStringLiteral("score");
const QString MarkName = QStringLiteral("score_");
const QString TextName = QStringLiteral("txt");
const QString Tick = QStringLiteral("√+");
const QString Cross = QStringLiteral("×");

} // namespace

// The smart-submit box follows the state's permission each step. The question about what key 1
// stands for is asked only when the state reports a starting step, and OK is preselected. The
// answer is kept in is_one_key_one_buchang, which later decides whether typing unhides the view's
// objects.
void TFormYueJuan::setUpScoreStep()
{
    chk_zntj->setEnabled(m_state.smartSubmitAllowed());
    if (m_state.startStep()) {
        m_state.is_one_key_one_buchang = m_context.dialogs.ask(this,
            QStringLiteral("敲数字键1表示") + scoreText(m_state.float_buchang)
                + QStringLiteral("分,同意点确定,放弃点取消!"),
            QStringLiteral("提示"), Dialogs::Answers::OkCancel, Dialogs::Preselect::Accept);
    }
}

// Gives a negative handle when no object carries the name, so every caller checks h >= 0 before
// using it.
int TFormYueJuan::scoreObject() const
{
    return SjView->GetObjFromName(ScoreName);
}

void TFormYueJuan::setScoreText(const QString &text)
{
    // The object shows the state's scoreShown, not the raw text passed in, so the state may
    // reformat or blank what was typed.
    m_state.setScoreText(text);
    showScore();
}

void TFormYueJuan::showScore()
{
    const int h = scoreObject();
    // With no score object yet, nothing is written, but the accessible description is still
    // refreshed.
    if (h >= 0)
        SjView->SetObjText(h, m_state.scoreShown);
    updatePaperAccessible();
}

bool TFormYueJuan::keysAllowed() const
{
    // Typed scores are refused without a paper, in sub-question mode (where the line edits take
    // the keys), before the score object exists, and while a text object is being edited, so a
    // digit never lands in two places.
    if (!m_imageShown || is_fenbu || SjView->ObjectsCount() == 0 || SjView->IsEditingText())
        return false;
    return true;
}

void TFormYueJuan::onViewKeyDown(int key, Qt::KeyboardModifiers)
{
    // Any key cancels a pending smart or button submit first; typing or Backspace restarts the
    // timer through afterScoreKey.
    tmr_check->stop();
    switch (key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // Outside review the page keys only switch review on; in review PageUp and PageDown step
        // to the previous and next paper.
        if (!back_flag)
            chk_huiping->setChecked(true);
        else if (key == Qt::Key_PageUp)
            btn_pre->click();
        else
            btn_next->click();
        return;
    case Qt::Key_F:
        toggleFullScreen();
        return;
    case Qt::Key_Escape:
        leaveFullScreen();
        return;
    default:
        break;
    }
    // Paging, full screen and Escape above work even when score keys are refused; Enter and
    // Backspace do not.
    if (!keysAllowed())
        return;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        SjView->UnSelAllObjects();
        pressEnter();
    } else if (key == Qt::Key_Backspace) {
        SjView->UnSelAllObjects();
        // In one-key-per-step mode hidden objects stay hidden; otherwise any score key brings them
        // back.
        if (!m_state.is_one_key_one_buchang)
            SjView->SetAllObjectsHidden(false);
        m_state.backspace();
        showScore();
        afterScoreKey();
    }
}

void TFormYueJuan::onViewKeyText(const QString &text)
{
    // keysAllowed is checked again before each character, not once for the whole string, so the
    // rest of a string is dropped as soon as keys stop being allowed.
    for (QChar c : text) {
        if (!keysAllowed())
            return;
        const KeyEffect effect = m_state.typeKey(c);
        // Only a Changed effect redraws and restarts the timer; other non-None effects still
        // deselect and unhide objects.
        if (effect == KeyEffect::None)
            continue;
        SjView->UnSelAllObjects();
        if (!m_state.is_one_key_one_buchang)
            SjView->SetAllObjectsHidden(false);
        if (effect == KeyEffect::Changed) {
            showScore();
            afterScoreKey();
        }
    }
}

void TFormYueJuan::afterScoreKey()
{
    // QTimer::start restarts a running timer, so each key pushes the automatic Enter back by the
    // full interval. No interval from the state means no automatic submit.
    if (const auto interval = m_state.smartSubmitDelay())
        tmr_check->start(*interval);
}

void TFormYueJuan::pressEnter()
{
    // The entered score is read right after the state has judged it, before any dialog, so each
    // message quotes the text the marker typed.
    EnterOutcome outcome = m_state.pressEnter();
    const QString score = m_state.enteredScore();
    // A text without digits clears the score object at once; a score above
    // the maximum is cleared once its message has been read.
    if (outcome != EnterOutcome::AboveMaximum)
        showScore();
    // For a low score the outcome is replaced by what answerLowScore makes of the marker's answer,
    // so the switch below acts on that answer rather than on the first judgement.
    if (outcome == EnterOutcome::AskLowScore) {
        const QString question = QStringLiteral("本题满分") + maxscore + QStringLiteral("\r您输入的分值为:")
            + score + QStringLiteral("\r点 确定 给当前试卷 ") + score
            + QStringLiteral("分\r点 取消 重新输入分值");
        // Cancel is preselected: a reflex Enter must not give the low score
        // this question exists to catch.
        outcome = m_state.answerLowScore(m_context.dialogs.ask(
            this, question, QStringLiteral("提示"), Dialogs::Answers::OkCancel, Dialogs::Preselect::Reject));
    }
    // Nothing and an unresolved low-score question need no message; every other outcome either
    // explains the refusal or submits.
    switch (outcome) {
    case EnterOutcome::Nothing:
    case EnterOutcome::AskLowScore:
        break;
    case EnterOutcome::NotANumber:
        m_context.dialogs.message(this, QStringLiteral("“") + score + QStringLiteral("”不是有效的分值"),
            workingCaption(), Dialogs::Icon::Warning);
        break;
    case EnterOutcome::AboveMaximum:
        m_context.dialogs.message(this,
            QStringLiteral("本题满分") + maxscore + QStringLiteral(" 您输入的分值为:") + score,
            workingCaption());
        break;
    case EnterOutcome::OffStep:
        m_context.dialogs.message(this,
            QStringLiteral("分值违法:只能输入0,") + tizu_buchang + QStringLiteral("的倍数,") + maxscore,
            workingCaption());
        break;
    case EnterOutcome::Submit:
        // The state's input_score is sent together with the marks and annotations now on the view.
        submitScore(m_state.input_score, collectAnnotations());
        break;
    }
    // The final refresh also blanks a score above the maximum after its message has been closed.
    showScore();
}

QString TFormYueJuan::collectAnnotations() const
{
    // Type "1" is an annotation text and "2" a mouse mark; addAnnotationObjects in the view file
    // maps them back to "txt" and "score_" objects, so both sides must use the same codes.
    QList<Annotation> records;
    for (int i = 0; i < SjView->ObjectsCount(); ++i) {
        const int h = SjView->GetObjFromIndex(i);
        const QString name = SjView->ObjName(h);
        if (name != TextName && name != MarkName)
            continue;
        // Places go to the server in the paper as it was sent, also when
        // the marker has turned it.
        const QRect r = m_rotated ? turned(SjView->GetObjRect(h)) : SjView->GetObjRect(h);
        // Example: on a 1000×800 image turned 180 degrees, a mark at (100,50) of size 40×45 is
        // sent as left 860 and top 705.
        records.append({name == TextName ? QStringLiteral("1") : QStringLiteral("2"), r.top(), r.left(),
            SjView->ObjText(h)});
    }
    return formatAnnotations(records);
}

void TFormYueJuan::submitScore(const QString &score, const QString &annotations)
{
    // Without a connection nothing can be sent: the paper and the typed score
    // stay, so nothing looks submitted that was not.
    if (!m_context.connection.isConnected()) {
        // Enter says why nothing happened and reconnects now.
        reconnect();
        return;
    }
    // A refused line (an annotation holding "&") leaves the paper shown.
    if (!sendScore(m_state.scoreRequest(score, annotations, reviewFilter())))
        return;
    // Only after a successful send is the paper blanked and m_imageShown cleared. That makes
    // keysAllowed and the mouse handler ignore input until the next paper arrives.
    noteScoreSent(score, {});
    SjView->Blank();
    m_imageShown = false;
    // The state resets its score for the next paper; showScore then has no score object to write
    // to if Blank removed it, and only refreshes accessibility.
    m_state.scoreSent();
    showScore();
}

void TFormYueJuan::onTimerCheck()
{
    // pressEnter can open a dialog; the flag keeps a timeout during it from starting a second
    // pressEnter inside the first.
    if (is_checking)
        return;
    tmr_check->stop();
    is_checking = true;
    pressEnter();
    is_checking = false;
}

void TFormYueJuan::onTimerMouseCheck()
{
    // The timer is stopped before the guard, so full marks reached by the mouse submit at most
    // once per start.
    tmr_mouse_check->stop();
    if (is_checking_mouse)
        return;
    is_checking_mouse = true;
    // In sub-question mode full marks go in as sub-scores: a whole score
    // would not fit the group.
    if (is_fenbu)
        submitSubScores();
    else
        pressEnter();
    is_checking_mouse = false;
}

void TFormYueJuan::setSmartSubmit(bool on)
{
    // Smart submit and mouse scoring exclude each other: turning either on unchecks the other's
    // box here and in setMouseScoring.
    m_state.setSmartSubmit(on);
    if (on)
        chk_mouse->setChecked(false);
    // In sub-question mode the focus stays in the line edits, which take the keys there.
    if (!is_fenbu)
        SjView->setFocus();
}

void TFormYueJuan::setMouseScoring(bool on)
{
    m_state.setMouseScoring(on);
    // The step controls and the score bar are shown only with mouse scoring on and a live
    // connection. The bar also needs its list box checked.
    const bool show = on && m_context.connection.isConnected();
    spin_step->setVisible(show);
    lbl_step->setVisible(show);
    chk_showlist->setVisible(show);
    m_scoreBar->setVisible(show && chk_showlist->isChecked());
    if (on) {
        rebuildScoreButtons();
        chk_zntj->setChecked(false);
    }
    if (!is_fenbu)
        SjView->setFocus();
}

void TFormYueJuan::rebuildScoreButtons()
{
    // takeAt(0) until empty removes every layout item, and each button is deleted with its item,
    // so repeated rebuilds leave no old buttons behind.
    while (QLayoutItem *item = m_scoreBarLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<double> values = m_state.scoreButtonValues();
    if (values.isEmpty())
        return;
    for (double value : values) {
        // The caption carries two trailing spaces, but the width below is measured without them,
        // plus 18 pixels.
        auto *button = new QPushButton(scoreText(value) + QStringLiteral("  "), m_scoreBar);
        button->setAutoDefault(false);
        // As wide as its number: a row of the style's wide push buttons
        // would need several screens for a large question.
        button->setFixedWidth(button->fontMetrics().horizontalAdvance(scoreText(value)) + 18);
        button->setAccessibleName(scoreText(value) + QStringLiteral("分"));
        button->setToolTip(QStringLiteral("给%1分,0.9秒后提交").arg(scoreText(value)));
        // No focus, so a click leaves the keyboard on the paper view.
        button->setFocusPolicy(Qt::NoFocus);
        m_scoreBarLayout->addWidget(button);
        // Each button captures its own value; the 0.9 s in the tooltip is the 900 ms timer started
        // for whole scores.
        connect(button, &QPushButton::clicked, this, [this, value] { scoreButtonClicked(value); });
    }
}

void TFormYueJuan::scoreButtonClicked(double value)
{
    // In sub-question mode clicks are dropped for 50 ms after a successful submission, the same
    // guard as in submitSubScores against scores meant for the last paper reaching the next one.
    if (!m_imageShown || (is_fenbu && m_scoreButtonPause))
        return;
    const ScoreButtonResult result = m_state.scoreButton(value);
    switch (result.kind) {
    case ScoreButtonResult::Kind::WholeScore:
        showScore();
        // The whole score is not sent now: after 900 ms onTimerCheck presses Enter, so a further
        // click within that time replaces it.
        tmr_check->start(900);
        return;
    case ScoreButtonResult::Kind::SubField: {
        showSubScore(result.field);
        if (result.entry == SubEntry::AboveMaximum)
            refuseSubScore(result.field, scoreText(value));
        // The state may have moved on to another field after filling this one; focus follows it,
        // with a bounds check against A.
        const int next = m_state.sel_edt_id;
        if (next < A.size())
            A[next]->setFocus();
        updateSubTotal();
        return;
    }
    case ScoreButtonResult::Kind::SubmitSubScores:
        if (submitSubScores()) {
            m_scoreButtonPause = true;
            QTimer::singleShot(50, this, [this] { m_scoreButtonPause = false; });
        }
        return;
    }
}

void TFormYueJuan::onViewMouseDown(Qt::MouseButton button, const QPoint &pos)
{
    if (!m_imageShown || (button != Qt::LeftButton && button != Qt::RightButton))
        return;
    // Clicks arrive in screen pixels and objects sit in image pixels, so the point is converted
    // before hit testing.
    const QPoint at(SjView->XScr2Bmp(pos.x()), SjView->YScr2Bmp(pos.y()));
    int hit = -1;
    // The first visible object in index order that contains the point wins.
    for (int i = 0; i < SjView->ObjectsCount(); ++i) {
        const int h = SjView->GetObjFromIndex(i);
        if (SjView->Obj(h).isVisible() && SjView->GetObjRect(h).contains(at)) {
            hit = h;
            break;
        }
    }
    const QString hitName = hit >= 0 ? SjView->ObjName(hit) : QString();
    if (hitName == ScoreName) {
        // Clicking the score object submits the typed score, only in mouse mode and only when
        // input_score is not empty.
        if (m_state.mouse_score && !input_score.isEmpty())
            pressEnter();
        return;
    }
    if (hitName == TextName) {
        // A left click on an annotation does nothing; a right click removes it.
        if (button == Qt::RightButton)
            SjView->RemoveObject(hit);
        return;
    }
    // A cross is removed outright by a right click instead of being passed to mouseScore.
    if (button == Qt::RightButton && hitName == MarkName && SjView->ObjText(hit) == Cross) {
        SjView->RemoveObject(hit);
        return;
    }
    // Clicking an empty spot with annotations enabled places the checked annotation and gives no
    // mouse score.
    if (hit < 0 && chk_pizhu->isChecked() && button == Qt::LeftButton) {
        placeAnnotation(at);
        return;
    }
    // Other objects (the stored score, the arbitration markers) take no marks.
    if (hit >= 0 && hitName != MarkName)
        return;
    const Click click = button == Qt::LeftButton ? Click::Left : Click::Right;
    const auto change
        = m_state.mouseScore(click, hit >= 0 ? std::optional<QString>(SjView->ObjText(hit)) : std::nullopt);
    if (!change)
        return;
    switch (change->kind) {
    case MarkChange::Kind::None:
        break;
    case MarkChange::Kind::AddTick:
        addMarkObject(change->text, at, false);
        break;
    case MarkChange::Kind::AddCross:
        addMarkObject(change->text, at, true);
        break;
    case MarkChange::Kind::SetText:
        SjView->SetObjText(hit, change->text);
        // A mark that grows gets wider; one that shrinks keeps its box.
        if (click == Click::Left)
            SjView->SetObjWidth(hit, 40 * moheng::gbkLength(change->text));
        break;
    case MarkChange::Kind::Remove:
        SjView->RemoveObject(hit);
        break;
    }
    // In sub-question mode the marks add up into the selected field, not into the whole score.
    if (is_fenbu) {
        showSubScore(m_state.sel_edt_id);
        updateSubTotal();
    } else {
        showScore();
    }
    // The 900 ms mouse timer then submits through onTimerMouseCheck, which is where sub-question
    // mode submits sub-scores.
    if (m_state.fullMarksReached(SjView->GetObjFromName(MarkName) >= 0))
        tmr_mouse_check->start(900);
}

void TFormYueJuan::createSubQuestionField(int index, const TMyRect &record, bool fromMessage)
{
    // A sub-question field switches off filtering, the score range and smart submit. Mouse scoring
    // is also turned off and hidden when the field comes from a message.
    m_subPanel->show();
    chk_filter->setEnabled(false);
    spin_min->setEnabled(false);
    spin_max->setEnabled(false);
    chk_zntj->setChecked(false);
    chk_zntj->hide();
    if (fromMessage) {
        chk_mouse->setChecked(false);
        chk_mouse->hide();
    }
    auto *field = new QLineEdit(m_subPanel);
    field->setObjectName(QStringLiteral("A%1").arg(index));
    // Each field sits 30 pixels below the previous one: index 2 has its top at 130. index is also
    // the position the textChanged lambda looks up in A, so fields are expected in order 0, 1, 2
    // and so on.
    field->setGeometry(80, 70 + 30 * index, 100, 30);
    field->setMaxLength(5);
    QFont font = field->font();
    font.setPointSize(15);
    field->setFont(font);
    if (!fromMessage)
        field->setStyleSheet(QStringLiteral("color: red"));
    // Digits with at most one decimal point, and the empty text, pass; together with the
    // five-character limit this keeps entries such as "12.5".
    field->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*\\.?\\d*")), field));
    // The form's eventFilter moves the focus with Enter, Up and Down and submits from the last
    // field.
    field->installEventFilter(this);
    field->setAccessibleName(QStringLiteral("第%1题得分").arg(record.name));
    field->show();
    auto *label = new QLabel(
        record.name + QStringLiteral("(") + record.maxScore + QStringLiteral("分):"), m_subPanel);
    label->setObjectName(QStringLiteral("B%1").arg(index));
    QFont labelFont = label->font();
    labelFont.setPointSize(11);
    label->setFont(labelFont);
    label->adjustSize();
    label->move(fromMessage ? 10 : 3, (fromMessage ? 80 : 75) + 30 * index);
    label->show();
    A.append(field);
    B.append(label);
    connect(field, &QLineEdit::textChanged, this, [this, index] { subFieldChanged(index); });
}

void TFormYueJuan::createSubQuestionButtons(bool fromMessage)
{
    if (A.isEmpty())
        return;
    const int lastTop = A.last()->y();
    // The button column starts 25 or 35 pixels below the last field's top, with steps of 40 pixels
    // between the buttons.
    const int first = fromMessage ? 25 : 35;
    auto add = [&](const QString &text, const QString &name, int below, auto action) {
        auto *button = new QPushButton(text, m_subPanel);
        button->setObjectName(name);
        button->setAutoDefault(false);
        button->setGeometry(80, lastTop + below, 100, 35);
        button->setAccessibleName(text);
        button->show();
        connect(button, &QPushButton::clicked, this, action);
        m_subButtons.append(button);
    };
    add(QStringLiteral("提交"), QStringLiteral("btn_sub_submit"), first, [this] { submitSubScores(); });
    // Zero and full marks are offered only for two or more fields. Each fills the fields first and
    // submits 300 ms later, after the filled values have been shown.
    if (A.size() >= 2) {
        add(QStringLiteral("提交0分"), QStringLiteral("btn_sub_zero"), first + 40, [this] {
            fillSubFields(false);
            QTimer::singleShot(300, this, [this] { submitSubScores(); });
        });
        add(QStringLiteral("提交满分"), QStringLiteral("btn_sub_full"), first + 80, [this] {
            fillSubFields(true);
            QTimer::singleShot(300, this, [this] { submitSubScores(); });
        });
    }
    // Example: last field top 130 and first offset 35 give a minimum panel height of 295.
    m_subPanel->setMinimumHeight(lastTop + first + 130);
}

void TFormYueJuan::fillSubFields(bool full)
{
    // The state fills every field and returns the values it refused; showSubScores shows them all
    // and reports each refusal.
    showSubScores(m_state.fillSubScores(full));
}

void TFormYueJuan::subFieldChanged(int index)
{
    QLineEdit *field = A.value(index);
    // Text written by showSubScore is ignored here, so writing the state's value back does not
    // feed it into the state again.
    if (!field || m_showingSubScores)
        return;
    const QString text = field->text();
    const SubEntry entry = m_state.enterSubScore(index, text);
    // A value taken as typed is left in the field untouched; any other result overwrites the field
    // with the state's value.
    if (entry == SubEntry::Taken) {
        updatePaperAccessible();
        return;
    }
    showSubScore(index);
    // The message quotes the refused text as typed, since the field now shows the state's value.
    if (entry == SubEntry::AboveMaximum)
        refuseSubScore(index, text);
}

void TFormYueJuan::showSubScore(int index)
{
    if (index < 0 || index >= A.size())
        return;
    m_showingSubScores = true;
    // QList::value gives an empty text when the state holds fewer scores than there are fields.
    A[index]->setText(m_state.subScores.value(index));
    m_showingSubScores = false;
    updatePaperAccessible();
}

void TFormYueJuan::showSubScores(const QList<SubRefusal> &refused)
{
    for (int i = 0; i < A.size(); ++i)
        showSubScore(i);
    for (const SubRefusal &refusal : refused)
        refuseSubScore(refusal.field, refusal.text);
}

void TFormYueJuan::refuseSubScore(int index, const QString &text)
{
    // The field index is also used to index tizu_list for the name and maximum in the message.
    m_context.dialogs.message(this,
        QStringLiteral("第") + tizu_list[index].name + QStringLiteral("题满分") + tizu_list[index].maxScore
            + QStringLiteral(" 您输入的分值为:") + text,
        QStringLiteral("网上阅卷系统客户端"));
}

void TFormYueJuan::updateSubTotal()
{
    m_sumLabel->setText(m_state.subTotalText());
}

bool TFormYueJuan::submitSubScores()
{
    // Scores belong to the paper shown: once they went in, nothing more is
    // sent until the next paper is there (a second submission would land
    // on the next paper).
    if (!m_imageShown)
        return false;
    if (!m_context.connection.isConnected()) {
        reconnect();
        return false;
    }
    // An empty field blocks the whole submission and gets the focus, so nothing partial is sent.
    const WorkstationState::SubScoresLine line = m_state.subScoresLine();
    if (line.emptyField >= 0) {
        A[line.emptyField]->setFocus();
        return false;
    }
    if (line.scores.isEmpty())
        return false;
    if (!sendScore(m_state.subScoreRequest(line.scores)))
        return false;
    // No whole score is noted, only the sub-scores as they stood before the state reset them.
    noteScoreSent(QString(), m_state.subScores);
    m_state.subScoresSent();
    // After the reset the fields show the state's new values, and the view loses its marks and
    // image; with m_imageShown false, further submissions are refused until the next paper.
    showSubScores();
    m_sumLabel->clear();
    SjView->RemoveAllObjects();
    SjView->Blank();
    m_imageShown = false;
    return true;
}

bool TFormYueJuan::eventFilter(QObject *watched, QEvent *event)
{
    auto *field = qobject_cast<QLineEdit *>(watched);
    const int index = field ? int(A.indexOf(field)) : -1;
    // Only the sub-question fields are handled here; every other object goes straight to the base
    // filter.
    if (index < 0)
        return TfmForm::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn) {
        // Another field starts a new running total of mouse marks.
        if (m_state.selectField(index))
            SjView->RemoveAllObjects();
    } else if (event->type() == QEvent::KeyRelease) {
        // The total is refreshed on key release, when the field's text already holds the key.
        updateSubTotal();
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter moves to the next field and submits from the last one; returning true keeps
            // the line edit from handling the key as well.
            if (index + 1 < A.size()) {
                A[index + 1]->setFocus();
            } else {
                submitSubScores();
                m_sumLabel->clear();
            }
            return true;
        }
        // Up in the first field and Down in the last fall through to the base filter.
        if (key == Qt::Key_Up && index > 0) {
            A[index - 1]->setFocus();
            return true;
        }
        if (key == Qt::Key_Down && index + 1 < A.size()) {
            A[index + 1]->setFocus();
            return true;
        }
    }
    return TfmForm::eventFilter(watched, event);
}
