#pragma once
// Monitoring: marking progress (per group, per marker, per school), quality
// sampling, the data-processing controls and the pass-line rates.
//
// The progress figures are read from counts the marking keeps as it goes
// (papers per group, marks, score sums and seconds per marker and group), so
// a progress reply costs the same whether a project has a thousand marks or
// a million.

#include "server/storage/storearea.h"

#include <QList>
#include <QString>

#include <optional>

namespace moheng::server {

// One question group of a subject: marks given and marks still to give
// (papers waiting in the queue or held by a marker; a double-marked group
// needs two marks a paper and an arbitration where they differ too much).
struct GroupProgress
{
    qint64 id = 0;
    QString subject;
    QString name;
    QString pageKey;
    qint64 marked = 0;
    qint64 left = 0;
};

struct SubjectExceptions
{
    QString subject;
    qint64 count = 0;
};

struct ProjectProgress
{
    QList<GroupProgress> groups; // in subject order of first appearance, then group order
    QList<SubjectExceptions> exceptions; // subjects with exceptional papers only
};

// A marker who marked in a group: his marks, the average score, and the
// average seconds from hand-out to score (0 when no mark was timed).
struct MarkerFigures
{
    QString marker;
    QString fullName;
    QString school;
    qint64 marks = 0;
    double average = 0;
    double secondsPerPaper = 0;
};

struct AssignedMarker
{
    QString marker;
    QString school;
};

class MonitoringStore : public virtual StoreArea
{
public:
    // Every group of the project, or of one of its subjects when subject is
    // not empty.
    virtual std::optional<ProjectProgress> projectProgress(const QString &project, const QString &subject)
        = 0;
    // The group of the project and subject known by pageKey; an empty inner
    // optional when there is none.
    virtual std::optional<std::optional<qint64>> groupId(
        const QString &project, const QString &subject, const QString &pageKey)
        = 0;
    // The markers with at least one mark in the group, in account order.
    virtual std::optional<QList<MarkerFigures>> markerFigures(qint64 groupId) = 0;
    // Markers assigned to the group who have not given a mark there yet.
    virtual std::optional<QList<AssignedMarker>> notStartedMarkers(qint64 groupId) = 0;
};

} // namespace moheng::server
