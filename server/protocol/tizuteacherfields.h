#pragma once
// The teacher-list requests of the question-group dialog (题组设定), read
// into what they ask for or refused with the reason. The fields are the
// request line already split on "&"; field 0 is "setting", field 1 the
// operation.
//
//   getTeacherUserList[&subject]                   marker accounts (of a subject)
//   getTizuUserList&P&S&G, getSchoolSubjectList&P&S&G
//   getSchoolSubjectUserList&school&grade&subject
//   clearTizuUserList&P&S&G&side&                   (the last field empty)
//   saveTizuUserList&P&S&G&side&<a><b>...
//
// A project is named bare or, as the project list shows it, with its grade
// in round brackets ("期末(高二)"); both name the same project, and the
// decoded reference holds the bare name.
//
// The marker run of a save is taken whole or refused whole: every item is
// "<" name ">", nothing stands between or around them, no name is blank,
// holds a bracket or comes twice.
//
// Pure functions: no storage, no sockets.

#include "server/protocol/adminbodies.h"

#include <QString>
#include <QStringList>

namespace moheng::server {

constexpr int MaxGroupMarkers = 2000;
constexpr int MaxTizuFieldLength = 200;

struct TizuGroupRef
{
    QString project;
    QString subject;
    QString group; // may be empty: a group not named yet has no markers
    bool operator==(const TizuGroupRef &other) const = default;
};

struct TizuMarkerSave
{
    TizuGroupRef group;
    QString side; // "front" or "back"
    QStringList markers; // empty for a clear
    bool operator==(const TizuMarkerSave &other) const = default;
};

struct TeacherFilter
{
    QString school;
    QString grade;
    QString subject;
    bool operator==(const TeacherFilter &other) const = default;
};

// getTeacherUserList: the subject, or empty for every marker.
BodyResult<QString> decodeTeacherListRequest(const QStringList &fields);
// getTizuUserList and getSchoolSubjectList.
BodyResult<TizuGroupRef> decodeTizuGroupRequest(const QStringList &fields);
BodyResult<TeacherFilter> decodeSchoolTeachersRequest(const QStringList &fields);
// clearTizuUserList (markers empty) and saveTizuUserList. A save or a clear
// names its group.
BodyResult<TizuMarkerSave> decodeTizuMarkerSave(const QStringList &fields, bool clear);
// The "<a><b>" run of a save; the empty text is the empty list.
BodyResult<QStringList> decodeMarkerRun(const QString &run);

} // namespace moheng::server
