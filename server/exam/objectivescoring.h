#pragma once
// Scoring the objective questions of one answer sheet from the choices the
// scanner recognised and the answer keys of the template's objective blocks.
// One pure function with its rules in one place (see
// server/docs/objective-scoring.md):
//
//  - a question without a key answer, or left blank, earns 0;
//  - single choice: the one marked letter equal to the key earns the score;
//    two or more marks (over-marked) earn 0;
//  - multiple choice: the marked letters equal to the key earn the score;
//    equal to a listed partial combination they earn that combination's
//    score (never more than the question's); anything else, a wrong letter
//    among them included, earns 0;
//  - linked keys: when the block has a key for a mark on the examinee's
//    sheet (the sheet's optional-mark text holds its marks, one letter
//    each: "A", "AC"), the first such key is used instead of the block's
//    own.
//
// Choices as the scanner writes them: "first:answers;" per block, where
// answers has one letter per question ("_", "-", "." or a blank for none),
// or, when it holds a comma, one comma-separated run of letters per question
// (for several letters in one question): "1:ABCDA;6:AC,,B;".

#include "core/answerkey.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

namespace moheng::server {

// A key compiled for scoring many sheets: letters as bit sets (A is bit 0),
// so a sheet's question is scored without building any text.
struct CompiledItem
{
    int question = 0;
    quint32 answer = 0; // 0: no answer (or one no sheet can match)
    double score = 0;
    QList<QPair<quint32, double>> partials; // capped at score
};

struct ScoringBlock
{
    bool multiple = false;
    QList<answerkey::Item> key;
    QList<answerkey::Linked> linked;
    QList<CompiledItem> compiled; // of key
    QList<QPair<QString, QList<CompiledItem>>> compiledLinked; // mark, key
};

// Fills the compiled forms of block's key and linked keys.
void compile(ScoringBlock &block);

// The keys of a block record as saved; an unreadable record gives a block
// with no key (its questions earn nothing).
ScoringBlock scoringBlock(bool multiple, const QByteArray &record);

// Question number -> the letters marked, upper case, sorted.
QHash<int, QString> parseChoices(const QString &choices);

// Whether mark is among the marks of a sheet's optional-mark text.
bool markOnSheet(const QString &sheetMarks, const QString &mark);

double questionScore(const answerkey::Item &key, const QString &marked, bool multiple);

// The objective score of one sheet.
double objectiveScore(
    const QList<ScoringBlock> &blocks, const QHash<int, QString> &choices, const QString &optionalMark);
// The same from the scanner's text through the compiled keys, as the
// re-scoring of a whole subject runs it (question numbers above 100000 are
// not read).
double objectiveScore(const QList<ScoringBlock> &blocks, const QString &choices, const QString &optionalMark);

} // namespace moheng::server
