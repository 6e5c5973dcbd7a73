#pragma once
// A client as the program wires it (connection, session values, settings in
// a temporary folder, scripted dialogs, main window), pointed at a server.

#include "net/serverconnection.h"
#include "net/sessionstate.h"
#include "net/tuser.h"
#include "session/appcontext.h"
#include "session/clientsettings.h"
#include "session/tfrmclient.h"
#include "ui/windowregistry.h"
#include "uisupport/scripteddialogs.h"

#include <QTemporaryDir>

#include <memory>

struct ClientFixture
{
    // webLoginUrl: the web login service; tcpPort: the marking server's port.
    ClientFixture(const QString &webLoginUrl, quint16 tcpPort);
    ~ClientFixture();

    // Types name and password and presses 登录; waits for the management page.
    bool login(const QString &user, const QString &password, int timeoutMs = 10000);
    // Runs what the test gives on the modal window that the next action opens;
    // the test fails if none opens before the deadline.
    static void onNextModal(std::function<void(QWidget *)> action);

    QTemporaryDir dir;
    ServerConnection connection;
    SessionValues session;
    ScriptedDialogs dialogs;
    std::unique_ptr<ClientSettings> settings;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<TUser> user;
    WindowRegistry windows;
    std::unique_ptr<TFrmClient> window;
    int exitCalls = 0;
};
