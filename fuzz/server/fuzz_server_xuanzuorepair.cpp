// Fuzzes the server's reading of the optional-mark repair decisions and the
// marks a sheet is scored with once one applies.
//
// The first byte picks 多选一 or 多选多; the rest, as UTF-8, is the items
// text. An accepted decision names only the groups and questions given,
// encodes back to what was read (trimmed), and never removes a sheet's own
// marks.
#include "server/exam/optionalrepair.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

using namespace moheng::server;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > 4096)
        return 0;
    const bool many = data[0] % 2 == 1;
    const QString items = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const QList<OptionalGroup> groups = many ? QList<OptionalGroup>{optionalGroup("[22]", "<22;A>"),
                                            optionalGroup("[23]", "<23;B>"), optionalGroup("[24]", "<24;C>")}
                                             : QList<OptionalGroup>{optionalGroup("[22][23]", "<22;A><23;B>"),
                                                 optionalGroup("[24][25]", "<24;C><25;D>")};
    const auto decoded
        = decodeRepairItems(many ? RepairKind::ManyOfMany : RepairKind::OneOfMany, items, groups);
    check(decoded || !decoded.error.isEmpty());
    if (!decoded)
        return 0;
    const auto again = decodeRepairItems(decoded.value->kind, encodeRepairItems(*decoded.value), groups);
    check(again && *again.value == *decoded.value);
    for (const QString &sheet : {QString(), QStringLiteral("A"), QStringLiteral("CB"), items.left(3)}) {
        const QString marks = effectiveMarks(sheet, groups, decoded.value);
        check(marks.startsWith(sheet.trimmed().toUpper()));
    }
    return 0;
}
