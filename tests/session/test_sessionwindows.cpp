// Password change and server parameters through the real windows against the
// reference server.
#include "session/groupbar.h"
#include "session/sessionfixture.h"
#include "session/tformmodifypasswd.h"
#include "session/tfrmsvrset.h"
#include "support/referenceserver.h"
#include "uisupport/artifacts.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

namespace {
// Password that teacher1 and teacher2 log in with on a freshly started reference server. A
// successful change is expected to make it stop working for that account.
const QString DefaultPassword = QStringLiteral("907718");
const QString AdminPassword = QStringLiteral("admin-test-pw");
} // namespace

class TestSessionWindows : public QObject
{
    Q_OBJECT

private:
    // Each test function gets its own server from init and loses it in cleanup, so a password
    // changed or options saved in one test never reach the next.
    std::unique_ptr<ReferenceServer> m_server;

private slots:
    // Qt Test runs this before every test function and every data row. If the server fails to
    // start, QVERIFY2 ends the test and reports the server's own error text.
    void init()
    {
        m_server = std::make_unique<ReferenceServer>();
        QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
    }
    void cleanup() { m_server.reset(); }

    // Each row breaks exactly one rule that the window checks itself, and names the single message
    // expected. The repeat row differs only in its last character, so a comparison that stopped
    // early would let it through.
    void passwordChangeChecksBeforeSending_data()
    {
        QTest::addColumn<QString>("oldPassword");
        QTest::addColumn<QString>("newPassword");
        QTest::addColumn<QString>("repeat");
        QTest::addColumn<QString>("message");
        QTest::newRow("old too short") << " 90 " << "abcdef" << "abcdef" << QStringLiteral("密码不能为空!");
        QTest::newRow("new too short") << DefaultPassword << "ab" << "ab" << QStringLiteral("新密码不能为空!");
        QTest::newRow("repeat differs in the last character") << DefaultPassword << "abcdef" << "abcdeg"
                                                              << QStringLiteral("两个密码不一致!");
    }
    void passwordChangeChecksBeforeSending()
    {
        QFETCH(QString, oldPassword);
        QFETCH(QString, newPassword);
        QFETCH(QString, repeat);
        QFETCH(QString, message);
        ClientFixture client(m_server->webBaseUrl(), m_server->tcpPort());
        QVERIFY(client.login("teacher1", DefaultPassword));
        // The window is built directly with the client's context and main window as parent, not
        // opened from the group bar. So it is shown without a modal loop, and the test goes on
        // after show().
        TFormModifyPassWd window(*client.context, client.window.get());
        window.show();
        window.oldPasswordEdit()->setText(oldPassword);
        window.newPasswordEdit()->setText(newPassword);
        window.repeatEdit()->setText(repeat);
        QTest::mouseClick(window.okButton(), Qt::LeftButton);
        // This is compared at once, without QTRY, and as the whole list. So the message must come
        // from the window's own check before any reply could arrive, and no second dialog may
        // follow it.
        QCOMPARE(client.dialogs.texts(), QStringList{message});
        QCOMPARE(client.dialogs.messages.first().caption, QStringLiteral("网上阅卷客户端"));
        // Nothing went to the server: the old password still works.
        ClientFixture again(m_server->webBaseUrl(), m_server->tcpPort());
        QVERIFY(again.login("teacher1", DefaultPassword));
    }

