#pragma once
// The texts the score windows send: the subject arrangement of the score
// statistics window ("<main><sb>数学</sb><fg name=语文><语文基础></fg></main>
// <li><sb>物理</sb></li><wen><sb>历史</sb></wen>"), its checked-subject list
// ("<main><sb css>数学</sb></main>"), the split text of the split dialog
// ("<subject name=语文基础><1-12><16></subject>"), the six pass-line values
// ("<600><1500><3000><400><1000><2000>"), file and school lists ("a;b;") and
// the school counts ("50$120$200").
//
// The texts have no escaping: a name holding a bracket, "&", ";" or one of
// the characters project names may not hold is refused whole, with the
// reason; nothing is stored from a refused text.
//
// Pure functions: no storage, no sockets.

#include "server/protocol/adminbodies.h"
#include "server/storage/scorestore.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace moheng::server {

constexpr int MaxScoreListItems = 1000;

struct ArrangementText
{
    QStringList subjects; // top-level subjects of the main tree, in order
    QList<SplitPart> splits; // <fg name=S> parts, in order (items empty)
    QStringList science;
    QStringList arts;
};

// The characters names of projects, grades and subjects may not hold:
// < > * . ? : | ( ) [ ] & ; ' " \ / _
bool hasForbiddenNameCharacter(const QString &name);

BodyResult<ArrangementText> decodeArrangement(const QString &text);
// The subjects of a checked-subject list, in order, at least one.
BodyResult<QStringList> decodeCheckedSubjects(const QString &text);
// The new subjects of a split: names follow the project-name rules, are not
// empty, not repeated, not the subject itself; items are not repeated.
BodyResult<QList<SplitPart>> decodeSplitText(const QString &text, const QString &subject);
// Six whole numbers (digits only, at most 9 of them), in the order sent.
BodyResult<QStringList> decodeSixValues(const QString &text);
// "a;b;" (the last ";" optional): the names, none empty, none with a path
// character; at least one.
BodyResult<QStringList> decodeNameRun(const QString &text);
// "N$N$N": three whole numbers, at least 1 each.
BodyResult<QList<int>> decodeThreeCounts(const QString &text);
// A score detail value: a non-negative number (empty is kept as empty).
bool isDetailNumber(const QString &text);

} // namespace moheng::server
