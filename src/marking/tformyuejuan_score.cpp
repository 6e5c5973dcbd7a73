// Score entry of the workstation: typed scores with Enter, one key per step,
// smart submit, score buttons, mouse scoring and sub-question fields.
#include "marking/tformyuejuan.h"

#include "core/gbk.h"
#include "net/serverconnection.h"
#include "ui/dialogs.h"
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

const QString ScoreName = QStringLiteral("score");
const QString MarkName = QStringLiteral("score_");
const QString TextName = QStringLiteral("txt");
const QString Tick = QStringLiteral("√+");
const QString Cross = QStringLiteral("×");

} // namespace

void TFormYueJuan::setUpScoreStep()
{
    chk_zntj->setEnabled(tizu_zntj != QStringLiteral("F"));
    m_step = setUpStep(maxscore, tizu_buchang, real_tizu_buchang);
    tizu_buchang = m_step.tizu_buchang;
    real_tizu_buchang = m_step.real_tizu_buchang;
    tishi_one_key_one_buchang = m_step.tishi_one_key_one_buchang;
    float_buchang = m_step.float_buchang;
    if (m_step.stepEqualsMax) {
        is_one_key_one_buchang = true;
    } else if (tishi_one_key_one_buchang && xunwen_cishu == 0) {
        is_one_key_one_buchang = m_context.dialogs.question(this,
            QStringLiteral("敲数字键1表示") + scoreText(float_buchang)
                + QStringLiteral("分,同意点确定,放弃点取消!"),
            QStringLiteral("提示"));
    }
    ++xunwen_cishu;
}

int TFormYueJuan::scoreObject() const
{
    return SjView->GetObjFromName(ScoreName);
}

void TFormYueJuan::setScoreText(const QString &text)
{
    input_score = text;
    const int h = scoreObject();
    if (h >= 0)
        SjView->SetObjText(h, text);
}

bool TFormYueJuan::keysAllowed() const
{
    if (!m_imageShown || is_fenbu || SjView->ObjectsCount() == 0 || SjView->IsEditingText())
        return false;
    return true;
}

void TFormYueJuan::onViewKeyDown(int key, Qt::KeyboardModifiers)
{
    tmr_check->stop();
    switch (key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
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
    if (!keysAllowed())
        return;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        SjView->UnSelAllObjects();
        pressEnter();
    } else if (key == Qt::Key_Backspace) {
        SjView->UnSelAllObjects();
        if (is_one_key_one_buchang) {
            keyList.clear();
            setScoreText(QString());
        } else {
            SjView->SetAllObjectsHidden(false);
            setScoreText(input_score.left(input_score.size() - 1));
        }
        afterScoreKey();
    }
}

void TFormYueJuan::onViewKeyText(const QString &text)
{
    for (QChar c : text) {
        if (!keysAllowed())
            return;
        if (is_one_key_one_buchang) {
            if (!c.isDigit())
                continue;
            SjView->UnSelAllObjects();
            keyList << QString(c);
            const qint64 keys = keyList.join(QString()).left(12).toLongLong();
            setScoreText(scoreText(double(keys) * float_buchang));
            afterScoreKey();
            continue;
        }
        if (c == QLatin1Char('='))
            c = QLatin1Char('+');
        if (!c.isDigit() && c != QLatin1Char('.') && c != QLatin1Char('+'))
            continue;
        SjView->UnSelAllObjects();
        SjView->SetAllObjectsHidden(false);
        if (c == QLatin1Char('0') && input_score == QStringLiteral("0"))
            continue;
        if (c == QLatin1Char('.') && (input_score.isEmpty() || input_score.endsWith(QLatin1Char('.'))))
            continue;
        const int h = scoreObject();
        setScoreText((h >= 0 ? SjView->ObjText(h) : input_score) + c);
        afterScoreKey();
    }
}

void TFormYueJuan::afterScoreKey()
{
    if (!is_zhineng_tijiao)
        return;
    if (const auto interval = smartSubmitInterval(input_score, maxscore))
        tmr_check->start(*interval);
}

