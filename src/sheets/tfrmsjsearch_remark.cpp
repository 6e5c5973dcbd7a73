// 试卷查询: 回评指定试卷, a reduced marking workstation over one region of a
// named examinee's sheet. Score keys, Enter and the sub-question fields are
// the workstation's (RemarkState::entry); the page shows them.
#include "sheets/sheetrules.h"
#include "sheets/tfrmsjsearch.h"

#include "sheets/sheetcaptions.h"

#include "marking/markingframes.h"
#include "net/serverconnection.h"
#include "ui/dialogs.h"
#include "ui/imageview/imageview.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

using namespace moheng::sheets;

namespace { } // namespace

// dsHost holds the sheet view and the score panel. barBox and caption go into m_besideHost so that
// full-screen mode can hide them and leave only dsHost.
QWidget *TFrmSjSearch::buildRemarkPage()
{
    auto *page = new QWidget(this);
    TIZU_CMB = new QComboBox(page);
    TIZU_CMB->setMinimumWidth(140);
    edt_sj_kaohao = new QLineEdit(page);
    edt_sj_kaohao->setMaxLength(20);
    edt_sj_kaohao->setMaximumWidth(200);
    auto *fetch = new QPushButton(QStringLiteral(" 调取试卷"), page);
    dsHost = new QWidget(page);
    SjView = new TImageV(dsHost);
    SjView->setAutoFit(true);
    SjView->setFocusPolicy(Qt::StrongFocus);
    // Key presses in the view go through eventFilter to remarkKey, so the view itself never
    // handles them.
    SjView->installEventFilter(this);
    fenbuPan = new QFrame(dsHost);
    fenbuPan->setFrameShape(QFrame::StyledPanel);
    fenbuPan->setFixedWidth(230);
    auto *panelTitle = new QLabel(QStringLiteral("     得分详情"), fenbuPan);
    panelTitle->move(4, 4);
    lbl_all_score = new QLabel(fenbuPan);
    lbl_all_score->move(10, 36);
    lbl_all_score->resize(200, 24);
    // The panel stays hidden until buildSubQuestionFields finds sub-questions in tizu_list.
    fenbuPan->hide();
    auto *host = new QHBoxLayout(dsHost);
    host->setContentsMargins(0, 0, 0, 0);
    host->addWidget(SjView, 1);
    host->addWidget(fenbuPan);
    auto *barBox = new QWidget(page);
    auto *bar = new QHBoxLayout(barBox);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->addWidget(new QLabel(QStringLiteral("题组：     "), page));
    bar->addWidget(TIZU_CMB);
    bar->addWidget(new QLabel(QStringLiteral("考号："), page));
    bar->addWidget(edt_sj_kaohao);
    bar->addWidget(fetch);
    bar->addStretch();
    auto *caption = new QLabel(QStringLiteral("  试卷题组"), page);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(barBox);
    layout->addWidget(caption);
    layout->addWidget(dsHost, 1);
    m_besideHost << barBox << caption;
    connect(fetch, &QPushButton::clicked, this, &TFrmSjSearch::fetchRemark);
    return page;
}

// Empties the group records, sets tizu_count to -1 and clears the sub-scores. Rebuilding the
// fields then deletes them and hides the panel, because the list is now empty.
void TFrmSjSearch::clearRemarkLists()
{
    m_remark.entry.tizu_list.clear();
    m_remark.entry.tizu_count = -1;
    m_remark.entry.subScores.clear();
    buildSubQuestionFields();
}

void TFrmSjSearch::fetchRemark()
{
    // The marking tree names the project without its grade.
    const QString inTree = moheng::sheets::treeProjectOf(project(), ReturnStr.projectNames());
    // RemarkState builds the request. It gives none when the project, the group or the exam number
    // is missing.
    const auto request = m_remark.fetch(ReturnStr, inTree.isEmpty() ? project() : inTree, subject(),
        TIZU_CMB->currentText().trimmed(), edt_sj_kaohao->text());
    if (!request)
        return; // nothing is sent for an empty project, group or exam number
    send(Decoder::YueJuan, *request);
}

