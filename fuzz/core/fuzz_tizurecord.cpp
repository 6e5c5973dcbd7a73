// Any bytes as a question-group record: decoding never reads past the
// record, and whatever it accepts writes back to a record that reads the same.
#include "core/tizurecord.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto record = moheng::tizurecord::decode(bytes);
    if (!record)
        return 0;
    // Invalid GBK becomes replacement characters, whose GBK form may be
    // longer, so only a record that re-encodes is compared.
    const auto again = moheng::tizurecord::encode(*record);
    if (again && moheng::tizurecord::decode(*again) != record)
        std::abort();
    return 0;
}
