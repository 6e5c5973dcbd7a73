// Fuzzes the server's reading of the progress windows' requests.
//
// The first byte picks the request; the rest, in GBK, is the request line
// after "setting&OPERATION", cut on "&". An accepted request has no empty
// value and a positive group number.
#include "fuzz/server/listfieldchecks.h"
#include "server/protocol/progressrequests.h"

#include <QString>
#include <QStringList>

#include <cstdint>

using namespace moheng::server;
using moheng::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > 4096)
        return 0;
    const QStringList values = moheng::fuzz::requestValues(data, size);
    const auto fields = [&values](const char *operation) {
        return QStringList{"setting", operation} + values;
    };
    switch (data[0] % 4) {
    case 0: {
        const auto decoded = decodeProjectProgress(fields("getYjProgress"));
        check(decoded || !decoded.error.isEmpty());
        if (decoded)
            check(!decoded.value->trimmed().isEmpty());
        break;
    }
    case 1: {
        const auto decoded = decodeSubjectProgress(fields("getYjSingleProgress"));
        check(decoded || !decoded.error.isEmpty());
        if (decoded)
            check(!decoded.value->project.trimmed().isEmpty() && !decoded.value->subject.trimmed().isEmpty());
        break;
    }
    case 2: {
        const auto decoded = decodeGroupDetail(fields("getYjTizuDetail"));
        check(decoded || !decoded.error.isEmpty());
        if (decoded)
            check(!decoded.value->pageKey.trimmed().isEmpty());
        break;
    }
    default: {
        const auto decoded = decodeNotStartedRequest(fields("getTizuUserListDetail"));
        check(decoded || !decoded.error.isEmpty());
        if (decoded)
            check(decoded.value->groupNumber > 0);
        break;
    }
    }
    return 0;
}
