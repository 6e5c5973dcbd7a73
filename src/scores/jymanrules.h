#pragma once
// The data processing window's rules: the project tree it reads, the
// project code of an examinee lookup, and what its two reply handlers make
// of a frame (a success, a failure to show, a lookup, or a list).

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace moheng::scores {

// "getxmsubjectsuccess&<xm name="P"><subject name=S>S</subject>...</xm>..."
// as (project, subjects) pairs; empty unless the reply has exactly two fields.
QList<QPair<QString, QStringList>> projectTree(const QString &reply);
// The text inside the last pair of round brackets; empty without any.
QString projectCode(const QString &projectName);

struct ControlReply
{
    enum class Kind { Ignored, Success, Failure, List } kind = Kind::Ignored;
    QString reason;
    QList<QPair<QString, QString>> groups; // name, state
};
ControlReply controlReply(const QString &frame);

struct SchoolRow
{
    QString school;
    QString all, arts, science;
};
struct UploadReply
{
    enum class Kind { Ignored, Deleted, Failure, Lookup, List } kind = Kind::Ignored;
    QString reason;
    bool found = false; // Lookup
    QString examNumber, name, school; // Lookup
    QList<SchoolRow> schools; // List
};
// wanted: the exam number looked up; a lookup finds only that examinee
// (the search also lists numbers and names that merely contain it).
UploadReply uploadReply(const QString &frame, const QString &wanted = QString());

// The stream of a double-clicked column: 全部 "全体", 文科, 理科; the school
// column none.
QString streamOfColumn(int column);

} // namespace moheng::scores
