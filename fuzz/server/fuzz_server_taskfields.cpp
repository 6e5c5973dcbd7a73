// Fuzzes the server's reading of the marking-task windows' requests and
// block bodies. The first byte picks what is read; the rest, in GBK, is the
// request line after "setting&OPERATION" cut on "&", or the whole body. An
// accepted body written out again by the server's own encoders reads back
// the same, and every value it holds can travel in the tagged replies.
#include "fuzz/server/listfieldchecks.h"
#include "server/protocol/taskfields.h"

#include <cstdint>

using namespace moheng::server;
using moheng::fuzz::check;

namespace {

bool clean(const QString &value)
{
    for (const QChar c : value) {
        if (QStringLiteral("<>[];&").contains(c) || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > 16384)
        return 0;
    const QString body
        = moheng::fromGbk(QByteArrayView(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1)));
    const QStringList values = moheng::fuzz::requestValues(data, size);
    switch (data[0] % 5) {
    case 0: {
        const auto decoded = decodeTaskItems(body);
        check(decoded || !decoded.error.isEmpty());
        if (!decoded)
            break;
        QString again;
        for (const MarkingTask &t : *decoded.value) {
            check(!t.account.isEmpty() && clean(t.account) && clean(t.subject) && clean(t.group)
                && t.quota >= 0);
            again += QStringLiteral("[<%1><%2><%3><%4><%5>]")
                         .arg(t.account, t.subject, t.group,
                             t.arbitrator ? QStringLiteral("1") : QStringLiteral("0"),
                             QString::number(t.quota));
        }
        const auto twice = decodeTaskItems(again);
        check(twice && *twice.value == *decoded.value);
        break;
    }
    case 1: {
        const auto decoded = decodeQuantityBody(body);
        check(decoded || !decoded.error.isEmpty());
        if (decoded) {
            check(!decoded.value->subject.isEmpty());
            for (const auto &[group, quantity] : decoded.value->quantities)
                check(!group.isEmpty() && clean(group) && quantity >= 0);
        }
        break;
    }
    case 2: {
        const auto decoded = decodeAddedAccounts(body);
        check(decoded || !decoded.error.isEmpty());
        if (decoded) {
            check(!decoded.value->accounts.isEmpty() && decoded.value->accounts.size() <= MaxAddedAccounts);
            for (const AddedAccount &a : decoded.value->accounts)
                check(a.login.size() >= 4 && a.login.size() <= 16 && clean(a.login));
        }
        break;
    }
    case 3: {
        const int level = 1 + int(data[0] / 5) % 3;
        const auto decoded = decodeTaskRef(QStringList{"setting", "op"} + values, level);
        check(decoded || !decoded.error.isEmpty());
        if (decoded)
            check(!decoded.value->project.isEmpty() && clean(decoded.value->project));
        break;
    }
    default: {
        const auto decoded = decodeSubjectMarkerSave(QStringList{"setting", "saveSubjectUserList"} + values);
        check(decoded || !decoded.error.isEmpty());
        if (decoded) {
            for (const QString &m : decoded.value->markers)
                check(!m.trimmed().isEmpty() && clean(m));
        }
        break;
    }
    }
    return 0;
}
