#pragma once
// Scores: what the end of an exam needs. Marking switched on and off per
// question group, the uploaded sheets counted and deleted by school and
// stream, the raw material of the score computation (sheets with their
// objective scores, the marks of every question group), the subject settings
// and splits the score statistics window keeps, the score files the server
// generates, and the pass-line settings. See server/docs/score-files.md.

#include "server/storage/storearea.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace moheng::server {

// A question group of a subject as 阅卷控制 lists it.
struct GroupMarkingState
{
    QString name;
    bool stopped = false;
};

// Uploaded sheets of a subject per school of the project's grade: in all,
// of the liberal-arts stream (track 2) and of the science stream (track 1).
struct SchoolUploads
{
    QString school;
    int all = 0;
    int arts = 0;
    int science = 0;
};

enum class SheetStream { All, Arts, Science };

// A sheet as the score computation reads it.
struct ScoreSheet
{
    qint64 sheetId = 0;
    QString examNumber;
    bool absent = false; // state "absent"
    QString choices;
    QString optionalMark;
    std::optional<double> objective; // exam_objective_scores
};

// One mark: the sheet it is on, the question group, the pass (1, 2, 3) and
// its value.
struct ScoreMark
{
    qint64 sheetId = 0;
    qint64 groupId = 0;
    int pass = 1;
    double value = 0;
};

// A question group as the score computation reads it, in template order.
struct ScoreGroup
{
    qint64 id = 0;
    QString name;
    double maxScore = 0;
};

// Full marks, excellent mark, pass mark and weight as texts; empty where the
// administrator set nothing.
struct SubjectSettings
{
    QString fullMarks;
    QString excellent;
    QString pass;
    QString weight;
};

// One new subject of a split: its name and the questions it takes, as the
// split dialog names them.
struct SplitPart
{
    QString name;
    QStringList items;
};

struct SubjectSplit
{
    QString subject;
    QList<SplitPart> parts;
};

struct PassLineSettings
{
    QStringList counts; // six texts, science 一本 二本 三本 then liberal arts
    QStringList scores; // the same
};

class ScoreStore : public virtual StoreArea
{
public:
    // --- marking control ------------------------------------------------
    virtual std::optional<QList<GroupMarkingState>> markingStates(
        const QString &project, const QString &subject)
        = 0;
    // Stops or starts one group (group named) or every group of the subject
    // (group empty); the number of groups changed.
    virtual std::optional<int> setMarkingStopped(
        const QString &project, const QString &subject, const QString &group, bool stopped)
        = 0;

    // --- uploaded sheets --------------------------------------------------
    virtual std::optional<QList<SchoolUploads>> uploadsBySchool(
        const QString &project, const QString &grade, const QString &subject)
        = 0;
    // Deletes the uploaded sheets of a school (stream All: every track) or
    // of one examinee (school empty, examNumber given) with their regions,
    // marks, holds, queue entries, exceptions and objective scores, and
    // brings the groups' counters up to date, in one transaction. The number
    // of sheets deleted.
    virtual std::optional<int> deleteSheets(const QString &project, const QString &grade,
        const QString &subject, const QString &school, SheetStream stream, const QString &examNumber)
        = 0;

    // --- the score computation's material ---------------------------------
    virtual std::optional<QList<ScoreSheet>> scoreSheets(const QString &project, const QString &subject) = 0;
    virtual std::optional<QList<ScoreGroup>> scoreGroups(const QString &project, const QString &subject) = 0;
    virtual std::optional<QList<ScoreMark>> scoreMarks(const QString &project, const QString &subject) = 0;

    // --- subject settings, splits, arrangement ---------------------------
    virtual std::optional<SubjectSettings> subjectSettings(const QString &project, const QString &subject)
        = 0;
    virtual bool saveSubjectSettings(
        const QString &project, const QString &subject, const SubjectSettings &settings)
        = 0;
    virtual std::optional<QList<SubjectSplit>> subjectSplits(const QString &project) = 0;
    // Replaces the split of one subject (no parts: the subject is whole).
    virtual bool saveSubjectSplit(const QString &project, const SubjectSplit &split) = 0;
    virtual std::optional<QString> arrangement(const QString &project) = 0;
    virtual bool saveArrangement(const QString &project, const QString &arrangement) = 0;

    // --- score files --------------------------------------------------------
    virtual std::optional<QStringList> scoreFileNames(const QString &project) = 0;
    // Empty inner optional when there is no such file.
    virtual std::optional<std::optional<QByteArray>> scoreFile(const QString &project, const QString &name)
        = 0;
    // Stores the files, replacing those of the same names, in one transaction.
    virtual bool saveScoreFiles(const QString &project, const QList<QPair<QString, QByteArray>> &files) = 0;
    // Deletes the named files (all when names is empty); the number deleted.
    virtual std::optional<int> deleteScoreFiles(const QString &project, const QStringList &names) = 0;

    // --- pass lines -------------------------------------------------------
    virtual std::optional<PassLineSettings> passLineSettings(const QString &project) = 0;
    // Saves the counts (byScore false) or the scores; the other six stay.
    virtual bool savePassLineSettings(const QString &project, bool byScore, const QStringList &values) = 0;
};

} // namespace moheng::server
