#pragma once
// The examinee window's requests ("setting&GetStudentList&GRADE", search,
// add one, deletes, empty, export), the roster import (the announce
// "setting&InsertStudentNamelist&..." and its block of rows) and the teacher
// import (the block of accounts), read into what they ask for or refused
// with a reason that names the row and the value.
//
// Rows come from spreadsheets and may carry anything. Stored values go out
// again inside tagged replies ("<kh>..</kh>"), inside the export records
// ("[a,b,..]") and inside these bodies, so no value may hold a tag bracket,
// a square bracket, ",", ";", "&" or a control character; a body is taken
// whole or refused whole.
//
// Pure functions: no storage, no sockets.

#include "server/protocol/adminbodies.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace moheng::server {

constexpr int MaxExamNumberLength = 20;
constexpr int MaxExamineeNameLength = 20;
constexpr int MaxRosterValueLength = 40;
constexpr int MaxRosterRows = 200000;
constexpr int MaxTeacherRows = 5000;
constexpr int MinImportPasswordBytes = 6;
constexpr int MaxImportPasswordBytes = 10;

struct RosterSearch
{
    QString grade;
    QString text; // trimmed, not empty
    bool bySchool = false;
    bool operator==(const RosterSearch &) const = default;
};

struct RosterRow
{
    QString examNumber;
    QString name;
    QString school;
    QString className;
    int track = 0;
    QString room;
    QString seat;
    QStringList electives; // six classes: 物理 化学 生物 政治 历史 地理
    bool operator==(const RosterRow &) const = default;
};

struct NewExaminee
{
    QString grade;
    RosterRow row;
    bool operator==(const NewExaminee &) const = default;
};

// A grade and one value of it: the exam number or the school to delete.
struct GradeValue
{
    QString grade;
    QString value;
    bool operator==(const GradeValue &) const = default;
};

struct TeacherRow
{
    QString login;
    QString fullName;
    QString subject;
    QString school;
    QString grade;
    QString password; // empty: the server's default password
    bool operator==(const TeacherRow &) const = default;
};

// Field 2, the grade, of the list, paging, empty and export requests: not
// blank, at most 100 characters, clean. Later fields are not read.
BodyResult<QString> decodeRosterGrade(const QStringList &fields);
// "GetStudentListSearch&GRADE&TEXT[&school]".
BodyResult<RosterSearch> decodeRosterSearch(const QStringList &fields);
// "InsertOneStudent&GRADE&NUMBER&NAME&SCHOOL&CLASS&TRACK TEXT": every value
// trimmed and not empty, the track text one the roster import knows.
BodyResult<NewExaminee> decodeNewExaminee(const QStringList &fields);
// "DelOneStudent&GRADE&NUMBER" and "DelOneSchoolStudent&GRADE&SCHOOL".
BodyResult<GradeValue> decodeRosterDelete(const QStringList &fields);
// "InsertStudentNamelist&GRADE&NUMBER&NAME": the grade the block is for
// (the first row's number and name are only a sample and not read).
BodyResult<QString> decodeRosterAnnounce(const QStringList &fields);

// The roster block: "[<number><name><school><class><track><room><seat>"
// followed by the six elective classes in "<..>", then "]", per row. The
// number is digits with at most one "."; number, name, school and class are
// not empty; the track is 0 to 22.
BodyResult<QList<RosterRow>> decodeRosterBody(const QString &body);
// The teacher block: "<login;name;subject;school;grade;password>" per row.
// The login is 4 to 16 GBK bytes without blanks and is not "admin" in any
// letter case; a password that is not 6 to 10 GBK bytes means the default.
BodyResult<QList<TeacherRow>> decodeTeacherBody(const QString &body);

// The exam-number rule of both the import and the single add.
bool isExamNumber(const QString &text);

} // namespace moheng::server
