#pragma once
// The two client-to-server shapes. A request line is fields joined with "&"
// and ended by CR LF, in GBK. Fields are not escaped, so a field holding "&",
// CR or LF would shift the fields of the request: the builder refuses it and
// the caller shows a message instead of sending anything.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace moheng {

struct RequestLine
{
    QByteArray bytes;   // GBK, ending in "\r\n"; empty when refused
    QString badField;   // the refused field's text
    bool ok() const { return !bytes.isEmpty(); }
};

// Joins fields with "&" and appends CR LF. A field containing "&", CR or LF
// makes the result refused (ok() false).
RequestLine buildRequestLine(const QStringList &fields);
bool isSafeField(const QString &field);
// The message a window shows when a request is refused for a user entry.
QString refusedFieldMessage(const QString &field);

// Block request: the command padded with spaces to 40 bytes (longer commands
// as they are), then the body. It goes out as two sends: the 4-byte
// little-endian count, then the bytes the count covers.
struct BlockRequest
{
    QByteArray count;   // 4 bytes
    QByteArray payload; // padded command + body
};
constexpr int CommandWidth = 40;
BlockRequest buildBlockRequest(const QString &command, const QByteArray &body);

// A headed reply: the first 40 characters hold the reply word padded with
// spaces, the rest is the body. The word is ASCII, so characters and bytes
// of the head are the same.
struct HeadedReply
{
    QString word;
    QString body;
};
HeadedReply parseHeadedReply(const QString &text);

// Reply frame encoding, used by the server and by tests that play a server.
QByteArray encodeFrame(const QByteArray &payload);
// The payload of a headed reply: the word padded with spaces to 40 bytes (a
// longer word as it is), then the body.
QByteArray headedPayload(const QString &word, const QByteArray &body);
// headedPayload as a whole frame, length prefix included.
QByteArray encodeHeadedReply(const QString &word, const QByteArray &body);

} // namespace moheng
