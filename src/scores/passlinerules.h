#pragma once
// The pass-line window's rules: whole numbers only in its edits, the six
// values sent (with the first empty one named), the stored settings read
// from a reply, and the school replies.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace moheng::scores {

// The text an edit keeps after a change: an integer or empty stays; anything
// else loses its last character (as often as needed).
QString integerOnly(QString text);

// Six values in the order 理科一本, 理科二本, 理科三本, 文科一本, 文科二本,
// 文科三本 as "<a><b>..."; the message for the first empty one instead.
struct SixValues
{
    QString text;
    QString missing; // "理科二本不能为空!" ...
};
SixValues sixValues(const QStringList &values);

// The first run of six "<digits>" and of six "[digits]" in a reply.
struct StoredSettings
{
    std::optional<QStringList> counts;
    std::optional<QStringList> scores;
};
StoredSettings storedSettings(const QString &reply);

// The school list reply ("getXmSchoolListSuccess<A><B>"); empty optional for
// another reply.
std::optional<QStringList> schoolList(const QString &reply);
// The three lines of "getXmFsxBySchoolSuccess<1:A><2:B><3:C>" as memo lines.
std::optional<QStringList> schoolLines(const QString &reply);

// "<word>&failure&<reason>": the reason, or empty for another reply.
QString failureReason(const QString &reply);

} // namespace moheng::scores
