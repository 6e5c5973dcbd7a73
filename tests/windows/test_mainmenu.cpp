// Every item of the main window's group bar that opens a working window names
// a class the program registers, or one on the visible "not built yet" list:
// a mistyped class name would otherwise open an empty placeholder unnoticed.
#include "net/serverconnection.h"
#include "net/sessionstate.h"
#include "net/tuser.h"
#include "session/appcontext.h"
#include "session/clientsettings.h"
#include "session/groupbar.h"
#include "session/mainmenu.h"
#include "session/tfrmclient.h"
#include "ui/windowregistry.h"
#include "uisupport/scripteddialogs.h"
#include "windows/workingwindows.h"

#include <QDialog>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

class TestMainMenu : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_settings = std::make_unique<ClientSettings>(m_dir.filePath(QStringLiteral("client_setting.ini")));
        m_context = std::make_unique<AppContext>(AppContext{m_connection, m_session, m_dialogs, *m_settings});
        m_user = std::make_unique<TUser>(m_session, [](const QString &) {});
        registerWorkingWindows(m_windows);
        m_main = std::make_unique<TFrmClient>(*m_context, *m_user, m_windows);
    }

    void cleanupTestCase() { m_main.reset(); }

    void itemOpensAKnownWindow_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("windowCaption");
        for (const MainMenuGroup &group : mainMenu()) {
            for (const MainMenuItem &item : group.items) {
                if (item.action != MainMenuItem::Action::OpenWindow)
                    continue;
                const QString row = group.caption.trimmed() + QLatin1Char('/') + item.caption;
                QTest::newRow(qPrintable(row))
                    << group.caption.trimmed() << item.caption << item.className << item.windowCaption;
            }
        }
    }

    void itemOpensAKnownWindow()
    {
        QFETCH(QString, group);
        QFETCH(QString, caption);
        QFETCH(QString, className);
        QFETCH(QString, windowCaption);
        // The main window's bar carries the item.
        QVERIFY(m_main->groupBar()->itemButton(group, caption));

        const bool registered = m_windows.contains(className);
        const bool notBuilt = windowsNotBuiltYet().contains(className);
        QVERIFY2(registered != notBuilt,
            qPrintable(className
                + (registered ? QStringLiteral(" is registered and also listed as not built yet")
                              : QStringLiteral(" is neither registered nor listed as not built yet"))));

        const std::unique_ptr<QDialog> window(
            m_windows.create(className, windowCaption, nullptr, *m_context));
        QVERIFY(window);
        if (registered) {
            // The name opens the class it names, not a look-alike.
            QCOMPARE(QString::fromLatin1(window->metaObject()->className()), className);
        } else {
            QCOMPARE(window->objectName(), className);
            QCOMPARE(window->windowTitle(), windowCaption);
        }
    }

    // The list shrinks as windows are built: a name on it is one the menu
    // still opens, and not registered.
    void notBuiltYetListIsCurrent()
    {
        QStringList opened;
        for (const MainMenuGroup &group : mainMenu()) {
            for (const MainMenuItem &item : group.items)
                opened << item.className;
        }
        for (const QString &name : windowsNotBuiltYet()) {
            QVERIFY2(opened.contains(name), qPrintable(name + QStringLiteral(" is opened by no menu item")));
            QVERIFY2(!m_windows.contains(name), qPrintable(name + QStringLiteral(" is registered")));
        }
    }

private:
    QTemporaryDir m_dir;
    ServerConnection m_connection;
    SessionValues m_session;
    ScriptedDialogs m_dialogs;
    std::unique_ptr<ClientSettings> m_settings;
    std::unique_ptr<AppContext> m_context;
    std::unique_ptr<TUser> m_user;
    WindowRegistry m_windows;
    std::unique_ptr<TFrmClient> m_main;
};

QTEST_MAIN(TestMainMenu)
#include "test_mainmenu.moc"
