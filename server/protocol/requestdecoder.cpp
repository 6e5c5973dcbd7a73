/*
 * Takes one request line or one length-prefixed block request off the front of a client's byte
 * buffer. The result is Ok with the bytes consumed, Incomplete when more bytes are needed, or
 * Error. decodeRequest picks the shape from expectBlock, and it falls back to decodeLine when the
 * block count looks like the start of text.
 */
#include "server/protocol/requestdecoder.h"

#include "core/request.h"

#include <QtEndian>

namespace moheng::server {

namespace {

DecodeResult error(const QString &why)
{
    DecodeResult result;
    result.status = DecodeResult::Status::Error;
    result.error = why;
    return result;
}

QByteArray trimTrailingSpaces(QByteArrayView bytes)
{
    qsizetype end = bytes.size();
    // Only spaces are removed, so a command made of nothing but spaces becomes empty.
    while (end > 0 && bytes[end - 1] == ' ')
        --end;
    return bytes.first(end).toByteArray();
}

DecodeResult decodeLine(QByteArrayView bytes, const DecoderLimits &limits)
{
    // GBK trail bytes are 0x40 and above, so a LF byte is always a line end.
    const qsizetype lf = bytes.indexOf('\n');
    if (lf < 0) {
        // While no LF has come, one byte over the limit is allowed, since it may be the CR of a CR
        // LF. Anything longer can never become a valid line.
        if (bytes.size() > limits.maxLineLength + 1)
            return error(QStringLiteral("request line longer than %1 bytes").arg(limits.maxLineLength));
        return {};
    }
    qsizetype end = lf;
    if (end > 0 && bytes[end - 1] == '\r')
        --end;
    if (end > limits.maxLineLength)
        return error(QStringLiteral("request line longer than %1 bytes").arg(limits.maxLineLength));
    DecodeResult result;
    result.status = DecodeResult::Status::Ok;
    // The size covers both CR and LF: for "ab\r\ncd" the text is "ab" and the size is 4, leaving
    // "cd" for the next call.
    result.size = lf + 1;
    result.request.kind = DecodedRequest::Kind::Line;
    result.request.text = bytes.first(end).toByteArray();
    return result;
}

} // namespace

DecodeResult decodeRequest(QByteArrayView bytes, bool expectBlock, const DecoderLimits &limits)
{
    if (!expectBlock)
        return decodeLine(bytes, limits);
    DecodeResult incompleteBlock;
    incompleteBlock.request.kind = DecodedRequest::Kind::Block;
    if (bytes.size() < 4)
        return incompleteBlock;
    const quint32 count = qFromLittleEndian<quint32>(bytes.data());
    if (count > quint64(limits.maxBlockLength)) {
        // Printable text in the count's high byte, or a line end among its
        // four bytes (a short line such as "ab\r\n"): a request line came
        // where a block was expected.
        if (static_cast<unsigned char>(bytes[3]) >= 0x20 || bytes.first(4).contains('\n'))
            return decodeLine(bytes, limits);
        return error(
            QStringLiteral("block of %1 bytes is larger than %2").arg(count).arg(limits.maxBlockLength));
    }
    // A zero count is refused, so every Ok block consumes at least five bytes.
    if (count == 0)
        return error(QStringLiteral("empty block request"));
    if (bytes.size() - 4 < qsizetype(count))
        return incompleteBlock;
    const QByteArrayView payload = bytes.sliced(4, count);
    // A payload shorter than the command width is all command, and its body is empty.
    const qsizetype commandWidth = qMin<qsizetype>(CommandWidth, payload.size());
    DecodeResult result;
    result.status = DecodeResult::Status::Ok;
    result.size = 4 + qsizetype(count);
    result.request.kind = DecodedRequest::Kind::Block;
    result.request.text = trimTrailingSpaces(payload.first(commandWidth));
    result.request.body = payload.sliced(commandWidth).toByteArray();
    return result;
}

} // namespace moheng::server