void TFormYueJuan::pressEnter()
{
    keyList.clear();
    if (!input_score.contains(QLatin1Char('.'))) {
        input_score = sumDigitRuns(input_score);
        if (input_score.isEmpty())
            setScoreText(QString());
    }
    if (input_score.isEmpty()) {
        if (!back_flag)
            return;
        input_score = back_input_score;
    }
    const auto value = scoreValue(input_score);
    if (!value) {
        m_context.dialogs.message(this, QStringLiteral("“") + input_score + QStringLiteral("”不是有效的分值"),
            workingCaption(), Dialogs::Icon::Warning);
        return;
    }
    if (*value > maxscore.toDouble()) {
        m_context.dialogs.message(this,
            QStringLiteral("本题满分") + maxscore + QStringLiteral(" 您输入的分值为:") + input_score,
            workingCaption());
        setScoreText(QString());
        return;
    }
    if (isSuspiciouslyLow(*value, maxscore)) {
        const QString question = QStringLiteral("本题满分") + maxscore + QStringLiteral("\r您输入的分值为:")
            + input_score + QStringLiteral("\r点 确定 给当前试卷 ") + input_score
            + QStringLiteral("分\r点 取消 重新输入分值");
        if (!m_context.dialogs.question(this, question, QStringLiteral("提示"))) {
            setScoreText(QString());
            return;
        }
    }
    if (!stepCheckPasses(*value, m_step, maxscore)) {
        m_context.dialogs.message(this,
            QStringLiteral("分值违法:只能输入0,") + tizu_buchang + QStringLiteral("的倍数,") + maxscore,
            workingCaption());
        return;
    }
    submitScore(input_score, collectAnnotations());
}

QString TFormYueJuan::collectAnnotations() const
{
    QList<Annotation> records;
    for (int i = 0; i < SjView->ObjectsCount(); ++i) {
        const int h = SjView->GetObjFromIndex(i);
        const QString name = SjView->ObjName(h);
        if (name != TextName && name != MarkName)
            continue;
        // Places go to the server in the paper as it was sent, also when
        // the marker has turned it.
        const QRect r = m_rotated ? turned(SjView->GetObjRect(h)) : SjView->GetObjRect(h);
        records.append({name == TextName ? QStringLiteral("1") : QStringLiteral("2"), r.top(), r.left(),
            SjView->ObjText(h)});
    }
    return formatAnnotations(records);
}

void TFormYueJuan::submitScore(const QString &score, const QString &annotations)
{
    // Without a connection nothing can be sent: the paper and the typed score
    // stay, so nothing looks submitted that was not.
    if (!m_context.connection.isConnected())
        return;
    // With the review filter the range takes the place of the annotations.
    const QStringList fields = back_flag && chk_filter->isChecked()
        ? QStringList{score, spin_min->text(), spin_max->text(), tizu_page}
        : QStringList{score, tizu_page, annotations};
    // A refused line (an annotation holding "&") leaves the paper shown.
    if (!sendScore(fields))
        return;
    SjView->Blank();
    m_imageShown = false;
    setScoreText(QString());
}

void TFormYueJuan::onTimerCheck()
{
    if (is_checking)
        return;
    tmr_check->stop();
    is_checking = true;
    pressEnter();
    is_checking = false;
}

void TFormYueJuan::onTimerMouseCheck()
{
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
    is_zhineng_tijiao = on;
    if (on)
        chk_mouse->setChecked(false);
    if (!is_fenbu)
        SjView->setFocus();
}

void TFormYueJuan::setMouseScoring(bool on)
{
    mouse_score = on;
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
    while (QLayoutItem *item = m_scoreBarLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const double step = spin_step->value();
    const double max = maxscore.toDouble();
    if (step <= 0)
        return;
    QList<double> values;
    for (int k = 0; k * step <= max + 1e-9 && k < 1000; ++k)
        values << k * step;
    if (!values.isEmpty() && values.last() < max - 1e-9)
        values << max;
    for (double value : values) {
        auto *button = new QPushButton(scoreText(value) + QStringLiteral("  "), m_scoreBar);
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::NoFocus);
        m_scoreBarLayout->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, value] { scoreButtonClicked(value); });
    }
    m_scoreBarLayout->addStretch();
}

