// Fuzzes the server's reading of the score windows' texts: the subject
// arrangement, the checked-subject list, the split text, the six pass-line
// values, name runs and the school counts.
//
// The first byte picks the reader; the rest, in GBK, is the text. An accepted
// text gives names that are never empty and never hold a bracket.
#include "core/gbk.h"
#include "fuzz/server/listfieldchecks.h"
#include "server/protocol/scorefields.h"

#include <QString>

#include <cstdint>

using namespace moheng::server;
using moheng::fuzz::check;

namespace {

bool plain(const QString &name)
{
    return !name.trimmed().isEmpty() && !name.contains(QLatin1Char('<')) && !name.contains(QLatin1Char('>'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > 8192)
        return 0;
    const QString text = moheng::fromGbk(QByteArray(reinterpret_cast<const char *>(data) + 1, int(size) - 1));
    switch (data[0] % 6) {
    case 0: {
        const auto decoded = decodeArrangement(text);
        check(decoded || !decoded.error.isEmpty());
        if (decoded) {
            for (const QString &name : decoded.value->subjects + decoded.value->science + decoded.value->arts)
                check(plain(name) && !hasForbiddenNameCharacter(name));
        }
        break;
    }
    case 1: {
        const auto decoded = decodeCheckedSubjects(text);
        check(decoded || !decoded.error.isEmpty());
        if (decoded)
            check(!decoded.value->isEmpty() && plain(decoded.value->first()));
        break;
    }
    case 2: {
        const auto decoded = decodeSplitText(text, QStringLiteral("语文"));
        check(decoded || !decoded.error.isEmpty());
        if (decoded) {
            for (const SplitPart &part : *decoded.value)
                check(plain(part.name) && part.name != QStringLiteral("语文"));
        }
        break;
    }
    case 3: {
        const auto decoded = decodeSixValues(text);
        check(decoded || !decoded.error.isEmpty());
        if (decoded)
            check(decoded.value->size() == 6);
        break;
    }
    case 4: {
        const auto decoded = decodeNameRun(text);
        check(decoded || !decoded.error.isEmpty());
        if (decoded) {
            for (const QString &name : *decoded.value)
                check(
                    !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')));
        }
        break;
    }
    default: {
        const auto decoded = decodeThreeCounts(text);
        check(decoded || !decoded.error.isEmpty());
        if (decoded)
            check(decoded.value->size() == 3 && decoded.value->at(0) >= 1);
        break;
    }
    }
    return 0;
}
