// Fuzzes the server's reading of the marking workstation's requests and the
// check of score texts against a group.
//
// The first byte picks the request; the rest, in GBK, is the request line
// after "yuejuan&OPERATION", cut on "&". For scores, the first value is taken
// as the group's sub-question records and the second as the score text: an
// accepted total is finite and not negative, and a whole score stays within
// the group's maximum.
#include "core/gbk.h"
#include "core/splitfields.h"
#include "fuzz/server/listfieldchecks.h"
#include "server/protocol/markingrequests.h"

#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdint>

using namespace moheng::server;
using moheng::fuzz::check;

namespace {

void checkRange(const std::optional<ScoreRange> &range)
{
    if (range)
        check(std::isfinite(range->low) && std::isfinite(range->high) && range->low <= range->high);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > 4096)
        return 0;
    const QStringList values = moheng::fuzz::requestValues(data, size);
    const auto fields = [&values](const char *operation) {
        return QStringList{"yuejuan", operation} + values;
    };
    switch (data[0] % 7) {
    case 0: {
        const auto decoded = decodeNextPaper(fields("next"));
        check(decoded || !decoded.error.isEmpty());
        break;
    }
    case 1: {
        const auto decoded = decodeScore(fields("score"));
        check(decoded || !decoded.error.isEmpty());
        if (decoded)
            check(!decoded.value->range);
        break;
    }
    case 2: {
        const auto decoded = decodeReviewMove(fields("back_next"));
        check(decoded || !decoded.error.isEmpty());
        if (decoded)
            checkRange(decoded.value->range);
        break;
    }
    case 3: {
        const auto decoded = decodeReviewScore(fields("back_score"));
        check(decoded || !decoded.error.isEmpty());
        if (decoded)
            checkRange(decoded.value->range);
        break;
    }
    case 4: {
        const auto decoded = decodeSubjectRequest(fields("except_sj"));
        check(decoded || !decoded.error.isEmpty());
        break;
    }
    case 5: {
        const auto decoded = decodeGoodPaperLevel(QStringList{"setting", "CreateGoodSj"} + values);
        check(decoded || !decoded.error.isEmpty());
        if (decoded)
            check(std::isfinite(decoded.value->lowest) && decoded.value->lowest >= 0);
        break;
    }
    default: {
        const QString subQuestions = values.value(0);
        const QString maxScore = QStringLiteral("10");
        const auto total = scoreTotal(subQuestions, maxScore, values.value(1));
        if (!total)
            break;
        check(std::isfinite(*total) && *total >= 0);
        if (subQuestions.isEmpty())
            check(*total <= 10);
        break;
    }
    }
    return 0;
}
