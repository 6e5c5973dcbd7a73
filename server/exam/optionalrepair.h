#pragma once
// Applying the optional-question mark repair to a sheet (see
// server/docs/objective-scoring.md, "Optional-question marks").
//
// A sheet's optional mark text holds the marks filled in its optional area,
// one letter each ("A", or "AC" for two groups or a 多选多 answer); a group's
// mark is on the sheet when the text contains it. A sheet lacks its mark
// for a group when none of the group's marks is on it. The repair decision
// adds marks to such sheets before scoring:
//  - 多选一: for every decided group the sheet has no mark of, the mark of
//    the decided question;
//  - 多选多 (n questions in priority order): a sheet with fewer than n of the
//    groups' marks gets the marks of the priority questions it lacks, in
//    order, until it has n.
// Pure functions, tested by tables.

#include "server/protocol/xuanzuorepairfields.h"

#include <optional>

namespace moheng::server {

bool hasMark(const QString &sheetMarks, const QString &mark);

// The marks a sheet is scored with.
QString effectiveMarks(const QString &sheetMarks, const QList<OptionalGroup> &groups,
    const std::optional<RepairDecision> &decision);

// Whether the sheet lacks a mark the decision would supply (the repair
// applies to it).
bool lacksMark(const QString &sheetMarks, const QList<OptionalGroup> &groups);

} // namespace moheng::server
