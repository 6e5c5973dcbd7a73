// Fuzzes the server's reading of the lists the administration windows save
// whole: projects, grade and subject names, one subject's streams.
//
// The first byte picks the list; the rest is the block body in GBK. A body is
// taken whole or refused with a reason. A taken list must hold no character
// that would break the tagged text it is sent out in again, and written out
// the way the server's replies carry it, it must read back the same.
#include "core/gbk.h"
#include "fuzz/server/listfieldchecks.h"
#include "server/protocol/adminbodies.h"

#include <QString>

#include <cstdint>

using namespace moheng::server;
using moheng::fuzz::carriable;
using moheng::fuzz::check;

namespace {

void projects(const QString &body)
{
    const auto decoded = decodeProjectList(body);
    check(decoded || !decoded.error.isEmpty());
    if (!decoded)
        return;
    check(decoded.value->size() <= MaxListRows);
    for (const ProjectRow &row : *decoded.value) {
        check(!row.id.isEmpty() && row.id.size() <= 12);
        check(carriable(row.name) && carriable(row.grade) && carriable(row.subjects) && carriable(row.state));
        check(!row.name.contains(QLatin1Char(';')) && !row.grade.contains(QLatin1Char(';')));
    }
    const QString again = encodeProjectList(*decoded.value);
    check(again == body.trimmed());
    const auto reread = decodeProjectList(again);
    check(reread && *reread.value == *decoded.value);
}

void names(const QString &body, const QString &tag)
{
    const auto decoded = decodeNameList(body, tag);
    check(decoded || !decoded.error.isEmpty());
    if (!decoded)
        return;
    for (const QString &name : *decoded.value)
        check(!name.trimmed().isEmpty() && carriable(name) && !name.contains(QLatin1Char(';')));
    const QString again = encodeTagged(tag, *decoded.value);
    check(again == body.trimmed());
    const auto reread = decodeNameList(again, tag);
    check(reread && *reread.value == *decoded.value);
}

void streams(const QString &body)
{
    const auto decoded = decodeSubjectStreams(body);
    check(decoded || !decoded.error.isEmpty());
    if (!decoded)
        return;
    check(!decoded.value->subject.trimmed().isEmpty() && carriable(decoded.value->subject));
    check(!decoded.value->streams.isEmpty());
    for (const QString &stream : decoded.value->streams)
        check(carriable(stream) && decoded.value->streams.count(stream) == 1);
    const QString again = QStringLiteral("<kmfk><kemu>") + decoded.value->subject + QStringLiteral("</kemu>")
        + encodeTagged(QStringLiteral("fk"), decoded.value->streams) + QStringLiteral("</kmfk>");
    const auto reread = decodeSubjectStreams(again);
    check(reread && *reread.value == *decoded.value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > 64 * 1024)
        return 0;
    const QString body
        = moheng::fromGbk(QByteArrayView(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1)));
    switch (data[0] % 4) {
    case 0:
        projects(body);
        break;
    case 1:
        names(body, QStringLiteral("grade"));
        break;
    case 2:
        names(body, QStringLiteral("subject"));
        break;
    default:
        streams(body);
        break;
    }
    return 0;
}