void TFrmSjSearch::remarkReceived(const QByteArray &frame)
{
    // The sub-question fields are rebuilt after every frame, because the frame may have changed
    // tizu_list.
    const RemarkState::FrameRead read = m_remark.takeFrame(frame);
    buildSubQuestionFields();
    switch (read.kind) {
    case RemarkState::Frame::Region:
        SjView->RemoveAllObjects();
        if (!SjView->LoadFromStreamTIFF(read.image)) {
            m_context.dialogs.message(this, QStringLiteral("试卷图像无法显示：%1").arg(SjView->lastError()),
                sheetCaption(), Dialogs::Icon::Warning);
            return;
        }
        // When the region has sub-questions, typing starts in the first field. Otherwise the score
        // object is drawn and the view takes focus, so keys reach remarkKey.
        if (m_remark.entry.is_fenbu && !m_subFields.isEmpty()) {
            m_subFields.first()->setFocus();
        } else {
            showRemarkScore();
            SjView->setFocus();
        }
        return;
    case RemarkState::Frame::Remarked:
    case RemarkState::Frame::NoSheet:
        // After a finished re-mark or an unknown exam number, the sheet is cleared from the view.
        SjView->RemoveAllObjects();
        SjView->Blank();
        m_context.dialogs.message(this,
            read.kind == RemarkState::Frame::Remarked ? QStringLiteral("回评成功!")
                                                      : QStringLiteral("对应考号不存在!"),
            workCaption());
        return;
    case RemarkState::Frame::Refused:
        m_context.dialogs.message(this, QStringLiteral("分数没有保存：请重新调取试卷后再给分."),
            workCaption(), Dialogs::Icon::Warning);
        return;
    case RemarkState::Frame::ExceptOk:
        m_context.dialogs.message(this, QStringLiteral("异常试卷提交成功!"), workCaption());
        // An accepted exceptional sheet is scored 0, entered as if the user had typed 0 and
        // pressed Enter. The score is sent only when pressEnter answers Submit.
        m_remark.entry.setScoreText(QStringLiteral("0"));
        if (m_remark.pressEnter() == RemarkState::Enter::Submit)
            submitScore(m_remark.entry.input_score);
        return;
    case RemarkState::Frame::AdminMessage:
        m_context.dialogs.message(this, QStringLiteral("来自管理员的消息:") + read.message,
            QStringLiteral("网上阅卷客户端--来自管理员的消息   "));
        return;
    case RemarkState::Frame::Ignored:
        return;
    }
}

// The score object: "score" at the top left of the visible part, showing
// what is typed.
void TFrmSjSearch::showRemarkScore()
{
    // A negative handle means the object does not exist yet. It is created once and reused after
    // that.
    int h = SjView->GetObjFromName(QStringLiteral("score"));
    if (h < 0) {
        h = SjView->AddNewObject(moheng::ObjKind::Text, QRect(6, 6, 240, 60), Qt::red);
        SjView->SetObjName(h, QStringLiteral("score"));
        // The workstation's score object: red, framed, centred.
        SjView->SetObjFontHeight(h, 90);
        SjView->SetObjPenStyle(h, Qt::SolidLine);
        SjView->SetObjPenWidth(h, 2);
        SjView->SetObjBrushStyle(h, Qt::NoBrush);
        SjView->SetObjTextAlign(h, moheng::TextAlign::Center);
        SjView->SetObjTextEditable(h, false);
        SjView->SetObjLabelBorder(h, moheng::LabelBorder::RoundRect);
        SjView->SetObjStyle(h,
            moheng::ObjStyle(moheng::ObjStyleFlag::Selectable) | moheng::ObjStyleFlag::Moveable
                | moheng::ObjStyleFlag::Visible);
    }
    // The same size on screen at every zoom, as the workstation keeps it.
    const double zoom = qMax(1.0, SjView->Zoom());
    SjView->SetObjWidth(h, int(24000 / zoom));
    SjView->SetObjHeight(h, int(6000 / zoom));
    SjView->SetObjFontHeight(h, int(5000 / zoom));
    SjView->SetObjPenWidth(h, qMax(1, int(200 / zoom)));
    // The object follows the visible area's origin plus 6 and is never placed above or left of 6.
    SjView->SetObjLeft(h, qMax(6, SjView->ViewX() + 6));
    SjView->SetObjTop(h, qMax(6, SjView->ViewY() + 6));
    SjView->SetObjText(h, m_remark.entry.scoreShown);
    SjView->SetObjFrontOf(h);
}

