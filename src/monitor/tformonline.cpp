/*
 * Dialog that lists the users online in a sortable tree, with one row for each user and a kick
 * button in each row. The refresh button, and the connection's second callback, send the
 * "getOnlineStatus" query. Replies come back through ProcessCommand, which rebuilds the whole
 * tree. Only replies that parseOnlineStatus accepts change it. kick sends the kick request and
 * removes the row at once, without waiting for an answer.
 */
#include "monitor/tformonline.h"

#include "monitor/qualityrules.h"
#include "net/serverconnection.h"
#include "net/sessionstate.h"
#include "ui/dialogs.h"
#include "ui/windowconnection.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace moheng::monitor;

TFormOnline::TFormOnline(AppContext &context, QWidget *parent)
    : QDialog(parent), m_context(context), tvCustomers(new QTreeWidget(this)),
      cxlbl_online_count(new QLabel(this)), btn_refresh(new QPushButton(QStringLiteral("刷新"), this))
{
    setWindowTitle(QStringLiteral("在线统计"));
    resize(1150, 600);
    tvCustomers->setHeaderLabels(
        {QStringLiteral("用户名"), QStringLiteral("登录时间"), QStringLiteral("当前状态   "),
            QStringLiteral("阅卷总数"), QStringLiteral("回评总数"), QStringLiteral("踢下线"),
            QStringLiteral("IP"), QStringLiteral("项目"), QStringLiteral("科目"), QStringLiteral("学校")});
    tvCustomers->setRootIsDecorated(false);
    tvCustomers->setSortingEnabled(true);
    tvCustomers->header()->setSectionsMovable(false);
    tvCustomers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Only the account, login and project columns get fixed widths; the rest keep the default.
    tvCustomers->setColumnWidth(AccountColumn, 140);
    tvCustomers->setColumnWidth(LoginColumn, 150);
    tvCustomers->setColumnWidth(ProjectColumn, 200);
    cxlbl_online_count->setMinimumWidth(80);

    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("在线人数："), this));
    bar->addWidget(cxlbl_online_count);
    bar->addStretch();
    bar->addWidget(btn_refresh);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(tvCustomers);

    connect(btn_refresh, &QPushButton::clicked, this, &TFormOnline::refresh);
    // Reply text from the connection goes to ProcessCommand, and the other callback sends the
    // query again.
    m_connection = new WindowConnection(
        context.connection, this, [this](TCiaBuffer *buffer) { ProcessCommand(buffer->ReceiveText()); },
        [this] { refresh(); });
}

void TFormOnline::refresh()
{
    // With no connection nothing is sent and the tree keeps what it shows.
    if (m_context.connection.isConnected())
        m_context.connection.sendRequest(
            {QStringLiteral("setting"), QStringLiteral("getOnlineStatus"), QStringLiteral("all")});
}

void TFormOnline::ProcessCommand(const QString &reply)
{
    const auto rows = parseOnlineStatus(reply);
    if (!rows)
        return; // the kick's answer, or anything else, changes nothing
    // Sorting is off while rows are filled, so Qt does not move items while their texts are still
    // being set.
    tvCustomers->setSortingEnabled(false);
    tvCustomers->clear();
    // If no rows arrive the label still reads "0人" rather than an old count.
    cxlbl_online_count->setText(QStringLiteral("0人"));
    for (const OnlineRow &row : *rows) {
        auto *item = new QTreeWidgetItem(tvCustomers);
        item->setText(AccountColumn, row.account);
        item->setText(LoginColumn, row.loginTime);
        item->setText(StateColumn, onlineStateText(row.state));
        item->setText(MarkedColumn, row.marked);
        item->setText(RemarkedColumn, row.remarked);
        item->setText(AddressColumn, row.address);
        item->setText(ProjectColumn, row.project);
        item->setText(SubjectColumn, row.subject);
        item->setText(SchoolColumn, row.school);
        auto *button = new QPushButton(QStringLiteral("踢下线"), tvCustomers);
        tvCustomers->setItemWidget(item, KickColumn, button);
        // The button holds its item and looks up the row index only when clicked. Sorting can move
        // the row, so an index taken now would point at another user.
        connect(button, &QPushButton::clicked, this,
            [this, item] { kick(tvCustomers->indexOfTopLevelItem(item)); });
    }
    // Sorting is turned back on after all rows are added, so the list sorts once with full data.
    tvCustomers->setSortingEnabled(true);
    cxlbl_online_count->setText(QStringLiteral("%1人").arg(tvCustomers->topLevelItemCount()));
}

void TFormOnline::kick(int row)
{
    // An index out of range gives no item and nothing happens.
    QTreeWidgetItem *item = tvCustomers->topLevelItem(row);
    if (!item)
        return;
    const QString account = item->text(AccountColumn);
    // A user's own login is never sent a kick; a message says so instead.
    if (account == m_context.session.LoginUser) {
        m_context.dialogs.message(this, QStringLiteral("不能让自己下线!"), workingCaption());
        return;
    }
    m_context.connection.sendRequest({QStringLiteral("KickTeacherOffline"), account});
    // The row goes at once, and the count label is recounted from what is left.
    delete item;
    cxlbl_online_count->setText(QStringLiteral("%1人").arg(tvCustomers->topLevelItemCount()));
}

QStringList TFormOnline::rowTexts() const
{
    QStringList rows;
    // Rows are read in the current display order, which sorting may have changed.
    for (int i = 0; i < tvCustomers->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = tvCustomers->topLevelItem(i);
        rows << QStringList{item->text(AccountColumn), item->text(StateColumn), item->text(MarkedColumn),
            item->text(RemarkedColumn), item->text(ProjectColumn)}
                    .join(u'|');
    }
    return rows;
}