void TFormYueJuan::scoreButtonClicked(double value)
{
    if (is_fenbu) {
        if (!m_imageShown || m_scoreButtonPause)
            return;
        const int target = qMax(0, sel_edt_id);
        if (target < A.size() && target < tizu_list.size()) {
            A[target]->setText(scoreText(value));
            // A value above the field's maximum was refused (and said so):
            // the same field stays selected for the next button.
            sel_edt_id = A[target]->text().isEmpty() ? target : target + 1;
            if (sel_edt_id < A.size())
                A[sel_edt_id]->setFocus();
            updateSubTotal();
        } else if (submitSubScores()) {
            m_scoreButtonPause = true;
            QTimer::singleShot(50, this, [this] { m_scoreButtonPause = false; });
        }
        return;
    }
    if (!m_imageShown)
        return;
    input_score = scoreText(value);
    for (int h : objectsNamed(ScoreName))
        SjView->SetObjText(h, input_score);
    tmr_check->start(900);
}

void TFormYueJuan::onViewMouseDown(Qt::MouseButton button, const QPoint &pos)
{
    if (!m_imageShown || (button != Qt::LeftButton && button != Qt::RightButton))
        return;
    const QPoint at(SjView->XScr2Bmp(pos.x()), SjView->YScr2Bmp(pos.y()));
    int hit = -1;
    for (int i = 0; i < SjView->ObjectsCount(); ++i) {
        const int h = SjView->GetObjFromIndex(i);
        if (SjView->Obj(h).isVisible() && SjView->GetObjRect(h).contains(at)) {
            hit = h;
            break;
        }
    }
    const QString hitName = hit >= 0 ? SjView->ObjName(hit) : QString();
    if (hitName == ScoreName) {
        if (mouse_score && !input_score.isEmpty())
            pressEnter();
        return;
    }
    if (hitName == TextName) {
        if (button == Qt::RightButton)
            SjView->RemoveObject(hit);
        return;
    }
    if (button == Qt::RightButton && hitName == MarkName && SjView->ObjText(hit) == Cross) {
        SjView->RemoveObject(hit);
        return;
    }
    if (hit < 0 && chk_pizhu->isChecked() && button == Qt::LeftButton) {
        placeAnnotation(at);
        return;
    }
    if (!mouse_score)
        return;
    const double step = spin_step->value();
    QLineEdit *field = is_fenbu && sel_edt_id >= 0 && sel_edt_id < A.size() && sel_edt_id < tizu_list.size()
        ? A[sel_edt_id]
        : nullptr;
    if (is_fenbu && !field)
        return;
    // In sub-question mode the running total is the selected field's, and
    // its own maximum bounds it: a total above it would only be refused.
    const double max = field ? tizu_list[sel_edt_id].maxScore.toDouble() : maxscore.toDouble();
    const int s = scoreObject();
    const QString shown = field ? field->text() : (s >= 0 ? SjView->ObjText(s) : input_score);
    const double current = shown.toDouble();
    double total = current;
    if (hit < 0) {
        if (button == Qt::LeftButton) {
            if (current + step > max + 1e-9)
                return;
            addMarkObject(Tick + scoreText(step), at, false);
            total = current + step;
        } else {
            addMarkObject(Cross, at, true);
        }
    } else if (hitName == MarkName) {
        const QString text = SjView->ObjText(hit);
        if (button == Qt::LeftButton) {
            if (current + step > max + 1e-9)
                return;
            const double n = text.startsWith(Tick) ? text.mid(Tick.size()).toDouble() : 0;
            SjView->SetObjText(hit, Tick + scoreText(n + step));
            SjView->SetObjWidth(hit, 40 * moheng::gbkLength(SjView->ObjText(hit)));
            total = current + step;
        } else if (text.startsWith(Tick)) {
            const double n = text.mid(Tick.size()).toDouble() - step;
            if (n <= 0)
                SjView->RemoveObject(hit);
            else
                SjView->SetObjText(hit, Tick + scoreText(n));
            total = qMax(0.0, current - step);
        }
    } else {
        return;
    }
    const bool hasMark = SjView->GetObjFromName(MarkName) >= 0;
    const double full = maxscore.toDouble();
    if (field) {
        // After a lone "×" the field reads "0": the question was looked at.
        field->setText(scoreText(total));
        updateSubTotal();
        double paperTotal = 0;
        for (int i = 0; i < A.size() && i < tizu_list.size(); ++i)
            paperTotal += A[i]->text().toDouble();
        if (step == full && hasMark && paperTotal == full)
            tmr_mouse_check->start(900);
        return;
    }
    if (total != current || (hit < 0 && button == Qt::LeftButton))
        setScoreText(scoreText(total));
    input_score = s >= 0 ? SjView->ObjText(s) : input_score;
    if (step == full && hasMark && input_score.toDouble() == full)
        tmr_mouse_check->start(900);
}

