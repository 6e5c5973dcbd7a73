#pragma once
// An administrator's message to a marker: the request that sends it, read by
// a pure decoder, and the frames that carry it. The frames ("MsgAdmin&" +
// text, short enough that a marking window shows each whole) are written
// from the marking frame layout (core/markingframes.h).

#include "core/markingframes.h"
#include "server/protocol/adminbodies.h"

#include <QString>
#include <QStringList>

namespace moheng::server {

using moheng::marking::adminMessageFrames;
using moheng::marking::MaxAdminMessageFrame;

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
