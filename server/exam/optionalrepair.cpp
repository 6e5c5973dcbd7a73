/*
 * Works out the optional-question marks a sheet is scored with once a repair decision applies.
 * hasMark uses markOnSheet, a case-insensitive containment test, and lacksMark is true when some
 * group has none of its marks on the sheet. effectiveMarks trims and upper-cases the sheet's text
 * and then appends marks. For a one-of-many decision it adds one mark per named group the sheet
 * lacks. Otherwise it adds marks of the priority questions until enough groups are covered.
 */
#include "server/exam/optionalrepair.h"

#include "server/exam/objectivescoring.h"

namespace moheng::server {

bool hasMark(const QString &sheetMarks, const QString &mark)
{
    return markOnSheet(sheetMarks, mark);
}

namespace {

bool hasAnyMark(const QString &sheetMarks, const OptionalGroup &group)
{
    for (const auto &pair : group.marks) {
        if (hasMark(sheetMarks, pair.second))
            return true;
    }
    return false;
}

const OptionalGroup *groupNamed(const QList<OptionalGroup> &groups, const QString &name)
{
    for (const OptionalGroup &group : groups) {
        if (group.name == name)
            return &group;
    }
    return nullptr;
}

// When several groups name the question, the first group in the list supplies its mark.
QString markOfQuestion(const QList<OptionalGroup> &groups, const QString &question)
{
    for (const OptionalGroup &group : groups) {
        const QString mark = group.markOf(question);
        if (!mark.isEmpty())
            return mark;
    }
    return {};
}

} // namespace

bool lacksMark(const QString &sheetMarks, const QList<OptionalGroup> &groups)
{
    return std::any_of(groups.begin(), groups.end(),
        [&sheetMarks](const OptionalGroup &group) { return !hasAnyMark(sheetMarks, group); });
}

QString effectiveMarks(const QString &sheetMarks, const QList<OptionalGroup> &groups,
    const std::optional<RepairDecision> &decision)
{
    QString marks = sheetMarks.trimmed().toUpper();
    if (!decision)
        return marks;
    if (decision->kind == RepairKind::OneOfMany) {
        for (const auto &choice : decision->choices) {
            const OptionalGroup *group = groupNamed(groups, choice.first);
            // A decided group name that matches no group is skipped.
            if (group && !hasAnyMark(marks, *group))
                marks += group->markOf(choice.second);
        }
        return marks;
    }
    // present counts groups with a mark, not letters. With groups X, Y and Z, a priority of [q1,
    // q2] and only X's mark on the sheet, present is 1. The mark of q1 is added unless it is
    // already there, present becomes 2, and the loop stops.
    const qsizetype wanted = decision->priority.size();
    qsizetype present = 0;
    for (const OptionalGroup &group : groups)
        present += hasAnyMark(marks, group) ? 1 : 0;
    for (const QString &question : decision->priority) {
        if (present >= wanted)
            break;
        const QString mark = markOfQuestion(groups, question);
        if (!mark.isEmpty() && !hasMark(marks, mark)) {
            marks += mark;
            ++present;
        }
    }
    return marks;
}

} // namespace moheng::server
