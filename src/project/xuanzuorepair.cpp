/*
 * Widget-free helpers for the optional-question repair window. They parse the server's group list,
 * decide the page from it, work out which questions a priority row may still offer, build the
 * request items from the choices, and read the reply to a process request.
 */
#include "project/xuanzuorepair.h"

#include "project/answerkeyrows.h"

#include <QRegularExpression>

namespace moheng::xuanzuorepair {

QList<Group> parseGroups(const QString &reply)
{
    // Each element is <(name)(text)> with no parentheses or angle brackets inside either part;
    // anything else in the reply is skipped.
    static const QRegularExpression pattern(QStringLiteral("<\\(([^()<>]*)\\)\\(([^()<>]*)\\)>"));
    QList<Group> groups;
    for (auto it = pattern.globalMatch(reply); it.hasNext();) {
        const auto match = it.next();
        groups << Group{match.captured(1), match.captured(2), LinkedKeys::questionsOf(match.captured(1))};
    }
    return groups;
}

QStringList allQuestions(const QList<Group> &groups)
{
    QStringList all;
    for (const Group &group : groups)
        all += group.questions;
    return all;
}

bool isManyOfMany(const QList<Group> &groups)
{
    // Three groups of one question each give 3 == 3; the single group [22][23] gives 1 against 2.
    return !groups.isEmpty() && groups.size() == allQuestions(groups).size();
}

QStringList offered(const QStringList &all, const QStringList &chosen, int row)
{
    QStringList out;
    for (const QString &question : all) {
        bool taken = false;
        for (int other = 0; other < chosen.size(); ++other)
            taken = taken || (other != row && chosen.at(other) == question);
        if (!taken)
            out << question;
    }
    return out;
}

QString oneOfManyItems(const QList<Group> &groups, const QStringList &chosen)
{
    QString items;
    // The loop stops at the shorter list and skips empty choices, so choosing nothing yields an
    // empty string and the window sends no request.
    for (int row = 0; row < groups.size() && row < chosen.size(); ++row) {
        if (!chosen.at(row).isEmpty())
            items += QLatin1Char('<') + groups.at(row).name + QLatin1Char(';') + chosen.at(row)
                + QLatin1Char('>');
    }
    return items;
}

QString manyOfManyItems(const QStringList &chosen)
{
    QString items;
    for (const QString &question : chosen) {
        if (!question.isEmpty())
            items += QLatin1Char('<') + question + QLatin1Char('>');
    }
    return items;
}

Reply processReply(const QString &reply, bool manyOfMany)
{
    const QString word = manyOfMany ? QStringLiteral("processDuoXuanzuosuccess")
                                    : QStringLiteral("processXuanzuoEmptysuccess");
    // Only an exact match after trimming counts as success.
    return reply.trimmed() == word ? Reply::Success : Reply::Failure;
}

} // namespace moheng::xuanzuorepair
