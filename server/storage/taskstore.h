#pragma once
// Marking tasks: which accounts mark which question group, their quotas, and
// a subject's distribution of tasks.
//
// Group markers are kept by project, subject and group name, not by a group
// of the exam model: the question-group dialog saves its marker list when it
// closes, before the template that holds the group is saved. The list keeps
// the order it was saved in. Tasks, subject teachers and group quantities
// are kept by names the same way.
//
// The assignment model (server/docs/exam-model.md, "Who marks what"): an
// account marks a group when it has a task there, is on the group's marker
// list or teaches the whole subject; a task with the arbitration flag makes
// it the group's arbitrator instead. Its quota is its task's quantity when
// that is above 0, else (for markers) the group's per-marker quantity when
// that is above 0, else there is none. Every change to one of the four
// lists rebuilds the assignments marking reads, in the same transaction.

#include "server/storage/accountstore.h"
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

// One row of a project's task list.
struct MarkingTask
{
    QString account;
    QString subject;
    QString group;
    bool arbitrator = false;
    int quota = 0; // 0: no quota of its own
    bool operator==(const MarkingTask &other) const = default;
};

// A change to a task list, a subject's teachers or the group quantities:
// done, refused with the reason (nothing changed), or failed in the store.
struct TaskChange
{
    enum class Result { Done, Refused, Failed };
    Result result = Result::Failed;
    QString reason;
    int count = 0; // rows stored or removed
};

// The task check of one question group.
struct GroupTaskFigures
{
    QString subject;
    QString group;
    int assigned = 0; // the quotas of its markers, added up (no quota: not counted)
    int accounts = 0; // accounts marking it (arbitrators not counted)
    int papers = 0;
    bool operator==(const GroupTaskFigures &other) const = default;
};

// An account marking or arbitrating a group, for the task check.
struct GroupMarkerDetail
{
    QString account;
    QString school;
    QString subject;
    QString grade;
    int quota = 0; // 0: none
    bool operator==(const GroupMarkerDetail &other) const = default;
};

// A group of a subject with its papers, markers and per-marker quantity.
struct GroupQuantity
{
    QString group;
    int papers = 0;
    int markers = 0;
    int quantity = 0; // 0: no limit
    bool operator==(const GroupQuantity &other) const = default;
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

    // The project's tasks by subject, group and account.
    virtual std::optional<QList<MarkingTask>> tasks(const QString &project) = 0;
    // Adds the tasks of the list and changes those it names again (flag
    // and quota); tasks it does not name stay, so a save or an import never
    // removes one: only a reset does. Refused whole, naming the row, when an
    // account is not a marker account, a subject is not one of the
    // project's, or a row repeats an account and group.
    virtual TaskChange saveTasks(const QString &project, const QList<MarkingTask> &tasks) = 0;
    // Removes the tasks of the project, or of one subject of it when subject
    // is not empty; count says how many went.
    virtual TaskChange resetTasks(const QString &project, const QString &subject) = 0;
    // Every question group of the project with its figures, by subject in
    // the project's order, then group.
    virtual std::optional<QList<GroupTaskFigures>> taskCheck(const QString &project) = 0;
    // The accounts assigned to a group, markers first, by name.
    virtual std::optional<QList<GroupMarkerDetail>> groupMarkerDetails(
        const QString &project, const QString &subject, const QString &group)
        = 0;

    // The teachers of a whole subject, in the order saved.
    virtual std::optional<QStringList> subjectMarkers(const QString &project, const QString &subject) = 0;
    virtual MarkerListChange replaceSubjectMarkers(
        const QString &project, const QString &subject, const QStringList &markers)
        = 0;

    // The subject's groups with papers, markers and stored quantity.
    virtual std::optional<QList<GroupQuantity>> groupQuantities(const QString &project, const QString &subject) = 0;
    // Stores the per-marker quantities of groups of the subject; refused
    // whole, naming it, when a group is not one of the subject's.
    virtual TaskChange saveGroupQuantities(
        const QString &project, const QString &subject, const QList<QPair<QString, int>> &quantities)
        = 0;

    // New marker accounts (each with its password hash) and a task for each
    // in the group, all in one transaction. Duplicate, with *takenName, when
    // a login is taken or repeats.
    virtual AddResult addGroupAccounts(const QList<QPair<TeacherRecord, QString>> &accounts,
        const QString &project, const QString &subject, const QString &group, QString *takenName)
        = 0;
};

} // namespace moheng::server
