#pragma once
// The exam model: answer sheets and question-group templates.
//
// A sheet is one examinee's answer sheet in one subject of a project (keyed
// by project, subject and exam number; the examinee by the project's grade
// and the exam number): the scanned front and back pages as group-4 TIFFs,
// the choices recognised in the objective blocks, the optional-question mark
// and the state. A template page is one side of a subject's sheet as the
// question-group window saves it. The question groups are derived from the
// saved pages and live with marking (mk_groups), each with its page side and
// its rectangles; every sheet is cut at them into the group's papers
// (mk_papers), which marking hands out. A paper once shown or marked keeps
// the image it was shown with, so a mark stays attached to its region.
//
// See server/docs/exam-model.md.

#include "server/storage/markingstore.h"
#include "server/storage/storearea.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace moheng::server {

enum class SheetState { Uploaded, Absent, Exceptional };
enum class PageSide { Front, Back };

QString sideWord(PageSide side); // "front", "back"

struct Sheet
{
    QString project; // the bare project name
    QString subject;
    QString examNumber;
    QByteArray front; // group-4 TIFF, empty when not scanned
    QByteArray back;
    QString choices; // recognised choices, "block:ANSWERS|..." as imported
    QString optionalMark; // the optional-question mark, e.g. "A"
    SheetState state = SheetState::Uploaded;
};

// A question group as derived from a template side, before it is stored.
struct DerivedGroup
{
    MarkingGroup group; // project, subject, name and settings; id and pageKey are the store's
    PageSide side = PageSide::Front;
    QString geometry; // see templatepage.h geometryText
    QByteArray record; // the 876 bytes
};

// A group's place on the sheets, as the cutting needs it.
struct GroupPlacement
{
    qint64 groupId = 0;
    QString project, subject;
    PageSide side = PageSide::Front;
    QString geometry;
};

// One region cut for a group from a sheet, written back if the group is
// still at that place and the paper has not been shown or marked.
struct CutRegion
{
    qint64 groupId = 0;
    QString geometry;
    qint64 sheetId = 0;
    QByteArray image;
};

struct SheetPage
{
    qint64 sheetId = 0;
    QByteArray page; // the side asked for
};

struct TemplateSaveResult
{
    bool refused = false;
    QString reason; // Chinese, for the window
    QList<GroupPlacement> toCut; // groups that are new or moved
};

// A sheet as the objective scoring needs it.
struct ObjectiveSheet
{
    qint64 sheetId = 0;
    QString choices;
    QString optionalMark;
    std::optional<double> stored; // the score stored now (slices only)
};

// The optional-mark repair decision of a subject as stored: "one" (多选一)
// or "many" (多选多) and the request's items.
struct StoredRepair
{
    QString kind;
    QString items;
    QString decidedBy;
};

struct ObjectiveScore
{
    qint64 sheetId = 0;
    double score = 0;
};

