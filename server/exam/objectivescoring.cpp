/*
 * Scores the objective questions of one sheet in two ways that follow the same rules. The map path
 * turns the scanner text into sorted letter strings with parseChoices and compares them with the
 * key text in questionScore. The compiled path first runs compile, which turns a block's key and
 * linked keys into bit sets. It then reads the scanner text into a vector of masks indexed by
 * question number, and compiledScore compares whole words. Both objectiveScore overloads use the
 * first linked key whose mark is on the sheet, else the block's own key, and sum over all blocks.
 */
#include "server/exam/objectivescoring.h"

#include "core/blockrecord.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace moheng::server {
namespace {

// Characters that stand for an unmarked question in the one-character-per-question form; they give
// an empty answer rather than a mark.
bool isBlankMark(QChar c)
{
    return c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('.') || c.isSpace();
}

// Drops every non-letter before normalising, so a run such as "A C" reaches
// answerkey::normalisedAnswer as "AC".
QString marksOf(const QString &run)
{
    QString letters;
    for (const QChar c : run) {
        if (c.isLetter())
            letters += c;
    }
    return answerkey::normalisedAnswer(letters);
}

// A missing or unreadable score counts as 0, so such a question can never add to the total.
double value(const QString &score)
{
    return answerkey::scoreValue(score.trimmed()).value_or(0);
}

// The letters A to Z of text as a bit set; nullopt when text holds anything
// else (such a key can match no sheet).
std::optional<quint32> maskOf(const QString &text)
{
    quint32 mask = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('A') || c > QLatin1Char('Z'))
            return std::nullopt;
        // Bit index is the letter's distance from 'A': "AC" gives 1 | 4 = 5, and a repeated letter
        // sets the same bit twice, so "AA" equals "A".
        mask |= 1u << (c.unicode() - u'A');
    }
    return mask;
}

// A key answer holding anything but A to Z compiles to 0, which compiledScore treats as no answer.
// Partial combinations with such letters are dropped. Each kept partial is capped at the full
// score: with score "3", a partial A worth "5" becomes (1, 3).
QList<CompiledItem> compileKey(const QList<answerkey::Item> &items)
{
    QList<CompiledItem> compiled;
    for (const answerkey::Item &item : items) {
        CompiledItem c;
        c.question = item.question;
        c.answer = maskOf(item.answer).value_or(0);
        c.score = value(item.score);
        for (const answerkey::Partial &partial : answerkey::parsePartial(item.partial)) {
            if (const auto mask = maskOf(partial.letters))
                c.partials << qMakePair(*mask, std::min(value(partial.score), c.score));
        }
        compiled << c;
    }
    return compiled;
}

// The marks of one sheet by question number (0: blank or unreadable), read
// straight from the scanner's text without building a map.
constexpr quint32 Unmatchable = 1u << 31;

// Lower case counts like upper case. A letter that stays outside A to Z after upper-casing sets
// bit 31, which no compiled key uses, so the question scores 0 instead of matching on its other
// letters.
quint32 marksMask(QStringView run)
{
    quint32 mask = 0;
    for (const QChar c : run) {
        if (!c.isLetter())
            continue;
        const QChar upper = c.toUpper();
        if (upper < QLatin1Char('A') || upper > QLatin1Char('Z'))
            mask |= Unmatchable; // a letter no key holds
        else
            mask |= 1u << (upper.unicode() - u'A');
    }
    return mask;
}

// The vector is cleared first because its caller reuses it across sheets. Question n lands at
// index n, and gaps stay 0 (blank). A later part that repeats a question number overwrites the
// earlier mark. Each part yields at most 1000 questions, so the highest index is 100000 + 999.
void sheetMarks(const QString &choices, std::vector<quint32> &marks)
{
    marks.clear();
    constexpr int MaxQuestions = 1000;
    constexpr int MaxQuestionNumber = 100000;
    for (const QStringView part : QStringView(choices).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype colon = part.indexOf(QLatin1Char(':'));
        bool number = false;
        const int first = colon < 0 ? -1 : part.left(colon).trimmed().toInt(&number);
        if (colon < 0 || !number || first < 0 || first > MaxQuestionNumber)
            continue;
        const QStringView answers = part.mid(colon + 1);
        const auto put = [&marks](int question, quint32 mask) {
            if (size_t(question) >= marks.size())
                marks.resize(size_t(question) + 1, 0);
            marks[size_t(question)] = mask;
        };
        // One question per comma-separated run, empty runs included: "6:AC,,B" gives question 6 =
        // 5, question 7 = 0 and question 8 = 2.
        if (answers.contains(QLatin1Char(','))) {
            int k = 0;
            for (const QStringView run : answers.split(QLatin1Char(','))) {
                if (k >= MaxQuestions)
                    break;
                put(first + k++, marksMask(run));
            }
        } else {
            // A character that is neither blank nor a letter also gives 0, because marksMask skips
            // non-letters.
            for (int k = 0; k < std::min<int>(int(answers.size()), MaxQuestions); ++k)
                put(first + k, isBlankMark(answers.at(k)) ? 0 : marksMask(answers.mid(k, 1)));
        }
    }
}

// The checks run in a fixed order. First no answer, a blank or an unmatchable mark gives 0; then
// an exact match gives the full score. Only multiple-choice blocks fall through to the partials,
// where the first identical mask wins. With key AC (5), score 2 and partial A worth 1, a mark of A
// scores 1 and a mark of ABC (7) scores 0.
double compiledScore(const CompiledItem &item, quint32 marked, bool multiple)
{
    if (item.answer == 0 || marked == 0 || (marked & Unmatchable))
        return 0;
    if (marked == item.answer)
        return item.score;
    if (!multiple)
        return 0;
    for (const auto &[mask, score] : item.partials) {
        if (mask == marked)
            return score;
    }
    return 0;
}

} // namespace

