#pragma once
// Marking tasks: which accounts mark which question group, their quotas, and
// a subject's distribution of tasks.
//
// Group markers are kept by project, subject and group name, not by a group
// of the exam model: the question-group dialog saves its marker list when it
// closes, before the template that holds the group is saved. The list keeps
// the order it was saved in.

#include "server/storage/storearea.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace moheng::server {

// The school, grade and subject of a marker account, as the teacher lists'
// school menu offers them.
struct MarkerPlace
{
    QString school;
    QString grade;
    QString subject;
    bool operator==(const MarkerPlace &other) const = default;
};

struct MarkerListChange
{
    enum class Result { Replaced, UnknownMarkers, Failed };
    Result result = Result::Failed;
    // For UnknownMarkers: the names that are not marker accounts, in the
    // order given.
    QStringList unknown;
};

class TaskStore : public virtual StoreArea
{
public:
    // Names of the marker accounts, by name; an empty value of filter
    // matches any.
    virtual std::optional<QStringList> markerNames(const MarkerPlace &filter) = 0;
    // Every school, grade and subject of a marker account with a school,
    // sorted, each once.
    virtual std::optional<QList<MarkerPlace>> markerPlaces() = 0;

    // The markers of a question group, in the order saved.
    virtual std::optional<QStringList> groupMarkers(
        const QString &project, const QString &subject, const QString &group)
        = 0;
    // Replaces the group's markers, all or none: a name that is not a marker
    // account leaves the stored list as it was. An empty list clears it.
    virtual MarkerListChange replaceGroupMarkers(
        const QString &project, const QString &subject, const QString &group, const QStringList &markers)
        = 0;
};

} // namespace moheng::server
