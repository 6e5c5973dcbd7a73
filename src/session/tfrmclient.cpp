/*
 * The client's main window, with a login page and a management page stacked in m_pages. Login runs
 * in two stages: webLogin() checks the fields and asks the web login service, whose result fills
 * the server address and calls serverLogin(), which saves the settings, sets or clears the proxy
 * and connects. onSessionConnected() then sends the teacherlogin line, and ProcessCommand() reads
 * the reply, picks the visible groups by role and shows the management page. Menu items open
 * working windows as modal children run through m_connection, and a lost session can be
 * reconnected with the same account, after which the window that was asked for opens.
 */
#include "session/tfrmclient.h"

#include "core/gbk.h"
#include "core/splitfields.h"
#include "net/serverconnection.h"
#include "net/sessionstate.h"
#include "net/tuser.h"
#include "session/clientsettings.h"
#include "session/groupbar.h"
#include "session/mainmenu.h"
#include "session/tfrmproxy.h"
#include "session/weblogin.h"
#include "ui/dialogs.h"
#include "ui/windowconnection.h"
#include "ui/windowregistry.h"

#include <QCloseEvent>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

const QString Caption = QStringLiteral("墨衡阅卷客户端");

// Group captions as shown; groups are addressed by the trimmed caption.
const QString GroupScores = QStringLiteral("成绩查询");
const QString GroupBasic = QStringLiteral("基本设置");
const QString GroupProject = QStringLiteral("项目相关");
const QString GroupServer = QStringLiteral("服务器设定");
const QString GroupSystem = QStringLiteral("系统相关");

// The picture of the management page: the product's mark, drawn.
class BannerPicture : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // The gradient and both lines of text are drawn on every paint and follow the widget's size;
    // the title is shifted 30 pixels up and the subtitle 50 down from the centre so the two do not
    // overlap.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0, QColor(0xe8, 0xee, 0xf6));
        gradient.setColorAt(1, QColor(0xc8, 0xd6, 0xea));
        painter.fillRect(rect(), gradient);
        QFont font = painter.font();
        font.setPixelSize(44);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(QColor(0x2b, 0x3e, 0x5c));
        painter.drawText(rect().adjusted(0, -30, 0, -30), Qt::AlignCenter, QStringLiteral("墨衡阅卷"));
        font.setPixelSize(16);
        font.setBold(false);
        painter.setFont(font);
        painter.drawText(
            rect().adjusted(0, 50, 0, 50), Qt::AlignCenter, QStringLiteral("网上阅卷 · 管理与评卷"));
    }
};

} // namespace

// m_connection is made with Take::WhenAsked, so this window takes the connection only when
// bindConnection() is called, before each login and reconnect, and not when it opens.
TFrmClient::TFrmClient(AppContext &context, TUser &user, const WindowRegistry &windows, QWidget *parent)
    : QWidget(parent,
        Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
            | Qt::WindowCloseButtonHint),
      m_context(context), m_tuser(user), m_windows(windows),
      m_connection(new WindowConnection(
          context.connection, this, [this](TCiaBuffer *buffer) { ProcessCommand(buffer->ReceiveText()); }, {},
          WindowConnection::Take::WhenAsked)),
      m_webLoginClient(new WebLoginClient(this))
{
    setObjectName(QStringLiteral("TFrmClient"));
    setWindowTitle(Caption);
    setFixedSize(786, 590);

    m_pages = new QStackedWidget(this);
    // Index 0 is the login page and index 1 the management page; showLoginPage, isOnManagementPage
    // and ProcessCommand rely on this order.
    m_pages->addWidget(buildLoginPage());
    m_pages->addWidget(buildManagementPage());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pages);

    const ClientSettings &settings = m_context.settings;
    // The address and port edits are hidden but still feed serverLogin() and showEvent(), so they
    // are filled from the settings file here.
    m_serverAddress->setText(settings.serverIp());
    m_serverPort->setText(settings.serverPort());
    m_user->setText(settings.user());

    connect(m_webLoginClient, &WebLoginClient::finished, this, &TFrmClient::onWebLoginFinished);
    showLoginPage();
}

