/*
 * Parses the optional-question mappings of question-group records and the repair decisions sent
 * for sheets with missing marks. optionalGroup reads "<question;mark>" pairs into an
 * OptionalGroup. decodeRepairItems splits the request text with items and checks each item against
 * those groups according to the repair kind. encodeRepairItems writes a decision back in the same
 * item form. The functions are pure and keep no state between calls.
 */
#include "server/protocol/xuanzuorepairfields.h"

#include <QRegularExpression>
#include <QSet>

namespace moheng::server {

namespace {

// Items are "<" ... ">" back to back; anything between or after them, or an
// item holding another "<", is not an item list.
std::optional<QStringList> items(const QString &text)
{
    // Only the whole text is trimmed, so spaces between items are refused, and all-blank text
    // gives an empty list. An item may be empty ("<>").
    QStringList out;
    qsizetype at = 0;
    const QString trimmed = text.trimmed();
    while (at < trimmed.size()) {
        if (trimmed.at(at) != QLatin1Char('<'))
            return std::nullopt;
        // Searching from the '<' itself is harmless, since that character cannot be '>'.
        const qsizetype end = trimmed.indexOf(QLatin1Char('>'), at);
        if (end < 0)
            return std::nullopt;
        const QString item = trimmed.mid(at + 1, end - at - 1);
        if (item.contains(QLatin1Char('<')))
            return std::nullopt;
        out << item;
        at = end + 1;
    }
    return out;
}

} // namespace

// Questions come in mapping order; a question listed twice appears twice.
QStringList OptionalGroup::questions() const
{
    QStringList out;
    for (const auto &pair : marks)
        out << pair.first;
    return out;
}

// Returns the mark of the first pair for the question, or an empty string when the group does not
// hold it.
QString OptionalGroup::markOf(const QString &question) const
{
    for (const auto &pair : marks) {
        if (pair.first == question)
            return pair.second;
    }
    return {};
}

// Each half of a pair must be non-empty and free of '<', '>' and ';'. Text that does not form a
// pair is skipped by globalMatch instead of failing the mapping. For "<22;a><23;b>" the marks are
// (22,A) and (23,B). The group gets its trimmed name only when at least one pair was read;
// otherwise the name stays empty.
OptionalGroup optionalGroup(const QString &name, const QString &mapping)
{
    static const QRegularExpression pair(QStringLiteral("<([^<>;]+);([^<>;]+)>"));
    OptionalGroup group;
    for (auto it = pair.globalMatch(mapping); it.hasNext();) {
        const auto match = it.next();
        group.marks << qMakePair(match.captured(1).trimmed(), match.captured(2).trimmed().toUpper());
    }
    if (!group.marks.isEmpty())
        group.name = name.trimmed();
    else
        group.marks.clear();
    return group;
}

// Checks run in a fixed order: item syntax, at least one item, then that the subject has groups,
// and only then the kind's own rules. The first failure found is the one reported.
BodyResult<RepairDecision> decodeRepairItems(
    RepairKind kind, const QString &text, const QList<OptionalGroup> &groups)
{
    using Result = BodyResult<RepairDecision>;
    const auto list = items(text);
    if (!list)
        return Result::refused(QStringLiteral("处理内容不对"));
    if (list->isEmpty())
        return Result::refused(QStringLiteral("没有需要处理的选做题"));
    if (groups.isEmpty())
        return Result::refused(QStringLiteral("该科目没有选做题"));
    RepairDecision decision;
    decision.kind = kind;
    // Each item must be "group;question" with exactly one ';'. For "<[22][23];23>" with a group
    // [22][23] holding questions 22 and 23, the choice is ([22][23], 23). Groups not named in the
    // request are left out of the decision.
    if (kind == RepairKind::OneOfMany) {
        QSet<QString> seen;
        for (const QString &item : *list) {
            const QStringList parts = item.split(QLatin1Char(';'));
            if (parts.size() != 2)
                return Result::refused(QStringLiteral("处理内容不对: <%1>").arg(item));
            const QString name = parts.at(0).trimmed(), question = parts.at(1).trimmed();
            const auto group = std::find_if(
                groups.begin(), groups.end(), [&name](const OptionalGroup &g) { return g.name == name; });
            if (group == groups.end())
                return Result::refused(QStringLiteral("没有选做题%1").arg(name));
            if (!group->questions().contains(question))
                return Result::refused(QStringLiteral("选做题%1没有第%2题").arg(name, question));
            // The duplicate check follows the existence checks, so a repeated group with a bad
            // question reports the question first.
            if (seen.contains(name))
                return Result::refused(QStringLiteral("选做题%1出现了两次").arg(name));
            seen.insert(name);
            decision.choices << qMakePair(name, question);
        }
        return {decision, {}};
    }
    // Many-of-many requires every group to hold exactly one question; one larger group refuses the
    // request before any item is read.
    for (const OptionalGroup &group : groups) {
        if (group.marks.size() != 1)
            return Result::refused(QStringLiteral("选做题%1不是多选多的选做题").arg(group.name));
    }
    for (const QString &item : *list) {
        const QString question = item.trimmed();
        const bool known = std::any_of(groups.begin(), groups.end(),
            [&question](const OptionalGroup &g) { return g.questions().contains(question); });
        if (!known)
            return Result::refused(QStringLiteral("没有选做题%1").arg(question.isEmpty() ? item : question));
        if (decision.priority.contains(question))
            return Result::refused(QStringLiteral("第%1题出现了两次").arg(question));
        decision.priority << question;
    }
    // The count must stay below the number of groups. With three single-question groups,
    // "<22><23>" gives priority 22, 23 (2 < 3). "<22><23><24>" is refused.
    if (decision.priority.size() >= groups.size())
        return Result::refused(QStringLiteral("多选多的题数应少于选做题数%1").arg(groups.size()));
    return {decision, {}};
}

// Nothing is escaped, so the output reads back through decodeRepairItems only for values that
// passed it; only the list of the decision's kind is written.
QString encodeRepairItems(const RepairDecision &decision)
{
    QString out;
    if (decision.kind == RepairKind::OneOfMany) {
        for (const auto &choice : decision.choices)
            out += QLatin1Char('<') + choice.first + QLatin1Char(';') + choice.second + QLatin1Char('>');
    } else {
        for (const QString &question : decision.priority)
            out += QLatin1Char('<') + question + QLatin1Char('>');
    }
    return out;
}

} // namespace moheng::server