bool TFrmSjSearch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == SjView && event->type() == QEvent::KeyPress) {
        remarkKey(static_cast<QKeyEvent *>(event));
        // Every key press in the view is consumed here.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFrmSjSearch::remarkKey(QKeyEvent *event)
{
    // Keys do nothing while the sub-question fields are in use or no sheet is shown.
    if (m_remark.entry.is_fenbu || SjView->IsEmpty())
        return;
    switch (event->key()) {
    case Qt::Key_F:
        toggleFullScreen();
        return;
    case Qt::Key_Backspace:
        m_remark.entry.backspace();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        switch (m_remark.pressEnter()) {
        case RemarkState::Enter::Nothing:
            break;
        case RemarkState::Enter::AboveMaximum:
            m_context.dialogs.message(this,
                QStringLiteral("本题满分") + m_remark.entry.maxscore + QStringLiteral(" 您输入的分值为:")
                    + m_remark.entry.enteredScore(),
                workCaption());
            break;
        case RemarkState::Enter::Submit:
            submitScore(m_remark.entry.input_score);
            return;
        }
        break;
    default:
        // Any other key passes its first character to typeKey. Keys without text, such as arrows,
        // only redraw the score object.
        if (!event->text().isEmpty())
            m_remark.entry.typeKey(event->text().at(0));
        break;
    }
    // Backspace, a typed key or an Enter that did not submit all end with the score object
    // redrawn.
    showRemarkScore();
}

// "F" shows the docking area alone over the whole screen: everything else
// of the window steps aside and the window fills the screen; pressed again,
// all comes back as it was.
void TFrmSjSearch::toggleFullScreen()
{
    m_fullScreen = !m_fullScreen;
    // The bounds are saved only when entering full screen, so leaving it restores the window
    // exactly.
    if (m_fullScreen)
        m_windowBounds = geometry();
    for (QWidget *other : m_besideHost)
        other->setVisible(!m_fullScreen);
    m_pages->tabBar()->setVisible(!m_fullScreen);
    if (m_fullScreen) {
        showFullScreen();
    } else {
        showNormal();
        setGeometry(m_windowBounds);
    }
    // Focus returns to the view so the next key reaches eventFilter.
    SjView->setFocus();
}

// Collects the objects named "txt" (kind 1) and "score_" (kind 2) as "<kind;top;left;text>". For
// example, a txt object at top 120, left 40 with text "ok" gives "<1;120;40;ok>". The "score"
// object itself is not included.
static QString annotationRecords(const TImageV &view)
{
    QString text;
    for (const moheng::VectorObject &object : view.Objects()) {
        if (object.name == QStringLiteral("txt") || object.name == QStringLiteral("score_"))
            text += QStringLiteral("<%1;%2;%3;%4>")
                        .arg(object.name == QStringLiteral("txt") ? QStringLiteral("1") : QStringLiteral("2"))
                        .arg(object.top)
                        .arg(object.left)
                        .arg(object.text);
    }
    return text;
}

void TFrmSjSearch::submitScore(const QString &score)
{
    // The request goes straight to the connection instead of through send, so the decoder is set
    // here to read the reply as YueJuan.
    m_decoder = Decoder::YueJuan;
    m_context.connection.sendRequest(m_remark.scoreRequest(score, annotationRecords(*SjView)));
    m_remark.entry.scoreSent();
}

void TFrmSjSearch::buildSubQuestionFields()
{
    // The old labels, fields and button are deleted before rebuilding, since this runs after every
    // remark frame.
    qDeleteAll(m_subFields);
    qDeleteAll(m_subLabels);
    delete m_subSubmit;
    m_subFields.clear();
    m_subLabels.clear();
    m_subSubmit = nullptr;
    lbl_all_score->clear();
    const auto &records = m_remark.entry.tizu_list;
    fenbuPan->setVisible(!records.isEmpty());
    for (int i = 0; i < records.size(); ++i) {
        // A record named "1" with maximum "6" gives the label "1(6分):".
        auto *label
            = new QLabel(records[i].name + u'(' + records[i].maxScore + QStringLiteral("分):"), fenbuPan);
        // Row i puts its label at y 80+30i and its field at y 70+30i; for i=2, that is 140 and
        // 130.
        label->setGeometry(10, 80 + 30 * i, 70, 21);
        auto *field = new QLineEdit(fenbuPan);
        field->setGeometry(80, 70 + 30 * i, 100, 30);
        field->setMaxLength(5);
        QFont font = field->font();
        font.setPointSize(15);
        field->setFont(font);
        label->show();
        field->show();
        // The index is captured so that Enter in a field knows which sub-question it holds.
        connect(field, &QLineEdit::returnPressed, this, [this, i] { subFieldEntered(i); });
        m_subLabels << label;
        m_subFields << field;
    }
    if (!records.isEmpty()) {
        m_subSubmit = new QPushButton(QStringLiteral("提交"), fenbuPan);
        // The button sits 46 pixels below the last label's top. With three records, that label is
        // at 140 and the button at 186.
        m_subSubmit->setGeometry(80, m_subLabels.last()->y() + 25 + 21, 100, 35);
        m_subSubmit->show();
        connect(m_subSubmit, &QPushButton::clicked, this, &TFrmSjSearch::submitSubScores);
    }
}

void TFrmSjSearch::subFieldEntered(int index)
{
    const QString text = m_subFields[index]->text().trimmed();
    // A score above the maximum is reported and cleared, and focus stays in the field.
    if (m_remark.entry.enterSubScore(index, text) == moheng::marking::SubEntry::AboveMaximum) {
        m_context.dialogs.message(this,
            QStringLiteral("第") + m_remark.entry.tizu_list[index].name + QStringLiteral("题满分")
                + m_remark.entry.tizu_list[index].maxScore + QStringLiteral(" 您输入的分值为:") + text,
            sheetCaption());
        m_subFields[index]->clear();
        return;
    }
    const QString total = m_remark.entry.subTotalText();
    if (!total.isEmpty())
        lbl_all_score->setText(total);
    // Enter moves to the next field. Enter in the last field submits them all.
    if (index + 1 < m_subFields.size())
        m_subFields[index + 1]->setFocus();
    else
        submitSubScores();
}

void TFrmSjSearch::submitSubScores()
{
    // Every field is entered again, so values typed without pressing Enter still count.
    for (int i = 0; i < m_subFields.size(); ++i)
        m_remark.entry.enterSubScore(i, m_subFields[i]->text().trimmed());
    const auto line = m_remark.entry.subScoresLine();
    // If any field is empty, that field gets focus and nothing is sent.
    if (line.emptyField >= 0) {
        m_subFields[line.emptyField]->setFocus();
        return;
    }
    m_context.connection.sendRequest(m_remark.subScoreRequest(line.scores));
    m_remark.entry.subScoresSent();
    // After sending, the fields are emptied and the view's objects are removed.
    for (QLineEdit *field : m_subFields)
        field->clear();
    SjView->RemoveAllObjects();
}
