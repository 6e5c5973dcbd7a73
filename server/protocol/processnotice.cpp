/*
 * Turns process notices to and from compact JSON: the kind, the sender's token and the user
 * always, and for a message its frames in Base64 and its queued frame ids. The decoder accepts a
 * payload only when every field it reads has the expected type and range, and returns nothing at
 * the first field that does not.
 */
#include "server/protocol/processnotice.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace moheng::server {

namespace {

constexpr int MaxFrames = 200; // a message's frames, as many as may wait for one user
constexpr int MaxUserLength = 200;

} // namespace

QString encodeProcessNotice(const ProcessNotice &notice)
{
    QJsonObject object{{QStringLiteral("kind"),
                           notice.kind == ProcessNotice::Kind::Message ? QStringLiteral("message")
                                                                       : QStringLiteral("force-off")},
        {QStringLiteral("process"), qint64(notice.process)}, {QStringLiteral("user"), notice.user}};
    if (notice.kind == ProcessNotice::Kind::Message) {
        QJsonArray frames, queued;
        for (const QByteArray &frame : notice.frames)
            frames.append(QString::fromLatin1(frame.toBase64()));
        // Ids go as decimal strings because JSON numbers are read back as doubles, which cannot
        // hold every qint64.
        for (const qint64 id : notice.queued)
            queued.append(QString::number(id));
        object.insert(QStringLiteral("frames"), frames);
        object.insert(QStringLiteral("queued"), queued);
    }
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

std::optional<ProcessNotice> decodeProcessNotice(const QString &payload)
{
    if (payload.size() > MaxProcessNoticeBytes)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    ProcessNotice notice;
    const QString kind = object.value(QStringLiteral("kind")).toString();
    if (kind == QLatin1String("message"))
        notice.kind = ProcessNotice::Kind::Message;
    else if (kind == QLatin1String("force-off"))
        notice.kind = ProcessNotice::Kind::ForceOff;
    else
        return std::nullopt;
    const QJsonValue process = object.value(QStringLiteral("process"));
    const double token = process.toDouble(-1);
    // The token must be a whole number from 1 up to below 2^30; the last test refuses fractions
    // such as 3.5.
    if (!process.isDouble() || token < 1 || token >= double(1u << 30) || token != double(qint64(token)))
        return std::nullopt;
    notice.process = quint32(token);
    notice.user = object.value(QStringLiteral("user")).toString();
    if (notice.user.isEmpty() || notice.user.size() > MaxUserLength)
        return std::nullopt;
    // A force-off notice needs nothing more; any frames or queued keys in it are ignored.
    if (notice.kind == ProcessNotice::Kind::ForceOff)
        return notice;
    const QJsonValue frames = object.value(QStringLiteral("frames"));
    const QJsonValue queued = object.value(QStringLiteral("queued"));
    // A message needs at least one frame, while its queued list may be empty.
    if (!frames.isArray() || !queued.isArray() || frames.toArray().isEmpty()
        || frames.toArray().size() > MaxFrames || queued.toArray().size() > MaxFrames)
        return std::nullopt;
    for (const QJsonValue &frame : frames.toArray()) {
        if (!frame.isString())
            return std::nullopt;
        // Decoding aborts on any character outside Base64, and an empty frame is refused as well.
        const auto decoded = QByteArray::fromBase64Encoding(
            frame.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || decoded.decoded.isEmpty())
            return std::nullopt;
        notice.frames.append(decoded.decoded);
    }
    for (const QJsonValue &id : queued.toArray()) {
        bool ok = false;
        // An id sent as a JSON number rather than a string reads as empty text and fails here.
        const qint64 value = id.toString().toLongLong(&ok);
        if (!ok || value < 1)
            return std::nullopt;
        notice.queued.append(value);
    }
    return notice;
}

} // namespace moheng::server
