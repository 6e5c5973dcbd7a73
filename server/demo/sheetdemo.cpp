/*
 * Turns a stored demo exam into the cases the answer-sheet window must show. sheetDemoPlan picks
 * exam numbers from the top of the numbering. loadSheetDemo then deletes sheets, sets absent and
 * exceptional states and gives scores through storage, stopping at the first failure with the
 * storage's error. Below the minimum the plan is empty and loading changes nothing.
 */
#include "server/demo/sheetdemo.h"

#include "server/demo/demodata.h"
#include "server/demo/examdemo.h"

namespace moheng::server {

namespace {

QString examNumber(int index)
{
    // Exam numbers are 2026 followed by the index padded to four digits: index 7 gives 20260007.
    return QStringLiteral("2026%1").arg(index, 4, 10, QLatin1Char('0'));
}

} // namespace

SheetDemoPlan sheetDemoPlan(int examinees)
{
    SheetDemoPlan plan;
    if (examinees < SheetDemoPlan::MinExaminees)
        return plan;
    // Each case takes its own numbers counting down from the last examinee, so no sheet gets two
    // treatments. With 60 examinees, math misses 20260060 and 20260059 and Chinese misses
    // 20260058. 20260057 and 20260056 are absent with scores, 20260055 is absent without, and
    // 20260054 and 20260053 are exceptional.
    const int n = examinees;
    plan.missingMath = {examNumber(n), examNumber(n - 1)};
    plan.missingChinese = {examNumber(n - 2)};
    plan.absentWithScores = {examNumber(n - 3), examNumber(n - 4)};
    plan.absentWithout = {examNumber(n - 5)};
    plan.exceptional = {examNumber(n - 6), examNumber(n - 7)};
    plan.scoredGroup = QStringLiteral("gk26sx17");
    plan.score = QStringLiteral("8");
    return plan;
}

bool loadSheetDemo(SeedableStorage &storage, int examinees, QString *error)
{
    const SheetDemoPlan plan = sheetDemoPlan(examinees);
    const QString project = QString::fromUtf8(ExamProject);
    const QString math = QStringLiteral("数学");
    const QString chinese = QStringLiteral("语文");
    const auto failed = [&](const QString &what) {
        if (error)
            *error = QStringLiteral("demo answer sheets: %1: %2").arg(what, storage.lastError());
        return false;
    };
    for (const QString &number : plan.missingMath) {
        if (!static_cast<SheetAdminStore &>(storage).deleteSheets(project, math, number))
            return failed(QStringLiteral("removing a sheet"));
    }
    for (const QString &number : plan.missingChinese) {
        if (!static_cast<SheetAdminStore &>(storage).deleteSheets(project, chinese, number))
            return failed(QStringLiteral("removing a sheet"));
    }
    for (const QString &number : plan.absentWithScores + plan.absentWithout) {
        if (!storage.setSheetState(project, math, number, SheetState::Absent))
            return failed(QStringLiteral("marking a sheet absent"));
    }
    // The scores an absent examinee should not have: a marker's mark on one
    // region, given through the one path that scores a named region.
    for (const QString &number : plan.absentWithScores) {
        // Fails both when the paper cannot be read and when the examinee has no region in the
        // scored group.
        const auto paper = storage.remarkPaper(project, math, plan.scoredGroup, number);
        if (!paper || !*paper)
            return failed(QStringLiteral("finding a region to score"));
        // The score goes in both as text and as its number, in the name of the first demo marker.
        if (storage.remark((*paper)->paperId, plan.score, plan.score.toDouble(), QString(),
                QString::fromLatin1(DemoMarkers[0]))
            != RemarkResult::Saved)
            return failed(QStringLiteral("scoring a region"));
    }
    for (const QString &number : plan.exceptional) {
        if (!storage.setSheetState(project, math, number, SheetState::Exceptional))
            return failed(QStringLiteral("marking a sheet exceptional"));
    }
    return true;
}

} // namespace moheng::server
