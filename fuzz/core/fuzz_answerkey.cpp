// Any bytes as an objective-block record: decoding never reads past it, its
// key texts parse without fault, and a key that parses formats to a text
// that parses to the same items; keys written back read the same.
#include "core/answerkey.h"
#include "core/blockrecord.h"

#include <cstdint>
#include <cstdlib>

using namespace moheng;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);
    for (const answerkey::Kind kind : {answerkey::Kind::Single, answerkey::Kind::Multiple}) {
        const auto items = answerkey::parse(text);
        const QString again = answerkey::format(items, kind);
        if (answerkey::format(answerkey::parse(again), kind) != again)
            std::abort();
    }
    answerkey::parseLinked(text);
    answerkey::parsePartial(text);
    answerkey::isValidImportScore(text);
    const auto record = blockrecord::decode(bytes);
    if (!record)
        return 0;
    const auto written = blockrecord::withKeys(bytes, record->xzdescription, record->xuanzuo_description);
    if (written && blockrecord::decode(*written) != record)
        std::abort();
    return 0;
}