// The connection is let go by m_connection if this window still holds it.
TFrmClient::~TFrmClient() = default;

QWidget *TFrmClient::buildLoginPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("loginPage"));
    m_user = new QLineEdit;
    m_user->setObjectName(QStringLiteral("edtUser"));
    m_user->setMaxLength(20);
    m_password = new QLineEdit;
    m_password->setObjectName(QStringLiteral("edtPassword"));
    m_password->setMaxLength(20);
    m_password->setEchoMode(QLineEdit::Password);
    m_webLogin = new QPushButton(QStringLiteral("登录"));
    m_webLogin->setObjectName(QStringLiteral("btnWebLogin"));
    m_webLogin->setDefault(true);
    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("lblStatus"));
    m_status->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    m_status->setAlignment(Qt::AlignCenter);

    // Controls the page keeps hidden: the marking server's address and port
    // (filled by the web login), the button that starts the server login,
    // and the proxy button (the proxy is set in the settings file).
    m_serverAddress = new QLineEdit;
    m_serverAddress->setObjectName(QStringLiteral("edtServerAddress"));
    m_serverPort = new QLineEdit;
    m_serverPort->setObjectName(QStringLiteral("edtServerPort"));
    auto *serverAddressLabel = new QLabel(QStringLiteral("服务器地址："));
    auto *serverPortLabel = new QLabel(QStringLiteral("服务器端口："));
    m_serverLoginButton = new QPushButton(QStringLiteral("登录"));
    m_serverLoginButton->setObjectName(QStringLiteral("btnServerLogin"));
    m_proxyButton = new QPushButton(QStringLiteral("代理设定"));
    auto *scoreEntry = new QLabel(QStringLiteral("成绩管理系统入口>>>"));
    for (QWidget *hidden : std::initializer_list<QWidget *>{m_serverAddress, m_serverPort, serverAddressLabel,
             serverPortLabel, m_serverLoginButton, m_proxyButton, scoreEntry})
        hidden->setVisible(false);

    auto *title = new QLabel(Caption);
    title->setAlignment(Qt::AlignCenter);
    QFont titleFont = title->font();
    titleFont.setPixelSize(30);
    titleFont.setBold(true);
    title->setFont(titleFont);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("用     户   名： "), m_user);
    form->addRow(QStringLiteral("密            码："), m_password);
    form->addRow(serverAddressLabel, m_serverAddress);
    form->addRow(serverPortLabel, m_serverPort);
    // Rows 2 and 3 are the server address and port rows added just above; hiding the rows hides
    // their labels and edits together.
    form->setRowVisible(2, false);
    form->setRowVisible(3, false);

    auto *box = new QWidget;
    box->setFixedWidth(360);
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->addLayout(form);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_webLogin);
    buttons->addWidget(m_serverLoginButton);
    buttons->addWidget(m_proxyButton);
    boxLayout->addLayout(buttons);
    boxLayout->addWidget(m_status);
    boxLayout->addWidget(scoreEntry);

    auto *layout = new QVBoxLayout(page);
    layout->addStretch(2);
    layout->addWidget(title);
    layout->addSpacing(30);
    layout->addWidget(box, 0, Qt::AlignHCenter);
    layout->addStretch(3);

    connect(m_webLogin, &QPushButton::clicked, this, &TFrmClient::webLogin);
    // Enter in the password field starts the same web login as the button.
    connect(m_password, &QLineEdit::returnPressed, this, &TFrmClient::webLogin);
    connect(m_serverLoginButton, &QPushButton::clicked, this, &TFrmClient::serverLogin);
    // The proxy dialog lives on the stack and runs modally until closed.
    connect(m_proxyButton, &QPushButton::clicked, this, [this] {
        TFrmProxy proxy(m_context, this);
        proxy.exec();
    });
    return page;
}

