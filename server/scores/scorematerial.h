#pragma once
// Reads what the score computation needs from the store: the project (its
// grade and subjects), the examinees of its grade, and per subject the
// question groups, the objective blocks of the saved template pages, the
// sheets with their objective scores, the marks, the settings and the split.

#include "server/scores/scorecomputation.h"
#include "server/storage/liststore.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace moheng::server {

class ListStore;
class RosterStore;
class ScoreStore;
class SheetStore;

struct ScoreStores
{
    ListStore &lists;
    RosterStore &rosters;
    SheetStore &sheets;
    ScoreStore &scores;
};

// The project by its bare name; empty inner optional when there is none.
std::optional<std::optional<ProjectRecord>> findProject(ListStore &lists, const QString &bareName);
QStringList projectSubjects(const ProjectRecord &project);

// The objective blocks of a subject's saved template pages (front, then
// back), named "first-last" by their question numbers.
std::optional<QList<ScoreBlock>> subjectBlocks(
    SheetStore &sheets, const QString &project, const QString &subject);

// Everything of the subjects named (in that order); withSplits: a split
// subject brings its stored parts. Empty on a store failure, with *error.
std::optional<QList<SubjectMaterial>> readMaterial(ScoreStores &stores, const QString &project,
    const QStringList &subjects, bool withSplits, QString *error);

// Reads and computes in one go; the examinees are those of the project's
// grade.
std::optional<ScoreTable> computeProject(ScoreStores &stores, const ProjectRecord &project,
    const ScoreArrangement &arrangement, bool withSplits, bool roundTotals, QString *error);

} // namespace moheng::server
