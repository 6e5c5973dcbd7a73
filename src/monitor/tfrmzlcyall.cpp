/*
 * Runs group-wide sampling of one question group. It lists the papers marked with a chosen score,
 * and any of them can be shown, given a new score, sent back for re-marking or saved. The second
 * WindowConnection callback sets the window title and asks for the score list, which fills the
 * combo. 获取数据 asks for the papers with the chosen score. Clicking a row asks for that paper, and
 * when the paper arrives its history is asked for in turn. Each request queues the kind of reply
 * awaited in m_pending. frameArrived checks every frame against the first kind and drops any frame
 * that does not match.
 */
#include "monitor/tfrmzlcyall.h"

#include "core/gbk.h"
#include "monitor/qualityrules.h"
#include "monitor/samplingpaper.h"
#include "net/serverconnection.h"
#include "net/sessionstate.h"
#include "ui/dialogs.h"
#include "ui/rownumbers.h"
#include "ui/windowconnection.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace moheng::monitor;

namespace {

// Sent in the marker field instead of an account whenever a paper is fetched or changed from the
// list, and stored in tizu_yjer at those times.
const QString GroupSampling = QStringLiteral("抽检");

} // namespace

TFrmZlCYAll::TFrmZlCYAll(AppContext &context, QWidget *parent)
    : QDialog(parent), m_context(context), cbb_score_list(new QComboBox(this)),
      btn_refresh(new QPushButton(QStringLiteral("获取数据"), this)),
      btn_save_sj(new QPushButton(QStringLiteral("保存试卷"), this)),
      btn_retry(new QPushButton(QStringLiteral("重评此份"), this)),
      btn1(new QPushButton(QStringLiteral("提交"), this)), edtScore(new QLineEdit(this)),
      sj_id_detail(new QTableWidget(0, 3, this)), m_footer(new QLabel(this)),
      m_paper(new SamplingPaper(true, this))
{
    setWindowTitle(QStringLiteral("题组抽样——全体"));
    resize(1200, 700);
    cbb_score_list->setEditable(false);
    cbb_score_list->setMinimumWidth(80);
    edtScore->setMaximumWidth(70);
    // Column 0 holds the paper ID used in requests and column 2 the row's block. Both are hidden,
    // so only the account shows.
    sj_id_detail->setHorizontalHeaderLabels(
        {QStringLiteral("试卷ID"), QStringLiteral("阅卷账号"), QString()});
    sj_id_detail->setColumnHidden(0, true);
    sj_id_detail->setColumnHidden(2, true);
    sj_id_detail->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    sj_id_detail->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sj_id_detail->setSelectionBehavior(QAbstractItemView::SelectRows);
    sj_id_detail->setSelectionMode(QAbstractItemView::SingleSelection);
    sj_id_detail->verticalHeader()->setDefaultSectionSize(22);
    showRowNumbers(sj_id_detail, QStringLiteral("序号"));
    // The chosen paper stays marked when the focus moves to the score box.
    QPalette palette = sj_id_detail->palette();
    for (const auto role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    sj_id_detail->setPalette(palette);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("选择分值："), this));
    top->addWidget(cbb_score_list);
    top->addWidget(btn_refresh);
    auto *actions = new QHBoxLayout;
    actions->addWidget(new QLabel(QStringLiteral("新分值:"), this));
    actions->addWidget(edtScore);
    actions->addWidget(btn1);
    auto *left = new QVBoxLayout;
    left->addLayout(top);
    left->addWidget(sj_id_detail, 1);
    left->addWidget(m_footer);
    left->addLayout(actions);
    left->addWidget(btn_retry);
    left->addWidget(btn_save_sj);
    auto *leftBox = new QWidget(this);
    leftBox->setLayout(left);
    leftBox->setFixedWidth(260);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(leftBox);
    layout->addWidget(m_paper, 1);

    connect(btn_refresh, &QPushButton::clicked, this, &TFrmZlCYAll::fetchPapers);
    connect(sj_id_detail, &QTableWidget::cellClicked, this, [this](int row, int) { rowClicked(row); });
    // Both buttons go through changeFocused, which acts on the table's current row.
    connect(btn1, &QPushButton::clicked, this, [this] { changeFocused(true); });
    connect(btn_retry, &QPushButton::clicked, this, [this] { changeFocused(false); });
    connect(btn_save_sj, &QPushButton::clicked, this, [this] {
        if (!m_paper->hasPaper())
            return;
        const QString chosen = m_context.dialogs.saveFileName(
            this, QStringLiteral("保存试卷"), QString(), QStringLiteral("*.jpg|*.jpg"));
        // jpegFileName is called again for the message, so the name shown is the one that was
        // passed to saveJpeg.
        if (!chosen.isEmpty() && !m_paper->saveJpeg(jpegFileName(chosen)))
            m_context.dialogs.message(this, QStringLiteral("试卷保存失败:") + jpegFileName(chosen),
                workingCaption(), Dialogs::Icon::Warning);
    });
    // Replacing the text fires textChanged once more, and numberOnly then leaves the text
    // unchanged, which ends the loop.
    connect(edtScore, &QLineEdit::textChanged, this, [this](const QString &text) {
        const QString kept = numberOnly(text);
        if (kept != text)
            edtScore->setText(kept);
    });

    m_connection = new WindowConnection(
        context.connection, this, [this](TCiaBuffer *buffer) { frameArrived(buffer); },
        [this] {
            // The title and the request use the public fields as they are at the moment this
            // callback runs.
            setWindowTitle(QStringLiteral("题组质量抽检-") + subject + u'-' + tizu_name);
            send(Expect::ScoreList,
                {QStringLiteral("setting"), QStringLiteral("getTizuScoreList"), xm, subject, tizu_enname,
                    tizu_yjer});
        });
}

