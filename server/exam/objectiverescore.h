#pragma once
// Re-scoring the objective answers of every sheet of a subject from the keys
// on its saved template pages (both sides) and its optional-mark repair
// decision, after a template save, a template import or a repair decision.
//
// A re-score runs in slices of sheets, each slice's changed scores written in
// one short transaction, so that a subject of 100,000 sheets never holds the
// server's event thread or the database's write lock for long: the server
// runs one slice per turn of its event loop (exam/objectiverescorer.h), the
// import command all slices in a row. The keys are read once, when the
// re-score starts; a change meanwhile asks for another re-score after it.
// While one runs, some sheets already have the new scores and the rest the
// old; the audit row and the end of the pending mark are written together
// when the last slice is done, so a server stopped half way re-scores the
// subject again when it starts.

#include "server/exam/objectivescoring.h"
#include "server/protocol/xuanzuorepairfields.h"
#include "server/storage/sheetstore.h"

#include <QString>

#include <optional>

namespace moheng::server {

struct RescoreOutcome
{
    bool ok = false;
    int sheets = 0; // sheets scored
    int changed = 0; // examinees whose score changed
};

// The optional question groups on a subject's saved templates (both sides,
// in page order). Empty optional when a page could not be read.
std::optional<QList<OptionalGroup>> subjectOptionalGroups(
    SheetStore &store, const QString &project, const QString &subject);

// The stored repair decision of a subject as the scoring applies it: none
// when there is none, or when it no longer fits the subject's groups (a
// group renamed since); a stored decision that does not fit is logged.
std::optional<RepairDecision> subjectRepair(
    SheetStore &store, const QString &project, const QString &subject, const QList<OptionalGroup> &groups);

QString repairKindWord(RepairKind kind); // "one", "many"

class RescoreJob
{
public:
    RescoreJob(SheetStore &store, QString project, QString subject, QString changedBy);
    // Reads keys, groups and decision. False when they cannot be read.
    bool start();
    enum class Step { More, Done, Failed };
    // Scores the next slice of sheets.
    Step step(int sliceSheets);
    RescoreOutcome outcome() const { return m_outcome; }
    const QString &project() const { return m_project; }
    const QString &subject() const { return m_subject; }

private:
    SheetStore &m_store;
    QString m_project, m_subject, m_changedBy;
    QList<ScoringBlock> m_blocks;
    QList<OptionalGroup> m_groups;
    std::optional<RepairDecision> m_decision;
    QString m_keys; // what the audit records
    qint64 m_generation = 0;
    qint64 m_lastId = 0;
    RescoreOutcome m_outcome;
};

constexpr int RescoreSliceSheets = 500;

// The whole re-score at once (the import command, tests): every slice in a row.
RescoreOutcome rescoreSubject(
    SheetStore &store, const QString &project, const QString &subject, const QString &changedBy);

} // namespace moheng::server
