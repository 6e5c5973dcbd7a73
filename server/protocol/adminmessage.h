#pragma once
// An administrator's message to a marker travels as "MsgAdmin&" + text in a
// frame of its own. A marking window reads a frame of 40 bytes or more as a
// paper or a header slot, and shows a message whole only from a frame of at
// most 39 bytes, so a longer message is cut into several such frames, at
// character boundaries, in order.

#include "server/protocol/adminbodies.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace moheng::server {

constexpr int MaxAdminMessageFrame = 39;

// The GBK payloads of the frames that carry text; empty for an empty text.
QList<QByteArray> adminMessageFrames(const QString &text);

// The sending window's memo holds at most 70 characters.
constexpr int MaxAdminMessageLength = 70;

struct AdminMessageRequest
{
    QString recipient;
    QString text; // trimmed, 1 to 70 characters
    bool operator==(const AdminMessageRequest &other) const = default;
};

// "setting&sendMsg&XM&SUBJECT&GROUP&USER&TEXT", already split on "&". The
// client cannot send a text with "&", but whatever follows the sixth field
// still belongs to the message. Whether the recipient is the sender himself
// is for the handler to see.
BodyResult<AdminMessageRequest> decodeAdminMessage(const QStringList &fields);

} // namespace moheng::server
