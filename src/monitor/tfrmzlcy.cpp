/*
 * Runs the sampling window for one marker in one question group. The constructor puts the paper
 * view beside a side panel and connects each button to a method. Every request goes out through
 * send, which adds the kind of reply expected to m_pending. frameArrived takes those kinds off in
 * order and reads each frame as a paper or as text. A paper that shows is followed at once by a
 * history request. textReply sorts text replies by their content into history, results of changes,
 * message results and figures. The public fields xm, subject, tizu_enname, tizu_name and tizu_yjer
 * are read each time a request is built.
 */
#include "monitor/tfrmzlcy.h"

#include "core/gbk.h"
#include "monitor/samplingpaper.h"
#include "monitor/tfrmmsgsend.h"
#include "net/serverconnection.h"
#include "net/sessionstate.h"
#include "ui/dialogs.h"
#include "ui/imageview/imageview.h"
#include "ui/windowconnection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace moheng::monitor;

namespace { } // namespace

TFrmZlCY::TFrmZlCY(AppContext &context, QWidget *parent)
    : QDialog(parent), m_context(context), m_paper(new SamplingPaper(true, this)),
      lbl_all_sj_count(new QLabel(this)), lbl_all_avg(new QLabel(this)), lbl_per_sj_count(new QLabel(this)),
      lbl_per_avg(new QLabel(this)), btn_refresh(new QPushButton(QStringLiteral("刷新数据"), this)),
      Btn_pre(new QPushButton(QStringLiteral("试卷抽样"), this)),
      btn_sendmsg(new QPushButton(QStringLiteral("发送消息"), this)),
      btn_save_sj(new QPushButton(QStringLiteral("保存试卷"), this)),
      btn_retry(new QPushButton(QStringLiteral("重评此份"), this)),
      btn_clear_filter(new QPushButton(QStringLiteral("重评筛选"), this)),
      btn1(new QPushButton(QStringLiteral("提交"), this)),
      CRB_FILTER(new QCheckBox(QStringLiteral("筛选"), this)), cbb_tiaojian(new QComboBox(this)),
      edt_filter_score(new QLineEdit(QStringLiteral("0"), this)), edtScore(new QLineEdit(this))
{
    setWindowTitle(QStringLiteral("质量控制和试卷抽样"));
    resize(1200, 700);
    // The chosen operator goes to scoreCondition as text, together with the score.
    cbb_tiaojian->addItems({QStringLiteral("="), QStringLiteral(">"), QStringLiteral("<")});
    edt_filter_score->setMaximumWidth(70);
    edtScore->setMaximumWidth(70);
    // The condition controls start disabled to match the unticked 筛选 box. The toggled handler
    // below keeps them in step with it, so the range re-mark is only available while 筛选 is ticked.
    for (QWidget *control : {static_cast<QWidget *>(cbb_tiaojian), static_cast<QWidget *>(edt_filter_score),
             static_cast<QWidget *>(btn_clear_filter)})
        control->setEnabled(false);

    auto *all = new QGroupBox(QStringLiteral("全体教师"), this);
    auto *allLayout = new QVBoxLayout(all);
    allLayout->addWidget(lbl_all_sj_count);
    allLayout->addWidget(lbl_all_avg);
    auto *own = new QGroupBox(QStringLiteral("当前教师"), this);
    auto *ownLayout = new QVBoxLayout(own);
    ownLayout->addWidget(lbl_per_sj_count);
    ownLayout->addWidget(lbl_per_avg);

    auto *side = new QVBoxLayout;
    side->addWidget(all);
    side->addWidget(own);
    side->addWidget(btn_refresh);
    side->addWidget(Btn_pre);
    auto *filter = new QGridLayout;
    filter->addWidget(CRB_FILTER, 0, 0);
    filter->addWidget(cbb_tiaojian, 0, 1);
    filter->addWidget(edt_filter_score, 0, 2);
    filter->addWidget(new QLabel(QStringLiteral("分"), this), 0, 3);
    filter->addWidget(btn_clear_filter, 1, 0, 1, 4);
    side->addLayout(filter);
    auto *scoreRow = new QHBoxLayout;
    scoreRow->addWidget(new QLabel(QStringLiteral("新分值:"), this));
    scoreRow->addWidget(edtScore);
    scoreRow->addWidget(btn1);
    side->addLayout(scoreRow);
    side->addWidget(btn_retry);
    side->addWidget(btn_save_sj);
    side->addWidget(btn_sendmsg);
    side->addStretch();
    auto *sideBox = new QWidget(this);
    sideBox->setLayout(side);
    sideBox->setFixedWidth(230);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(m_paper, 1);
    layout->addWidget(sideBox);

    connect(CRB_FILTER, &QCheckBox::toggled, this, [this](bool on) {
        cbb_tiaojian->setEnabled(on);
        edt_filter_score->setEnabled(on);
        btn_clear_filter->setEnabled(on);
    });
    // Each score box keeps only what numberOnly lets through. setText fires textChanged again, but
    // the kept text comes back unchanged, so the loop stops after one more round.
    for (QLineEdit *box : {edt_filter_score, edtScore}) {
        connect(box, &QLineEdit::textChanged, this, [box](const QString &text) {
            const QString kept = numberOnly(text);
            if (kept != text) {
                box->setText(kept);
                box->setCursorPosition(int(kept.size()));
            }
        });
    }
    // Refresh sends the same getYjTizuMoreDetail request as the connection's second callback. Its
    // reply fills the four figure labels through textReply.
    connect(btn_refresh, &QPushButton::clicked, this, [this] {
        send(Expect::Text,
            {QStringLiteral("setting"), QStringLiteral("getYjTizuMoreDetail"), xm, subject, tizu_enname,
                tizu_yjer});
    });
    connect(Btn_pre, &QPushButton::clicked, this, &TFrmZlCY::drawSample);
    connect(btn1, &QPushButton::clicked, this, &TFrmZlCY::submitScore);
    connect(btn_retry, &QPushButton::clicked, this, &TFrmZlCY::remarkOne);
    connect(btn_clear_filter, &QPushButton::clicked, this, &TFrmZlCY::remarkRange);
    connect(btn_save_sj, &QPushButton::clicked, this, &TFrmZlCY::savePicture);
    connect(btn_sendmsg, &QPushButton::clicked, this, &TFrmZlCY::sendMessage);

    m_connection = new WindowConnection(
        context.connection, this, [this](TCiaBuffer *buffer) { frameArrived(buffer); },
        [this] {
            send(Expect::Text,
                {QStringLiteral("setting"), QStringLiteral("getYjTizuMoreDetail"), xm, subject, tizu_enname,
                    tizu_yjer});
        });
}

