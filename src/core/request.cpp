/*
 * Builds the two request shapes a client sends and the length-prefixed reply frames a server
 * sends. Request lines are checked field by field before anything is encoded. Block requests,
 * headed payloads and reply frames all pad an ASCII word to CommandWidth bytes. Counts are written
 * as 4-byte little-endian byte lengths of what follows them.
 */
#include "core/request.h"

#include "core/gbk.h"

#include <QtEndian>

namespace moheng {

bool isSafeField(const QString &field)
{
    return !field.contains(QLatin1Char('&')) && !field.contains(QLatin1Char('\r'))
           && !field.contains(QLatin1Char('\n'));
}

QString refusedFieldMessage(const QString &field)
{
    return QStringLiteral("输入内容不能包含 & 或换行符: %1").arg(field.left(40));
}

// Every field is checked before anything is encoded, and the first unsafe one stops the build with
// empty bytes, so ok() is false. An empty field list still gives "\r\n" and counts as ok.
RequestLine buildRequestLine(const QStringList &fields)
{
    RequestLine line;
    for (const QString &field : fields) {
        if (!isSafeField(field)) {
            line.badField = field;
            return line;
        }
    }
    line.bytes = toGbk(fields.join(QLatin1Char('&')));
    line.bytes.append("\r\n");
    return line;
}

BlockRequest buildBlockRequest(const QString &command, const QByteArray &body)
{
    BlockRequest request;
    // A command longer than CommandWidth is not cut. The count covers the padded command plus the
    // body.
    request.payload = toGbk(command);
    if (request.payload.size() < CommandWidth)
        request.payload.append(QByteArray(CommandWidth - request.payload.size(), ' '));
    request.payload.append(body);
    request.count.resize(4);
    qToLittleEndian(quint32(request.payload.size()), request.count.data());
    return request;
}

HeadedReply parseHeadedReply(const QString &text)
{
    // The word is trimmed of its padding. Text of 40 characters or fewer gives an empty body.
    return {text.left(CommandWidth).trimmed(), text.mid(CommandWidth)};
}

QByteArray encodeFrame(const QByteArray &payload)
{
    QByteArray frame(4, Qt::Uninitialized);
    qToLittleEndian(quint32(payload.size()), frame.data());
    frame.append(payload);
    return frame;
}

QByteArray headedPayload(const QString &word, const QByteArray &body)
{
    QByteArray payload = word.toLatin1();
    if (payload.size() < CommandWidth)
        payload.append(QByteArray(CommandWidth - payload.size(), ' '));
    return payload + body;
}

QByteArray encodeHeadedReply(const QString &word, const QByteArray &body)
{
    return encodeFrame(headedPayload(word, body));
}

} // namespace moheng
