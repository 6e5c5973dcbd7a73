#pragma once
// The main window: the login page (web login, then the marking-server login)
// and the management page whose group bar opens every working window
// modally. It owns the connection whenever no working window does.

#include "session/appcontext.h"

#include <QString>
#include <QWidget>

#include <functional>

class GroupBar;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class TUser;
class WebLoginClient;
class WindowConnection;
class WindowRegistry;
namespace weblogin {
struct Result;
}

class TFrmClient : public QWidget
{
    Q_OBJECT

public:
    TFrmClient(AppContext &context, TUser &user, const WindowRegistry &windows, QWidget *parent = nullptr);
    ~TFrmClient() override;

    // What closing the window does after the connection is closed; the
    // program ends the process, tests record the call.
    void setExitAction(std::function<void()> action) { m_exitAction = std::move(action); }

    // Binds the connection to this window (all three assignments).
    void bindConnection();
    void ProcessCommand(const QString &reply);

    // Controls, by role.
    QLineEdit *userEdit() const { return m_user; }
    QLineEdit *passwordEdit() const { return m_password; }
    QPushButton *loginButton() const { return m_webLogin; }
    QLabel *statusLabel() const { return m_status; }
    QLabel *currentUserLabel() const { return m_currentUser; }
    QLabel *serverLabel() const { return m_serverIp; }
    GroupBar *groupBar() const { return m_groups; }
    bool isOnManagementPage() const;
    QLineEdit *serverAddressEdit() const { return m_serverAddress; }
    QLineEdit *serverPortEdit() const { return m_serverPort; }

    // Menu actions, as the group bar runs them.
    void openWorkingWindow(const QString &className, const QString &caption);
    void openSheetFilePage();
    void logout();
    // The hidden 登录 button: the marking-server login.
    void serverLogin();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *buildLoginPage();
    QWidget *buildManagementPage();
    void buildMenu();
    void webLogin();
    void onWebLoginFinished(const weblogin::Result &result);
    void onSessionConnected(int error);
    void onGroupOpened(const QString &group);
    void showLoginPage();
    void message(const QString &text);
    void reconnectSession();

    AppContext &m_context;
    TUser &m_tuser;
    const WindowRegistry &m_windows;
    WindowConnection *m_connection;
    WebLoginClient *m_webLoginClient;
    std::function<void()> m_exitAction;
    bool m_exiting = false;
    // The window asked for while the connection was down; opened once the
    // session's own login succeeds again.
    QString m_pendingClass;
    QString m_pendingCaption;

    QStackedWidget *m_pages = nullptr;
    QLineEdit *m_user = nullptr;
    QLineEdit *m_password = nullptr;
    QPushButton *m_webLogin = nullptr;
    QPushButton *m_serverLoginButton = nullptr;
    QPushButton *m_proxyButton = nullptr;
    QLabel *m_status = nullptr;
    QLineEdit *m_serverAddress = nullptr;
    QLineEdit *m_serverPort = nullptr;
    GroupBar *m_groups = nullptr;
    QLabel *m_currentUser = nullptr;
    QLabel *m_serverIp = nullptr;
};
