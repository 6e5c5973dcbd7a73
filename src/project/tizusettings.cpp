/*
 * Widget-free rules behind the question-group dialog. checkEntry validates the name, full marks,
 * step and double-marking gap in a fixed order and returns the first failing message. steps and
 * optionalQuestions turn grid rows into the {n:s} breakdown with its total, and into the [q] name
 * with its <q;m> mapping; stepPairs and optionalPairs read those formats back. The rest serves the
 * teacher lists: names split from a reply, the group's markers removed from the full list, drag
 * moves within or between the two lists, and the school, grade and subject menu parsed from a
 * tagged reply.
 */
#include "project/tizusettings.h"

#include "core/gbk.h"
#include "core/splitfields.h"
#include "core/taggedtext.h"
#include "core/tizurecord.h"

#include <QRegularExpression>

#include <algorithm>

#include <cmath>

namespace moheng::tizurules {

namespace {

std::optional<double> numberOf(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool isWhole(double value)
{
    // Whole within 1e-9: 2.5 / 0.5 = 5 passes, while 10 / 3 = 3.333... fails.
    return std::fabs(value - std::round(value)) < 1e-9;
}

QString decimal(double value)
{
    // Twelve significant digits hide float noise in sums: 0.1 + 0.2 prints as "0.3".
    return QString::number(value, 'g', 12);
}

QList<QPair<QString, QString>> pairs(const QString &text, const QRegularExpression &pattern)
{
    QList<QPair<QString, QString>> result;
    // The non-greedy captures take each bracketed pair on its own; text between the brackets is
    // skipped.
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        result.append({match.captured(1), match.captured(2)});
    }
    return result;
}

} // namespace

bool hasForbiddenNameCharacter(const QString &name, bool optional)
{
    static const QString always = QStringLiteral("<>*.?|()&;'\"\\/_");
    for (const QChar c : name) {
        if (always.contains(c))
            return true;
        if (!optional && (c == QLatin1Char('[') || c == QLatin1Char(']')))
            return true;
    }
    return false;
}

bool isNumberText(const QString &text)
{
    // numberOf trims, so the explicit space check is what turns down " 5" or "5 ".
    return numberOf(text).has_value() && !text.contains(QLatin1Char(' '));
}

QString numberBoxText(const QString &text)
{
    // Only the last character goes: "12a" becomes "12", but "1a2" becomes "1a", which is still not
    // a number.
    if (text.isEmpty() || isNumberText(text))
        return text;
    return text.left(text.size() - 1);
}

bool nameFits(const QString &text)
{
    return gbkLength(text) <= tizurecord::NameMax;
}

TizuCheck checkEntry(const TizuEntry &entry)
{
    TizuCheck check;
    // The step is returned trimmed even when a later check fails.
    check.step = entry.step.trimmed();
    const QString name = entry.name.trimmed();
    if (name.isEmpty()) {
        check.message = QStringLiteral("请输入试题题号!");
        return check;
    }
    if (hasForbiddenNameCharacter(name, entry.optional)) {
        check.message = QStringLiteral("试题题号发现违法字符!");
        return check;
    }
    if (!nameFits(name)) {
        check.message = QStringLiteral("试题题号过长!");
        return check;
    }
    const QString maxText = entry.maxScore.trimmed();
    const auto maxScore = numberOf(maxText);
    if (maxText.isEmpty() || !maxScore) {
        check.message = QStringLiteral("请输入最大分值!");
        return check;
    }
    // Zero and negative full marks stop here, so the step and gap checks below only see positive
    // full marks.
    if (*maxScore <= 0) {
        check.message = QStringLiteral("分值不能小于等于零!");
        return check;
    }
    // A step of 0, or one that cannot be read, is left as it is.
    if (const auto step = numberOf(check.step); step && *step != 0 && !isWhole(*maxScore / *step))
        check.step = QStringLiteral("0");
    if (entry.doubleMarking) {
        bool gapOk = false;
        const int gap = entry.gap.trimmed().toInt(&gapOk);
        // The full marks must be whole and the gap a whole number from 0 to them: full marks 10
        // accept gaps 0..10, full marks 7.5 refuse every gap, and toInt refuses "2.5".
        if (!isWhole(*maxScore) || !gapOk || gap < 0 || gap > int(std::llround(*maxScore))) {
            check.message = QStringLiteral("请输入正确的分差");
            return check;
        }
    }
    return check;
}

QList<QPair<QString, QString>> stepPairs(const QString &details)
{
    static const QRegularExpression pattern(QStringLiteral("\\{(.*?):(.*?)\\}"));
    return pairs(details, pattern);
}

QList<QPair<QString, QString>> optionalPairs(const QString &mapping)
{
    static const QRegularExpression pattern(QStringLiteral("<(.*?);(.*?)>"));
    return pairs(mapping, pattern);
}

StepResult steps(const QList<QPair<QString, QString>> &rows)
{
    StepResult result;
    // Fewer than two rows give an empty result with no message, which counts as accepted.
    if (rows.size() < 2)
        return result;
    static const QString breaking = QStringLiteral("{}:&");
    double total = 0;
    QString details;
    for (const auto &[number, score] : rows) {
        if (number.trimmed().isEmpty() || score.trimmed().isEmpty()) {
            result.message = QStringLiteral("请完善相关信息!");
            return result;
        }
        // The score is added to the full marks: "1.2.3" or "." must not
        // pass as a score of some other value.
        const auto value = numberOf(score);
        // Negative scores are refused as well.
        if (!value || *value < 0 || !isNumberText(score.trimmed())) {
            result.message = QStringLiteral("分值必须是数字!");
            return result;
        }
        for (const QChar c : number) {
            // Braces and the colon would break the {number:score} form that stepPairs reads back.
            if (breaking.contains(c)) {
                result.message = QStringLiteral("题号发现违法字符!");
                return result;
            }
        }
        // Rows (1, 2) and (2, 3.5) give "{1:2}{2:3.5}", total "5.5" and count 2.
        details
            += QLatin1Char('{') + number.trimmed() + QLatin1Char(':') + score.trimmed() + QLatin1Char('}');
        total += *value;
    }
    result.details = details;
    result.total = decimal(total);
    result.count = int(rows.size());
    return result;
}

OptionalResult optionalQuestions(const QList<QPair<QString, QString>> &rows)
{
    OptionalResult result;
    // Brackets, angle brackets and the semicolon would break the name and the mapping that
    // optionalPairs reads back.
    static const QString breaking = QStringLiteral("[]<>;&");
    QStringList questions;
    QStringList marks;
    QString name;
    QString mapping;
    for (const auto &[questionCell, markCell] : rows) {
        const QString question = questionCell.trimmed();
        const QString mark = markCell.trimmed();
        if (question.isEmpty() || mark.isEmpty()) {
            result.message = QStringLiteral("请完善相关信息!");
            return result;
        }
        for (const QChar c : question + mark) {
            if (breaking.contains(c)) {
                result.message = QStringLiteral("题号发现违法字符!");
                return result;
            }
        }
        // Questions clash case-insensitively, marks only exactly: questions "a" and "A" are
        // duplicates, marks "a" and "A" are not.
        if (questions.contains(question, Qt::CaseInsensitive)) {
            result.message = QStringLiteral("题号重复");
            return result;
        }
        if (marks.contains(mark)) {
            result.message = QStringLiteral("对应扫描选做题号重复");
            return result;
        }
        questions.append(question);
        marks.append(mark);
        name += QLatin1Char('[') + question + QLatin1Char(']');
        mapping += QLatin1Char('<') + question + QLatin1Char(';') + mark + QLatin1Char('>');
    }
    // Both go into the group's record: refuse here what would not fit there.
    if (!nameFits(name) || gbkLength(mapping) > tizurecord::OptionalMapMax) {
        result.message = QStringLiteral("选做题题号过长!");
        return result;
    }
    result.name = name;
    result.mapping = mapping;
    return result;
}

QStringList teacherNames(const QString &body)
{
    // Only the last name is trimmed; the others keep their spaces, and names that are blank after
    // trimming are dropped.
    QStringList names = SplitFields(body, QLatin1Char('&'));
    if (!names.isEmpty())
        names.last() = names.last().trimmed();
    names.removeIf([](const QString &name) { return name.trimmed().isEmpty(); });
    return names;
}

void applyGroupTeachers(TeacherLists &lists, const QStringList &names)
{
    // An existing right list wins over the reply; either way, names on the right are then removed
    // from the left, so no name shows in both lists.
    if (lists.markers.isEmpty())
        lists.markers = names;
    lists.all.removeIf([&lists](const QString &name) { return lists.markers.contains(name); });
}

ListMove moveEntries(
    const QStringList &source, QList<int> rows, const QStringList &target, int dropRow, bool sameList)
{
    // The unchanged lists with selectRow -1 are what every early return gives back.
    ListMove move{source, sameList ? source : target, -1};
    // Rows are sorted, deduplicated and clipped to source, so the dragged entries keep their
    // source order whatever order the selection came in.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.removeIf([&source](int row) { return row < 0 || row >= source.size(); });
    if (rows.isEmpty())
        return move;
    const QStringList &into = sameList ? source : target;
    // A drop row past the end counts as empty space, so the entries are appended.
    if (dropRow >= into.size())
        dropRow = -1;
    // Dropped onto one of the dragged entries of the same list: nothing moves.
    if (sameList && dropRow >= 0 && rows.contains(dropRow))
        return move;
    QStringList dragged;
    for (const int row : rows)
        dragged.append(source.at(row));
    QStringList remaining;
    for (int row = 0; row < source.size(); ++row)
        if (!rows.contains(row))
            remaining.append(source.at(row));
    // Within one list the entries go into what remains after removal; across lists they go into
    // the full target.
    QStringList result = sameList ? remaining : target;
    int at = result.size();
    if (dropRow >= 0) {
        // The drop entry's place once the dragged ones have left.
        at = sameList
            ? dropRow - int(std::count_if(rows.begin(), rows.end(), [dropRow](int r) { return r < dropRow; }))
            : dropRow;
    }
    for (int i = 0; i < dragged.size(); ++i)
        result.insert(at + i, dragged.at(i));
    // Across lists, source loses the entries and target gains them; within one list both fields
    // hold the same result.
    move.source = sameList ? result : remaining;
    move.target = result;
    move.selectRow = dropRow >= 0 ? at : -1;
    return move;
}

QList<SchoolMenu> schoolMenu(const QString &body)
{
    static const QRegularExpression schoolPattern(
        QStringLiteral("<school name=(.*?)>(.*?)</school>"), QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression gradePattern(
        QStringLiteral("<grade name=(.*?)>(.*?)</grade>"), QRegularExpression::DotMatchesEverythingOption);
    QList<SchoolMenu> schools;
    for (auto it = schoolPattern.globalMatch(body); it.hasNext();) {
        const QRegularExpressionMatch school = it.next();
        // Schools with an empty name or body are left out; grades have no such check and are kept
        // even with an empty name.
        if (school.captured(1).isEmpty() || school.captured(2).isEmpty())
            continue;
        SchoolMenu menu;
        menu.name = school.captured(1);
        for (auto g = gradePattern.globalMatch(school.captured(2)); g.hasNext();) {
            const QRegularExpressionMatch grade = g.next();
            menu.grades.append(
                {grade.captured(1), taggedValues(grade.captured(2), QStringLiteral("subject"))});
        }
        schools.append(menu);
    }
    return schools;
}

} // namespace moheng::tizurules
