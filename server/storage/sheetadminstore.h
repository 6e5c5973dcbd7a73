#pragma once
// Answer sheets as the administrators look at them after scanning: which
// examinees' sheets have arrived (against the roster of the project's
// grade), the marks given on a sheet's regions, absent examinees whose
// sheets nevertheless carry scores, exceptional sheets and sending their
// groups back, deleting uploaded sheets, and re-marking one region of a
// named sheet. See server/docs/answer-sheets.md.

#include "server/storage/sheetstore.h"
#include "server/storage/storearea.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace moheng::server {

// Examinees counted by a place (a school, or a class of one school).
struct UploadCount
{
    QString name;
    int expected = 0; // examinees of the roster
    int uploaded = 0; // with a sheet in the subject (any state)
};

// track: 0 everybody, 1 or 2 only that stream.
struct UploadFilter
{
    QString project;
    QString subject; // empty: every subject of the project
    int track = 0;
    QString school; // empty: every school
};

// An examinee missing sheets: the subjects without a sheet, in the
// project's subject order.
struct MissingExaminee
{
    QString examNumber, name, school, className, room, seat;
    QStringList missingSubjects;
};

// The whole-project table: uploaded sheets per school and subject.
struct UploadSummary
{
    QStringList schools;
    QStringList subjects;
    QList<QList<int>> uploaded; // [school][subject]
};

// One marked region of a sheet: where its group stands on the page and the
// mark that decides its score.
struct RegionMark
{
    QString groupName;
    QString geometry; // the group's rectangles (templatepage.h geometryText)
    QString score; // decimal text of the final score
    QString annotations; // the deciding mark's records, in region pixels
};

struct SheetScores
{
    std::optional<double> objective;
    double subjective = 0;
    // Per question group in group order: name and score (marked groups only).
    QList<QPair<QString, QString>> groups;
};

struct AbsentWithScore
{
    QString examNumber;
    QString objective; // "" when none
    QString subjective;
};

// An exceptional sheet: its state says so (the scanner's), group and side
// empty; or a marker reported one of its regions (group and the group's side).
struct ExceptionalSheet
{
    QString subject;
    QString examNumber;
    QString group;
    QString side; // "front", "back" or ""
};

// The region of one sheet for one group, for re-marking.
struct RemarkPaper
{
    qint64 paperId = 0;
    QByteArray image;
    QString maxScore;
    QString subQuestions; // "<NAME:MAX>..."
    QString blockHeights;
};

enum class RemarkResult { Saved, NoPaper, Failed };

class SheetAdminStore : public virtual StoreArea
{
public:
    // Per school (filter.school empty) or per class of filter.school.
    virtual std::optional<QList<UploadCount>> uploadCounts(const UploadFilter &filter) = 0;
    // Examinees of the grade (filtered) missing a sheet in the subject, or in
    // any subject of the project when filter.subject is empty.
    virtual std::optional<QList<MissingExaminee>> missingExaminees(const UploadFilter &filter) = 0;
    virtual std::optional<UploadSummary> uploadSummary(const QString &project) = 0;
    // The marked regions of a sheet's side.
    virtual std::optional<QList<RegionMark>> regionMarks(
        const QString &project, const QString &subject, const QString &examNumber, PageSide side)
        = 0;
    virtual std::optional<SheetScores> sheetScores(
        const QString &project, const QString &subject, const QString &examNumber)
        = 0;
    virtual std::optional<QList<AbsentWithScore>> absentWithScores(
        const QString &project, const QString &subject)
        = 0;
    // subject empty: every subject of the project.
    virtual std::optional<QList<ExceptionalSheet>> exceptionalSheets(
        const QString &project, const QString &subject)
        = 0;
    // Sends the groups of the exceptional sheets back for marking: their
    // marks and holds go, the regions are queued again for the first pass,
    // the reports are cleared and the sheets' state becomes uploaded; all in
    // one transaction. The number of regions sent back.
    virtual std::optional<int> sendBackExceptional(const QString &project, const QString &subject) = 0;
    // Deletes uploaded sheets (one examinee's, or a school's examinees of a
    // track) with their regions and every mark, hold and report of them, in
    // one transaction. The number of sheets deleted.
    virtual std::optional<int> deleteSheets(
        const QString &project, const QString &subject, const QString &examNumber)
        = 0;
    virtual std::optional<int> deleteSchoolSheets(
        const QString &project, const QString &subject, const QString &school, int track)
        = 0;
    // The region of a sheet for a group; empty inner optional when none.
    virtual std::optional<std::optional<RemarkPaper>> remarkPaper(
        const QString &project, const QString &subject, const QString &pageKey, const QString &examNumber)
        = 0;
    // Gives the region its new score: the mark that decides it is replaced
    // (the arbitration mark, or both marks of a double-marked region, or the
    // first), or one is given when it had none; the change is recorded in
    // the score audit (scoreaudit.h), all in one transaction.
    virtual RemarkResult remark(qint64 paperId, const QString &score, double scoreValue,
        const QString &annotations, const QString &changedBy)
        = 0;
};

} // namespace moheng::server
