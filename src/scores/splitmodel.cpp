/*
 * Keeps the split dialog's unassigned questions in list, with checked as a parallel list of the
 * same length, and the new subjects built from those questions. readReply rebuilds all three from
 * a server reply. addSubject, dropChecked and remove move entries between list and subjects.
 * splitText and splitResult write out only the subjects that hold questions. Each change to list
 * goes through addToList or paired removeAt calls, which keeps checked aligned. Once remove runs,
 * sorted turns on and every later addition re-sorts the list.
 */
#include "scores/splitmodel.h"

#include "core/gbk.h"

#include <QRegularExpression>

namespace moheng::scores {

namespace {

bool forbidden(const QString &name)
{
    static const QString characters = QStringLiteral("<>*.?:|()[]&;'\"\\/_");
    for (const QChar c : name) {
        if (characters.contains(c))
            return true;
    }
    return false;
}

} // namespace

bool SplitModel::readReply(const QString &reply)
{
    // The check comes before any clearing, so a rejected reply leaves the state untouched.
    if (moheng::gbkLength(reply) <= 20 || !reply.startsWith(QStringLiteral("getXmSubjectTizuSuccess")))
        return false;
    list.clear();
    checked.clear();
    subjects.clear();
    static const QRegularExpression item(QStringLiteral("<(.*?)>"));
    static const QRegularExpression number(QStringLiteral("\\[(\\d+)\\]"));
    const auto between = [&reply](const QString &open, const QString &close) {
        const qsizetype start = reply.indexOf(open);
        const qsizetype end = start < 0 ? -1 : reply.indexOf(close, start);
        // Returns the text between the first open tag and the next close tag; if either is missing
        // it is empty and adds no entries.
        return end < 0 ? QString() : reply.mid(start + open.size(), end - start - open.size());
    };
    for (auto it = item.globalMatch(between(QStringLiteral("[xz]"), QStringLiteral("[/xz]"))); it.hasNext();)
        addToList(QStringLiteral("选择") + it.next().captured(1));
    for (auto it = item.globalMatch(between(QStringLiteral("[zg]"), QStringLiteral("[/zg]")));
         it.hasNext();) {
        const QString text = it.next().captured(1);
        // An item holding "]" adds each bracketed number separately. For example, "<[3][4]>" adds
        // "3" and "4". Other items are added as they are.
        if (text.contains(QLatin1Char(']'))) {
            for (auto n = number.globalMatch(text); n.hasNext();)
                addToList(n.next().captured(1));
        } else {
            addToList(text);
        }
    }
    static const QRegularExpression stored(QStringLiteral("<subject name=(.*?)>(.*?)</subject>"));
    for (auto it = stored.globalMatch(reply); it.hasNext();) {
        const auto match = it.next();
        NewSubject subject{match.captured(1), {}};
        for (auto q = item.globalMatch(match.captured(2)); q.hasNext();) {
            const QString question = q.next().captured(1);
            subject.questions << question;
            // Questions already stored in a subject leave the unassigned list, every equal copy.
            // The loop runs backward so the removals do not skip entries.
            for (qsizetype i = list.size() - 1; i >= 0; --i) {
                if (list.at(i) == question) {
                    list.removeAt(i);
                    checked.removeAt(i);
                }
            }
        }
        subjects << subject;
    }
    return true;
}

bool SplitModel::addSubject(const QString &name, const QString &splitSubject, QString *why)
{
    const QString trimmed = name.trimmed();
    // A name under 4 returns false without touching why.
    if (moheng::gbkLength(trimmed) < 4)
        return false;
    QString problem;
    if (forbidden(trimmed))
        problem = QStringLiteral("科目名称不能含有以下字符: < > * . ? : | ( ) [ ] & ; ' \" \\ / _");
    else if (trimmed == splitSubject)
        problem = QStringLiteral("拆分后的科目不能与原科目同名!");
    // Only the first problem is kept, so forbidden characters win over the split subject's name,
    // which wins over a duplicate.
    for (const NewSubject &subject : std::as_const(subjects)) {
        if (problem.isEmpty() && subject.name == trimmed)
            problem = QStringLiteral("科目“%1”已存在!").arg(trimmed);
    }
    if (!problem.isEmpty()) {
        if (why)
            *why = problem;
        return false;
    }
    subjects << NewSubject{trimmed, {}};
    return true;
}

void SplitModel::dropChecked(int subject)
{
    if (subject < 0 || subject >= subjects.size())
        return;
    // The loop runs backward so removals do not shift entries still to visit. Questions are
    // appended last first: checked entries 1 and 3 add entry 3, then entry 1.
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        if (!checked.value(i))
            continue;
        subjects[subject].questions << list.at(i);
        list.removeAt(i);
        checked.removeAt(i);
    }
}

void SplitModel::remove(int subject, int question)
{
    if (subject < 0 || subject >= subjects.size())
        return;
    NewSubject &target = subjects[subject];
    if (question >= 0) {
        if (question >= target.questions.size())
            return;
        const QString text = target.questions.takeAt(question);
        // sorted is set before addToList, so the question returned to the list goes into its
        // sorted place.
        sorted = true;
        addToList(text);
        return;
    }
    sorted = true;
    // A whole subject gives back all its questions and is then removed, so later subject indices
    // drop by one.
    for (qsizetype q = target.questions.size() - 1; q >= 0; --q)
        addToList(target.questions.at(q));
    subjects.removeAt(subject);
}

void SplitModel::addToList(const QString &entry)
{
    // Until a removal happens, entries are appended unchecked in arrival order.
    if (!sorted) {
        list << entry;
        checked << false;
        return;
    }
    // Sorted: the entry goes in its place, after equal ones.
    qsizetype at = 0;
    // Stepping past entries that compare less or equal places the new entry after any equal ones.
    while (at < list.size() && QString::localeAwareCompare(list.at(at), entry) <= 0)
        ++at;
    list.insert(at, entry);
    checked.insert(at, false);
    // The list sorts itself as a whole once removal switched sorting on.
    QList<std::pair<QString, bool>> pairs;
    for (qsizetype i = 0; i < list.size(); ++i)
        pairs.append({list.at(i), checked.at(i)});
    // The list may hold entries from before sorting began, so the whole list is sorted again. A
    // stable sort of pairs keeps each check mark with its entry and keeps equal entries in order.
    std::stable_sort(pairs.begin(), pairs.end(),
        [](const auto &a, const auto &b) { return QString::localeAwareCompare(a.first, b.first) < 0; });
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        list[i] = pairs.at(i).first;
        checked[i] = pairs.at(i).second;
    }
}

QString SplitModel::splitText() const
{
    QString text;
    for (const NewSubject &subject : subjects) {
        // Subjects without questions are left out, here and in splitResult.
        if (subject.questions.isEmpty())
            continue;
        text += QStringLiteral("<subject name=%1>").arg(subject.name);
        for (const QString &question : subject.questions)
            text += QLatin1Char('<') + question + QLatin1Char('>');
        text += QStringLiteral("</subject>");
    }
    return text;
}

QString SplitModel::splitResult() const
{
    QString text;
    for (const NewSubject &subject : subjects) {
        if (!subject.questions.isEmpty())
            text += QLatin1Char('<') + subject.name + QLatin1Char('>');
    }
    return text;
}

} // namespace moheng::scores
