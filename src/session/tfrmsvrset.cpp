/*
 * Dialog for the marking server's configuration switches and, on a second tab, its hosted server
 * list. The constructor wraps the shared connection in a WindowConnection whose receive callback
 * passes each buffer's text to ProcessCommand, which hands it to the ReplyRouter filled in
 * buildReplies. Its other callback shows the list tab only for a dotted IPv4 server address and
 * asks for the current switches. Each button sends a 'setting' request through send, and the
 * matching reply handler later shows a message, updates the check boxes or appends grid rows.
 */
#include "session/tfrmsvrset.h"

#include "core/taggedtext.h"
#include "net/serverconnection.h"
#include "net/sessionstate.h"
#include "ui/dialogs.h"
#include "ui/requestsender.h"
#include "ui/windowconnection.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// One check box on the options page: its caption and the state it shows before any reply arrives.
struct OptionSpec
{
    const char16_t *caption;
    bool initiallyChecked;
};

// Order is the wire order: the entry at index i is option i+1 in both optionsText and readOptions,
// so inserting an entry renumbers every later option.
const OptionSpec Options[] = {
    {u"禁止删除小题", true},
    {u"禁止查看进度", false},
    {u"禁止普通教师下载成绩文件", true},
    {u"总分四舍五入", false},
    {u"允许登录自动退出已登录", false},
    {u"禁止客户端查询图像", true},
    {u"禁止网页查询成绩", true},
};

// The reply to the options request sets only the first five boxes.
constexpr int OptionsReadFromReply = 5;

} // namespace

