#pragma once
// The optional-question mark repair (选做填涂缺失处理): the optional groups of
// a subject as the repair window lists them, and the decisions it sends.
//
//   "setting&processXuanzuoEmpty&P&S&<group;question>..."   多选一: per group,
//       the question its sheets without a mark are credited to;
//   "setting&processDuoXuanzuo&P&S&<question>..."            多选多: the
//       questions in priority order; their number is how many count.
//
// A decision names only groups and questions that exist on the subject's
// templates; anything else is refused with a reason in Chinese. Pure
// functions: no storage, no sockets.

#include "server/protocol/adminbodies.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace moheng::server {

// An optional question group of a template: its name ([22][23]) and, per
// question, the scanned mark that stands for it (<22;A><23;B> in the group's
// record).
struct OptionalGroup
{
    QString name;
    QList<QPair<QString, QString>> marks; // question, mark (upper case)
    QStringList questions() const;
    QString markOf(const QString &question) const;
    bool operator==(const OptionalGroup &) const = default;
};

// The group of a question-group record's name and optional mapping; empty
// name when the group is not an optional one (no mapping, or a mapping that
// does not read).
OptionalGroup optionalGroup(const QString &name, const QString &mapping);

enum class RepairKind { OneOfMany, ManyOfMany };

struct RepairDecision
{
    RepairKind kind = RepairKind::OneOfMany;
    QList<QPair<QString, QString>> choices; // 多选一: group name, question
    QStringList priority; // 多选多: questions, first counts first
    bool operator==(const RepairDecision &) const = default;
};

// The items of a repair request, checked against the subject's groups.
// 多选一: every group at most once, the question one of that group's.
// 多选多: only when every group holds one question; each question at most
// once, fewer than the groups. At least one item either way.
BodyResult<RepairDecision> decodeRepairItems(
    RepairKind kind, const QString &items, const QList<OptionalGroup> &groups);

// The items as the request writes them (and as a decision is stored).
QString encodeRepairItems(const RepairDecision &decision);

} // namespace moheng::server
