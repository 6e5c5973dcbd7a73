/*
 * Reads and writes the three key texts of an objective block with regular expressions, skipping
 * whatever does not match, and checks answers and scores. parse gives an answer without brackets
 * the partial text of generatedPartial, which lists every proper subset at zero. formatPartial
 * drops zero entries, so that generated text alone formats to nothing.
 */
#include "core/answerkey.h"

#include <QRegularExpression>

#include <algorithm>

namespace moheng::answerkey {
namespace {

const QString AllLetters = QStringLiteral("ABCDEFGHIJ");

// Appends every size-letter pick of from's characters at or after start, in from's order: "ABC"
// with size 2 gives AB, AC, BC. current is restored by chop after each branch, so each sibling
// starts from the same prefix.
void combinations(const QString &from, int size, int start, QString &current, QStringList &out)
{
    if (current.size() == size) {
        out << current;
        return;
    }
    for (int i = start; i < from.size(); ++i) {
        current.append(from.at(i));
        combinations(from, size, i + 1, current, out);
        current.chop(1);
    }
}

// Blank text and anything scoreValue reads as 0, such as "0.00", count as zero. Text that
// scoreValue rejects, like "-1", does not count as zero.
bool isZero(const QString &score)
{
    const auto value = scoreValue(score.trimmed());
    return score.trimmed().isEmpty() || (value && *value == 0);
}

} // namespace

QString letters(int options)
{
    // 4 gives "ABCD"; a negative count gives an empty string and anything above MaxOptions gives
    // all ten letters.
    return AllLetters.left(std::clamp(options, 0, MaxOptions));
}

QList<Item> parse(const QString &text)
{
    static const QRegularExpression itemPattern(QStringLiteral("<([^<>]*)>"));
    static const QRegularExpression numberPattern(QStringLiteral("^\\d{1,9}$"));
    QList<Item> items;
    // Items keep the text's order, and repeated question numbers are all kept.
    for (auto it = itemPattern.globalMatch(text); it.hasNext();) {
        const QStringList parts = it.next().captured(1).split(QLatin1Char(';'));
        if (parts.size() < 2 || parts.size() > 3 || !numberPattern.match(parts.at(0)).hasMatch())
            continue;
        Item item;
        item.question = parts.at(0).toInt();
        QString answer = parts.at(1);
        // Two parts pass only as the no-answer form <n;>, so <n;A> without a score is skipped.
        if (parts.size() == 2 && !answer.isEmpty())
            continue;
        const qsizetype open = answer.indexOf(QLatin1Char('['));
        if (open >= 0) {
            if (!answer.endsWith(QLatin1Char(']')))
                continue;
            // For "AC[A(1)C(1)]" open is 2 and the size is 12, so mid(3, 8) gives "A(1)C(1)" and
            // the answer becomes "AC".
            item.partial = answer.mid(open + 1, answer.size() - open - 2);
            answer.truncate(open);
        } else {
            item.partial = generatedPartial(answer);
        }
        item.answer = answer;
        if (!answer.isEmpty())
            item.score = parts.value(2);
        items << item;
    }
    return items;
}

QString format(const QList<Item> &items, Kind kind)
{
    QString out;
    for (const Item &item : items) {
        const QString number = QString::number(item.question);
        if (item.answer.isEmpty()) {
            out += QLatin1Char('<') + number
                + (kind == Kind::Single ? QStringLiteral(";>") : QStringLiteral(";;>"));
            continue;
        }
        const QString score = item.score.trimmed().isEmpty() ? QStringLiteral("0") : item.score.trimmed();
        const QString partial = item.partial.trimmed();
        // Single choice never writes the partial text, and a partial of one character is dropped.
        const QString answer = kind == Kind::Multiple && partial.size() >= 2
            ? item.answer + QLatin1Char('[') + partial + QLatin1Char(']')
            : item.answer;
        out += QLatin1Char('<') + number + QLatin1Char(';') + answer + QLatin1Char(';') + score
            + QLatin1Char('>');
    }
    return out;
}

QString generatedPartial(const QString &answer)
{
    if (answer.size() < 2)
        return {};
    QStringList subsets;
    // Sizes stop one short of the answer's length, so the full answer itself is not listed: "ABC"
    // gives A(0)B(0)C(0)AB(0)AC(0)BC(0).
    for (int size = 1; size < answer.size(); ++size) {
        QString current;
        combinations(answer, size, 0, current, subsets);
    }
    QString out;
    for (const QString &subset : subsets)
        out += subset + QStringLiteral("(0)");
    return out;
}

QList<Partial> parsePartial(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("([A-Z]+)\\(([^()]*)\\)"));
    QList<Partial> entries;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        entries << Partial{match.captured(1), match.captured(2)};
    }
    return entries;
}

QString formatPartial(const QList<Partial> &entries)
{
    QString out;
    for (const Partial &entry : entries) {
        if (!isZero(entry.score))
            out += entry.letters + QLatin1Char('(') + entry.score.trimmed() + QLatin1Char(')');
    }
    return out;
}

QList<Linked> parseLinked(const QString &text)
{
    // The last <...> before the closing brace is the mark and everything before it is the key:
    // "{<1;A;2><2;B;2><3>}" gives key "<1;A;2><2;B;2>" and mark "3".
    static const QRegularExpression pattern(QStringLiteral("\\{((?:<[^<>{}]*>)*)<([^<>{}]*)>\\}"));
    QList<Linked> entries;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        entries << Linked{match.captured(1), match.captured(2)};
    }
    return entries;
}

QString formatLinked(const QList<Linked> &entries)
{
    QString out;
    for (const Linked &entry : entries)
        out += QLatin1Char('{') + entry.key + QLatin1Char('<') + entry.mark + QStringLiteral(">}");
    return out;
}

QString normalisedAnswer(const QString &answer)
{
    QString upper = answer.trimmed().toUpper();
    // std::unique drops only adjacent repeats, so the sort must come first.
    std::sort(upper.begin(), upper.end());
    upper.erase(std::unique(upper.begin(), upper.end()), upper.end());
    return upper;
}

QString answerProblem(const QString &answer, int options, Kind kind)
{
    const QString allowed = letters(options);
    for (const QChar c : answer) {
        if (!allowed.contains(c))
            return QStringLiteral("答案%1不是本题的选项(%2)").arg(answer, allowed);
    }
    if (kind == Kind::Single && answer.size() > 1)
        return QStringLiteral("单选题答案%1只能有一个字母").arg(answer);
    return {};
}

bool isValidImportScore(const QString &score)
{
    static const QRegularExpression pattern(QStringLiteral("^\\d+(\\.\\d+)?$"));
    if (!pattern.match(score).hasMatch())
        return false;
    const qsizetype stop = score.indexOf(QLatin1Char('.'));
    // Zeros are counted over every digit left of the stop, so "0.5" passes and "00.5" does not. A
    // score without a stop is checked by the pattern alone.
    return stop < 0 || score.left(stop).count(QLatin1Char('0')) <= 1;
}

std::optional<double> scoreValue(const QString &score)
{
    // At most nine digits on each side of the stop, with no sign and no bare stop: "12.5" gives
    // 12.5, while "" and ".5" give nullopt.
    static const QRegularExpression pattern(QStringLiteral("^\\d{1,9}(\\.\\d{1,9})?$"));
    if (!pattern.match(score).hasMatch())
        return std::nullopt;
    return score.toDouble();
}

} // namespace moheng::answerkey
