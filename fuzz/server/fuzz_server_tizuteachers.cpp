// Fuzzes the server's reading of the question-group dialog's teacher-list
// requests. The first byte picks the request; the rest, in GBK, is the
// request line after "setting&OPERATION", cut on "&". A decoded save names
// its group and side, and every marker it accepts is unique, not blank and
// carriable back in the "&"-separated lists and "<name>" runs.
#include "fuzz/server/listfieldchecks.h"
#include "server/protocol/tizuteacherfields.h"

#include <QSet>

#include <cstdint>

using namespace moheng::server;
using moheng::fuzz::check;

namespace {

void checkMarkers(const QStringList &markers)
{
    check(markers.size() <= MaxGroupMarkers);
    check(QSet<QString>(markers.begin(), markers.end()).size() == markers.size());
    for (const QString &m : markers)
        check(!m.trimmed().isEmpty() && moheng::fuzz::carriable(m));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > 8192)
        return 0;
    const QStringList values = moheng::fuzz::requestValues(data, size);
    const auto fields = [&values](const char *operation) {
        return QStringList{"setting", operation} + values;
    };
    switch (data[0] % 5) {
    case 0: {
        const auto decoded = decodeTeacherListRequest(fields("getTeacherUserList"));
        check(decoded || !decoded.error.isEmpty());
        break;
    }
    case 1: {
        const auto decoded = decodeTizuGroupRequest(fields("getTizuUserList"));
        check(decoded || !decoded.error.isEmpty());
        break;
    }
    case 2: {
        const auto decoded = decodeSchoolTeachersRequest(fields("getSchoolSubjectUserList"));
        check(decoded || !decoded.error.isEmpty());
        if (decoded)
            check(!decoded.value->school.isEmpty());
        break;
    }
    case 3: {
        const bool clear = data[0] & 0x80;
        const auto decoded = decodeTizuMarkerSave(fields("saveTizuUserList"), clear);
        check(decoded || !decoded.error.isEmpty());
        if (!decoded)
            break;
        check(!decoded.value->group.group.isEmpty());
        check(decoded.value->side == QLatin1String("front") || decoded.value->side == QLatin1String("back"));
        checkMarkers(decoded.value->markers);
        if (clear)
            check(decoded.value->markers.isEmpty());
        break;
    }
    default: {
        // The run alone: an accepted run written out again reads back the same.
        const QString run = values.join(QLatin1Char('&'));
        const auto decoded = decodeMarkerRun(run);
        check(decoded || !decoded.error.isEmpty());
        if (!decoded)
            break;
        checkMarkers(*decoded.value);
        QString again;
        for (const QString &m : *decoded.value)
            again += QLatin1Char('<') + m + QLatin1Char('>');
        check(again == run);
        break;
    }
    }
    return 0;
}
