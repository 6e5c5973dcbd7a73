#pragma once
// The rules of the answer-sheet windows apart from their widgets: when a
// search may be sent, the names proposed for saved images, and the records
// of the statistics and exceptional-sheet replies read into rows. Pure.

#include <QList>
#include <QString>
#include <QStringList>

namespace moheng::sheets {

// Exam number, project and subject trimmed; the exam number has at least 3
// characters and project and subject are not empty.
bool searchAllowed(const QString &examNumber, const QString &project, const QString &subject);

// The project of the marking tree (named without the grade) that a project
// chosen from the project list (named with it, "name(grade)") is; chosen
// itself when the tree has it, empty when it has neither.
QString treeProjectOf(const QString &chosen, const QStringList &treeProjects);

// exam "_" subject "_" side ".jpg".
QString proposedImageName(const QString &examNumber, const QString &subject, const QString &side);
// A chosen name whose extension is not exactly ".jpg" gets it: an existing
// extension is replaced ("a.JPG" -> "a.jpg"), none is added.
QString withJpgExtension(const QString &chosen);

// A name the server gave (a sheet's file name) used as a plain name only:
// no folder part, nothing that climbs out ("..", drive letters), not empty.
bool isPlainFileName(const QString &name);

// A school or class of the upload statistics; 未上传 is computed on whole
// numbers.
struct UploadRow
{
    QString name;
    qint64 total = 0;
    qint64 uploaded = 0;
    qint64 missing() const { return total - uploaded; }
    bool operator==(const UploadRow &other) const = default;
};
// "<TAG name=S><allsj>T</allsj><haveupload>U</haveupload></TAG>" records;
// counts that are no whole numbers read as 0.
QList<UploadRow> parseUploadRows(const QString &text, const QString &tag);
// The school whose 未上传 counts the "复制" workbook takes: more than 0 and
// at least the threshold, largest first.
QList<UploadRow> rowsToCopy(const QList<UploadRow> &rows, qint64 threshold);

struct SummaryTable
{
    QStringList schools;
    QStringList subjects;
    QList<QStringList> rows; // the k-th row belongs to the k-th school
    bool operator==(const SummaryTable &other) const = default;
};
SummaryTable parseSummary(const QString &text);

// "<s>exam:count:subjects:name:school:class:room:seat</s>"; records with
// another number of fields or a count that is no number are skipped.
struct MissingRecord
{
    QString examNumber;
    int count = 0;
    QString subjects, name, school, className, room, seat;
    bool operator==(const MissingRecord &other) const = default;
};
QList<MissingRecord> parseMissingRecords(const QString &text);

struct AbsentRow
{
    QString examNumber, objective, subjective, front, back;
    bool operator==(const AbsentRow &other) const = default;
};
QList<AbsentRow> parseAbsentRows(const QString &text);

struct ExceptionalRow
{
    QString examNumber, front, back, group, page;
    bool operator==(const ExceptionalRow &other) const = default;
};
// "<sj>K;F;B;G;P</sj>"; a record without five parts is skipped.
QList<ExceptionalRow> parseExceptionalRows(const QString &text);

} // namespace moheng::sheets