QWidget *TFrmClient::buildManagementPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("managementPage"));
    m_groups = new GroupBar;
    m_groups->setObjectName(QStringLiteral("groupBar"));
    m_groups->setFixedWidth(170);
    m_currentUser = new QLabel(QStringLiteral("当前登录用户:"));
    m_currentUser->setObjectName(QStringLiteral("lblCurrentUser"));
    m_serverIp = new QLabel(QStringLiteral("服务器ip:"));
    m_serverIp->setObjectName(QStringLiteral("lblServerIp"));
    auto *top = new QHBoxLayout;
    top->addWidget(m_currentUser);
    top->addSpacing(40);
    top->addWidget(m_serverIp);
    top->addStretch(1);
    auto *right = new QVBoxLayout;
    right->addLayout(top);
    right->addWidget(new BannerPicture, 1);
    auto *layout = new QHBoxLayout(page);
    layout->addWidget(m_groups);
    layout->addLayout(right, 1);
    buildMenu();
    // Connected only after buildMenu(); addGroup sets each header's checked state before its
    // toggled handler exists, so building the menu emits nothing.
    connect(m_groups, &GroupBar::groupOpened, this, &TFrmClient::onGroupOpened);
    return page;
}

void TFrmClient::buildMenu()
{
    GroupBar &bar = *m_groups;
    for (const MainMenuGroup &group : mainMenu()) {
        bar.addGroup(group.caption, group.open);
        for (const MainMenuItem &item : group.items) {
            switch (item.action) {
            case MainMenuItem::Action::OpenWindow:
                bar.addItem(
                    item.caption, [this, item] { openWorkingWindow(item.className, item.windowCaption); });
                break;
            case MainMenuItem::Action::SheetFilePage:
                bar.addItem(item.caption, [this] { openSheetFilePage(); });
                break;
            case MainMenuItem::Action::Logout:
                bar.addItem(item.caption, [this] { logout(); });
                break;
            }
        }
    }
    // Shown to the administrator only, after the login.
    bar.setGroupVisible(GroupServer, false);
}

// Opening GroupBasic or GroupProject closes the other one and GroupScores. Opening GroupScores
// closes GroupProject only when GroupBasic and GroupProject are both open. Opening GroupServer
// closes both when either is open. setOpen emits no groupOpened, so these closes never come back
// here.
void TFrmClient::onGroupOpened(const QString &group)
{
    GroupBar &bar = *m_groups;
    if (group == GroupBasic) {
        bar.setOpen(GroupScores, false);
        bar.setOpen(GroupProject, false);
    } else if (group == GroupProject) {
        bar.setOpen(GroupScores, false);
        bar.setOpen(GroupBasic, false);
    } else if (group == GroupScores) {
        if (bar.isOpen(GroupBasic) && bar.isOpen(GroupProject))
            bar.setOpen(GroupProject, false);
    } else if (group == GroupServer) {
        if (bar.isOpen(GroupBasic) || bar.isOpen(GroupProject)) {
            bar.setOpen(GroupBasic, false);
            bar.setOpen(GroupProject, false);
        }
    }
}

bool TFrmClient::isOnManagementPage() const
{
    return m_pages->currentIndex() == 1;
}

void TFrmClient::showLoginPage()
{
    m_pages->setCurrentIndex(0);
}

void TFrmClient::message(const QString &text)
{
    m_context.dialogs.message(this, text, Caption);
}

void TFrmClient::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Each show copies the address and port edits, as loaded in the constructor or set by the web
    // login, into the session and rereads the web port from the file.
    m_context.session.ServerPort = m_serverPort->text().trimmed();
    m_context.session.ServerAddress = m_serverAddress->text().trimmed();
    m_context.session.WebPort = m_context.settings.webPort();
}

