#include "monitor/tformyjprogress.h"

#include "core/splitfields.h"
#include "monitor/markergrid.h"
#include "monitor/progressmodel.h"
#include "net/serverconnection.h"
#include "ui/dialogs.h"
#include "ui/windowconnection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace moheng::monitor;

namespace {

const QString Caption = QStringLiteral("网上阅卷客户端");

} // namespace

TFormYjProgress::TFormYjProgress(AppContext &context, QWidget *parent)
    : QDialog(parent), m_context(context), xm_cmb(new QComboBox(this)),
      btn_yj_progress(new QPushButton(QStringLiteral("进度查询"), this)),
      chk_refresh_switch(new QCheckBox(QStringLiteral("开启定时刷新  间隔 "), this)),
      se_refresh_time(new QSpinBox(this)), tmr_refresh(new QTimer(this)), yj_sta_view(new QTreeWidget(this)),
      yj_er_detail(new MarkerGrid(true, this)), not_yj_er(new NotStartedGrid(this))
{
    setWindowTitle(QStringLiteral("阅卷进度查询"));
    resize(1100, 640);
    xm_cmb->setEditable(false); // only list choices count
    xm_cmb->setMinimumWidth(220);
    se_refresh_time->setRange(10, 300);
    se_refresh_time->setSingleStep(10);
    se_refresh_time->setValue(10);
    tmr_refresh->setSingleShot(true); // once per ticking of the box

    yj_sta_view->setHeaderLabels({QStringLiteral("题组名"), QStringLiteral("总数量"),
        QStringLiteral("已评阅"), QStringLiteral("未评阅"), QStringLiteral("进度"), QStringLiteral("enname"),
        QStringLiteral("临时"), QString()});
    for (int column : {KeyColumn, SubjectColumn, TnameColumn})
        yj_sta_view->setColumnHidden(column, true);
    yj_sta_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    yj_sta_view->header()->setSectionsMovable(false);
    yj_sta_view->setColumnWidth(NameColumn, 260);

    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("项目选择："), this));
    bar->addWidget(xm_cmb);
    bar->addWidget(btn_yj_progress);
    bar->addStretch();
    bar->addWidget(chk_refresh_switch);
    bar->addWidget(se_refresh_time);
    bar->addWidget(new QLabel(QStringLiteral("分钟"), this));

    auto *detail = new QGroupBox(QStringLiteral("单科题组详情"), this);
    auto *detailLayout = new QHBoxLayout(detail);
    detailLayout->addWidget(yj_er_detail, 3);
    detailLayout->addWidget(not_yj_er, 1);
    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(yj_sta_view);
    splitter->addWidget(detail);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(splitter);

    connect(btn_yj_progress, &QPushButton::clicked, this, &TFormYjProgress::queryProgress);
    connect(xm_cmb, &QComboBox::currentIndexChanged, this, [this] {
        yj_sta_view->clear();
        yj_er_detail->clear();
    });
    connect(chk_refresh_switch, &QCheckBox::clicked, this, &TFormYjProgress::refreshSwitched);
    connect(tmr_refresh, &QTimer::timeout, this, &TFormYjProgress::queryProgress);
    connect(
        yj_sta_view, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) { rowClicked(item); });
    m_connection = new WindowConnection(
        context.connection, this, [this](TCiaBuffer *buffer) { ProcessCommand(buffer->ReceiveText()); },
        [this] {
            m_context.connection.sendRequest({QStringLiteral("setting"), QStringLiteral("getXmList")});
        },
        WindowConnection::Take::Now);
}

void TFormYjProgress::queryProgress()
{
    m_context.connection.sendRequest(
        {QStringLiteral("setting"), QStringLiteral("getYjProgress"), xm_cmb->currentText()});
    yj_sta_view->clear();
    yj_er_detail->clear();
}

void TFormYjProgress::refreshSwitched(bool on)
{
    if (on)
        tmr_refresh->start(se_refresh_time->value() * 60000);
    else
        tmr_refresh->stop();
}

