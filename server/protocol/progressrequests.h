#pragma once
// The fields of the progress windows' requests ("setting&getYjProgress&...",
// "getYjSingleProgress", "getYjTizuDetail", "getTizuUserListDetail"), read
// into what they ask for or refused with the reason. The fields are the
// request line already split on "&"; field 0 is the family, field 1 the
// operation. Whether the project, subject or group exist is for the handler.
//
// Pure functions: no storage, no sockets.

#include "server/protocol/adminbodies.h"
#include "server/protocol/markingrequests.h"

#include <QString>
#include <QStringList>

namespace moheng::server {

// A group named by the second identifier the progress reply gives it (its
// number), as the not-started request sends it back.
struct GroupNumberRef
{
    QString project;
    QString subject;
    qint64 groupNumber = 0;
    bool operator==(const GroupNumberRef &other) const = default;
};

// "getYjProgress&XM": the project, not empty.
BodyResult<QString> decodeProjectProgress(const QStringList &fields);
// "getYjSingleProgress&XM&SUBJECT": both not empty.
BodyResult<SubjectRef> decodeSubjectProgress(const QStringList &fields);
// "getYjTizuDetail&XM&SUBJECT&KEY": all three not empty.
BodyResult<GroupRef> decodeGroupDetail(const QStringList &fields);
// "getTizuUserListDetail&XM&SUBJECT&NUMBER": a positive decimal number of at
// most 18 digits.
BodyResult<GroupNumberRef> decodeNotStartedRequest(const QStringList &fields);

} // namespace moheng::server