void TFrmClient::bindConnection()
{
    m_connection->bind();
}

void TFrmClient::webLogin()
{
    // A second request while one runs is ignored; the button also stays disabled until
    // onWebLoginFinished.
    if (m_webLoginClient->isBusy())
        return;
    SessionValues &session = m_context.session;
    session.LoginUser = m_user->text().trimmed();
    session.LoginPassword = m_password->text().trimmed();
    // Names and passwords shorter than three characters after trimming are refused before any
    // request; for example "ab" shows a message and moves focus to that field.
    if (session.LoginUser.size() < 3) {
        message(QStringLiteral("请输入正确的用户名!"));
        m_user->setFocus();
        return;
    }
    if (session.LoginPassword.size() < 3) {
        message(QStringLiteral("请输入正确的用户密码!"));
        m_password->setFocus();
        return;
    }
    m_webLogin->setEnabled(false);
    m_webLoginClient->start(m_context.settings.webLoginUrl(), session.LoginUser, session.LoginPassword);
}

void TFrmClient::onWebLoginFinished(const weblogin::Result &result)
{
    m_webLogin->setEnabled(true);
    if (!result.ok) {
        message(result.errorText);
        return;
    }
    // A successful request that names no server is taken as a refused account.
    if (result.serverName.isEmpty()) {
        message(QStringLiteral("用户名或者密码错误!"));
        return;
    }
    // Only the address comes from the service; the port stays what the settings file held.
    m_serverAddress->setText(result.serverName);
    serverLogin();
}

void TFrmClient::serverLogin()
{
    // Any login started here drops a window waiting to open after a reconnect.
    m_pendingClass.clear();
    SessionValues &session = m_context.session;
    ServerConnection &connection = m_context.connection;
    session.ServerPort = m_serverPort->text().trimmed();
    session.ServerAddress = m_serverAddress->text().trimmed();

    const ProxySettings proxy = m_context.settings.proxy();
    int proxyPort = 0;
    if (proxy.useProxy) {
        bool ok = false;
        // The port is parsed only when the proxy is on; for example "1080" gives 1080, while "10x"
        // stops the login before anything is written.
        proxyPort = proxy.portText.trimmed().toInt(&ok);
        if (!ok) {
            message(QStringLiteral("代理端口不是有效的整数: %1").arg(proxy.portText));
            return;
        }
    }
    session.WebPort = m_context.settings.webPort();
    // The settings are written before the proxy details are checked, so the address, port and user
    // are saved even when the proxy check below stops the login.
    if (!m_context.settings.writeLogin(
            m_serverAddress->text(), m_serverPort->text(), m_user->text(), session.WebPort)) {
        message(QStringLiteral("无法写入设置文件: %1").arg(m_context.settings.errorText()));
        return;
    }

    if (proxy.useProxy) {
        // A port of 0 or an empty address stops here, after the save. When setSocks fails, the
        // SOCKS settings are cleared and the connection is made without a proxy.
        if (proxyPort == 0 || proxy.address.trimmed().isEmpty()) {
            message(QStringLiteral("请完善代理相关信息!"));
            return;
        }
        // Whatever type the proxy window showed, the login uses SOCKS 4.
        if (!connection.setSocks(QStringLiteral("4"), proxy.address.trimmed(), QString::number(proxyPort)))
            connection.clearSocks();
    } else {
        connection.clearSocks();
    }

    // The window binds its connection and sets the connected handler before connecting, so the
    // connect result reaches onSessionConnected.
    bindConnection();
    connection.setOnSessionConnected([this](ServerConnection *, int error) { onSessionConnected(error); });

    session.LoginUser = m_user->text().trimmed();
    session.LoginPassword = m_password->text().trimmed();
    // Empty fields only set the status label. Connect() runs only when not yet connected, so a
    // click on an open connection sends nothing more.
    if (session.LoginUser.isEmpty()) {
        m_status->setText(QStringLiteral("请输入用户名"));
    } else if (session.LoginPassword.isEmpty()) {
        m_status->setText(QStringLiteral("请输入密码"));
    } else if (!connection.isConnected()) {
        connection.setProto(QStringLiteral("tcp"));
        connection.setPort(session.ServerPort);
        connection.setAddr(session.ServerAddress);
        connection.Connect();
    }
}