void TFrmZlCYAll::send(Expect expect, const QStringList &fields)
{
    if (!m_context.connection.isConnected())
        return;
    // A refused line is not reported here. It is simply not queued, so no reply is awaited for it.
    if (m_context.connection.sendRequest(fields).ok())
        m_pending << expect;
}

void TFrmZlCYAll::fetchPapers()
{
    // The table and total are emptied before the answer arrives, so a "no" reply leaves an empty
    // list behind its message.
    sj_id_detail->setRowCount(0);
    m_footer->clear();
    send(Expect::PaperList,
        {QStringLiteral("setting"), QStringLiteral("getYjScoreIdList"), xm, subject, tizu_enname,
            cbb_score_list->currentText()});
}

void TFrmZlCYAll::rowClicked(int row)
{
    QTableWidgetItem *item = sj_id_detail->item(row, 0);
    if (!item)
        return;
    // Column 1 is used because column 0 is hidden. This makes the clicked row the current row that
    // changeFocused and the history request read later.
    sj_id_detail->setCurrentCell(row, 1);
    tizu_yjer = GroupSampling;
    // The cpfilter field followed by the ID asks for this one paper. The Paper kind queued here is
    // checked with isSampleFrame when frames arrive.
    send(Expect::Paper,
        {QStringLiteral("setting"), QStringLiteral("back_rand"), xm, subject, tizu_name, tizu_enname,
            GroupSampling, QStringLiteral("cpfilter"), item->text()});
}

void TFrmZlCYAll::changeFocused(bool withScore)
{
    const int row = sj_id_detail->currentRow();
    QTableWidgetItem *item = row >= 0 ? sj_id_detail->item(row, 0) : nullptr;
    // Both a paper on show and a current row are needed. The ID sent is taken from the row, not
    // from the paper.
    if (!m_paper->hasPaper() || !item)
        return;
    const QString score = edtScore->text().trimmed();
    if (withScore && score.isEmpty()) {
        edtScore->setFocus();
        return;
    }
    const QString question
        = withScore ? QStringLiteral("确定要修改此份试卷分值吗?") : QStringLiteral("确定要重评此份试卷? ");
    if (!m_context.dialogs.ask(
            this, question, QStringLiteral("提示"), Dialogs::Answers::OkCancel, Dialogs::Preselect::Reject))
        return;
    if (withScore)
        edtScore->clear();
    tizu_yjer = GroupSampling;
    const QString id = item->text();
    QStringList fields{QStringLiteral("setting"), QStringLiteral("resetSjFlag"), xm, subject, tizu_enname,
        GroupSampling, id, id};
    if (withScore)
        fields << score;
    // The row is removed and the total updated before any reply, even if the send is then refused.
    // With 12 rows, changing one leaves 11 and the footer reads 总数:11.
    sj_id_detail->removeRow(row);
    m_footer->setText(QStringLiteral("总数:") + QLocale::system().toString(sj_id_detail->rowCount()));
    // The reply is queued as PaperList because showPaperList is what shows the 重评成功 or 失败 text.
    send(Expect::PaperList, fields);
}

