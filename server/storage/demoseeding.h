#pragma once
// Set-up that only the demo data, the tests and the benchmarks use: whole
// question groups created with their papers and markers in one step. No
// request reaches it; the production areas (storage.h) leave it out, so a
// store for a real installation need not offer it.

#include "server/storage/markingstore.h"
#include "server/storage/storage.h"

#include <QList>
#include <QStringList>

namespace moheng::server {

// A group to set up with its papers (one image per examinee, in examinee
// order), its markers and its arbitrators.
struct MarkingGroupSeed
{
    MarkingGroup group;
    QList<QByteArray> paperImages;
    QStringList markers;
    QStringList arbitrators;
};

class DemoSeeding : public virtual StoreArea
{
public:
    // A group with its papers and its markers (group.id is filled in).
    virtual bool addMarkingGroup(MarkingGroup &group, const QList<QByteArray> &paperImages,
        const QStringList &markers, const QStringList &arbitrators)
        = 0;
    // The same for several groups in one transaction (ids are filled in).
    virtual bool addMarkingGroups(QList<MarkingGroupSeed> &seeds) = 0;
    // A sheet's state (the demo's absent and exceptional sheets).
    virtual bool setSheetState(
        const QString &project, const QString &subject, const QString &examNumber, SheetState state)
        = 0;
};

// A store the demo data can be loaded into: every area and the seeding.
class SeedableStorage : public Storage, public DemoSeeding
{
};

} // namespace moheng::server
