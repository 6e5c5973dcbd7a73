#pragma once
// The demo exam as a real exam arrives: the examinees of 高二 over three
// schools and several classes, front and back template pages of 数学 and
// 语文 (printed title, examinee box, objective blocks with their bubbles,
// answer boxes with their question numbers) with the question groups drawn
// on them, and every examinee's scanned sheets (handwriting in the answer
// boxes, filled bubbles), all stored through the import path
// (exam/sheetimport.h), which cuts the answer regions the markers get.
//
// Pages are 2480 x 3508 pixels, an A4 sheet scanned at 300 dpi, 1 bit. A
// pool of distinct sheets per subject is shared by the examinees in turn,
// so the demo loads in seconds.

#include "server/storage/demoseeding.h"

#include <QList>
#include <QRect>
#include <QString>

namespace moheng::server {

// Where a group of the demo exam stands on its subject's sheet: its side,
// its rectangle and the sub-regions below which its further blocks stand.
struct ExamGroupPlace
{
    PageSide side = PageSide::Front;
    QRect rect;
    QList<QRect> subRegions;
};

// By page key (the demo groups of examdemo.h).
ExamGroupPlace examGroupPlace(const QString &pageKey);

// The examinees, templates and sheets; the groups of examGroupPlans() must
// be stored already (they are adopted by name). regionImages holds, per
// page key, the pool of answer images (1 bit) pasted into the sheets.
bool loadExamSheets(SeedableStorage &storage, int examinees, const QMap<QString, QList<QImage>> &regionImages,
    QString *error);

} // namespace moheng::server
