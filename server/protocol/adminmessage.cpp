#include "server/protocol/adminmessage.h"

#include "core/gbk.h"

namespace moheng::server {

QList<QByteArray> adminMessageFrames(const QString &text)
{
    static const QByteArray prefix("MsgAdmin&");
    const int room = MaxAdminMessageFrame - int(prefix.size());
    QList<QByteArray> frames;
    QByteArray chunk;
    // Walk by code point so a surrogate pair is never cut in half.
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype width = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray encoded = moheng::toGbk(text.mid(i, width));
        i += width;
        if (encoded.size() > room)
            continue; // cannot travel in any frame
        if (chunk.size() + encoded.size() > room) {
            frames.append(prefix + chunk);
            chunk.clear();
        }
        chunk += encoded;
    }
    if (!chunk.isEmpty())
        frames.append(prefix + chunk);
    return frames;
}

} // namespace moheng::server