    void passwordChangeOnTheServer()
    {
        ClientFixture client(m_server->webBaseUrl(), m_server->tcpPort());
        QVERIFY(client.login("teacher2", DefaultPassword));
        bool opened = false;
        // The callback runs while the modal window's loop is running, so the whole dialog is
        // driven from inside it. A failing QVERIFY here only returns from the lambda, which is why
        // opened and the message count are checked again after the click returns.
        ClientFixture::onNextModal([&](QWidget *modal) {
            auto *window = qobject_cast<TFormModifyPassWd *>(modal);
            QVERIFY(window);
            opened = true;
            QCOMPARE(window->windowTitle(), QStringLiteral("修改密码"));
            // A wrong old password is refused by the server.
            window->oldPasswordEdit()->setText("wrong-old");
            window->newPasswordEdit()->setText("newpass1");
            window->repeatEdit()->setText("newpass1");
            QTest::mouseClick(window->okButton(), Qt::LeftButton);
            // The refusal comes back from the server, so QTRY_COMPARE polls until the reply has
            // been shown.
            QTRY_COMPARE(client.dialogs.lastText(), QStringLiteral("原密码错误,请重新输入原密码!"));
            // A field with "&" is refused here and nothing is sent.
            window->oldPasswordEdit()->setText(DefaultPassword);
            window->newPasswordEdit()->setText("new&pass");
            window->repeatEdit()->setText("new&pass");
            QTest::mouseClick(window->okButton(), Qt::LeftButton);
            QVERIFY(client.dialogs.lastText().contains('&'));
            // Spaces around the passwords are not part of them.
            window->oldPasswordEdit()->setText("  " + DefaultPassword + " ");
            window->newPasswordEdit()->setText(" newpass1 ");
            // The repeat has no blanks but the new password has them, and the change still
            // succeeds. So the two are compared after the surrounding spaces are dropped.
            window->repeatEdit()->setText("newpass1");
            QTest::mouseClick(window->okButton(), Qt::LeftButton);
            QTRY_COMPARE(client.dialogs.lastText(), QStringLiteral("密码修改成功!"));
            QCOMPARE(window->oldPasswordEdit()->text(), "  " + DefaultPassword + " "); // left as typed
            QTest::mouseClick(window->resetButton(), Qt::LeftButton);
            QVERIFY(window->oldPasswordEdit()->text().isEmpty());
            // Rejecting ends the modal loop, and only then does the mouseClick below return.
            window->reject();
        });
        QTest::mouseClick(client.window->groupBar()->itemButton(QStringLiteral("系统相关"), QStringLiteral("修改密码")),
                          Qt::LeftButton);
        QVERIFY(opened);
        // There are three messages: the server's refusal, the '&' warning and the success.
        QCOMPARE(client.dialogs.messages.size(), 3);

        ClientFixture oldOne(m_server->webBaseUrl(), m_server->tcpPort());
        // After the change, logging in with the old password must fail.
        QVERIFY(!oldOne.login("teacher2", DefaultPassword, 3000));
        ClientFixture newOne(m_server->webBaseUrl(), m_server->tcpPort());
        QVERIFY(newOne.login("teacher2", "newpass1"));
    }

    // The admin's group-bar item is looked up once and clicked twice. The second opening shows
    // that the options saved in the first one are stored on the server, not only in the window.
    void serverParametersRoundTrip()
    {
        ClientFixture client(m_server->webBaseUrl(), m_server->tcpPort());
        QVERIFY(client.login("admin", AdminPassword));
        QToolButton *item = client.window->groupBar()->itemButton(QStringLiteral("服务器设定"), QStringLiteral("服务设定"));
        QVERIFY(item);

        // First opening: the server's initial options; change 1 and 4, save.
        bool opened = false;
        ClientFixture::onNextModal([&](QWidget *modal) {
            auto *window = qobject_cast<TFrmSvrSet *>(modal);
            QVERIFY(window);
            opened = true;
            QVERIFY(window->isServerListOffered());
            // A fixed 200 ms wait gives the options reply time to arrive before the boxes are
            // read. A slower reply would make the two checks below fail.
            QTest::qWait(200); // the options reply
            QVERIFY(window->optionBox(1)->isChecked());
            QVERIFY(!window->optionBox(4)->isChecked());
            window->optionBox(1)->setChecked(false);
            window->optionBox(4)->setChecked(true);
            // optionsText lists all seven boxes in order as <op>n;yes|no</op>. Boxes 1 and 4 show
            // the edits; the others keep what the server sent.
            QCOMPARE(window->optionsText(),
                     QString("<op>1;no</op><op>2;no</op><op>3;yes</op><op>4;yes</op><op>5;no</op>"
                             "<op>6;yes</op><op>7;yes</op>"));
            window->saveOptions();
            QTRY_COMPARE(client.dialogs.lastText(), QStringLiteral("服务器参数设定保存成功！"));

            window->domainEdit()->setText("exam.school-one.cn");
            window->schoolEdit()->setText(QStringLiteral("第一中学"));
            window->createServer();
            QTRY_COMPARE(client.dialogs.lastText(), QStringLiteral("新增域名成功"));
            // Adding the same domain a second time must be refused.
            window->createServer();
            QTRY_COMPARE(client.dialogs.lastText(), QStringLiteral("新增域名失败,请重试！"));
            window->domainEdit()->setText("exam.school-two.cn");
            window->schoolEdit()->setText(QStringLiteral("第二中学"));
            window->createServer();
            // The third creation is awaited by message count rather than text: save, first add,
            // refused add, this one, for 4 in all.
            QTRY_COMPARE(client.dialogs.messages.size(), 4);
            window->showServerList();
            // Two rows prove the refused duplicate was not stored. Column 1 holds the domain and
            // column 2 the school.
            QTRY_COMPARE(window->serverGrid()->rowCount(), 2);
            QCOMPARE(window->serverGrid()->item(0, 1)->text(), QString("exam.school-one.cn"));
            QCOMPARE(window->serverGrid()->item(0, 2)->text(), QStringLiteral("第一中学"));
            QCOMPARE(window->countFooter()->text(), QString("2"));
            // The tab pages are switched only so that each page is captured in its own screenshot.
            window->pages()->setCurrentIndex(1);
            saveScreenshot(window, QStringLiteral("server-parameters-list"));
            window->pages()->setCurrentIndex(0);
            saveScreenshot(window, QStringLiteral("server-parameters"));
            window->killIdleConnections();
            QTRY_COMPARE(client.dialogs.lastText(), QStringLiteral("终止数据库IDLE进程 成功！"));
            window->reject();
        });
        QTest::mouseClick(item, Qt::LeftButton);
        QVERIFY(opened);

        // Second opening: the saved options come back from the server.
        opened = false;
        ClientFixture::onNextModal([&](QWidget *modal) {
            auto *window = qobject_cast<TFrmSvrSet *>(modal);
            opened = true;
            // The options arrive after the window opens, so this is polled until box 1 shows the
            // unchecked state saved above.
            QTRY_VERIFY(!window->optionBox(1)->isChecked());
            QVERIFY(window->optionBox(4)->isChecked());
            window->initialiseConfig();
            QTRY_COMPARE(client.dialogs.lastText(), QStringLiteral("初始化配置数据库 成功！"));
            window->reject();
        });
        QTest::mouseClick(item, Qt::LeftButton);
        QVERIFY(opened);
    }

