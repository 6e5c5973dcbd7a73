// Wiring only: the services every window receives, the working windows by
// class name, and the main window.

#include "accounts/tformusermanage.h"
#include "core/gbk.h"
#include "marking/tformyjselect.h"
#include "net/serverconnection.h"
#include "net/sessionstate.h"
#include "net/tuser.h"
#include "project/tformcreatenewxm.h"
#include "project/tformgrademanage.h"
#include "project/tformsubjectmanage.h"
#include "session/appcontext.h"
#include "session/clientsettings.h"
#include "session/tformmodifypasswd.h"
#include "session/tfrmclient.h"
#include "session/tfrmsvrset.h"
#include "session/windowregistry.h"
#include "ui/dialogs.h"

#include <QApplication>

#include <cstdlib>

namespace {

void registerWindows(WindowRegistry &windows)
{
    windows.add(QStringLiteral("TFormModifyPassWd"),
                [](QWidget *parent, AppContext &context) { return new TFormModifyPassWd(context, parent); });
    windows.add(QStringLiteral("TFormYjSelect"), [](QWidget *parent, AppContext &context) {
        auto *window = new TFormYjSelect(context, parent);
        window->hideProgressButton(); // the main menu opens it without 进度查询
        return window;
    });
    windows.add(QStringLiteral("TFormCreateNewXm"),
                [](QWidget *parent, AppContext &context) { return new TFormCreateNewXm(context, parent); });
    windows.add(QStringLiteral("TFormGradeManage"),
                [](QWidget *parent, AppContext &context) { return new TFormGradeManage(context, parent); });
    windows.add(QStringLiteral("TFormSubjectManage"),
                [](QWidget *parent, AppContext &context) { return new TFormSubjectManage(context, parent); });
    windows.add(QStringLiteral("TFormUserManage"),
                [](QWidget *parent, AppContext &context) { return new TFormUserManage(context, parent); });
    windows.add(QStringLiteral("TFrmSvrSet"),
                [](QWidget *parent, AppContext &context) { return new TFrmSvrSet(context, parent); });
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("墨衡阅卷客户端"));
    QApplication::setApplicationDisplayName(QStringLiteral("墨衡阅卷客户端"));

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
        dialogs.message(QApplication::activeWindow(), text, QStringLiteral("墨衡阅卷客户端"),
                        Dialogs::Icon::Warning);
    });
    connection.setOnSessionClosed([&user](ServerConnection *sender, int error) {
        user.WSocket1SessionClosed(sender, error);
    });

    WindowRegistry windows;
    registerWindows(windows);

    TFrmClient mainWindow(context, user, windows);
    // Closing the main window ends the process at once.
    mainWindow.setExitAction([] { std::_Exit(0); });
    mainWindow.show();
    return app.exec();
}
