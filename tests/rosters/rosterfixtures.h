#pragma once
// Roster fixtures for the window tests and the import benchmark: a roster of
// examinees as CSV rows (Chinese names, two schools, tracks of every kind)
// and workbooks made from it by LibreOffice, an outside writer.

#include <QList>
#include <QString>
#include <QStringList>

// The header row of a roster sheet, as the sample workbook has it.
QStringList rosterHeader();
// count examinees; row i (from 1) has the exam number 2026000000 + i, the
// school "第一中学" for the first half and "实验中学" for the rest, and the
// name "欧阳明月" at row 1234 only.
QList<QStringList> rosterRows(int count);
// Writes rows (header first) as a UTF-8 CSV file.
bool writeCsv(const QString &path, const QList<QStringList> &rows);
// Converts each CSV file to format ("xls" or "xlsx") beside it with
// LibreOffice; the converted paths, or an empty list when it failed.
QStringList convertWithLibreOffice(const QStringList &csvPaths, const QString &format, QString *error);
