#pragma once
// What one server process asks of the others over the database's
// notification channel (tcp/processlink.h): deliver an administrator's
// message to a user's connections, or close them. A notice is a small JSON
// object naming the sending process, so each process can skip its own. The
// payload comes from the database, where anything able to connect could
// write one: the decoder takes nothing it does not know.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace moheng::server {

struct ProcessNotice
{
    enum class Kind { Message, ForceOff };
    Kind kind = Kind::Message;
    quint32 process = 0; // the sender's token
    QString user;
    QList<QByteArray> frames; // Message: the frames to send
    QList<qint64> queued; // Message: the ids of its frames waiting in the queue
    bool operator==(const ProcessNotice &other) const = default;
};

// PostgreSQL takes a notification payload under 8000 bytes; a message of
// the longest text is far below.
constexpr int MaxProcessNoticeBytes = 7999;

QString encodeProcessNotice(const ProcessNotice &notice);
// Empty for anything but a well-formed notice within the limits.
std::optional<ProcessNotice> decodeProcessNotice(const QString &payload);

} // namespace moheng::server
