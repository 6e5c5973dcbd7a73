/*
 * Turns examinee records into bracketed, comma-separated GBK text, then into a zlib stream, and
 * reverses the two steps. On encoding, every value is checked for the three delimiter characters
 * before any text is built. On decoding, the stream is inflated in fixed steps under a byte cap,
 * its end and any trailing bytes are checked, and only then is the text parsed. Parsing is all or
 * nothing: the first bad record gives a numbered error and no records.
 */
#include "core/rosterstream.h"

#include "core/gbk.h"

#include <QStringList>

#include <zlib.h>

namespace moheng {

namespace {

bool carriable(const QString &value)
{
    return !value.contains(QLatin1Char('[')) && !value.contains(QLatin1Char(']'))
        && !value.contains(QLatin1Char(','));
}

QStringList values(const RosterRecord &r)
{
    return {r.examNumber, r.name, r.school, r.className, QString::number(r.track), r.room, r.seat};
}

} // namespace

QByteArray rosterText(const QList<RosterRecord> &records)
{
    QString text;
    for (const RosterRecord &r : records)
        text += QLatin1Char('[') + values(r).join(QLatin1Char(',')) + QLatin1Char(']');
    return toGbk(text);
}

// The track is written with QString::number and cannot hold a delimiter. compressBound gives the
// worst-case buffer size, which is then truncated to the size compress2 reports.
std::optional<QByteArray> encodeRosterStream(const QList<RosterRecord> &records)
{
    for (const RosterRecord &r : records) {
        for (const QString &value : values(r)) {
            if (!carriable(value))
                return std::nullopt;
        }
    }
    const QByteArray text = rosterText(records);
    uLongf size = compressBound(uLong(text.size()));
    QByteArray stream(qsizetype(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef *>(stream.data()), &size,
            reinterpret_cast<const Bytef *>(text.constData()), uLong(text.size()), Z_DEFAULT_COMPRESSION)
        != Z_OK)
        return std::nullopt;
    stream.truncate(qsizetype(size));
    return stream;
}

RosterStreamResult decodeRosterStream(const QByteArray &stream, qint64 maxTextBytes)
{
    RosterStreamResult result;
    // An empty stream is refused before inflateInit is called.
    if (stream.isEmpty()) {
        result.error = QStringLiteral("名单数据为空");
        return result;
    }
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        result.error = QStringLiteral("无法解压名单数据");
        return result;
    }
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(stream.constData()));
    z.avail_in = uInt(stream.size());
    QByteArray text;
    int status = Z_OK;
    // Inflated in steps, so a stream that would unpack past the cap is
    // stopped at the cap instead of being allocated whole.
    while (status == Z_OK) {
        const qsizetype chunk = 1 << 16;
        const qsizetype start = text.size();
        // Each step grows the buffer by 64 KiB, inflates into the new space, then shrinks the
        // buffer back to the bytes actually written. Because the cap is checked after every step,
        // memory use stays within the cap plus one chunk.
        text.resize(start + chunk);
        z.next_out = reinterpret_cast<Bytef *>(text.data() + start);
        z.avail_out = uInt(chunk);
        status = inflate(&z, Z_NO_FLUSH);
        text.resize(start + chunk - qsizetype(z.avail_out));
        // This break leaves the status as Z_BUF_ERROR, so the check below reports the stream as
        // incomplete rather than corrupt.
        if (status == Z_BUF_ERROR && z.avail_in == 0)
            break; // the input ended before the stream did
        if (text.size() > maxTextBytes) {
            inflateEnd(&z);
            result.error = QStringLiteral("名单数据过大");
            return result;
        }
    }
    // Both values are read before inflateEnd releases the stream state.
    const bool ended = status == Z_STREAM_END;
    const uInt left = z.avail_in;
    inflateEnd(&z);
    if (status == Z_DATA_ERROR || status == Z_NEED_DICT || status == Z_MEM_ERROR
        || status == Z_STREAM_ERROR) {
        result.error = QStringLiteral("名单数据已损坏");
        return result;
    }
    if (!ended) {
        result.error = QStringLiteral("名单数据不完整");
        return result;
    }
    // The stream ended but input bytes remain after it.
    if (left != 0) {
        result.error = QStringLiteral("名单数据之后有多余的内容");
        return result;
    }
    return parseRosterText(text);
}

RosterStreamResult parseRosterText(const QByteArray &bytes)
{
    RosterStreamResult result;
    const QString text = fromGbk(bytes);
    QList<RosterRecord> records;
    qsizetype at = 0;
    // Every record must begin exactly where the previous one ended, so any separator, whitespace
    // or trailing byte is a format error. Empty input gives success with no records. Example:
    // "[1,a,b,c,2,r,s]" gives one record with track 2.
    while (at < text.size()) {
        const int number = int(records.size()) + 1;
        if (text.at(at) != QLatin1Char('[')) {
            result.error = QStringLiteral("名单数据第%1条记录格式错误").arg(number);
            return result;
        }
        const qsizetype end = text.indexOf(QLatin1Char(']'), at + 1);
        if (end < 0) {
            result.error = QStringLiteral("名单数据第%1条记录不完整").arg(number);
            return result;
        }
        const QString inner = text.mid(at + 1, end - at - 1);
        const QStringList parts = inner.split(QLatin1Char(','));
        bool isNumber = false;
        // The track is read only when there are seven parts, so at(4) is never out of range. Empty
        // fields such as "[,,,,1,,]" pass.
        const int track = parts.size() == 7 ? parts.at(4).toInt(&isNumber) : 0;
        if (parts.size() != 7 || inner.contains(QLatin1Char('[')) || !isNumber) {
            result.error = QStringLiteral("名单数据第%1条记录格式错误").arg(number);
            return result;
        }
        records.append({parts.at(0), parts.at(1), parts.at(2), parts.at(3), track, parts.at(5), parts.at(6)});
        at = end + 1;
    }
    result.records = std::move(records);
    return result;
}

} // namespace moheng
