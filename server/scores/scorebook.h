#pragma once
// The score files: workbooks (.xls, written with our BIFF writer, or .xlsx
// where a sheet passes the .xls row limit) built from a computed score table. Their sheets and columns are
// written down in server/docs/score-files.md.

#include "server/scores/scorecomputation.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace moheng::server {

// A built file, or the reason it could not be built. A book with a sheet
// longer than an .xls sheet can hold (65,536 rows with its header) is
// written as .xlsx instead of splitting the sheet: xlsx says so, and the
// file's name takes suffix().
struct BuiltFile
{
    QByteArray data;
    QString error;
    bool xlsx = false;
    bool ok() const { return error.isEmpty(); }
    QString suffix() const { return xlsx ? QStringLiteral(".xlsx") : QStringLiteral(".xls"); }
};

// 总成绩: the total sheet, a sheet per subject with its questions, the
// statistics per subject and per school. rows: the rows to include (empty:
// all), so one school's file is the same book over its examinees.
BuiltFile totalScoreBook(const ScoreTable &table, const std::vector<bool> &rows = {});
// One subject (index into table.subjects) with its questions and its
// statistics; byElectiveClass adds the elective class and statistics per class.
BuiltFile subjectScoreBook(const ScoreTable &table, int subject, bool byElectiveClass);
// The objective questions of one subject.
BuiltFile objectiveScoreBook(const ScoreTable &table, int subject);

// Pass lines of one stream: 一本, 二本, 三本 (NoScore: not reached).
struct StreamLines
{
    QString stream; // "理科", "文科"
    double lines[3] = {NoScore, NoScore, NoScore};
};
// 上线率: the lines and, per school and stream, the examinees at or above
// each line and their share of the school's examinees of the stream.
BuiltFile passLineBook(const ScoreTable &table, const QList<StreamLines> &lines);

// The elective class of an examinee for one of 物理 化学 生物 政治 历史 地理
// (the roster's six elective columns); empty for other subjects.
QString electiveClassOf(const Examinee &examinee, const QString &subject);

// A name made safe as a file name inside an archive or folder: no path
// characters, no control characters, never empty, "." or "..".
QString plainFileName(const QString &name);

} // namespace moheng::server
