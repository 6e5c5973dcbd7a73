// The settings file, the proxy window and the address test.
#include "net/sessionstate.h"
#include "session/clientsettings.h"
#include "session/tfrmproxy.h"
#include "net/serverconnection.h"
#include "uisupport/scripteddialogs.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

class TestClientSettings : public QObject
{
    Q_OBJECT

private slots:
    void missingFileGivesDefaults()
    {
        QTemporaryDir dir;
        ClientSettings settings(dir.filePath("client_setting.ini"));
        QCOMPARE(settings.serverIp(), QString("127.0.0.1"));
        QCOMPARE(settings.serverPort(), QString("6666"));
        QCOMPARE(settings.user(), QString("user"));
        QCOMPARE(settings.webPort(), QString("80"));
        QCOMPARE(settings.proxy().useProxy, false);
        QCOMPARE(settings.proxy().portText, QString("1080"));
        QVERIFY(!QFile::exists(settings.path()));
    }

    void loginWriteCreatesTheSections()
    {
        QTemporaryDir dir;
        ClientSettings settings(dir.filePath("client_setting.ini"));
        QVERIFY(settings.writeLogin(" 10.0.0.7 ", "6666", QStringLiteral("  张老师 "), settings.webPort()));
        IniFile file(settings.path());
        QVERIFY(file.load());
        QCOMPARE(file.readString("yuejuan", "server_ip", {}), QString(" 10.0.0.7 ")); // untrimmed
        QCOMPARE(file.readString("yuejuan", "user", {}), QStringLiteral("张老师"));   // trimmed
        QCOMPARE(file.readString("web", "port", {}), QString("80"));
        QVERIFY(file.hasKey("yuejuan", "server_port"));
        QVERIFY(!file.hasKey("proxy", "use_proxy"));
        // Chinese survives as UTF-8 text on disk.
        QFile raw(settings.path());
        QVERIFY(raw.open(QIODevice::ReadOnly));
        QVERIFY(raw.readAll().contains(QStringLiteral("张老师").toUtf8()));
    }

    void booleanReading_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("1") << "1" << true;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("-3") << "-3" << true;
        QTest::newRow("7") << "7" << true;
        QTest::newRow("not a number") << "yes" << false;
    }
    void booleanReading()
    {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QTemporaryDir dir;
        QFile file(dir.filePath("client_setting.ini"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[proxy]\nuse_proxy=" + text.toUtf8() + "\nproxy_ip=1.2.3.4\n");
        file.close();
        QCOMPARE(ClientSettings(file.fileName()).proxy().useProxy, expected);
    }

    void unwritableFileIsReported()
    {
        QTemporaryDir dir;
        ClientSettings settings(dir.filePath("missing-folder/client_setting.ini"));
        QVERIFY(!settings.writeLogin("1.2.3.4", "6666", "u", "80"));
        QVERIFY(!settings.errorText().isEmpty());
    }

    void proxyWindowSavesAndShowsFromTheFile()
    {
        QTemporaryDir dir;
        ClientSettings settings(dir.filePath("client_setting.ini"));
        ServerConnection connection;
        SessionValues session;
        ScriptedDialogs dialogs;
        AppContext context{connection, session, dialogs, settings};
        {
            TFrmProxy proxy(context);
            proxy.show();
            QCOMPARE(proxy.portEdit()->text(), QString("1080"));
            proxy.addressEdit()->setText(" 127.0.0.1 ");
            proxy.portEdit()->setText(" 1081 ");
            proxy.useProxyBox()->setChecked(true);
            proxy.socks5Button()->setChecked(true);
            proxy.save();
            QCOMPARE(dialogs.lastText(), QStringLiteral("保存成功!"));
            QCOMPARE(proxy.chosenLevel(), QString("5"));
        }
        const ProxySettings saved = settings.proxy();
        QVERIFY(saved.useProxy);
        QCOMPARE(saved.address, QString("127.0.0.1"));
        QCOMPARE(saved.portText, QString("1081"));
        {
            TFrmProxy proxy(context);
            proxy.show();
            QVERIFY(proxy.useProxyBox()->isChecked());
            QCOMPARE(proxy.addressEdit()->text(), QString("127.0.0.1"));
            // A port that is not a number writes nothing.
            proxy.portEdit()->setText("abc");
            proxy.save();
            QVERIFY(dialogs.lastText() != QStringLiteral("保存成功!"));
            QCOMPARE(settings.proxy().portText, QString("1081"));
        }
    }

    void dottedIPv4_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("plain") << "192.168.1.5" << true;
        QTest::newRow("zeros") << "0.0.0.0" << true;
        QTest::newRow("256") << "10.0.0.256" << false;
        QTest::newRow("three parts") << "1.2.3" << false;
        QTest::newRow("five parts") << "1.2.3.4.5" << false;
        QTest::newRow("host name") << "exam.school.cn" << false;
        QTest::newRow("empty part") << "1..2.3" << false;
        QTest::newRow("negative") << "1.-2.3.4" << false;
        QTest::newRow("empty") << "" << false;
    }
    void dottedIPv4()
    {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(IsDottedIPv4(text), expected);
    }
};

QTEST_MAIN(TestClientSettings)
#include "test_clientsettings.moc"
