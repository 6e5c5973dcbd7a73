#include "server/exam/regionrecutter.h"

#include "server/exam/regioncut.h"
#include "server/protocol/templatepage.h"
#include "server/serverlog.h"

#include <QMap>
#include <QTimer>

#include <algorithm>
#include <climits>

namespace moheng::server {

std::optional<QByteArray> cutRegionTiffOf(const QImage &page, const GroupPlacement &placement, QString *error)
{
    return cutRegionTiff(page, geometryRects(placement.geometry), error);
}

bool cutSheet(const QByteArray &page, qint64 sheetId, const QList<GroupPlacement> &placements,
    QList<CutRegion> &regions, QString *error)
{
    if (placements.isEmpty())
        return true;
    // G4 rows are coded from the top, so the rows below the lowest rectangle
    // are never needed: they are not decoded.
    int bottom = 1;
    for (const GroupPlacement &placement : placements) {
        for (const QRect &rect : geometryRects(placement.geometry))
            bottom = int(std::clamp<qint64>(qint64(rect.y()) + rect.height(), bottom, INT_MAX));
    }
    const QImage image = decodePageTop(page, bottom, error);
    if (image.isNull())
        return false;
    for (const GroupPlacement &placement : placements) {
        const auto region = cutRegionTiffOf(image, placement, error);
        if (!region)
            return false;
        regions << CutRegion{placement.groupId, placement.geometry, sheetId, *region};
    }
    return true;
}

RegionRecutter::RegionRecutter(SheetStore &store, QObject *parent) : QObject(parent), m_store(store)
{
    // One worker: the cut of one slice runs while the event thread answers
    // markers; more would only compete with the login checks for the cores.
    m_pool.setMaxThreadCount(1);
}

RegionRecutter::~RegionRecutter()
{
    // The worker's result is posted to this object; once it is gone Qt drops
    // the posted call, so waiting here is enough.
    m_pool.waitForDone();
}

void RegionRecutter::recut(
    const QString &project, const QString &subject, const QList<GroupPlacement> &groups)
{
    for (PageSide side : {PageSide::Front, PageSide::Back}) {
        Job job{project, subject, side, {}, 0};
        for (const GroupPlacement &group : groups) {
            if (group.side == side)
                job.groups << group;
        }
        if (!job.groups.isEmpty())
            m_jobs.push_back(job);
    }
    if (!m_running && !m_scheduled) {
        m_scheduled = true;
        QTimer::singleShot(0, this, [this] { step(); });
    }
}

void RegionRecutter::resumePending()
{
    const auto pending = m_store.pendingCuts();
    if (!pending) {
        qCWarning(lcServer) << "reading the unfinished cuts failed:" << m_store.lastError();
        return;
    }
    QMap<QPair<QString, QString>, QList<GroupPlacement>> bySubject;
    for (const GroupPlacement &group : *pending)
        bySubject[{group.project, group.subject}] << group;
    for (auto it = bySubject.cbegin(); it != bySubject.cend(); ++it)
        recut(it.key().first, it.key().second, it.value());
}

void RegionRecutter::step()
{
    m_scheduled = false;
    while (!m_jobs.empty()) {
        Job &job = m_jobs.front();
        const auto pages = m_store.sheetPages(job.project, job.subject, job.side, job.lastSheet, m_sliceSize);
        if (!pages) {
            qCWarning(lcServer) << "reading sheets to cut failed:" << m_store.lastError();
            m_jobs.pop_front();
            continue;
        }
        if (pages->isEmpty()) {
            for (const GroupPlacement &group : job.groups) {
                if (!m_store.finishCut(group))
                    qCWarning(lcServer) << "ending a cut failed:" << m_store.lastError();
            }
            m_jobs.pop_front();
            continue;
        }
        job.lastSheet = pages->constLast().sheetId;
        m_running = true;
        const QList<GroupPlacement> groups = job.groups;
        const QList<SheetPage> slice = *pages;
        m_pool.start([this, groups, slice] {
            QList<CutRegion> regions;
            for (const SheetPage &page : slice) {
                QString error;
                if (!cutSheet(page.page, page.sheetId, groups, regions, &error))
                    qCWarning(lcServer) << "cutting sheet" << page.sheetId << "failed:" << error;
            }
            QMetaObject::invokeMethod(
                this, [this, regions] { stored(regions, 1); }, Qt::QueuedConnection);
        });
        return;
    }
    const int written = m_written;
    m_written = 0;
    emit idle(written);
}

void RegionRecutter::stored(const QList<CutRegion> &regions, int attempt)
{
    const auto written = m_store.storeRegions(regions);
    if (!written) {
        // Another program writing the same database (an import) can make a
        // write fail at once instead of waiting; the slice is tried again.
        if (attempt < MaxStoreAttempts) {
            QTimer::singleShot(
                200 * attempt, this, [this, regions, attempt] { stored(regions, attempt + 1); });
            return;
        }
        qCWarning(lcServer) << "storing cut regions failed:" << m_store.lastError();
    } else {
        m_written += *written;
    }
    m_running = false;
    // The next slice after the events that queued up meanwhile.
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] { step(); });
}

} // namespace moheng::server
