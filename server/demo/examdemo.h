#pragma once
// The realistic demo exam: a project with 数学 and 语文, question groups of
// every kind the workstation handles (a score step, a step that does not
// divide the maximum, sub-questions, side-by-side blocks, double marking
// with arbitration, smart submit forbidden, a long essay), a paper for every
// examinee in every group, and images that look like scanned handwriting.

#include "server/storage/demoseeding.h"

#include <QList>
#include <QString>

namespace moheng::server {

inline const char *const ExamProject = "2026年高二期末联考";

struct ExamGroupPlan
{
    MarkingGroup group;
    int width = 0, height = 0; // every paper of a group has the same size
    QStringList markers, arbitrators;
};

// The groups with their settings and markers (ids not yet assigned).
QList<ExamGroupPlan> examGroupPlans();

// Renders the images (a pool of distinct ones per group, shared by the
// examinees in turn) and stores every group with its papers in one
// transaction. examinees >= 1.
bool loadExamDemo(SeedableStorage &storage, int examinees, QString *error);

// How many distinct images a group gets for that many examinees.
int examImagePoolSize(int examinees);

} // namespace moheng::server