QStringList TFrmZlCY::figureTexts() const
{
    return {lbl_all_sj_count->text(), lbl_all_avg->text(), lbl_per_sj_count->text(), lbl_per_avg->text()};
}

void TFrmZlCY::send(Expect expect, const QStringList &fields)
{
    // With no connection nothing is sent and nothing is queued, so m_pending only holds kinds for
    // requests that actually went out.
    if (!m_context.connection.isConnected())
        return;
    const auto line = m_context.connection.sendRequest(fields);
    // A refused line is reported with its bad field and is not queued. If it were queued, the next
    // frame would be read as the wrong kind.
    if (!line.ok()) {
        m_context.dialogs.message(
            this, moheng::refusedFieldMessage(line.badField), workingCaption(), Dialogs::Icon::Warning);
        return;
    }
    m_pending << expect;
}

void TFrmZlCY::frameArrived(TCiaBuffer *buffer)
{
    const QByteArray frame = buffer->ReceiveStr();
    // A late text reply to the window before is not the paper awaited.
    if (!m_pending.isEmpty() && m_pending.first() == Expect::Paper && !isSampleFrame(frame))
        return;
    // With nothing pending, a frame is treated as text. Example: after 试卷抽样 the queue is [Paper].
    // A leftover figures reply that arrives first is dropped by the check above, and Paper stays
    // queued. The sample frame then takes Paper, and the history request it triggers queues
    // History.
    const Expect expect = m_pending.isEmpty() ? Expect::Text : m_pending.takeFirst();
    if (expect != Expect::Paper) {
        // Text and History replies both go to textReply, which tells them apart by their content,
        // not by the kind taken from the queue.
        textReply(moheng::fromGbk(frame));
        return;
    }
    // Every outcome other than Paper clears the view before its message, so no earlier paper stays
    // on screen.
    const SampleFrame sample = parseSampleFrame(frame);
    switch (sample.kind) {
    case SampleFrameKind::NoPaper:
        m_paper->clearPaper();
        m_context.dialogs.message(this, QStringLiteral("没有符合条件的已评试卷!"), workingCaption());
        return;
    case SampleFrameKind::Over:
        m_paper->clearPaper();
        m_context.dialogs.message(this, overMessage(sample.overCount), workingCaption());
        return;
    case SampleFrameKind::Bad:
        m_paper->clearPaper();
        m_context.dialogs.message(
            this, QStringLiteral("试卷数据有误!"), workingCaption(), Dialogs::Icon::Warning);
        return;
    case SampleFrameKind::Paper:
        break;
    }
    if (!m_paper->showPaper(sample)) {
        m_context.dialogs.message(
            this, QStringLiteral("试卷图像无法显示!"), workingCaption(), Dialogs::Icon::Warning);
        return;
    }
    // The history is asked for only after the picture has shown and is queued behind it, so its
    // reply goes to the view of this paper.
    send(Expect::History,
        {QStringLiteral("setting"), QStringLiteral("getScoreHistory"), xm, subject, tizu_enname});
}

