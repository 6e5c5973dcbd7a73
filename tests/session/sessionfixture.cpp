#include "session/sessionfixture.h"

#include "session/tformmodifypasswd.h"
#include "session/tfrmsvrset.h"

#include "uisupport/nextmodal.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

ClientFixture::ClientFixture(const QString &webLoginUrl, quint16 tcpPort)
{
    const QString path = dir.filePath(QStringLiteral("client_setting.ini"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QStringLiteral("[yuejuan]\nserver_port=%1\n\n[web]\nlogin_url=%2\n")
                   .arg(tcpPort)
                   .arg(webLoginUrl)
                   .toUtf8());
    file.close();
    settings = std::make_unique<ClientSettings>(path);
    context = std::make_unique<AppContext>(AppContext{connection, session, dialogs, *settings});
    user = std::make_unique<TUser>(session, [this](const QString &text) {
        dialogs.message(nullptr, text, QStringLiteral("墨衡阅卷客户端"), Dialogs::Icon::Warning);
    });
    connection.setOnSessionClosed(
        [this](ServerConnection *sender, int error) { user->WSocket1SessionClosed(sender, error); });
    windows.add(QStringLiteral("TFormModifyPassWd"),
                [](QWidget *parent, AppContext &c) { return new TFormModifyPassWd(c, parent); });
    windows.add(QStringLiteral("TFrmSvrSet"), [](QWidget *parent, AppContext &c) { return new TFrmSvrSet(c, parent); });
    window = std::make_unique<TFrmClient>(*context, *user, windows);
    window->setExitAction([this] { ++exitCalls; });
    window->show();
}

ClientFixture::~ClientFixture()
{
    window.reset();
    connection.setOnSessionClosed(nullptr);
    connection.Close();
}

bool ClientFixture::login(const QString &userName, const QString &password, int timeoutMs)
{
    window->userEdit()->setText(userName);
    window->passwordEdit()->setText(password);
    QTest::mouseClick(window->loginButton(), Qt::LeftButton);
    return QTest::qWaitFor([this] { return window->isOnManagementPage(); }, timeoutMs);
}

void ClientFixture::onNextModal(std::function<void(QWidget *)> action)
{
    onNextModalWidget([action = std::move(action)](QWidget *modal) {
        action(modal);
        return true;
    });
}
