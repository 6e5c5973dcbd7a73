#pragma once
// The answer key of an objective block as text, shared by the key dialogs,
// the answer import and the server's scoring.
//
//   key      one item per question: <n;answer;score>, <n;answer[partial];score>,
//            or <n;> / <n;;> for a question without an answer
//   partial  letters(score) for every combination that earns points: A(1)AC(2)
//   linked   {key<mark>} per optional question: the key to use when the
//            examinee's optional-question mark is mark
//
// Texts that do not follow the syntax are skipped when read, never guessed.

#include <QList>
#include <QString>

#include <optional>

namespace moheng::answerkey {

enum class Kind { Single, Multiple };

struct Item
{
    int question = 0;
    QString answer; // upper-case letters; empty: no answer
    QString partial; // partial-credit text, multiple choice only
    QString score;
    bool operator==(const Item &) const = default;
};

struct Partial
{
    QString letters;
    QString score;
    bool operator==(const Partial &) const = default;
};

struct Linked
{
    QString key;
    QString mark;
    bool operator==(const Linked &) const = default;
};

constexpr int MaxOptions = 10;

// The choices of a block with options options: A, B, … at most A to J.
QString letters(int options);

QList<Item> parse(const QString &text);
// An item with an answer gives <n;answer;score> (an empty score as 0, the
// partial text in brackets when it is two characters or more); one without
// gives <n;> for single choice and <n;;> for multiple choice.
QString format(const QList<Item> &items, Kind kind);

// Every non-empty proper subset of answer's letters by size, then in letter
// order, each at (0); empty for fewer than two letters.
QString generatedPartial(const QString &answer);
QList<Partial> parsePartial(const QString &text);
// The entries whose score is not zero (an empty score counts as zero).
QString formatPartial(const QList<Partial> &entries);

QList<Linked> parseLinked(const QString &text);
QString formatLinked(const QList<Linked> &entries);

// Upper case, letters sorted, duplicates dropped: "ca" gives "AC".
QString normalisedAnswer(const QString &answer);
// Why answer cannot be the key of a question of a block with options
// options (a letter outside the block, not a letter, more than one letter for
// single choice), in Chinese; empty when it can.
QString answerProblem(const QString &answer, int options, Kind kind);

// A score as the import accepts it: digits with at most one full stop, not
// at either end, and no more than one 0 before the stop ("00.5" is refused).
bool isValidImportScore(const QString &score);
// The value of a score text of digits and at most one full stop.
std::optional<double> scoreValue(const QString &score);

} // namespace moheng::answerkey
