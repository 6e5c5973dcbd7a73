#pragma once
// The services a window receives when it is created: the one connection, the
// session values learnt at login, the dialogs it shows, and the settings file.

class ClientSettings;
class Dialogs;
class ServerConnection;
struct SessionValues;

struct AppContext
{
    ServerConnection &connection;
    SessionValues &session;
    Dialogs &dialogs;
    ClientSettings &settings;
};
