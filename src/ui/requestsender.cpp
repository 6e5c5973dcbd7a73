#include "ui/requestsender.h"

#include "core/request.h"
#include "net/serverconnection.h"
#include "ui/dialogs.h"

// Builds the line from fields; when buildRequestLine refuses a field, warns with the given caption
// and sends nothing, otherwise sends the line's bytes on connection.
bool sendRequestOrWarn(ServerConnection &connection, Dialogs &dialogs, QWidget *window,
                       const QStringList &fields, const QString &caption)
{
    const moheng::RequestLine line = moheng::buildRequestLine(fields);
    if (!line.ok()) {
        dialogs.message(window, moheng::refusedFieldMessage(line.badField), caption, Dialogs::Icon::Warning);
        return false;
    }
    connection.SendStr(line.bytes);
    return true;
}
