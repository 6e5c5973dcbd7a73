// Any bytes as the exported examinee roster: as a zlib stream and as the
// record text inside it. Reading never takes part of a bad input, and what it
// accepts writes back to a stream that reads the same.
#include "core/rosterstream.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1 << 16))
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const auto &result : {moheng::decodeRosterStream(bytes, 1 << 20), moheng::parseRosterText(bytes)}) {
        if (!result.ok() && !result.records.isEmpty())
            std::abort();
        if (!result.ok())
            continue;
        // Invalid GBK becomes replacement characters, which do not encode
        // back; only a roster free of them is compared.
        bool clean = true;
        for (const moheng::RosterRecord &r : result.records) {
            for (const QString &value : {r.examNumber, r.name, r.school, r.className, r.room, r.seat})
                clean = clean && !value.contains(QChar::ReplacementCharacter);
        }
        const auto again = moheng::encodeRosterStream(result.records);
        if (clean && again && moheng::decodeRosterStream(*again).records != result.records)
            std::abort();
    }
    return 0;
}
