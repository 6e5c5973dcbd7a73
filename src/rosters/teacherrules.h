#pragma once
// The rules of the teacher roster import, without widgets: reading an
// account sheet, the series generator, the checks before an upload and the
// upload body. Tested by tables in tests/rosters.

#include "rosters/rosterrules.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace rosters {

enum TeacherColumn {
    LoginColumn = 0,
    FullNameColumn,
    SubjectColumn,
    TeacherSchoolColumn,
    GradeColumn,
    PasswordColumn,
    TeacherColumnCount
};
const QStringList &teacherCaptions();

// The first sheet: all six headers, 密码 included; rows with a blank login
// are left out; values as they stand.
SheetRead readTeacherFirstSheet(const moheng::workbook::XlsWorksheet &sheet);
// Another sheet: the five headers without 密码; every data row, 密码 empty.
SheetRead readTeacherOtherSheet(const moheng::workbook::XlsWorksheet &sheet);

// count rows: login prefix + middle + k (two digits at least below 100
// rows, three otherwise), the same name, subject, school and grade, no
// password. Empty when prefix, name, subject, school or grade is blank.
QList<QStringList> generateTeachers(const QString &prefix, const QString &middle, int count,
    const QString &name, const QString &subject, const QString &school, const QString &grade);

RowProblem checkTeacherRows(const QList<QStringList> &rows);

// The upload body, GBK: "<login;name;subject;school;grade;password>" per row,
// values trimmed. A password outside 6 to 10 GBK bytes is sent empty, which
// the server reads as its own default password: the client holds no
// password of its own to send.
QByteArray teacherBody(const QList<QStringList> &rows);

// The sample "教师名单样表", in the format the extension of path says.
bool writeTeacherSample(const QString &path, QString *error);

} // namespace rosters
