// Any text as the scanner's choices and as an answer key: parsing never
// faults, and a sheet never scores below 0 nor above the sum of the key's
// scores (partial credit is capped at its question's score).
#include "server/exam/objectivescoring.h"

#include <cstdint>
#include <cstdlib>

using namespace moheng;
using namespace moheng::server;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    // The first line is the key, the rest the choices.
    const qsizetype split = text.indexOf(QLatin1Char('\n'));
    const QString keyText = split < 0 ? text : text.left(split);
    const QString choices = split < 0 ? text : text.mid(split + 1);
    for (const bool multiple : {false, true}) {
        ScoringBlock block;
        block.multiple = multiple;
        block.key = answerkey::parse(keyText);
        block.linked = answerkey::parseLinked(keyText);
        double most = 0;
        for (const answerkey::Item &item : block.key)
            most += answerkey::scoreValue(item.score.trimmed()).value_or(0);
        const double score = objectiveScore({block}, choices, QString());
        if (score < 0 || score > most + 1e-6)
            std::abort();
    }
    return 0;
}
