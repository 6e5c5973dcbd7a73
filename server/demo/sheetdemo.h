#pragma once
// What the answer-sheet window has to show in the demo exam, made after
// its sheets are in: a few sheets that never arrived, a few examinees
// recorded as absent whose sheets nevertheless carry scores (and one
// without), and a few sheets the scanner called exceptional. Only with at
// least MinExaminees examinees, so the small demos of the tests stay whole.

#include "server/storage/demoseeding.h"

#include <QString>
#include <QStringList>

namespace moheng::server {

struct SheetDemoPlan
{
    static constexpr int MinExaminees = 50;
    QStringList missingMath, missingChinese; // exam numbers without a sheet
    QStringList absentWithScores, absentWithout; // 数学, absent
    QStringList exceptional; // 数学
    QString scoredGroup; // the page key whose region the absent ones got a score in
    QString score;
};

// The plan for that many examinees (empty lists below MinExaminees).
SheetDemoPlan sheetDemoPlan(int examinees);

bool loadSheetDemo(SeedableStorage &storage, int examinees, QString *error);

} // namespace moheng::server
