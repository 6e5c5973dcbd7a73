// Login end to end against the reference server on loopback, the login line
// against a scripted peer, the menu by role and the lost-connection messages.
#include "session/groupbar.h"
#include "session/sessionfixture.h"
#include "session/tfrmproxy.h"
#include "support/referenceserver.h"
#include "uisupport/artifacts.h"
#include "uisupport/scriptedpeer.h"
#include "uisupport/socksproxy.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QtTest>

namespace {

const QString DefaultPassword = QStringLiteral("907718");
const QString AdminPassword = QStringLiteral("admin-test-pw");

bool menuShows(ClientFixture &client, const QString &group)
{
    return client.window->groupBar()->isGroupVisible(group);
}

} // namespace

class TestLogin : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ReferenceServer> m_server;

    std::unique_ptr<ClientFixture> newClient()
    {
        return std::make_unique<ClientFixture>(m_server->webBaseUrl(), m_server->tcpPort());
    }

private slots:
    void initTestCase()
    {
        m_server = std::make_unique<ReferenceServer>();
        QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
    }

    void rolesChooseTheMenu_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("manager");
        QTest::addColumn<bool>("serverGroup");
        QTest::newRow("administrator") << "admin" << AdminPassword << true << true;
        QTest::newRow("manager") << "manager1" << DefaultPassword << true << false;
        QTest::newRow("marker") << "teacher1" << DefaultPassword << false << false;
    }
    void rolesChooseTheMenu()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, manager);
        QFETCH(bool, serverGroup);
        auto client = newClient();
        if (user == QLatin1String("admin"))
            saveScreenshot(client->window.get(), QStringLiteral("login-page"));
        QVERIFY2(client->login(user, password), qPrintable(client->dialogs.texts().join('|')));
        QCOMPARE(client->session.State, SessionState::Active);
        QCOMPARE(client->session.IsManager, manager);
        QCOMPARE(menuShows(*client, QStringLiteral("基本设置")), manager);
        QCOMPARE(menuShows(*client, QStringLiteral("项目相关")), manager);
        QCOMPARE(menuShows(*client, QStringLiteral("服务器设定")), serverGroup);
        QVERIFY(menuShows(*client, QStringLiteral("阅卷")));
        QVERIFY(menuShows(*client, QStringLiteral("系统相关")));
        QCOMPARE(client->window->currentUserLabel()->text(), QStringLiteral("当前登录用户:") + user);
        QCOMPARE(client->window->serverLabel()->text(), QStringLiteral("服务器ip:127.0.0.1"));
        QVERIFY(client->window->userEdit()->text().isEmpty());
        QVERIFY(client->window->passwordEdit()->text().isEmpty());
        QVERIFY(client->window->statusLabel()->text().isEmpty());
        QVERIFY(client->dialogs.messages.isEmpty());
        // The login writes the settings file.
        QCOMPARE(client->settings->user(), user);
        QCOMPARE(client->settings->serverIp(), QString("127.0.0.1"));
        if (user == QLatin1String("admin"))
            saveScreenshot(client->window.get(), QStringLiteral("management-page"));
    }

    void webLoginRefusals_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::newRow("short name") << " ab " << "secret" << QStringLiteral("请输入正确的用户名!");
        QTest::newRow("short password") << "teacher1" << " 12 " << QStringLiteral("请输入正确的用户密码!");
        QTest::newRow("wrong password") << "teacher1" << "wrong-pw" << QStringLiteral("用户名或者密码错误!");
        QTest::newRow("unknown user") << QStringLiteral("无此用户") << "whatever" << QStringLiteral("用户名或者密码错误!");
    }
    void webLoginRefusals()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, message);
        auto client = newClient();
        client->window->userEdit()->setText(user);
        client->window->passwordEdit()->setText(password);
        QTest::mouseClick(client->window->loginButton(), Qt::LeftButton);
        QTRY_COMPARE(client->dialogs.texts(), QStringList{message});
        QVERIFY(!client->window->isOnManagementPage());
        QCOMPARE(client->connection.state(), int(ServerConnection::Closed));
    }

    void webLoginServiceDown()
    {
        ClientFixture client(QStringLiteral("http://127.0.0.1:1"), m_server->tcpPort());
        client.window->userEdit()->setText("teacher1");
        client.window->passwordEdit()->setText(DefaultPassword);
        QTest::mouseClick(client.window->loginButton(), Qt::LeftButton);
        QTRY_COMPARE(client.dialogs.messages.size(), 1);
        QVERIFY(!client.dialogs.lastText().isEmpty());
        QVERIFY(client.window->loginButton()->isEnabled());
    }

    void serverRefusalShowsTheReplyAndCloses()
    {
        auto client = newClient();
        client->window->serverAddressEdit()->setText("127.0.0.1");
        client->window->userEdit()->setText("teacher1");
        client->window->passwordEdit()->setText("not-the-password");
        client->window->serverLogin();
        QTRY_VERIFY(!client->window->statusLabel()->text().isEmpty());
        QTRY_COMPARE(client->connection.state(), int(ServerConnection::Closed));
        QCOMPARE(client->session.State, SessionState::Closing);
        QVERIFY(client->dialogs.messages.isEmpty()); // no lost-connection message
        QVERIFY(!client->window->isOnManagementPage());
    }

    void serverLoginNeedsNameAndPassword()
    {
        auto client = newClient();
        client->window->userEdit()->setText("  ");
        client->window->passwordEdit()->setText("x");
        client->window->serverLogin();
        QCOMPARE(client->window->statusLabel()->text(), QStringLiteral("请输入用户名"));
        client->window->userEdit()->setText("teacher1");
        client->window->passwordEdit()->setText(" ");
        client->window->serverLogin();
        QCOMPARE(client->window->statusLabel()->text(), QStringLiteral("请输入密码"));
        QCOMPARE(client->connection.state(), int(ServerConnection::Closed));
    }

    void loginLineShapes_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("dotted address") << "127.0.0.1" << QByteArray("teacherlogin&teacher1&pw1\r\n");
        QTest::newRow("host name") << "localhost" << QByteArray("teacherlogin&teacher1&pw1&localhost\r\n");
    }
    void loginLineShapes()
    {
        QFETCH(QString, address);
        QFETCH(QByteArray, line);
        ScriptedPeer peer;
        ClientFixture client(m_server->webBaseUrl(), peer.port());
        client.window->serverAddressEdit()->setText(address);
        client.window->userEdit()->setText(" teacher1 ");
        client.window->passwordEdit()->setText(" pw1 ");
        client.window->serverLogin();
        QVERIFY(peer.waitForReceived("\r\n"));
        QCOMPARE(peer.received(), line);

        // A one-field reply of 5 bytes or fewer never closes the connection.
        peer.writeFrame("abcde");
        QTRY_COMPARE(client.window->statusLabel()->text(), QString("abcde"));
        QTest::qWait(100);
        QVERIFY(client.connection.isConnected());
        // A longer one does, without a message.
        peer.writeFrame("abcdef");
        QTRY_COMPARE(client.connection.state(), int(ServerConnection::Closed));
        QVERIFY(client.dialogs.messages.isEmpty());
    }

    void loginByHostName()
    {
        ReferenceServer::Options options;
        options.publicHost = QStringLiteral("localhost");
        ReferenceServer named(options);
        QVERIFY2(named.start(), qPrintable(named.errorText()));
        ClientFixture client(named.webBaseUrl(), named.tcpPort());
        QVERIFY2(client.login("teacher2", DefaultPassword), qPrintable(client.dialogs.texts().join('|')));
        QCOMPARE(client.session.ServerAddress, QString("localhost"));
        QCOMPARE(client.window->serverLabel()->text(), QStringLiteral("服务器ip:localhost"));
    }

    void lostConnectionMessages()
    {
        ReferenceServer own;
        QVERIFY2(own.start(), qPrintable(own.errorText()));
        ClientFixture client(own.webBaseUrl(), own.tcpPort());
        QVERIFY(client.login("teacher1", DefaultPassword));

        own.kill();
        QTRY_COMPARE(client.dialogs.texts(), QStringList{QStringLiteral("与服务器连接断开!")});
        QCOMPARE(client.session.State, SessionState::LostReported);
        QVERIFY(client.window->isOnManagementPage()); // the window stays

        // The next failure: nothing listens.
        client.window->userEdit()->setText("teacher1");
        client.window->passwordEdit()->setText(DefaultPassword);
        client.window->serverLogin();
        QTRY_COMPARE(client.dialogs.messages.size(), 2);
        QCOMPARE(client.dialogs.lastText(), QStringLiteral("无法连接服务器!"));

        // Back again: log in, log out: nothing more is shown.
        QVERIFY2(own.restart(), qPrintable(own.errorText()));
        client.window->serverLogin();
        QTRY_COMPARE(client.session.State, SessionState::Active);
        QVERIFY(client.window->isOnManagementPage());
        QToolButton *logout = client.window->groupBar()->itemButton(QStringLiteral("系统相关"), QStringLiteral("退出登录"));
        QVERIFY(logout);
        QTest::mouseClick(logout, Qt::LeftButton);
        QVERIFY(!client.window->isOnManagementPage());
        QTRY_COMPARE(client.connection.state(), int(ServerConnection::Closed));
        QTest::qWait(100);
        QCOMPARE(client.dialogs.messages.size(), 2);
    }

    void menuAfterALostSessionOffersToReconnect()
    {
        ReferenceServer own;
        QVERIFY2(own.start(), qPrintable(own.errorText()));
        ClientFixture client(own.webBaseUrl(), own.tcpPort());
        QVERIFY(client.login("teacher1", DefaultPassword));
        QToolButton *select =
            client.window->groupBar()->itemButton(QStringLiteral("阅卷"), QStringLiteral("阅卷选择"));
        QVERIFY(select);
        const QString offer = QStringLiteral("与服务器的连接已断开,是否用本次登录的账号重新连接?");

        own.kill();
        QTRY_COMPARE(client.session.State, SessionState::LostReported);
        client.dialogs.clear();

        // The server is still down: the attempt is told, nothing opens.
        client.dialogs.answers.enqueue(true);
        QTest::mouseClick(select, Qt::LeftButton);
        QCOMPARE(client.dialogs.questions, QStringList{offer});
        QTRY_COMPARE(client.dialogs.texts(), QStringList{QStringLiteral("无法连接服务器!")});
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QVERIFY(client.window->isOnManagementPage());

        // Back again: yes logs in with the session's account and opens the
        // window that was asked for.
        QVERIFY2(own.restart(), qPrintable(own.errorText()));
        client.dialogs.clear();
        client.dialogs.answers.enqueue(true);
        QString opened;
        ClientFixture::onNextModal([&](QWidget *modal) {
            opened = modal->windowTitle();
            static_cast<QDialog *>(modal)->reject();
        });
        QTest::mouseClick(select, Qt::LeftButton);
        QTRY_COMPARE(opened, QStringLiteral("阅卷选择"));
        QCOMPARE(client.dialogs.questions, QStringList{offer});
        QCOMPARE(client.session.State, SessionState::Active);
        QVERIFY(client.window->isOnManagementPage());
        QVERIFY(client.dialogs.texts().isEmpty());

        // Lost again and no: the login page, nothing opens.
        own.kill();
        QTRY_COMPARE(client.session.State, SessionState::LostReported);
        client.dialogs.clear();
        client.dialogs.answers.enqueue(false);
        QTest::mouseClick(select, Qt::LeftButton);
        QCOMPARE(client.dialogs.questions, QStringList{offer});
        QVERIFY(!client.window->isOnManagementPage());
        QTest::qWait(100);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QCOMPARE(client.connection.state(), int(ServerConnection::Closed));
    }

    void proxyIncompleteStopsTheLogin()
    {
        auto client = newClient();
        QVERIFY(client->settings->writeProxy(true, "", "1080"));
        client->window->serverAddressEdit()->setText("127.0.0.1");
        client->window->userEdit()->setText("teacher1");
        client->window->passwordEdit()->setText(DefaultPassword);
        client->window->serverLogin();
        QCOMPARE(client->dialogs.texts(), QStringList{QStringLiteral("请完善代理相关信息!")});
        QCOMPARE(client->connection.state(), int(ServerConnection::Closed));
    }

    void loginThroughSocks4EvenWhenSocks5IsChosen()
    {
        if (!SocksProxy::available())
            QSKIP("danted is not installed (scripts/setup installs dante-server)");
        SocksProxy proxy;
        QVERIFY2(proxy.start(), qPrintable(proxy.errorText()));
        auto client = newClient();
        {
            TFrmProxy window(*client->context);
            window.show();
            window.addressEdit()->setText("127.0.0.1");
            window.portEdit()->setText(QString::number(proxy.port()));
            window.useProxyBox()->setChecked(true);
            window.socks5Button()->setChecked(true);
            window.save();
        }
        client->dialogs.clear();
        QVERIFY2(client->login("teacher3", DefaultPassword), qPrintable(client->dialogs.texts().join('|')));
        QCOMPARE(client->connection.SocksLevel(), QString("4"));
        // The proxy relayed the connection to the marking server's port.
        QTRY_VERIFY2(proxy.output().contains(QString::number(m_server->tcpPort())), qPrintable(proxy.output()));
    }

    void menuOpensWindowsAndTakesTheConnectionBack()
    {
        auto client = newClient();
        QVERIFY(client->login("teacher1", DefaultPassword));
        TCiaBuffer *mainBuffer = client->connection.boundBuffer();
        QVERIFY(mainBuffer && mainBuffer->parent() == client->window.get());

        QString caption;
        ClientFixture::onNextModal([&](QWidget *modal) {
            caption = modal->windowTitle();
            // The window takes the connection while open.
            client->connection.bind(nullptr, {});
            static_cast<QDialog *>(modal)->reject();
        });
        QTest::mouseClick(client->window->groupBar()->itemButton(QStringLiteral("阅卷"), QStringLiteral("阅卷选择")),
                          Qt::LeftButton);
        QCOMPARE(caption, QStringLiteral("阅卷选择"));
        QCOMPARE(client->connection.boundBuffer(), mainBuffer);

        // Disconnected: nothing opens, the connection is still taken back.
        QTest::mouseClick(client->window->groupBar()->itemButton(QStringLiteral("系统相关"), QStringLiteral("退出登录")),
                          Qt::LeftButton);
        QTRY_COMPARE(client->connection.state(), int(ServerConnection::Closed));
        client->connection.bind(nullptr, {});
        client->window->openWorkingWindow(QStringLiteral("TFormYjSelect"), QStringLiteral("阅卷选择"));
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QCOMPARE(client->connection.boundBuffer(), mainBuffer);
    }

    void sheetFilePageAddress_data()
    {
        QTest::addColumn<QString>("webPort");
        QTest::addColumn<QString>("url");
        QTest::newRow("port 80") << "80" << "http://127.0.0.1/img";
        QTest::newRow("other port") << "8080" << "http://127.0.0.1:8080/img";
        QTest::newRow("empty") << "" << "http://127.0.0.1/img";
    }
    void sheetFilePageAddress()
    {
        QFETCH(QString, webPort);
        QFETCH(QString, url);
        auto client = newClient();
        QVERIFY(client->login("teacher1", DefaultPassword));
        IniFile file(client->settings->path());
        QVERIFY(file.load());
        file.writeString("web", "port", webPort);
        QVERIFY(file.save());
        client->window->openSheetFilePage();
        QCOMPARE(client->dialogs.openedUrls, QList<QUrl>{QUrl(url)});
    }

    void groupOpeningRules_data()
    {
        // Groups by initial letter: S 成绩查询, B 基本设置, P 项目相关, V 服务器设定.
        QTest::addColumn<QString>("openBefore");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QString>("openAfter");
        QTest::newRow("basic closes scores and project") << "SP" << "B" << "B";
        QTest::newRow("project closes scores and basic") << "SB" << "P" << "P";
        QTest::newRow("scores with both open closes project") << "BP" << "S" << "SB";
        QTest::newRow("scores with one open keeps it") << "P" << "S" << "SP";
        QTest::newRow("server closes basic and project") << "BP" << "V" << "V";
        QTest::newRow("server keeps scores") << "S" << "V" << "SV";
    }
    void groupOpeningRules()
    {
        QFETCH(QString, openBefore);
        QFETCH(QString, opened);
        QFETCH(QString, openAfter);
        const QHash<QChar, QString> groups{{'S', QStringLiteral("成绩查询")},
                                           {'B', QStringLiteral("基本设置")},
                                           {'P', QStringLiteral("项目相关")},
                                           {'V', QStringLiteral("服务器设定")}};
        auto client = newClient();
        GroupBar *bar = client->window->groupBar();
        bar->setGroupVisible(groups['V'], true);
        for (auto it = groups.begin(); it != groups.end(); ++it)
            bar->setOpen(it.value(), openBefore.contains(it.key()));
        bar->groupButton(groups[opened[0]])->click();
        for (auto it = groups.begin(); it != groups.end(); ++it)
            QCOMPARE(bar->isOpen(it.value()), openAfter.contains(it.key()));
    }

    void closingExitsWithoutAMessage()
    {
        auto client = newClient();
        QVERIFY(client->login("teacher1", DefaultPassword));
        client->window->close();
        QCOMPARE(client->exitCalls, 1);
        QTRY_COMPARE(client->connection.state(), int(ServerConnection::Closed));
        QTest::qWait(50);
        QVERIFY(client->dialogs.messages.isEmpty());
    }
};

QTEST_MAIN(TestLogin)
#include "test_login.moc"
