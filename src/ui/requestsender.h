#pragma once
// Sends a request line for a window. A user entry holding "&", CR or LF would
// shift the request's fields, so such a request is not sent: the window shows
// why and the user corrects the entry.

#include <QStringList>

class Dialogs;
class ServerConnection;
class QWidget;

// True when the line was sent.
bool sendRequestOrWarn(ServerConnection &connection, Dialogs &dialogs, QWidget *window,
                       const QStringList &fields, const QString &caption);
