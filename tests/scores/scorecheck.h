#pragma once
// What the score tests check a score file against: the workbook as xlrd
// reads it, and the expected scores computed here from the marks and
// objective scores stored in the database (read with the sqlite3 program),
// by the rules of the score files written out again independently.
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace scorecheck {

// {sheet name: rows of cell values}; an empty object with *error set when
// xlrd could not read the file.
QJsonObject readXls(const QString &path, QString *error);

// One sheet as a table: header names to column, rows keyed by exam number.
struct Sheet
{
    QStringList header;
    QMap<QString, QJsonArray> rows; // by the first column
    QVariant value(const QString &examNumber, const QString &column) const;
};
Sheet sheetOf(const QJsonObject &book, const QString &name);

// Per examinee (exam number) and subject: objective score plus the final
// score of each question group (arbitration mark, else the mean of the two
// marks of double marking, else the one mark), from the database alone.
QMap<QString, QMap<QString, double>> expectedSubjectScores(const QString &database, const QString &project);
// Per examinee and question group name of one subject: the final score.
QMap<QString, QMap<QString, double>> expectedGroupScores(
    const QString &database, const QString &project, const QString &subject);
// Per examinee: the objective score of one subject.
QMap<QString, double> expectedObjectiveScores(
    const QString &database, const QString &project, const QString &subject);
// Exam number -> (school, track) from the roster.
QMap<QString, QPair<QString, int>> roster(const QString &database, const QString &grade);

} // namespace scorecheck
