#pragma once
// Re-cutting the answer regions of a subject's sheets after a template save,
// without stopping marking: the sheets are read from the store a slice at a
// time on the event thread (a short query), cut on a worker thread (decoding
// the page and encoding the regions is the costly part), and written back in
// one short transaction per slice. Between slices the event thread answers
// markers, so they keep getting papers while thousands of sheets are cut.
//
// A region is written only while its group is still where it was cut for
// and its paper has been neither shown nor marked (SheetStore::storeRegions),
// so a later save or a marker's paper always wins over a cut in flight.

#include "server/storage/sheetstore.h"

#include <QImage>
#include <QObject>
#include <QThreadPool>

#include <deque>

namespace moheng::server {

class RegionRecutter : public QObject
{
    Q_OBJECT

public:
    explicit RegionRecutter(SheetStore &store, QObject *parent = nullptr);
    ~RegionRecutter() override;

    // Sheets read per slice.
    void setSliceSize(int sheets) { m_sliceSize = std::max(1, sheets); }

    // Queues the cut of every uploaded sheet of the subject for groups.
    void recut(const QString &project, const QString &subject, const QList<GroupPlacement> &groups);
    // Queues the cuts a stopped server left unfinished (SheetStore::pendingCuts).
    void resumePending();
    bool isIdle() const { return m_jobs.empty() && !m_running; }

signals:
    // All queued cuts are done; written counts the regions stored since the
    // recutter was last idle.
    void idle(int written);

private:
    struct Job
    {
        QString project, subject;
        PageSide side = PageSide::Front;
        QList<GroupPlacement> groups;
        qint64 lastSheet = 0;
    };

    void step();
    void stored(const QList<CutRegion> &regions, int attempt);

    static constexpr int MaxStoreAttempts = 5;

    SheetStore &m_store;
    QThreadPool m_pool;
    std::deque<Job> m_jobs;
    bool m_running = false;
    bool m_scheduled = false;
    int m_sliceSize = 8;
    int m_written = 0;
};

// The region of one placed group cut from a decoded page, as a group-4 TIFF.
std::optional<QByteArray> cutRegionTiffOf(
    const QImage &page, const GroupPlacement &placement, QString *error);

// Cuts every group of placements on page (one side of one sheet), decoding
// the page once; regions carry sheetId. False with *error when the page does
// not read or a region cannot be written.
bool cutSheet(const QByteArray &page, qint64 sheetId, const QList<GroupPlacement> &placements,
    QList<CutRegion> &regions, QString *error = nullptr);

} // namespace moheng::server
