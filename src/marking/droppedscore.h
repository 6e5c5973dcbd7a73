#pragma once
// What the workstation keeps when the connection drops, and what it tells
// the marker once it is back: whether the score sent last was stored (the
// paper frame's own-marked counter says so) and whether the score typed or
// sent goes back on the paper (only when the same paper comes back and the
// score was not stored).

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace moheng::marking {

struct DroppedScore
{
    bool dropped = false;
    QString score; // the whole score typed or sent; empty when none
    QStringList subScores; // sub-question mode: the fields as they were
    bool sent = false; // the score was sent and its reply had not come
    QString markedBefore; // 您已阅数 of the paper the score belongs to
    QByteArray paperKey; // identifies that paper's image
};

enum class LastScore {
    NoneSent, // nothing was on its way
    Stored,
    NotStored,
    Unknown, // the new paper carries no counters
};

struct Resumed
{
    LastScore last = LastScore::NoneSent;
    bool restore = false; // put score (or subScores) back on the paper
    QString text; // the line shown to the marker
};

// A key of the paper's image bytes: the same paper comes back with the
// same bytes.
QByteArray paperKeyOf(const QByteArray &image);

// The first paper after the reconnect; marked is its 您已阅数 (empty when
// the frame has no counters).
Resumed resumeAfterDrop(const DroppedScore &drop, const QString &marked, const QByteArray &paperKey);

} // namespace moheng::marking
