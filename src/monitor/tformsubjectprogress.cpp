/*
 * Dialog that shows one subject's question groups with counts and progress. Below them, for a
 * clicked group, a MarkerGrid shows that group's markers. xm_name and xm_subject must be set
 * before the connection's ready callback runs, since that callback builds the title and the
 * "getYjSingleProgress" request from them. A click on a group row sends "getYjTizuDetail".
 * ProcessCommand sends each reply to the grid that matches its word, and turns two-field replies
 * into a warning.
 */
#include "monitor/tformsubjectprogress.h"

#include "core/splitfields.h"
#include "monitor/markergrid.h"
#include "monitor/progressmodel.h"
#include "net/serverconnection.h"
#include "ui/dialogs.h"
#include "ui/windowconnection.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace moheng::monitor;

TFormSubjectProgress::TFormSubjectProgress(AppContext &context, QWidget *parent)
    : QDialog(parent), m_context(context), yj_sta_view(new QTreeWidget(this)),
      yj_er_detail(new MarkerGrid(false, this))
{
    setWindowTitle(QStringLiteral("科目："));
    resize(900, 560);
    yj_sta_view->setHeaderLabels({QStringLiteral("题组名"), QStringLiteral("总数量"),
        QStringLiteral("已评阅"), QStringLiteral("未评阅"), QStringLiteral("进度"), QString()});
    // The hidden key column holds the group's server key, used to ask for its markers.
    yj_sta_view->setColumnHidden(KeyColumn, true);
    yj_sta_view->setRootIsDecorated(false);
    yj_sta_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    yj_sta_view->header()->setSectionsMovable(false);
    yj_sta_view->setColumnWidth(NameColumn, 200);

    auto *detail = new QGroupBox(QStringLiteral("单科题组详情"), this);
    auto *detailLayout = new QVBoxLayout(detail);
    detailLayout->addWidget(yj_er_detail);
    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(yj_sta_view);
    splitter->addWidget(detail);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(splitter);

    connect(
        yj_sta_view, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) { rowClicked(item); });
    m_connection = new WindowConnection(
        context.connection, this, [this](TCiaBuffer *buffer) { ProcessCommand(buffer->ReceiveText()); },
        [this] {
            // The title and the request use xm_name and xm_subject as they are when the connection
            // is ready. Both grids are emptied until the reply arrives.
            setWindowTitle(QStringLiteral("科目:") + xm_name + u' ' + xm_subject);
            m_context.connection.sendRequest(
                {QStringLiteral("setting"), QStringLiteral("getYjSingleProgress"), xm_name, xm_subject});
            yj_sta_view->clear();
            yj_er_detail->clear();
        });
}

void TFormSubjectProgress::rowClicked(QTreeWidgetItem *item)
{
    // Clicks on nothing or on a row without a key send no request.
    const QString key = item ? item->text(KeyColumn) : QString();
    if (key.isEmpty())
        return;
    m_context.connection.sendRequest(
        {QStringLiteral("setting"), QStringLiteral("getYjTizuDetail"), xm_name, xm_subject, key});
}

void TFormSubjectProgress::showProgress(const QString &payload)
{
    yj_sta_view->clear();
    for (const GroupRecord &group : parseProgress(payload).groups) {
        auto *row = new QTreeWidgetItem(yj_sta_view);
        // Total is marked plus left. For example, 30 marked and 10 left give 40 and a progress of
        // 30 out of 40.
        const qint64 total = group.marked + group.left;
        row->setText(NameColumn, group.name);
        row->setText(TotalColumn, QString::number(total));
        row->setText(MarkedColumn, QString::number(group.marked));
        row->setText(LeftColumn, QString::number(group.left));
        // No 99.99% cap here: a group whose share rounds to 100 shows it.
        row->setText(ProgressColumn, progressText(group.marked, total, false));
        row->setText(KeyColumn, group.key);
        // Anything but exactly "100.00%" is drawn in red.
        if (row->text(ProgressColumn) != QStringLiteral("100.00%"))
            row->setForeground(ProgressColumn, Qt::red);
    }
    // The groups are top-level items, so expanding only matters if nested rows exist.
    yj_sta_view->expandAll();
}

void TFormSubjectProgress::ProcessCommand(const QString &reply)
{
    // A reply is fields split on '&'. Three fields carry a payload, and two fields carry only a
    // status.
    const QStringList fields = SplitFields(reply, u'&');
    if (fields.size() < 2)
        return;
    // A three-field progress reply refills the group grid.
    if (isReplyWord(fields, "getYjSingleProgress") && fields.size() == 3) {
        showProgress(fields.at(2));
    } else if (isReplyWord(fields, "getYjTizuDetail") && fields.size() == 3) {
        // A three-field detail reply refills the marker grid from the parsed markers.
        yj_er_detail->showMarkers(parseMarkers(fields.at(2)));
    } else if ((isReplyWord(fields, "getYjSingleProgress") || isReplyWord(fields, "getYjTizuDetail"))
        && fields.size() == 2) {
        // The server refused (progress hidden from markers) or failed: say so
        // rather than leave an empty window unexplained.
        const QString text = fields.at(1) == QStringLiteral("refused") ? QStringLiteral("没有查看进度的权限!")
                                                                       : QStringLiteral("查询进度失败!");
        m_context.dialogs.message(this, text, QStringLiteral("网上阅卷客户端"), Dialogs::Icon::Warning);
    }
}