// compiledLinked is cleared and refilled in the order of linked, so the first-match rule of
// objectiveScore sees the same order as the map path.
void compile(ScoringBlock &block)
{
    block.compiled = compileKey(block.key);
    block.compiledLinked.clear();
    for (const answerkey::Linked &linked : block.linked)
        block.compiledLinked << qMakePair(linked.mark, compileKey(answerkey::parse(linked.key)));
}

// Linked keys are read only for multiple-choice blocks. The block is compiled even when decoding
// fails, so its compiled lists match its empty key.
ScoringBlock scoringBlock(bool multiple, const QByteArray &record)
{
    ScoringBlock block;
    block.multiple = multiple;
    if (const auto read = blockrecord::decode(record)) {
        block.key = answerkey::parse(read->xzdescription);
        if (multiple)
            block.linked = answerkey::parseLinked(read->xuanzuo_description);
    }
    compile(block);
    return block;
}

// Unlike sheetMarks, this path puts no upper bound on the first question number. A later entry for
// the same question replaces the earlier one, because QHash::insert overwrites.
QHash<int, QString> parseChoices(const QString &choices)
{
    QHash<int, QString> marked;
    for (const QString &part : choices.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype colon = part.indexOf(QLatin1Char(':'));
        bool number = false;
        const int first = part.left(colon).trimmed().toInt(&number);
        if (colon < 0 || !number || first < 0)
            continue;
        const QString answers = part.mid(colon + 1);
        // A scanner line never holds more questions than this; a longer one
        // is not a sheet but noise, and must not make the map huge.
        constexpr int MaxQuestions = 1000;
        if (answers.contains(QLatin1Char(','))) {
            const QStringList runs = answers.split(QLatin1Char(','));
            for (int k = 0; k < std::min<int>(int(runs.size()), MaxQuestions); ++k)
                marked.insert(first + k, marksOf(runs.at(k)));
        } else {
            for (int k = 0; k < std::min<int>(int(answers.size()), MaxQuestions); ++k)
                marked.insert(first + k, isBlankMark(answers.at(k)) ? QString() : marksOf(answers.at(k)));
        }
    }
    return marked;
}

// The result depends on plain string equality, so marked and key.answer must already be in the
// same normalised form. The partials are parsed again on every call, and each is capped at the
// full score.
double questionScore(const answerkey::Item &key, const QString &marked, bool multiple)
{
    if (key.answer.isEmpty() || marked.isEmpty())
        return 0;
    const double full = value(key.score);
    if (marked == key.answer)
        return full;
    if (!multiple)
        return 0; // a wrong letter, or over-marked
    for (const answerkey::Partial &partial : answerkey::parsePartial(key.partial)) {
        if (partial.letters == marked)
            return std::min(value(partial.score), full);
    }
    return 0;
}

// A case-insensitive substring test, so "a" is on the sheet "AC". An empty mark is never on a
// sheet.
bool markOnSheet(const QString &sheetMarks, const QString &mark)
{
    return !mark.isEmpty() && sheetMarks.contains(mark, Qt::CaseInsensitive);
}

// A question missing from choices looks up an empty string and scores 0. A linked key is parsed
// into the local linkedKey, which outlives the pointer key for the rest of the block.
double objectiveScore(
    const QList<ScoringBlock> &blocks, const QHash<int, QString> &choices, const QString &optionalMark)
{
    double total = 0;
    for (const ScoringBlock &block : blocks) {
        const QList<answerkey::Item> *key = &block.key;
        QList<answerkey::Item> linkedKey;
        if (!optionalMark.isEmpty()) {
            for (const answerkey::Linked &linked : block.linked) {
                if (markOnSheet(optionalMark, linked.mark)) {
                    linkedKey = answerkey::parse(linked.key);
                    key = &linkedKey;
                    break;
                }
            }
        }
        for (const answerkey::Item &item : *key)
            total += questionScore(item, choices.value(item.question), block.multiple);
    }
    return total;
}

double objectiveScore(const QList<ScoringBlock> &blocks, const QString &choices, const QString &optionalMark)
{
    // The vector is reused across calls on the same thread, so its memory is not allocated again
    // for every sheet.
    thread_local std::vector<quint32> marks;
    sheetMarks(choices, marks);
    double total = 0;
    for (const ScoringBlock &given : blocks) {
        const ScoringBlock *block = &given;
        ScoringBlock compiledCopy;
        // Only the counts are compared: a block whose compiled lists were never filled is compiled
        // into a local copy, leaving the const input untouched.
        if (given.compiled.size() != given.key.size() || given.compiledLinked.size() != given.linked.size()) {
            compiledCopy = given;
            compile(compiledCopy);
            block = &compiledCopy;
        }
        const QList<CompiledItem> *key = &block->compiled;
        if (!optionalMark.isEmpty()) {
            for (const auto &[mark, items] : block->compiledLinked) {
                if (markOnSheet(optionalMark, mark)) {
                    key = &items;
                    break;
                }
            }
        }
        for (const CompiledItem &item : *key) {
            // A question number that is negative or past the last mark read counts as blank.
            const quint32 marked = item.question >= 0 && size_t(item.question) < marks.size()
                ? marks[size_t(item.question)]
                : 0;
            total += compiledScore(item, marked, block->multiple);
        }
    }
    return total;
}

} // namespace moheng::server