void TFrmZlCY::textReply(const QString &reply)
{
    // The order of the tests matters. sendMsg replies return before the general 失败 test, so a
    // failed send shows only 消息发送失败. A reply that matches no test and that parseSamplingFigures
    // cannot read leaves the labels unchanged.
    if (reply.startsWith(QStringLiteral("getScoreHistory&"))) {
        m_paper->showHistory(parseScoreHistory(reply));
        return;
    }
    if (reply == QStringLiteral("重评成功")) {
        // A successful re-mark of the paper shown draws the next sample at once, with the same
        // filter.
        drawSample();
        return;
    }
    if (reply.contains(QStringLiteral("评筛选成功"))) {
        m_context.dialogs.message(this, reply, workingCaption());
        return;
    }
    if (reply.startsWith(QStringLiteral("sendMsg&"))) {
        if (reply == QStringLiteral("sendMsg&offline"))
            m_context.dialogs.message(
                this, QStringLiteral("该教师不在线,消息将在他下次阅卷时送达。"), workingCaption());
        else if (reply != QStringLiteral("sendMsg&success"))
            m_context.dialogs.message(
                this, QStringLiteral("消息发送失败!"), workingCaption(), Dialogs::Icon::Warning);
        return;
    }
    // A refused change is said, never passed over.
    if (reply.contains(QStringLiteral("失败"))) {
        m_context.dialogs.message(this, reply, workingCaption(), Dialogs::Icon::Warning);
        return;
    }
    if (const auto figures = parseSamplingFigures(reply)) {
        lbl_all_sj_count->setText(QStringLiteral("已评总数:") + figures->allCount + QStringLiteral(" 份"));
        lbl_all_avg->setText(QStringLiteral("已评均分:") + figures->allAverage + QStringLiteral(" 分"));
        lbl_per_sj_count->setText(QStringLiteral("已评总数:") + figures->markerCount + QStringLiteral(" 份"));
        lbl_per_avg->setText(QStringLiteral("已评均分:") + figures->markerAverage + QStringLiteral(" 分"));
    }
}

void TFrmZlCY::drawSample()
{
    // An empty filter score stops the sample even when 筛选 is unticked. The box starts at 0, so
    // this only happens after the user has emptied it.
    if (edt_filter_score->text().trimmed().isEmpty()) {
        edt_filter_score->setFocus();
        return;
    }
    QStringList fields{QStringLiteral("setting"), QStringLiteral("back_rand"), xm, subject, tizu_name,
        tizu_enname, tizu_yjer};
    // Example: with 筛选 ticked, > and 5, scoreCondition(">", "5") is added as an eighth field.
    // Unticked, the request has seven fields.
    if (CRB_FILTER->isChecked())
        fields << scoreCondition(cbb_tiaojian->currentText(), edt_filter_score->text());
    send(Expect::Paper, fields);
}

