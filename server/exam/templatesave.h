#pragma once
// Saving a template page, whoever sends it (the question-group window or
// the import command): the page is read, the question groups are derived
// from it and stored with it in one transaction, or the whole save is
// refused with a reason in Chinese and nothing changes. The summary counts
// the objective questions and question groups of both sides with their
// full marks, as the window's success message shows them.

#include "server/protocol/templatepage.h"
#include "server/storage/sheetstore.h"

#include <QByteArray>
#include <QString>

namespace moheng::server {

struct TemplateSummary
{
    int objectiveCount = 0;
    double objectiveMarks = 0;
    int subjectiveCount = 0;
    double subjectiveMarks = 0;
};

struct TemplateSaveOutcome
{
    bool saved = false;
    QString refusal; // when not saved: why, for the window
    TemplateSummary summary;
    QList<GroupPlacement> toCut; // groups new or moved: their sheets need cutting
};

QList<DerivedGroup> deriveGroups(
    const TemplatePage &page, const QString &project, const QString &subject, PageSide side);

// What a save from a client may change, by the server switches of the
// client's session.
struct TemplateSaveRules
{
    // Server switch 1 (禁止删除小题): a question group that stays on the page
    // may not lose a step ("小题") of its breakdown, nor the breakdown.
    bool keepSubQuestions = false;
};

// The groups of stored that are still on page (by name) and lose a step of
// their breakdown (a step number of {step:score} no longer there), in the
// stored page's order.
QStringList groupsLosingSubQuestions(const TemplatePage &stored, const TemplatePage &page);

TemplateSaveOutcome saveTemplatePage(SheetStore &store, const QString &project, const QString &subject,
    PageSide side, const QByteArray &page, const TemplateSaveRules &rules = {});

// Cuts the subject's sheets for groups at once, slice by slice (for the
// import command and the demo, where nobody is marking). False with *error
// on a failure of the store.
bool cutSheetsNow(SheetStore &store, const QString &project, const QString &subject,
    const QList<GroupPlacement> &groups, QString *error = nullptr);

} // namespace moheng::server
