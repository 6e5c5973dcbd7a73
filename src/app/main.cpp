// Wiring only: the services every window receives, the working windows by
// class name, and the main window.

#include "core/gbk.h"
#include "net/serverconnection.h"
#include "net/sessionstate.h"
#include "net/tuser.h"
#include "session/appcontext.h"
#include "session/clientsettings.h"
#include "session/tfrmclient.h"
#include "ui/dialogs.h"
#include "ui/translations.h"
#include "ui/windowregistry.h"
#include "windows/workingwindows.h"

#include <QApplication>

#include <cstdlib>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("墨衡阅卷客户端"));
    QApplication::setApplicationDisplayName(QStringLiteral("墨衡阅卷客户端"));
    // Without it Qt's own buttons and dialogs would read "OK", "Cancel".
    loadQtTranslations(app);

    QtDialogs dialogs;
    if (!moheng::gbkAvailable()) {
        // Every text on the wire is GBK: without the codec nothing could be
        // sent or shown right, so the client does not start.
        dialogs.message(nullptr, moheng::gbkMissingMessage(), QStringLiteral("墨衡阅卷客户端"),
            Dialogs::Icon::Critical);
        return 1;
    }

    ServerConnection connection;
    SessionValues session;
    ClientSettings settings;
    AppContext context{connection, session, dialogs, settings};
    TUser user(session, [&dialogs](const QString &text) {
        dialogs.message(
            QApplication::activeWindow(), text, QStringLiteral("墨衡阅卷客户端"), Dialogs::Icon::Warning);
    });
    connection.setOnSessionClosed(
        [&user](ServerConnection *sender, int error) { user.WSocket1SessionClosed(sender, error); });

    WindowRegistry windows;
    registerWorkingWindows(windows);

    TFrmClient mainWindow(context, user, windows);
    // Closing the main window ends the process at once.
    mainWindow.setExitAction([] { std::_Exit(0); });
    mainWindow.show();
    return app.exec();
}
