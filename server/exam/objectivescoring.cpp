#include "server/exam/objectivescoring.h"

#include "core/blockrecord.h"

#include <algorithm>

namespace moheng::server {
namespace {

bool isBlankMark(QChar c)
{
    return c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('.') || c.isSpace();
}

QString marksOf(const QString &run)
{
    QString letters;
    for (const QChar c : run) {
        if (c.isLetter())
            letters += c;
    }
    return answerkey::normalisedAnswer(letters);
}

double value(const QString &score)
{
    return answerkey::scoreValue(score.trimmed()).value_or(0);
}

} // namespace

ScoringBlock scoringBlock(bool multiple, const QByteArray &record)
{
    ScoringBlock block;
    block.multiple = multiple;
    if (const auto read = blockrecord::decode(record)) {
        block.key = answerkey::parse(read->xzdescription);
        if (multiple)
            block.linked = answerkey::parseLinked(read->xuanzuo_description);
    }
    return block;
}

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

double objectiveScore(
    const QList<ScoringBlock> &blocks, const QHash<int, QString> &choices, const QString &optionalMark)
{
    double total = 0;
    for (const ScoringBlock &block : blocks) {
        const QList<answerkey::Item> *key = &block.key;
        QList<answerkey::Item> linkedKey;
        if (!optionalMark.isEmpty()) {
            for (const answerkey::Linked &linked : block.linked) {
                if (linked.mark == optionalMark) {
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

} // namespace moheng::server