void TFrmClient::onSessionConnected(int error)
{
    if (error != 0)
        return; // the session-closed event reports the failure
    ServerConnection &connection = m_context.connection;
    // The closed handler is set only once a connect succeeds, so TUser handles the loss of a
    // session that was up.
    connection.setOnSessionClosed(
        [this](ServerConnection *sender, int code) { m_tuser.WSocket1SessionClosed(sender, code); });
    bindConnection();
    const SessionValues &session = m_context.session;
    QStringList fields{QStringLiteral("teacherlogin"), session.LoginUser, session.LoginPassword};
    if (!IsDottedIPv4(session.ServerAddress))
        fields << session.ServerAddress;
    const moheng::RequestLine line = connection.sendRequest(fields);
    if (!line.ok()) {
        // A name or password holding "&" would change the login line.
        m_context.session.State = SessionState::Closing;
        connection.Close();
        message(moheng::refusedFieldMessage(line.badField));
    }
}

void TFrmClient::ProcessCommand(const QString &reply)
{
    SessionValues &session = m_context.session;
    // Any reply containing "success" clears the status and both fields. Any other reply marks the
    // session closing, shows the reply, and during a reconnect returns to the login page.
    if (reply.contains(QLatin1String("success"))) {
        m_status->clear();
        m_user->clear();
        m_password->clear();
    } else {
        session.State = SessionState::Closing;
        m_status->setText(reply);
        if (!m_pendingClass.isEmpty()) {
            // A refused reconnect: the reason is on the login page.
            m_pendingClass.clear();
            showLoginPage();
        }
    }
    // Replies with fewer than two "&" fields end here, and those longer than five bytes in GBK
    // also close the connection. For example "loginsuccess&IsNoManager" has two fields and goes
    // on.
    const QStringList fields = SplitFields(reply, QLatin1Char('&'));
    if (fields.size() < 2) {
        if (moheng::toGbk(reply).size() > 5)
            m_context.connection.Close();
        return;
    }
    session.State = SessionState::Active;
    // The session is marked active for any reply of two or more fields, but only "loginsuccess"
    // goes on to the menu; any other drops a pending window.
    if (fields[0].compare(QLatin1String("loginsuccess"), Qt::CaseInsensitive) != 0) {
        m_pendingClass.clear();
        return;
    }
    m_currentUser->setText(QStringLiteral("当前登录用户:") + session.LoginUser);
    m_serverIp->setText(QStringLiteral("服务器ip:") + session.ServerAddress);
    // A non-manager sees neither GroupBasic, GroupProject nor GroupServer. A manager sees
    // GroupBasic and GroupProject, and GroupServer only when the login user is "admin".
    if (fields[1].compare(QLatin1String("IsNoManager"), Qt::CaseInsensitive) == 0) {
        m_groups->setGroupVisible(GroupBasic, false);
        m_groups->setGroupVisible(GroupProject, false);
        m_groups->setGroupVisible(GroupServer, false);
        session.IsManager = false;
    } else {
        m_groups->setGroupVisible(GroupBasic, true);
        m_groups->setGroupVisible(GroupProject, true);
        m_groups->setGroupVisible(GroupServer, session.LoginUser == QLatin1String("admin"));
        session.IsManager = true;
    }
    m_pages->setCurrentIndex(1);
    if (!m_pendingClass.isEmpty()) {
        // After the reply's handling, so the window opens on a settled page.
        const QString className = std::exchange(m_pendingClass, QString());
        const QString caption = std::exchange(m_pendingCaption, QString());
        QTimer::singleShot(0, this, [this, className, caption] { openWorkingWindow(className, caption); });
    }
}