TFrmSvrSet::TFrmSvrSet(AppContext &context, QWidget *parent)
    : QDialog(parent), m_context(context), m_pages(new QTabWidget), m_listPage(new QWidget),
      m_grid(new QTableWidget(0, 4)), m_count(new QLabel), m_domain(new QLineEdit), m_school(new QLineEdit)
{
    setObjectName(QStringLiteral("TFrmSvrSet"));
    m_connection = new WindowConnection(
        context.connection, this, [this](TCiaBuffer *buffer) { ProcessCommand(buffer->ReceiveText()); },
        [this] {
            // The list tab is visible exactly when target() returns 'test', since both apply the
            // same IPv4 test to the session's address.
            m_pages->setTabVisible(
                m_pages->indexOf(m_listPage), IsDottedIPv4(m_context.session.ServerAddress));
            send({QStringLiteral("setting"), QStringLiteral("servercfg"), QStringLiteral("YuMingSvrCfg"),
                target()});
        });
    setWindowTitle(QStringLiteral("服务器相关参数设定"));
    resize(620, 460);

    auto *optionsPage = new QWidget;
    auto *optionsLayout = new QVBoxLayout(optionsPage);
    // m_options is filled in Options order, which optionBox(n) and the reply parsing rely on.
    for (const OptionSpec &spec : Options) {
        auto *box = new QCheckBox(QString::fromUtf16(spec.caption));
        box->setChecked(spec.initiallyChecked);
        m_options << box;
        optionsLayout->addWidget(box);
    }
    auto *save = new QPushButton(QStringLiteral("保存参数设定"));
    optionsLayout->addStretch(1);
    optionsLayout->addWidget(save, 0, Qt::AlignRight);
    m_pages->addTab(optionsPage, QStringLiteral("服务器参数设定"));

    // Both fields accept at most 20 characters, and their text goes unchanged into the NewYuMing
    // request.
    m_domain->setMaxLength(20);
    m_school->setMaxLength(20);
    auto *create = new QPushButton(QStringLiteral("创建"));
    auto *fields = new QHBoxLayout;
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("服务器域名："), m_domain);
    form->addRow(QStringLiteral("学校名称："), m_school);
    fields->addLayout(form, 1);
    fields->addWidget(create);
    m_grid->setHorizontalHeaderLabels(
        {QStringLiteral("编号"), QStringLiteral("域名"), QStringLiteral("学校"), QStringLiteral("创建日期")});
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->verticalHeader()->setVisible(false);
    auto *list = new QPushButton(QStringLiteral("显示服务器列表"));
    auto *init = new QPushButton(QStringLiteral("初始化配置数据库"));
    auto *kill = new QPushButton(QStringLiteral("终止IDLE数据库进程"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(list);
    buttons->addWidget(init);
    buttons->addWidget(kill);
    buttons->addStretch(1);
    auto *listLayout = new QVBoxLayout(m_listPage);
    listLayout->addLayout(fields);
    listLayout->addWidget(m_grid, 1);
    listLayout->addWidget(m_count);
    listLayout->addLayout(buttons);
    m_pages->addTab(m_listPage, QStringLiteral("服务器列表"));
    m_count->setText(QStringLiteral("0"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);

    connect(save, &QPushButton::clicked, this, &TFrmSvrSet::saveOptions);
    connect(create, &QPushButton::clicked, this, &TFrmSvrSet::createServer);
    connect(list, &QPushButton::clicked, this, &TFrmSvrSet::showServerList);
    connect(init, &QPushButton::clicked, this, &TFrmSvrSet::initialiseConfig);
    connect(kill, &QPushButton::clicked, this, &TFrmSvrSet::killIdleConnections);
    buildReplies();
}

void TFrmSvrSet::buildReplies()
{
    // saying(text) builds a handler that ignores the matched reply and shows text in a message box
    // titled with the working caption.
    const auto saying
        = [this](const QString &text) { return [this, text](const ReplyMatch &) { say(text); }; };
    m_replies.exact(QStringLiteral("SaveNewYuMing&success"), saying(QStringLiteral("新增域名成功")));
    m_replies.exact(QStringLiteral("SaveNewYuMing&failure"), saying(QStringLiteral("新增域名失败,请重试！")));
    m_replies.exact(
        QStringLiteral("killIdleDbCon&success"), saying(QStringLiteral("终止数据库IDLE进程 成功！")));
    m_replies.exact(
        QStringLiteral("iniservercfg&success"), saying(QStringLiteral("初始化配置数据库 成功！")));
    // The options reply carries its op records after the leading word, so it is matched by prefix
    // and the whole reply text is parsed.
    m_replies.prefix(
        QStringLiteral("YuMingSvrCfg&success"), [this](const ReplyMatch &reply) { readOptions(reply.text); });
    m_replies.prefix(
        QStringLiteral("YMSvrCfgSave&success"), saying(QStringLiteral("服务器参数设定保存成功！")));
    // The server list comes without a word.
    m_replies.otherwise([this](const ReplyMatch &reply) {
        // Any unmatched reply longer than 21 characters is treated as server-list records; shorter
        // unmatched replies are dropped without a message.
        if (reply.text.size() > 21)
            appendServerRows(reply.text);
    });
}

QString TFrmSvrSet::target() const
{
    const QString &address = m_context.session.ServerAddress;
    // A dotted IPv4 address gives 'test'; a host name is sent as it stands.
    return IsDottedIPv4(address) ? QStringLiteral("test") : address;
}

bool TFrmSvrSet::isServerListOffered() const
{
    // indexOf gives -1 when the page is not among the tabs, and the method then returns false.
    return m_pages->indexOf(m_listPage) >= 0 && m_pages->isTabVisible(m_pages->indexOf(m_listPage));
}

QString TFrmSvrSet::optionsText() const
{
    // With the default states the text is
    // '<op>1;yes</op><op>2;no</op><op>3;yes</op><op>4;no</op><op>5;no</op><op>6;yes</op><op>7;yes</op>',
    // all seven boxes included, even though replies set only five.
    QString text;
    for (int i = 0; i < m_options.size(); ++i) {
        text += QStringLiteral("<op>%1;%2</op>")
                    .arg(i + 1)
                    .arg(m_options[i]->isChecked() ? QStringLiteral("yes") : QStringLiteral("no"));
    }
    return text;
}

void TFrmSvrSet::send(const QStringList &fields)
{
    sendRequestOrWarn(m_context.connection, m_context.dialogs, this, fields, workingCaption());
}

void TFrmSvrSet::say(const QString &text)
{
    m_context.dialogs.message(this, text, workingCaption());
}

void TFrmSvrSet::saveOptions()
{
    send({QStringLiteral("setting"), QStringLiteral("servercfg"), QStringLiteral("YuMingSvrCfgSave"),
        target(), optionsText()});
}

void TFrmSvrSet::showServerList()
{
    // Clearing first lets the reply's rows replace the previous list, because appendServerRows
    // only adds rows.
    m_grid->setRowCount(0);
    m_count->setText(QStringLiteral("0"));
    send({QStringLiteral("setting"), QStringLiteral("yuming"), QStringLiteral("YuMingList"),
        QStringLiteral("test")});
}

void TFrmSvrSet::createServer()
{
    send({QStringLiteral("setting"), QStringLiteral("yuming"), QStringLiteral("NewYuMing"), m_domain->text(),
        m_school->text()});
}

void TFrmSvrSet::initialiseConfig()
{
    send({QStringLiteral("setting"), QStringLiteral("servercfg"), QStringLiteral("iniservercfg"),
        QStringLiteral("test")});
}

void TFrmSvrSet::killIdleConnections()
{
    send({QStringLiteral("setting"), QStringLiteral("servercfg"), QStringLiteral("killIdleDbCon"),
        QStringLiteral("test")});
}

void TFrmSvrSet::ProcessCommand(const QString &reply)
{
    m_replies.route(reply);
}

void TFrmSvrSet::readOptions(const QString &reply)
{
    // Each op record is 'N;yes' or 'N;no'. Records without a ';', with a non-numeric N or with N
    // outside 1..5 are skipped, so boxes 6 and 7 keep their state. Any second part other than
    // exactly 'yes' unchecks the box, so '2;YES' clears option 2.
    for (const QString &record : moheng::taggedValues(reply, QStringLiteral("op"))) {
        const QStringList parts = record.split(QLatin1Char(';'));
        if (parts.size() < 2)
            continue;
        bool ok = false;
        const int option = parts[0].toInt(&ok);
        if (ok && option >= 1 && option <= OptionsReadFromReply)
            m_options[option - 1]->setChecked(parts[1] == QLatin1String("yes"));
    }
}

void TFrmSvrSet::appendServerRows(const QString &reply)
{
    for (const QString &record : moheng::taggedValues(reply, QStringLiteral("ym"))) {
        const QStringList parts = record.split(QLatin1Char(';'));
        const int row = m_grid->rowCount();
        // Missing fields become empty cells through value(), so a record '3;name' fills two
        // columns; fields past the fourth are dropped.
        m_grid->insertRow(row);
        for (int column = 0; column < 4; ++column)
            m_grid->setItem(row, column, new QTableWidgetItem(parts.value(column)));
    }
    // The footer counts every row in the grid, including rows from earlier replies, until
    // showServerList clears it.
    m_count->setText(QString::number(m_grid->rowCount()));
}