    void byHostNameTheListIsNotOffered()
    {
        // This second server is reached by host name. The window's target becomes "localhost" and
        // the domain list is not offered. The server from init keeps running but is not used here.
        ReferenceServer::Options options;
        options.publicHost = QStringLiteral("localhost");
        ReferenceServer named(options);
        QVERIFY2(named.start(), qPrintable(named.errorText()));
        ClientFixture client(named.webBaseUrl(), named.tcpPort());
        QVERIFY(client.login("admin", AdminPassword));
        TFrmSvrSet window(*client.context, client.window.get());
        QCOMPARE(window.target(), QString("localhost"));
        window.show();
        QVERIFY(!window.isServerListOffered());
        // The host's own options: a save for "localhost" does not touch "test".
        window.optionBox(4)->setChecked(true);
        window.saveOptions();
        QTRY_COMPARE(client.dialogs.lastText(), QStringLiteral("服务器参数设定保存成功！"));
    }

    // The reply is fed straight into ProcessCommand, with no login and no server round trip. Boxes
    // 6 and 7 end checked although the reply says "no" for them.
    void optionsReplySetsOnlyTheFirstFive()
    {
        ClientFixture client(m_server->webBaseUrl(), m_server->tcpPort());
        TFrmSvrSet window(*client.context);
        window.ProcessCommand("YuMingSvrCfg&success&<op>1;no</op><op>2;yes</op><op>3;no</op><op>4;yes</op>"
                              "<op>5;yes</op><op>6;no</op><op>7;no</op>");
        QVERIFY(!window.optionBox(1)->isChecked());
        QVERIFY(window.optionBox(2)->isChecked());
        QVERIFY(!window.optionBox(3)->isChecked());
        QVERIFY(window.optionBox(4)->isChecked());
        QVERIFY(window.optionBox(5)->isChecked());
        QVERIFY(window.optionBox(6)->isChecked());
        QVERIFY(window.optionBox(7)->isChecked());
        // With every box cleared, the text holds seven ";no" entries. So optionsText still reads
        // all seven boxes even though the reply sets only five.
        for (int i = 1; i <= 7; ++i)
            window.optionBox(i)->setChecked(false);
        QCOMPARE(window.optionsText().count(";no</op>"), 7);
    }
};

// QTEST_MAIN creates a full application object because these tests show widgets. The .moc include
// is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestSessionWindows)
#include "test_sessionwindows.moc"