void TFrmClient::openWorkingWindow(const QString &className, const QString &caption)
{
    ServerConnection &connection = m_context.connection;
    if (connection.isConnected()) {
        // The pages, not the window itself: a disabled parent would disable its modal child too.
        m_pages->setEnabled(false);
        // execChild runs the window for as long as it stays open; the window is destroyed before
        // the pages are re-enabled, and after TFormYjSelect closes the connection is flushed.
        std::unique_ptr<QDialog> window(m_windows.create(className, caption, this, m_context));
        window->setModal(true);
        m_connection->execChild(*window);
        window.reset();
        m_pages->setEnabled(true);
        if (className == QLatin1String("TFormYjSelect"))
            connection.Flush();
        return;
    }
    // Not connected: this window takes the connection back. Reconnecting is offered only for a
    // session whose loss was reported and whose account is still held; in any other case the click
    // does nothing more.
    bindConnection();
    // A session lost while logged in: the marker is offered the way back
    // with the account of this session (held in memory only) instead of a
    // menu that does nothing.
    const SessionValues &session = m_context.session;
    if (session.State != SessionState::LostReported || session.LoginUser.isEmpty()
        || session.LoginPassword.isEmpty())
        return;
    if (!m_context.dialogs.question(
            this, QStringLiteral("与服务器的连接已断开,是否用本次登录的账号重新连接?"), Caption)) {
        showLoginPage();
        return;
    }
    // The requested window is remembered and opened by ProcessCommand once "loginsuccess" arrives.
    m_pendingClass = className;
    m_pendingCaption = caption;
    reconnectSession();
}

void TFrmClient::reconnectSession()
{
    // The address, port and proxy of the lost session; the login line is the
    // one onSessionConnected sends.
    ServerConnection &connection = m_context.connection;
    const SessionValues &session = m_context.session;
    bindConnection();
    // A failed connect drops the pending window before the usual handling, so a later login does
    // not open it.
    connection.setOnSessionConnected([this](ServerConnection *, int error) {
        if (error != 0)
            m_pendingClass.clear();
        onSessionConnected(error);
    });
    connection.setProto(QStringLiteral("tcp"));
    connection.setPort(session.ServerPort);
    connection.setAddr(session.ServerAddress);
    connection.Connect();
}

void TFrmClient::openSheetFilePage()
{
    const QString webPort = m_context.settings.webPort();
    m_context.session.WebPort = webPort;
    QString url = QStringLiteral("http://") + m_context.connection.Addr();
    if (!webPort.isEmpty() && webPort != QLatin1String("80"))
        url += QLatin1Char(':') + webPort;
    url += QStringLiteral("/img");
    m_context.dialogs.openUrl(QUrl(url));
}

void TFrmClient::logout()
{
    // The state is set to Closing before the delayed close, and the login page shows at once.
    m_context.session.State = SessionState::Closing;
    m_context.connection.CloseDelayed();
    showLoginPage();
}

void TFrmClient::closeEvent(QCloseEvent *event)
{
    // m_exiting makes the close run once; a later close event is accepted without closing the
    // connection again.
    if (m_exiting) {
        event->accept();
        return;
    }
    m_exiting = true;
    ServerConnection &connection = m_context.connection;
    // Before the connection closes, its closed handler is switched to TUser's handler for a normal
    // close.
    connection.setOnSessionClosed(
        [this](ServerConnection *sender, int code) { m_tuser.WSocketNormalSessionClosed(sender, code); });
    // The process ends at once, so the close cannot wait for the event loop.
    connection.Flush();
    connection.Close();
    event->accept();
    // m_exitAction is optional and runs last, after the connection has been closed.
    if (m_exitAction)
        m_exitAction();
}