class SheetStore : public virtual StoreArea
{
public:
    // The saved page of one side; empty inner optional when none is saved.
    virtual std::optional<std::optional<QByteArray>> templatePage(
        const QString &project, const QString &subject, PageSide side)
        = 0;
    // Stores the page and the groups derived from it, in one transaction.
    // Groups are matched to those stored by name (the page key stays); a
    // stored group of that side missing from groups is dropped. Refused,
    // with nothing changed, when a group that has marks would be dropped or
    // moved, or a name is used on the other side. Empty on failure.
    virtual std::optional<TemplateSaveResult> saveTemplate(const QString &project, const QString &subject,
        PageSide side, const QByteArray &page, const QList<DerivedGroup> &groups)
        = 0;
    // The placed groups of a subject (both sides).
    virtual std::optional<QList<GroupPlacement>> groupPlacements(
        const QString &project, const QString &subject)
        = 0;
    // Adds sheets and the regions cut from them, all or none. Duplicate
    // when an exam number already has a sheet in that project and subject.
    virtual AddResult addSheets(
        const QList<Sheet> &sheets, const QList<CutRegion> &regions, QString *duplicateExamNumber = nullptr)
        = 0;
    virtual std::optional<int> sheetCount(const QString &project, const QString &subject) = 0;
    // Uploaded sheets after afterId, in id order, at most limit, with one side.
    virtual std::optional<QList<SheetPage>> sheetPages(
        const QString &project, const QString &subject, PageSide side, qint64 afterId, int limit)
        = 0;
    virtual std::optional<std::optional<Sheet>> sheet(
        const QString &project, const QString &subject, const QString &examNumber)
        = 0;
    // Writes regions cut off the event thread (see CutRegion); the number
    // written. Committed without waiting for the disk: a crash before the
    // cut's finishCut leaves the group pending, and it is cut again.
    virtual std::optional<int> storeRegions(const QList<CutRegion> &regions) = 0;
    // Groups whose sheets are still to be cut (a save placed or moved them
    // and the cut has not finished), and the end of such a cut: cleared only
    // while the group is still at that place. The end is a durable commit,
    // so the regions written before it are on disk.
    virtual std::optional<QList<GroupPlacement>> pendingCuts() = 0;
    virtual bool finishCut(const GroupPlacement &group) = 0;
    // The optional-question marks scanned for a subject, distinct, in order.
    virtual std::optional<QStringList> optionalMarks(const QString &project, const QString &subject) = 0;
    // The exam number of a paper's sheet; empty when it came from no sheet.
    virtual std::optional<QString> paperExamNumber(qint64 paperId) = 0;

    // --- objective scores (see server/docs/objective-scoring.md) ----------
    // The uploaded sheets of a subject with their choices, in id order.
    virtual std::optional<QList<ObjectiveSheet>> objectiveSheets(const QString &project, const QString &subject) = 0;
    // Stores the scores, in one transaction with an audit row naming who
    // saved which keys and how many examinees' scores changed; the audit row
    // is written only when keys differ from the last recorded ones for the
    // subject. Returns the number of scores that changed (a sheet scored for
    // the first time counts as changed).
    virtual std::optional<int> storeObjectiveScores(const QString &project, const QString &subject,
        const QList<ObjectiveScore> &scores, const QString &changedBy, const QString &keys)
        = 0;
    // Re-scoring in slices, so a large subject never holds the event thread
    // or the write lock for long (see exam/objectiverescorer.h): up to limit
    // uploaded sheets after afterId, in id order, with their stored scores;
    // then the scores that changed, in one short transaction.
    virtual std::optional<QList<ObjectiveSheet>> objectiveSheetSlice(
        const QString &project, const QString &subject, qint64 afterId, int limit)
        = 0;
    virtual bool writeObjectiveScores(const QList<ObjectiveScore> &scores) = 0;
    // A re-score asked for and not yet finished survives a restart: marked
    // before it starts (the generation counts the requests), cleared with
    // the audit row when it ends, unless it was asked for again meanwhile.
    virtual std::optional<qint64> markObjectiveRescore(const QString &project, const QString &subject) = 0;
    virtual std::optional<qint64> objectiveRescoreGeneration(const QString &project, const QString &subject) = 0;
    virtual std::optional<QList<QPair<QString, QString>>> pendingObjectiveRescores() = 0;
    // The end of a re-score: the audit row (written when keys differ from
    // the last recorded ones) and the pending mark of that generation go in
    // one transaction.
    virtual bool finishObjectiveRescore(const QString &project, const QString &subject, qint64 generation,
        const QString &changedBy, const QString &keys, int changed)
        = 0;
    // The optional-mark repair decision of a subject (the latest stored);
    // storing one keeps the earlier ones as history.
    virtual bool storeOptionalRepair(const QString &project, const QString &subject, const StoredRepair &repair)
        = 0;
    virtual std::optional<std::optional<StoredRepair>> optionalRepair(
        const QString &project, const QString &subject)
        = 0;

    // A sheet's objective score; empty inner optional when it has none.
    virtual std::optional<std::optional<double>> objectiveScore(
        const QString &project, const QString &subject, const QString &examNumber)
        = 0;
};

} // namespace moheng::server
