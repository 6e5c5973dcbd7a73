#pragma once
// The rules of 选做填涂缺失处理 apart from the window: the optional groups of
// the server's list, which page they call for, the questions each row of
// "多选多" may still take, the request items, and how a reply to "处理" is
// read. Checked by tables; the window only wires.

#include <QList>
#include <QString>
#include <QStringList>

namespace moheng::xuanzuorepair {

struct Group
{
    QString name; // bracketed question numbers: [22][23]
    QString text; // not shown
    QStringList questions;
    bool operator==(const Group &) const = default;
};

// Every "<(" name ")(" text ")>" element of the reply.
QList<Group> parseGroups(const QString &reply);
// Every question of every group, in order.
QStringList allQuestions(const QList<Group> &groups);
// "多选多" when every group holds exactly one question.
bool isManyOfMany(const QList<Group> &groups);

// The questions row may take: all, less those chosen in the other rows.
QStringList offered(const QStringList &all, const QStringList &chosen, int row);

// "<" group ";" question ">" per row with a choice, in row order.
QString oneOfManyItems(const QList<Group> &groups, const QStringList &chosen);
// "<" question ">" per row with a choice, in priority order.
QString manyOfManyItems(const QStringList &chosen);

enum class Reply { Success, Failure };
// A reply to "处理": its success word, or a failure (never a list: a reply
// that is not the success word does not mean "nothing to do").
Reply processReply(const QString &reply, bool manyOfMany);

} // namespace moheng::xuanzuorepair
