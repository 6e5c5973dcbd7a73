// Fuzzes the server's reading of a template page saved by the
// question-group window, and of the fields naming its project and subject.
// A page is read or refused with a reason, never a crash; what is read
// keeps its promises: group names unique and clean, every rectangle on the
// page, sub-regions only under their own group, the workstation's texts
// within the paper frame's slot. Mutations rarely keep the stream's
// checksum right, so each input is also tried with its header repaired.
//
// The first byte picks: odd bytes read a page, even ones the request fields.
#include "core/gbk.h"
#include "fuzz/server/listfieldchecks.h"
#include "image/streamall.h"
#include "server/protocol/templatefields.h"
#include "server/protocol/templatepage.h"

#include <QSet>
#include <QtEndian>

#include <cstdint>
#include <cstring>

using namespace moheng::server;
using moheng::fuzz::check;

namespace {

void tryPage(const QByteArray &bytes)
{
    const auto parsed = parseTemplatePage(bytes);
    if (!parsed) {
        check(!parsed.error.isEmpty());
        return;
    }
    const QRect page(QPoint(0, 0), parsed.value->size);
    QSet<QString> names;
    for (const TemplateGroup &group : parsed.value->groups) {
        check(!group.name.isEmpty() && !names.contains(group.name));
        check(!group.name.contains(QLatin1Char('&')) && !group.name.contains(QLatin1Char('<')));
        names.insert(group.name);
        check(page.contains(group.rect) && !group.rect.isEmpty());
        for (const QRect &rect : group.subRegions)
            check(page.contains(rect) && !rect.isEmpty());
        check(geometryRects(geometryText(group)).size() == group.subRegions.size() + 1);
        const GroupSettings settings = groupSettings(group);
        check(moheng::gbkLength(settings.subQuestions + settings.blockHeights) <= 100);
    }
    for (const ObjectiveBlock &block : parsed.value->blocks)
        check(block.questions >= 0 && block.fullMarks >= 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > (1 << 20))
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    if (data[0] % 2 == 0) {
        const QStringList values = moheng::fuzz::requestValues(data, size);
        const auto ref = decodeSubjectRef(QStringList{"setting", "getTemplateImage_front"} + values);
        if (ref) {
            check(!ref.value->project.isEmpty() && !ref.value->subject.isEmpty());
            check(bareProjectName(ref.value->project) == ref.value->project);
        } else {
            check(!ref.error.isEmpty());
        }
        return 0;
    }
    tryPage(bytes);
    if (bytes.size() >= moheng::streamall::HeaderSize) {
        QByteArray repaired = bytes;
        std::memcpy(repaired.data(), "MHIV", 4);
        qToLittleEndian<quint16>(1, repaired.data() + 4);
        qToLittleEndian<quint16>(0, repaired.data() + 6);
        const qint64 body = repaired.size() - moheng::streamall::HeaderSize;
        qToLittleEndian<quint32>(quint32(body), repaired.data() + 8);
        qToLittleEndian<quint32>(
            moheng::streamall::crc32(repaired.constData() + moheng::streamall::HeaderSize, body),
            repaired.data() + 12);
        tryPage(repaired);
    }
    return 0;
}
