#pragma once
// Independent readers of spreadsheet files for the workbook tests:
// LibreOffice (headless conversion to CSV, one file per sheet) and xlrd.

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace oracle {

bool haveLibreOffice();
bool haveXlrd();

// Starts soffice converting files into outDir, with its own profile so runs
// never share state. convertTo is soffice's --convert-to argument.
std::unique_ptr<QProcess> startConversion(const QStringList &files, const QString &convertTo,
                                          const QString &outDir, const QString &profileDir,
                                          const QStringList &extraArgs = {});
// Waits for a conversion; empty on success, otherwise what went wrong.
QString finishConversion(QProcess &process);

// soffice's --convert-to argument for UTF-8 CSV of every sheet.
QString csvAllSheets();

// A CSV file (comma, double quotes) as rows of fields.
QList<QStringList> readCsv(const QString &path);

// What xlrd reads from path (see xlrd_dump.py); maxRows limits the cells
// listed to the first and last maxRows rows of each sheet.
QJsonObject xlrdDump(const QString &path, int maxRows = -1, QString *error = nullptr);

} // namespace oracle