void TFormYueJuan::createSubQuestionField(int index, const TMyRect &record, bool fromMessage)
{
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
    field->setGeometry(80, 70 + 30 * index, 100, 30);
    field->setMaxLength(5);
    QFont font = field->font();
    font.setPointSize(15);
    field->setFont(font);
    if (!fromMessage)
        field->setStyleSheet(QStringLiteral("color: red"));
    field->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*\\.?\\d*")), field));
    field->installEventFilter(this);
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
    const int first = fromMessage ? 25 : 35;
    auto add = [&](const QString &text, const QString &name, int below, auto action) {
        auto *button = new QPushButton(text, m_subPanel);
        button->setObjectName(name);
        button->setAutoDefault(false);
        button->setGeometry(80, lastTop + below, 100, 35);
        button->show();
        connect(button, &QPushButton::clicked, this, action);
        m_subButtons.append(button);
    };
    add(QStringLiteral("提交"), QStringLiteral("btn_sub_submit"), first, [this] { submitSubScores(); });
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
    m_subPanel->setMinimumHeight(lastTop + first + 130);
}

void TFormYueJuan::fillSubFields(bool full)
{
    for (int i = 0; i < A.size() && i < tizu_list.size(); ++i)
        A[i]->setText(full ? tizu_list[i].maxScore : QStringLiteral("0"));
}

void TFormYueJuan::subFieldChanged(int index)
{
    QLineEdit *field = A.value(index);
    if (!field || field->text().isEmpty() || index >= tizu_list.size())
        return;
    const auto value = scoreValue(field->text());
    if (!value) {
        field->clear();
        return;
    }
    if (*value > tizu_list[index].maxScore.toDouble()) {
        const QString text = field->text();
        field->clear();
        sel_edt_id = qMax(0, sel_edt_id - 1);
        m_context.dialogs.message(this,
            QStringLiteral("第") + tizu_list[index].name + QStringLiteral("题满分")
                + tizu_list[index].maxScore + QStringLiteral(" 您输入的分值为:") + text,
            QStringLiteral("网上阅卷系统客户端"));
    }
}

void TFormYueJuan::updateSubTotal()
{
    double total = 0;
    bool any = false;
    for (QLineEdit *field : A) {
        if (!field->text().isEmpty()) {
            total += field->text().toDouble();
            any = true;
        }
    }
    m_sumLabel->setText(any ? QStringLiteral("合计:") + scoreText(total) : QString());
}

bool TFormYueJuan::submitSubScores()
{
    // Scores belong to the paper shown: once they went in, nothing more is
    // sent until the next paper is there (a second submission would land
    // on the next paper).
    if (!m_imageShown || !m_context.connection.isConnected())
        return false;
    QString scores;
    for (int i = 0; i < A.size() && i < tizu_list.size(); ++i) {
        if (A[i]->text().isEmpty()) {
            A[i]->setFocus();
            return false;
        }
        scores += QStringLiteral("<") + A[i]->text() + QStringLiteral(">");
    }
    if (scores.isEmpty())
        return false;
    if (!sendScore({scores, tizu_page}))
        return false;
    for (QLineEdit *field : A)
        field->clear();
    m_sumLabel->clear();
    SjView->RemoveAllObjects();
    SjView->Blank();
    m_imageShown = false;
    input_score.clear();
    sel_edt_id = 0;
    return true;
}

bool TFormYueJuan::eventFilter(QObject *watched, QEvent *event)
{
    auto *field = qobject_cast<QLineEdit *>(watched);
    const int index = field ? int(A.indexOf(field)) : -1;
    if (index < 0)
        return TfmForm::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn) {
        if (index != sel_edt_id) {
            input_score.clear();
            SjView->RemoveAllObjects();
        }
        sel_edt_id = index;
    } else if (event->type() == QEvent::KeyRelease) {
        updateSubTotal();
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (index + 1 < A.size()) {
                A[index + 1]->setFocus();
            } else {
                submitSubScores();
                m_sumLabel->clear();
            }
            return true;
        }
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
