#pragma once
// The rules of the question-group dialog (题组设定) and its two small dialogs
// (分步设定, 选做题设定), without widgets: the checks of "确定", the step
// breakdown and the optional-question mapping built from their grids, the
// teacher lists and their moves, and the school menu of the teacher lists.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace moheng {

// What the question-group dialog holds when "确定" is pressed.
struct TizuEntry
{
    QString name;
    QString maxScore;
    QString step;
    bool optional = false; // 选做题
    bool doubleMarking = false; // 双评
    QString gap; // 分差超过
};

struct TizuCheck
{
    QString message; // empty: accepted
    // The step as it is to be shown and kept: "0" when it does not divide
    // the full marks.
    QString step;
    bool ok() const { return message.isEmpty(); }
};

namespace tizurules {

// The checks of "确定" in order; the first failing one gives its message.
TizuCheck checkEntry(const TizuEntry &entry);
// Characters a group name must not hold; square brackets only when the group
// is not an optional-question group.
bool hasForbiddenNameCharacter(const QString &name, bool optional);
// Whether a text reads as a number (what the full-marks and step boxes take).
bool isNumberText(const QString &text);
// The box rule: after a change, text that is not a number loses its last
// character (an empty text stays).
QString numberBoxText(const QString &text);
// True when text fits the group name's slot in the record (66 GBK bytes).
bool nameFits(const QString &text);

// {step:score} pairs of a step breakdown, in order.
QList<QPair<QString, QString>> stepPairs(const QString &details);
// <question;mark> pairs of an optional-question mapping, in order.
QList<QPair<QString, QString>> optionalPairs(const QString &mapping);

struct StepResult
{
    QString message; // empty: accepted
    QString details; // empty for fewer than two rows
    QString total; // the sum of the scores as a decimal number
    int count = 0;
};
// "保存" of 分步设定 over the grid's rows (number, score); a cell never filled
// is a null string.
StepResult steps(const QList<QPair<QString, QString>> &rows);

struct OptionalResult
{
    QString message;
    QString name; // [22][23]
    QString mapping; // <22;A><23;B>
};
// "保存" of 选做题设定 over the grid's rows (question, scanned mark).
OptionalResult optionalQuestions(const QList<QPair<QString, QString>> &rows);

// Names of a teacher list reply body: split at "&", the last name trimmed,
// blank names dropped.
QStringList teacherNames(const QString &body);

struct TeacherLists
{
    QStringList all; // left
    QStringList markers; // right
};
// The group-teachers reply: the right list takes the names only when it is
// empty; every name of the right list then leaves the left one.
void applyGroupTeachers(TeacherLists &lists, const QStringList &names);

struct ListMove
{
    QStringList source;
    QStringList target; // equals source for a move within one list
    int selectRow = -1; // the entry at the drop position afterwards
};
// Drags the entries at rows of source onto the entry at dropRow of target
// (-1: dropped on empty space, appended): they go before that entry in their
// former order and leave source. sameList: source and target are one list.
ListMove moveEntries(
    const QStringList &source, QList<int> rows, const QStringList &target, int dropRow, bool sameList);

struct SchoolMenu
{
    struct Grade
    {
        QString name;
        QStringList subjects;
    };
    QString name;
    QList<Grade> grades;
};
// The school list body: <school name=S><grade name=G><subject>X</subject>...
// </grade>...</school>...; schools with an empty name or content left out.
QList<SchoolMenu> schoolMenu(const QString &body);

} // namespace tizurules
} // namespace moheng