void TFrmZlCY::submitScore()
{
    // With no paper on show there is nothing to change, so the click is ignored without a message.
    if (!m_paper->hasPaper())
        return;
    const QString score = edtScore->text().trimmed();
    if (score.isEmpty()) {
        edtScore->setFocus();
        return;
    }
    if (!m_context.dialogs.ask(this, QStringLiteral("确定要修改此份试卷分值吗?"), QStringLiteral("提示"),
            Dialogs::Answers::OkCancel, Dialogs::Preselect::Reject))
        return;
    // The box is cleared once the user confirms, before the send, so it is emptied even if the
    // send is then refused.
    edtScore->clear();
    // This differs from remarkOne's resetSjFlag request only by the new score, which is a seventh
    // field after tizu_yjer.
    send(Expect::Text,
        {QStringLiteral("setting"), QStringLiteral("resetSjFlag"), xm, subject, tizu_enname, tizu_yjer,
            score});
}

void TFrmZlCY::remarkOne()
{
    if (!m_paper->hasPaper())
        return;
    if (!m_context.dialogs.ask(this, QStringLiteral("确定要重评此份试卷?该试卷对应题组将会重评."),
            QStringLiteral("提示"), Dialogs::Answers::OkCancel, Dialogs::Preselect::Reject))
        return;
    send(Expect::Text,
        {QStringLiteral("setting"), QStringLiteral("resetSjFlag"), xm, subject, tizu_enname, tizu_yjer});
}

void TFrmZlCY::remarkRange()
{
    // remarkRange always uses the condition and does not check 筛选. Its button is only enabled
    // while 筛选 is ticked.
    if (edt_filter_score->text().trimmed().isEmpty()) {
        edt_filter_score->setFocus();
        return;
    }
    const QString condition = scoreCondition(cbb_tiaojian->currentText(), edt_filter_score->text());
    if (!m_context.dialogs.ask(this,
            QStringLiteral("确定要重评此用户") + condition + QStringLiteral("的试卷?"),
            QStringLiteral("提示"), Dialogs::Answers::OkCancel, Dialogs::Preselect::Reject))
        return;
    send(Expect::Text,
        {QStringLiteral("setting"), QStringLiteral("resetRangeSjFlag"), xm, subject, tizu_enname, tizu_yjer,
            condition});
}

void TFrmZlCY::savePicture()
{
    if (!m_paper->hasPaper())
        return;
    const QString chosen = m_context.dialogs.saveFileName(
        this, QStringLiteral("保存试卷"), QString(), QStringLiteral("*.jpg|*.jpg"));
    if (chosen.isEmpty())
        return;
    // jpegFileName turns the chosen name into the path that is written, and that same path is
    // named if saving fails.
    const QString path = jpegFileName(chosen);
    if (!m_paper->saveJpeg(path))
        m_context.dialogs.message(
            this, QStringLiteral("试卷保存失败:") + path, workingCaption(), Dialogs::Icon::Warning);
}

void TFrmZlCY::sendMessage()
{
    // The marker is compared with this session's login name, so sampling one's own work gives a
    // notice instead of the dialog.
    if (tizu_yjer == m_context.session.LoginUser) {
        m_context.dialogs.message(this, QStringLiteral("自己不能给自己发消息!"), workingCaption());
        return;
    }
    TfrmMsgSend dialog(tizu_yjer, this);
    // The dialog runs modally through the window connection. If it is closed with 关闭, send_msg
    // stays empty and the check below sends nothing.
    m_connection->execChild(dialog);
    // A request line carries neither "&" nor a line break.
    QString text = dialog.send_msg;
    // Example: "a&b" with a line break becomes "a＆b" with a space, so the text stays one field on
    // one line.
    text.replace(u'&', u'＆').replace(u'\n', u' ').replace(u'\r', u' ');
    if (text.trimmed().isEmpty())
        return;
    send(Expect::Text,
        {QStringLiteral("setting"), QStringLiteral("sendMsg"), xm, subject, tizu_enname, tizu_yjer,
            text.trimmed()});
}
