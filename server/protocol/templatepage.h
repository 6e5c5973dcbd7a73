#pragma once
// A template page as the question-group window saves it (the save-all stream
// of the image view), read into what the server derives from it: the
// question groups ("tizu" boxes with their 876-byte records), their
// sub-regions ("zi_tizu" boxes whose text is the group name, "题子区域" and a
// number), and the objective blocks ("danxuan"/"duoxuan") with their records
// kept as they came. Other objects are left alone.
//
// The page comes from a client, so nothing is trusted: a group whose record
// cannot be read, two groups with one name, a sub-region naming no group on
// the page, a box outside the page, or settings that could not travel to the
// marking workstation refuse the whole page with a reason in Chinese that the
// window shows. A sub-region belongs to the group its text names exactly
// ("7题子区域1" is group 7's, never group 17's).
//
// Pure functions: no storage, no sockets.

#include "core/tizurecord.h"
#include "server/protocol/adminbodies.h"

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

namespace moheng::server {

struct TemplateGroup
{
    QString name; // the record's group name, trimmed
    QRect rect; // on the page, in page pixels
    QList<QRect> subRegions; // in the order of their numbers
    TizuRecord record;
    bool operator==(const TemplateGroup &other) const = default;
};

struct ObjectiveBlock
{
    bool multiple = false; // "duoxuan"
    QRect rect;
    QByteArray record; // as saved
    int questions = 0; // 0 when the record does not say
    double fullMarks = 0; // the sum of the answer key's scores
    bool operator==(const ObjectiveBlock &other) const = default;
};

struct TemplatePage
{
    QSize size; // of the page image
    QList<TemplateGroup> groups; // in object order
    QList<ObjectiveBlock> blocks; // in object order
};

// What the workstation is given for a group: the full marks, the score step,
// smart submit, the sub-questions ("<step:score>..." from the record's step
// breakdown) and the block heights of the region ("(h)(h)...": the group's
// rectangle, then each sub-region stacked below it; empty without
// sub-regions). Both texts share the paper frame's 100-byte slot.
struct GroupSettings
{
    QString maxScore;
    QString step; // "0": none
    QString smartSubmit; // "T" or "F"
    QString subQuestions;
    QString blockHeights;
    bool doubleMarking = false;
    double arbitrationGap = 0;
};
GroupSettings groupSettings(const TemplateGroup &group);

// The page rectangles of a group as one text ("x,y,w,h;x,y,w,h..."): the
// group's, then its sub-regions'. Two groups are at the same place when
// their texts are equal.
QString geometryText(const TemplateGroup &group);
// The rectangles of a geometry text; empty when it does not read.
QList<QRect> geometryRects(const QString &text);

// The longest group name accepted, in GBK bytes (the record's slot).
constexpr int MaxGroupNameBytes = tizurecord::NameMax;

BodyResult<TemplatePage> parseTemplatePage(const QByteArray &stream);

// The reading of a block record used for the save summary: the question
// count (at 1544 or 1548, chosen by the layout value at 1552) and the sum of
// the scores of the answer key (short string at 260).
int blockQuestionCount(const QByteArray &record);
double blockFullMarks(const QByteArray &record);

} // namespace moheng::server
