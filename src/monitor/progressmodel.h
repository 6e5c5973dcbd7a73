#pragma once
// The progress windows' rules without widgets: the progress texts, the
// subject captions, and the payloads of the progress, marker and
// not-started replies read into records. Tested by tables.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace moheng::monitor {

// D / total x 100 as "00.00" followed by "%"; "0%" for an empty group. With
// capAt9999, an unfinished group never shows "100.00%" but "99.99%".
QString progressText(qint64 marked, qint64 total, bool capAt9999);

struct GroupRecord
{
    QString subject;
    QString name;
    QString key; // enname
    qint64 marked = 0;
    qint64 left = 0;
    QString tname; // empty in the single-subject payload
    bool operator==(const GroupRecord &) const = default;
};

struct ProgressPayload
{
    QList<GroupRecord> groups; // in payload order, subject by subject
    QStringList subjects; // in payload order
    bool complete = true; // false when a count did not read (the record is left out)
};

ProgressPayload parseProgress(const QString &payload);
// The last exception count given for subject; 0 when none.
qint64 exceptionCount(const QString &payload, const QString &subject);
// The subject's group header: name, "-------------进度 ", the progress text
// and, with exceptions, "   【异常:N】" (a complete subject with
// exceptions shows 99.99%).
QString subjectCaption(const QString &subject, qint64 marked, qint64 total, qint64 exceptions);

struct MarkerRecord
{
    QString marker; // as sent, perhaps "account(name)"
    qint64 count = 0;
    QString average;
    QString speed;
    QString school;
    QString spread; // the standard deviation of his scores; empty when the reply has none
    bool operator==(const MarkerRecord &) const = default;
};

// A record may be followed by <score_sd>S</score_sd>, the spread of the
// marker's scores; a reply without it leaves the spread empty.
QList<MarkerRecord> parseMarkers(const QString &payload);

struct AssignedRecord
{
    QString account;
    QString school;
    bool operator==(const AssignedRecord &) const = default;
};

QList<AssignedRecord> parseNotStarted(const QString &reply);

// The reply's first field is word, compared without regard to case.
bool isReplyWord(const QStringList &fields, const char *word);

// The account in a marker text "A(B)": A; otherwise the text itself.
QString markerAccount(const QString &marker);

} // namespace moheng::monitor
