/*
 * Cuts an administrator's text into GBK frames within the marking window's message limit, and
 * reads the send-message request into a recipient and a trimmed text of bounded length.
 */
#include "server/protocol/adminmessage.h"

#include "core/gbk.h"

namespace moheng::server {

QList<QByteArray> adminMessageFrames(const QString &text)
{
    static const QByteArray prefix("MsgAdmin&");
    // The prefix takes 9 of the 39 bytes, leaving 30 for text: twenty two-byte characters go out
    // as one frame of 15 and one of 5.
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

BodyResult<AdminMessageRequest> decodeAdminMessage(const QStringList &fields)
{
    using Result = BodyResult<AdminMessageRequest>;
    if (fields.size() < 7)
        return Result::refused(QStringLiteral("%1 fields instead of at least 7").arg(fields.size()));
    // Field 5 is the user; fields from 6 on are rejoined with "&", and the length limit counts
    // UTF-16 units of the trimmed text.
    const AdminMessageRequest request{fields.at(5), fields.mid(6).join(QLatin1Char('&')).trimmed()};
    if (request.recipient.isEmpty())
        return Result::refused(QStringLiteral("no recipient"));
    if (request.text.isEmpty() || request.text.size() > MaxAdminMessageLength)
        return Result::refused(QStringLiteral("the text is empty or longer than %1").arg(MaxAdminMessageLength));
    return {request, {}};
}

} // namespace moheng::server
