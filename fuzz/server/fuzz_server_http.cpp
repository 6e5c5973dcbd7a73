// Fuzzes the web side's request parser and form decoding. Sizes must lie
// inside the input, an accepted request must be reported incomplete when
// cut short, and an error must carry a status to answer with.
#include "server/http/httpparser.h"

#include <cstdint>
#include <cstdlib>

using namespace moheng::server;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const HttpLimits limits{512, 8, 256};
    const HttpParseResult result = parseHttpRequest(bytes, limits);
    switch (result.status) {
    case HttpParseResult::Status::Ok: {
        if (result.size <= 0 || result.size > bytes.size())
            std::abort();
        if (parseHttpRequest(bytes.first(result.size - 1), limits).status != HttpParseResult::Status::Incomplete)
            std::abort();
        const HttpParseResult again = parseHttpRequest(bytes.first(result.size), limits);
        if (again.status != HttpParseResult::Status::Ok || again.size != result.size)
            std::abort();
        if (!result.request.path.startsWith('/') || result.request.body.size() > limits.maxBodyBytes)
            std::abort();
        decodeForm(result.request.query);
        decodeForm(result.request.body);
        (void)result.request.keepAlive();
        break;
    }
    case HttpParseResult::Status::Error:
        if (result.errorStatus < 400 || result.errorStatus > 599)
            std::abort();
        break;
    case HttpParseResult::Status::Incomplete:
        if (bytes.size() > limits.maxHeaderBytes + limits.maxBodyBytes)
            std::abort();
        break;
    }
    // Any bytes at all are a form.
    formValue(decodeForm(bytes), QStringLiteral("userPw"));
    return 0;
}
