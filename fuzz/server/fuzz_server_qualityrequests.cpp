// Fuzzes the server's reading of the quality-sampling, marker-clearing and
// online-list requests.
//
// The first byte picks the request; the rest, in GBK, is the request line
// after "setting&OPERATION" (after "KickTeacherOffline" for a kick), cut on
// "&". An accepted request has its group named, a condition with an
// operator and a score of at most six digits, and positive ids.
#include "fuzz/server/listfieldchecks.h"
#include "server/protocol/qualityrequests.h"

#include <QString>
#include <QStringList>

#include <cstdint>

using namespace moheng::server;
using moheng::fuzz::check;

namespace {

// True only when project, subject and page key each hold more than whitespace; every case that
// decodes a group applies this same rule to it.
bool named(const GroupRef &group)
{
    return !group.project.trimmed().isEmpty() && !group.subject.trimmed().isEmpty()
        && !group.pageKey.trimmed().isEmpty();
}

// A condition's score must lie in [0, 1e6), the numeric form of "at most six digits": 999999
// passes, while 1000000 and any negative value fail.
bool sane(const ScoreCondition &condition)
{
    return condition.value >= 0 && condition.value < 1e6;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Empty input has no selector byte to read as data[0].
    if (size == 0 || size > 4096)
        return 0;
    const QStringList values = moheng::fuzz::requestValues(data, size);
    // Prefixing "setting" and the operation rebuilds the request line as the decoders receive it
    // once cut on "&".
    const auto fields = [&values](const char *operation) {
        return QStringList{"setting", operation} + values;
    };
    // The first byte modulo 11 picks one of eleven cases; for example, byte 13 selects case 2 and
    // byte 21 selects the default.
    switch (data[0] % 11) {
    case 0: {
        const auto decoded = decodeSamplingFigures(fields("getYjTizuMoreDetail"));
        // Each case first demands that a refusal carry a non-empty reason before it checks what an
        // accepted request holds.
        check(decoded || !decoded.error.isEmpty());
        if (decoded)
            check(named(decoded.value->group) && !decoded.value->marker.trimmed().isEmpty());
        break;
    }
    case 1: {
        const auto decoded = decodeSampleRequest(fields("back_rand"));
        check(decoded || !decoded.error.isEmpty());
        if (decoded) {
            check(named(decoded.value->group));
            // A sample names its paper either by a positive id or, when no id is given, by a
            // non-empty marker.
            check(decoded.value->markId ? *decoded.value->markId > 0 : !decoded.value->marker.isEmpty());
            check(!decoded.value->condition || sane(*decoded.value->condition));
        }
        break;
    }
    case 2: {
        const auto decoded = decodeScoreReset(fields("resetSjFlag"));
        check(decoded || !decoded.error.isEmpty());
        if (decoded) {
            check(named(decoded.value->group));
            check(!decoded.value->markId || *decoded.value->markId > 0);
            // A replacement score, when present, must itself parse as a score value.
            check(!decoded.value->newScore || parseScoreValue(*decoded.value->newScore).has_value());
        }
        break;
    }
    case 3: {
        const auto decoded = decodeRangeReset(fields("resetRangeSjFlag"));
        check(decoded || !decoded.error.isEmpty());
        if (decoded)
            check(named(decoded.value->group) && sane(decoded.value->condition));
        break;
    }
    case 4: {
        const auto decoded = decodeScoreValues(fields("getTizuScoreList"));
        check(decoded || !decoded.error.isEmpty());
        if (decoded)
            check(named(*decoded.value));
        break;
    }
    case 5: {
        const auto decoded = decodeMarksWithScore(fields("getYjScoreIdList"));
        check(decoded || !decoded.error.isEmpty());
        if (decoded)
            check(named(decoded.value->group) && decoded.value->score >= 0);
        break;
    }
    case 6: {
        const auto decoded = decodeScoreHistory(fields("getScoreHistory"));
        check(decoded || !decoded.error.isEmpty());
        if (decoded)
            check(named(decoded.value->group) && (!decoded.value->markId || *decoded.value->markId > 0));
        break;
    }
    case 7: {
        const auto decoded = decodeClearMarker(fields("emptySingleTizu"));
        check(decoded || !decoded.error.isEmpty());
        if (decoded)
            check(named(decoded.value->group) && decoded.value->groupNumber > 0);
        break;
    }
    case 8: {
        // A kick's line has no "setting" prefix, so the operation name alone comes before the
        // values.
        const auto decoded = decodeKick(QStringList{"KickTeacherOffline"} + values);
        check(decoded || !decoded.error.isEmpty());
        if (decoded)
            check(!decoded.value->trimmed().isEmpty());
        break;
    }
    case 9: {
        // Joining the values back on "&" hands the condition parser the text as it stood before
        // the cut, with ampersands included.
        const QString text = values.join(QLatin1Char('&'));
        if (const auto condition = parseScoreCondition(text))
            check(sane(*condition));
        break;
    }
    default: {
        const QString text = values.value(0);
        if (const auto score = checkSampledScore(text, values.value(1), values.value(2)))
            check(*score >= 0 && *score <= values.value(1).toDouble() + 1e-6);
        break;
    }
    }
    return 0;
}
