/*
 * Seeds the load-test data once per database. First every marker account is added in one storage
 * batch. Then two question groups of one project are stored, one marked once and one
 * double-marked, each given every marker and the demo paper images repeated to the wanted count.
 * The LoadedKey setting is written last, so a start that stops before it is not recorded as
 * loaded.
 */
#include "server/demo/loaddemo.h"

#include "server/accounts/accounts.h"
#include "server/demo/demoimages.h"
#include "server/storage/demoseeding.h"

#include <QDateTime>

namespace moheng::server {

namespace {

const QString LoadedKey = QStringLiteral("demo.load");

} // namespace

QString loadDemoMarker(int index)
{
    return QStringLiteral("load%1").arg(index, 5, 10, QLatin1Char('0'));
}

bool loadLoadDemo(
    SeedableStorage &storage, Accounts &accounts, const LoadDemoOptions &options, QString *error)
{
    // A zero or negative marker count loads nothing, and any stored value under the key means an
    // earlier start finished this step.
    if (options.markers <= 0 || storage.setting(LoadedKey))
        return true;
    auto failed = [&](const QString &what) {
        if (error)
            *error = QStringLiteral("the load demo: %1: %2").arg(what, storage.lastError());
        return false;
    };
    QStringList markers;
    // One transaction for all the accounts: a commit each would wait for the
    // disk thousands of times.
    if (!storage.beginBatch())
        return failed(QStringLiteral("cannot begin"));
    for (int i = 0; i < options.markers; ++i) {
        markers << loadDemoMarker(i);
        // On a failed add the open batch is committed before giving up, so no transaction stays
        // open.
        if (accounts.addWithDefaultPassword(markers.constLast(), Role::Marker) == AddResult::Failed) {
            storage.commitBatch();
            return failed(QStringLiteral("cannot add the account ") + markers.constLast());
        }
    }
    if (!storage.commitBatch())
        return failed(QStringLiteral("cannot store the accounts"));
    const QList<QByteArray> images = demoPaperImages();
    // Cycles through the demo images: with 3 images, 7 papers take images 0, 1, 2, 0, 1, 2, 0.
    auto papers = [&images](int count) {
        QList<QByteArray> list;
        list.reserve(count);
        for (int i = 0; i < count; ++i)
            list << images[i % images.size()];
        return list;
    };
    QList<MarkingGroupSeed> seeds;
    for (const bool twice : {false, true}) {
        MarkingGroupSeed seed;
        seed.group.project = QString::fromUtf8(LoadDemoProject);
        seed.group.subject = QString::fromUtf8(LoadDemoSubject);
        seed.group.name = twice ? QStringLiteral("第2题") : QStringLiteral("第1题");
        seed.group.pageKey = QString::fromLatin1(twice ? LoadDemoDoubleKey : LoadDemoSingleKey);
        seed.group.maxScore = QStringLiteral("10");
        seed.group.step = QStringLiteral("0");
        seed.group.smartSubmit = QStringLiteral("T");
        seed.group.doubleMarking = twice;
        seed.group.arbitrationGap = 3;
        seed.paperImages = papers(twice ? options.doublePapers : options.papers);
        seed.markers = markers;
        seeds << seed;
    }
    if (!storage.addMarkingGroups(seeds))
        return failed(QStringLiteral("cannot store the question groups"));
    // Written only after the groups are stored, this setting is what makes later starts skip the
    // whole step.
    if (!storage.setSetting(LoadedKey, QDateTime::currentDateTimeUtc().toString(Qt::ISODate)))
        return failed(QStringLiteral("cannot record the step"));
    return true;
}

} // namespace moheng::server
