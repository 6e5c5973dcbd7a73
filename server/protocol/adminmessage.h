#pragma once
// An administrator's message to a marker travels as "MsgAdmin&" + text in a
// frame of its own. A marking window reads a frame of 40 bytes or more as a
// paper or a header slot, and shows a message whole only from a frame of at
// most 39 bytes, so a longer message is cut into several such frames, at
// character boundaries, in order.

#include <QByteArray>
#include <QList>
#include <QString>

namespace moheng::server {

constexpr int MaxAdminMessageFrame = 39;

// The GBK payloads of the frames that carry text; empty for an empty text.
QList<QByteArray> adminMessageFrames(const QString &text);

} // namespace moheng::server