void TFrmZlCYAll::showPaperList(const QString &reply)
{
    // "no" means no papers match that score. The list stays as fetchPapers cleared it.
    if (reply == QStringLiteral("no")) {
        m_context.dialogs.message(this, QStringLiteral("无对应记录!"), workingCaption());
        return;
    }
    // Replies to resetSjFlag come here because changeFocused queues them as PaperList. They only
    // show a message and do not touch the table.
    if (reply.contains(QStringLiteral("重评成功")) || reply.contains(QStringLiteral("失败"))) {
        m_context.dialogs.message(this, reply, workingCaption(),
            reply.contains(QStringLiteral("失败")) ? Dialogs::Icon::Warning : Dialogs::Icon::Information);
        return;
    }
    sj_id_detail->setRowCount(0);
    for (const PaperRow &row : parsePaperList(reply)) {
        const int at = sj_id_detail->rowCount();
        sj_id_detail->insertRow(at);
        const QStringList cells{row.id, row.account, QString::number(row.block)};
        for (int column = 0; column < 3; ++column) {
            auto *item = new QTableWidgetItem(cells[column]);
            // Rows with an even block get a yellow background and dark red text, so consecutive
            // blocks alternate: blocks 0 and 2 are coloured, 1 and 3 are plain.
            if (row.block % 2 == 0) {
                item->setBackground(QColor(255, 255, 128));
                item->setForeground(QColor(128, 0, 0));
            }
            sj_id_detail->setItem(at, column, item);
        }
    }
    m_footer->setText(QStringLiteral("总数:") + QLocale::system().toString(sj_id_detail->rowCount()));
}

void TFrmZlCYAll::frameArrived(TCiaBuffer *buffer)
{
    const QByteArray frame = buffer->ReceiveStr();
    if (m_pending.isEmpty())
        return; // nothing asked: a late reply to the window before
    // A late reply to the window that had the connection before (its
    // requests were still being answered when this one opened) is not the
    // answer awaited: it is passed over and the answer still awaited.
    const Expect expect = m_pending.first();
    // Papers are binary, so only the text kinds are decoded from GBK before matching.
    const QString text = expect == Expect::Paper ? QString() : moheng::fromGbk(frame);
    // The test for each kind: Paper needs isSampleFrame. ScoreList needs a reply starting with
    // scoreList. History needs one starting with getScoreHistory&. PaperList accepts "no", a
    // getYjScoreIdList& list, or anything containing 重评. A frame that fails is dropped and the
    // kind stays first in the queue.
    const bool ours = expect == Expect::Paper ? isSampleFrame(frame)
        : expect == Expect::ScoreList         ? text.startsWith(QStringLiteral("scoreList"))
        : expect == Expect::History           ? text.startsWith(QStringLiteral("getScoreHistory&"))
                                              : text == QStringLiteral("no")
            || text.startsWith(QStringLiteral("getYjScoreIdList&")) || text.contains(QStringLiteral("重评"));
    if (!ours)
        return;
    m_pending.removeFirst();
    switch (expect) {
    case Expect::ScoreList: {
        const QString reply = moheng::fromGbk(frame);
        // A bare "scoreList" with nothing after it means there are no marking records, and the
        // combo keeps its old items.
        if (reply == QStringLiteral("scoreList")) {
            m_context.dialogs.message(this, QStringLiteral("无对应阅卷记录!"), workingCaption());
            return;
        }
        cbb_score_list->clear();
        cbb_score_list->addItems(parseScoreList(reply));
        // The last score in the parsed list is selected.
        cbb_score_list->setCurrentIndex(cbb_score_list->count() - 1);
        return;
    }
    case Expect::PaperList:
        showPaperList(moheng::fromGbk(frame));
        return;
    case Expect::History:
        m_paper->showHistory(parseScoreHistory(moheng::fromGbk(frame)));
        return;
    case Expect::Paper:
        break;
    }
    const SampleFrame sample = parseSampleFrame(frame);
    // Over clears the view and shows overMessage with the count the frame carried.
    if (sample.kind == SampleFrameKind::Over) {
        m_paper->clearPaper();
        m_context.dialogs.message(this, overMessage(sample.overCount), workingCaption());
        return;
    }
    if (sample.kind != SampleFrameKind::Paper || !m_paper->showPaper(sample)) {
        // The paper was sent back or changed meanwhile, or did not read.
        m_paper->clearPaper();
        // NoPaper clears the view without a message. Bad, or a paper that does not display, also
        // shows a warning.
        if (sample.kind != SampleFrameKind::NoPaper)
            m_context.dialogs.message(
                this, QStringLiteral("试卷图像无法显示!"), workingCaption(), Dialogs::Icon::Warning);
        return;
    }
    const int row = sj_id_detail->currentRow();
    QStringList fields{
        QStringLiteral("setting"), QStringLiteral("getScoreHistory"), xm, subject, tizu_enname};
    // When there is a current row, its ID is added so the history is for this paper. Without a row
    // the request has five fields.
    if (row >= 0 && sj_id_detail->item(row, 0))
        fields << sj_id_detail->item(row, 0)->text();
    send(Expect::History, fields);
}