void TFormYjProgress::rowClicked(QTreeWidgetItem *item)
{
    const QString key = item ? item->text(KeyColumn) : QString();
    if (key.isEmpty())
        return;
    n_tizu_subject = item->text(SubjectColumn);
    n_tizu_enname = item->text(TnameColumn);
    m_context.connection.sendRequest({QStringLiteral("setting"), QStringLiteral("getYjTizuDetail"),
        xm_cmb->currentText(), n_tizu_subject, key});
}

void TFormYjProgress::showProgress(const QString &payload)
{
    yj_sta_view->clear();
    const ProgressPayload progress = parseProgress(payload);
    for (const QString &subject : progress.subjects) {
        auto *header = new QTreeWidgetItem(yj_sta_view);
        header->setFirstColumnSpanned(true);
        qint64 marked = 0;
        qint64 total = 0;
        for (const GroupRecord &group : progress.groups) {
            if (group.subject != subject)
                continue;
            auto *row = new QTreeWidgetItem(header);
            const qint64 groupTotal = group.marked + group.left;
            row->setText(NameColumn, group.name);
            row->setText(TotalColumn, QString::number(groupTotal));
            row->setText(MarkedColumn, QString::number(group.marked));
            row->setText(LeftColumn, QString::number(group.left));
            row->setText(ProgressColumn, progressText(group.marked, groupTotal, true));
            row->setText(KeyColumn, group.key);
            row->setText(SubjectColumn, subject);
            row->setText(TnameColumn, group.tname);
            if (row->text(ProgressColumn) != QStringLiteral("100.00%"))
                row->setForeground(ProgressColumn, Qt::red);
            marked += group.marked;
            total += groupTotal;
        }
        header->setText(NameColumn, subjectCaption(subject, marked, total, exceptionCount(payload, subject)));
        if (!header->text(NameColumn).contains(QStringLiteral("100.00%")))
            header->setForeground(NameColumn, Qt::red);
    }
    yj_sta_view->expandAll();
    if (!progress.complete)
        m_context.dialogs.message(
            this, QStringLiteral("进度数据有误，部分题组未显示!"), Caption, Dialogs::Icon::Warning);
}

void TFormYjProgress::ProcessCommand(const QString &reply)
{
    const QStringList fields = SplitFields(reply, u'&');
    if (fields.size() < 2)
        return;
    if (isReplyWord(fields, "getXmList") && fields.size() == 3) {
        if (fields.at(1) != QStringLiteral("success")) {
            m_context.dialogs.message(this, QStringLiteral("失败!"), Caption, Dialogs::Icon::Warning);
            return;
        }
        static const QRegularExpression project(QStringLiteral("<xm name=\"(.*?)\">"));
        QStringList names;
        for (const auto &match : project.globalMatch(fields.at(2)))
            names << match.captured(1);
        if (names.isEmpty())
            return;
        xm_cmb->clear();
        xm_cmb->addItems(names);
        xm_cmb->setCurrentIndex(0);
    } else if (isReplyWord(fields, "getYjProgress") && fields.size() == 3) {
        showProgress(fields.at(2));
    } else if (isReplyWord(fields, "getYjTizuDetail") && fields.size() == 3) {
        yj_er_detail->showMarkers(parseMarkers(fields.at(2)));
        m_context.connection.sendRequest({QStringLiteral("setting"), QStringLiteral("getTizuUserListDetail"),
            xm_cmb->currentText(), n_tizu_subject, n_tizu_enname});
    } else if (isReplyWord(fields, "getTizuUserListDetailsuccess")) {
        not_yj_er->showMarkers(parseNotStarted(reply), *yj_er_detail);
    } else if ((isReplyWord(fields, "getYjProgress") || isReplyWord(fields, "getYjTizuDetail")) && fields.size() == 2) {
        m_context.dialogs.message(this,
            fields.at(1) == QStringLiteral("refused") ? QStringLiteral("没有查看进度的权限!")
                                                      : QStringLiteral("查询进度失败!"),
            Caption, Dialogs::Icon::Warning);
    }
}
