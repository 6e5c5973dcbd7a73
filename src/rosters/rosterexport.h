#pragma once
// The whole examinee roster written to a workbook: one sheet "学生名单", the
// header row "考号 姓名 学校 班级 文理 考场 座号", one row an examinee, the
// track as its export text, columns and rows fitted.

#include "core/rosterstream.h"

#include <QList>
#include <QString>

namespace rosters {

// The file actually written for the chosen path: its folder and base name
// with ".xls" when the chosen extension is "xls" in any letter case
// (Excel 97-2003), otherwise ".xlsx".
QString exportPath(const QString &chosen);
bool isXlsPath(const QString &path);

// Writes through a temporary file, so a failure leaves nothing half-written.
// False with error when the file was not written.
bool writeRosterExport(const QList<moheng::RosterRecord> &records, const QString &path, QString *error);

} // namespace rosters
