// Fuzzes what the web score lookup reads from a request: the query (only
// "xm" and "kh", an exam number of at most 32 letters and digits, a project
// of at most 100 characters without control characters) and the session
// cookie (a token of 64 lower-case hexadecimal digits or nothing).
#include "server/http/lookupquery.h"
#include "server/http/websessions.h"

#include <cstdint>
#include <cstdlib>

using namespace moheng::server;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto query = parseLookupQuery(bytes)) {
        if (query->project.size() > 100)
            std::abort();
        for (const QChar c : query->project) {
            if (c.unicode() < 0x20)
                std::abort();
        }
        if (!query->examNumber.isEmpty()) {
            if (query->project.isEmpty() || query->examNumber.size() > 32)
                std::abort();
            for (const QChar c : query->examNumber) {
                if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                        || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                        || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))))
                    std::abort();
            }
        }
    }
    if (const auto token = WebSessions::tokenOf(bytes)) {
        if (token->size() != 64)
            std::abort();
        for (const char c : *token) {
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
                std::abort();
        }
    }
    return 0;
}
