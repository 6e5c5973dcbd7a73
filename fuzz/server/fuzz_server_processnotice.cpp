// Fuzzes the decoder of the notices server processes send each other over
// the database's notification channel. An accepted notice must name a
// process and a user, carry frames only as a message, and come back the
// same after encoding.
#include "server/protocol/processnotice.h"

#include <cstdint>
#include <cstdlib>

using namespace moheng::server;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString payload = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto notice = decodeProcessNotice(payload);
    if (!notice)
        return 0;
    if (notice->process == 0 || notice->user.isEmpty())
        std::abort();
    if (notice->kind == ProcessNotice::Kind::ForceOff
        && (!notice->frames.isEmpty() || !notice->queued.isEmpty()))
        std::abort();
    if (notice->kind == ProcessNotice::Kind::Message && notice->frames.isEmpty())
        std::abort();
    const auto again = decodeProcessNotice(encodeProcessNotice(*notice));
    if (!again || *again != *notice)
        std::abort();
    return 0;
}
