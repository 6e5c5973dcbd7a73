/*
 * Seeds a database with demo data in named steps, run in a fixed order: accounts, a small marking
 * project, the admin lists and a full exam. loadDemoData skips any step whose "demo.<name>"
 * setting is already stored and runs the rest. It records each success with the current UTC time,
 * so a failing step leaves the later steps unrun and is tried again at the next load. Once every
 * step is loaded or skipped, the load-driver data is handed to loadLoadDemo.
 */
#include "server/demo/demodata.h"

#include "server/accounts/accounts.h"
#include "server/demo/demoimages.h"
#include "server/demo/examdemo.h"
#include "server/serverlog.h"
#include "server/storage/demoseeding.h"

#include <QDateTime>
#include <QList>

#include <algorithm>
#include <functional>

namespace moheng::server {

namespace {

// A named step: the name gives the settings key, and the function does the seeding. A false return
// stops loadDemoData.
struct DemoStep
{
    QString name;
    std::function<bool(SeedableStorage &, Accounts &, const DemoOptions &)> load;
};

bool addAccount(Accounts &accounts, const QString &name, Role role)
{
    // Any AddResult but Failed lets the step go on.
    return accounts.addWithDefaultPassword(name, role) != AddResult::Failed;
}

bool loadAccounts(SeedableStorage &, Accounts &accounts, const DemoOptions &)
{
    // Adds the three markers and then the manager, stopping at the first failure; accounts added
    // before that failure remain.
    for (const char *marker : DemoMarkers) {
        if (!addAccount(accounts, QString::fromLatin1(marker), Role::Marker))
            return false;
    }
    return addAccount(accounts, QString::fromLatin1(DemoManager), Role::Manager);
}

// Grades, subjects, streams with their association, and two projects.
bool loadAdminLists(SeedableStorage &storage, Accounts &, const DemoOptions &)
{
    const QStringList subjects = {QStringLiteral("语文"), QStringLiteral("数学"), QStringLiteral("英语"),
                                  QStringLiteral("物理"), QStringLiteral("历史")};
    // Each call replaces a whole list, and the && chain stops at the first false, leaving the
    // later lists unchanged.
    return storage.replaceNameList(NameList::Grades, {QStringLiteral("高一"), QStringLiteral("高二"), QStringLiteral("高三")})
           && storage.replaceNameList(NameList::Subjects, subjects)
           && storage.replaceNameList(NameList::Streams, {QStringLiteral("文科"), QStringLiteral("理科")})
           && storage.replaceSubjectStreams(QStringLiteral("语文"), {QStringLiteral("文科"), QStringLiteral("理科")})
           && storage.replaceSubjectStreams(QStringLiteral("物理"), {QStringLiteral("理科")})
           && storage.replaceSubjectStreams(QStringLiteral("历史"), {QStringLiteral("文科")})
           && storage.replaceProjects({
               {QStringLiteral("1"), QStringLiteral("期中联考"), QStringLiteral("高一"), QStringLiteral("语文;数学;"),
                QStringLiteral("已结束")},
               {QStringLiteral("2"), QStringLiteral("期末联考"), QStringLiteral("高二"),
                QStringLiteral("语文;数学;英语;"), QStringLiteral("考试中")},
               // The projects the marking demo marks: one set of projects
               // for every window and request.
               {QStringLiteral("3"), QStringLiteral("2026期末考试"), QStringLiteral("高二"), QStringLiteral("数学;"),
                QStringLiteral("考试中")},
               {QStringLiteral("4"), QString::fromUtf8(ExamProject), QStringLiteral("高二"),
                QStringLiteral("数学;语文;"), QStringLiteral("考试中")},
           });
}

// A project with one subject and two question groups: one marked once without
// a score step, one double-marked (teacher1 and teacher2) with teacher3 as
// arbitrator for marks more than 3 apart.
bool loadMarking(SeedableStorage &storage, Accounts &, const DemoOptions &)
{
    const QList<QByteArray> images = demoPaperImages();
    // papers(n) repeats the demo images cyclically: with three images, papers(5) takes images 0,
    // 1, 2, 0, 1.
    auto papers = [&images](int count) {
        QList<QByteArray> list;
        for (int i = 0; i < count; ++i)
            list << images[i % images.size()];
        return list;
    };
    const QStringList markers{QString::fromLatin1(DemoMarkers[0]), QString::fromLatin1(DemoMarkers[1])};
    MarkingGroup single;
    single.project = QStringLiteral("2026期末考试");
    single.subject = QStringLiteral("数学");
    single.name = QStringLiteral("第13题");
    single.pageKey = QStringLiteral("sx13");
    single.maxScore = QStringLiteral("10");
    single.step = QStringLiteral("0");
    single.smartSubmit = QStringLiteral("T");
    single.blockHeights = QStringLiteral("(150)(150)");
    // The second group copies the first, keeping its project, subject, maximum and smart submit,
    // then clears the block heights and turns on double marking.
    MarkingGroup twice = single;
    twice.name = QStringLiteral("第14题");
    twice.pageKey = QStringLiteral("sx14");
    twice.step = QStringLiteral("0");
    twice.blockHeights.clear();
    twice.doubleMarking = true;
    twice.arbitrationGap = 3;
    // Both groups go to teacher1 and teacher2. Only the double-marked group gets teacher3 as
    // arbitrator, and the single group is stored first.
    return storage.addMarkingGroup(single, papers(5), markers, {})
           && storage.addMarkingGroup(twice, papers(3), markers, {QString::fromLatin1(DemoMarkers[2])});
}

// A realistic exam (see examdemo.h), its groups and papers stored in one
// transaction.
bool loadExam(SeedableStorage &storage, Accounts &, const DemoOptions &options)
{
    // Stored, but the step's mark was lost (a crash in between): done.
    const auto groups = storage.markingGroupsFor(QString::fromLatin1(DemoMarkers[0]));
    // Looks among teacher1's groups for one in the exam project. If one is found, returning true
    // lets loadDemoData record the step now instead of storing the exam twice.
    if (groups && std::any_of(groups->cbegin(), groups->cend(), [](const MarkingGroup &group) {
            return group.project == QString::fromUtf8(ExamProject);
        }))
        return true;
    QString error;
    if (loadExamDemo(storage, options.examinees, &error))
        return true;
    // The exam's own error goes only to the log; the step's failure message carries
    // storage.lastError().
    qCWarning(lcServer).noquote() << "loading the demo exam failed:" << error;
    return false;
}

// Append new steps at the end; never rename a step that has shipped.
const QList<DemoStep> &demoSteps()
{
    // Order matters: accounts come first because later steps name the demo markers. A renamed step
    // would get a new settings key and run again on a database that already has its data.
    static const QList<DemoStep> steps = {
        {QStringLiteral("accounts"), loadAccounts},
        {QStringLiteral("marking"), loadMarking},
        {QStringLiteral("adminlists"), loadAdminLists},
        {QStringLiteral("exam2026"), loadExam},
    };
    return steps;
}

} // namespace

bool loadDemoData(SeedableStorage &storage, Accounts &accounts, const DemoOptions &options, QString *error)
{
    for (const DemoStep &step : demoSteps()) {
        // For example, the step "accounts" is recorded under demo.accounts.
        const QString key = QStringLiteral("demo.") + step.name;
        if (storage.setting(key))
            continue;
        // A step counts as loaded only when both its seeding and the write of its key succeed. If
        // the write fails, the step runs again at the next load.
        if (!step.load(storage, accounts, options)
            || !storage.setSetting(key, QDateTime::currentDateTimeUtc().toString(Qt::ISODate))) {
            if (error)
                *error = QStringLiteral("demo step %1 failed: %2").arg(step.name, storage.lastError());
            return false;
        }
    }
    // Reached only when every step is loaded or skipped; its result is the result of the whole
    // call.
    return loadLoadDemo(storage, accounts, options.load, error);
}

} // namespace moheng::server
