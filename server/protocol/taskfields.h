#pragma once
// The requests of the marking-task windows, read into what they ask for or
// refused with the reason (Chinese: the windows show it). Fields are the
// request line already split on "&"; field 0 is "setting", field 1 the
// operation.
//
//   getRenwuList&P, resetRenwuList&P, getJiaoyanRenwuList&P, InsertRenwulist&P&
//   resetRenwuDanke&P&S, getSubjectUserList&P&S, getSingleSubjectCount&P&S,
//   UpdateSjTzCountList&P&S&aa&bb, getYjTeacherDetail&P&S&G,
//   saveSubjectUserList&P&S&<a><b>...
//
// Block bodies (already decoded from GBK):
//   setting&saving_renwu      [<login><subject><group><flag><quantity>]...
//   setting&UpdateSjTzCount   <group;quantity>...<subject>S</subject>
//   setting&saving_teacher    <login;name;subject;school;grade>...
//                             <renwu><xm>P</xm><km>S</km><tz>G</tz>
//
// Values travel back in tagged replies without escaping, so none may hold
// "<", ">", "[", "]", ";", "&" or a control character. Quantities are whole
// numbers of 0 or more (0: no limit). A body is taken whole or refused whole,
// the first bad row named by its number (counted from 1).
//
// Pure functions: no storage, no sockets.

#include "server/protocol/adminbodies.h"
#include "server/storage/taskstore.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace moheng::server {

constexpr int MaxTaskRows = 20000;
constexpr int MaxAddedAccounts = 30;
constexpr int MaxTaskQuantity = 1000000;

struct TaskProjectRef
{
    QString project; // bare
    QString subject; // empty where the request names none
    QString group; // empty where the request names none
    bool operator==(const TaskProjectRef &other) const = default;
};

struct SubjectMarkerSave
{
    TaskProjectRef subject;
    QStringList markers;
    bool operator==(const SubjectMarkerSave &other) const = default;
};

struct QuantitySave
{
    QString subject;
    QList<QPair<QString, int>> quantities; // group, quantity per marker
    bool operator==(const QuantitySave &other) const = default;
};

struct AddedAccount
{
    QString login;
    QString name;
    QString subject;
    QString school;
    QString grade;
    bool operator==(const AddedAccount &other) const = default;
};

struct AddedAccounts
{
    QList<AddedAccount> accounts;
    TaskProjectRef group; // project, subject and group of the task element
    bool operator==(const AddedAccounts &other) const = default;
};

// A request naming a project (level 1), a project and subject (2) or a
// project, subject and group (3); extra allows the trailing fields some
// windows send (InsertRenwulist's empty one, UpdateSjTzCountList's fillers).
BodyResult<TaskProjectRef> decodeTaskRef(const QStringList &fields, int level, int extra = 0);
BodyResult<SubjectMarkerSave> decodeSubjectMarkerSave(const QStringList &fields);

// A quantity cell: digits only, 0 or more; an empty text is 0.
std::optional<int> taskQuantity(const QString &text);

BodyResult<QList<MarkingTask>> decodeTaskItems(const QString &body);
BodyResult<QuantitySave> decodeQuantityBody(const QString &body);
BodyResult<AddedAccounts> decodeAddedAccounts(const QString &body);

// The replies' encodings of the same data.
QString encodeTaskList(const QList<MarkingTask> &tasks);
QString encodeTaskCheck(const QList<GroupTaskFigures> &figures);
QString encodeMarkerDetails(const QList<GroupMarkerDetail> &details);
QString encodeQuantities(const QList<GroupQuantity> &quantities);

} // namespace moheng::server
