/*
 * Encodes and decodes the fixed 876-byte question-group record by walking one table of text slots.
 * Each slot pairs an offset and a largest GBK length with a pointer to the TizuRecord member it
 * carries, and the two integers sit at fixed offsets as little-endian values. encode asks
 * oversizedField first, so a too-long field is refused before any byte is written. decode checks
 * the total size and each length byte against its slot before reading.
 */
#include "core/tizurecord.h"

#include "core/gbk.h"

#include <QtEndian>

#include <array>

namespace moheng::tizurecord {
namespace {

struct TextSlot
{
    int offset;
    int max; // bytes after the length byte
    QString TizuRecord::*field;
    const char16_t *label;
};

// Kept in offset order, and oversizedField reports the first misfit in this order: a record with
// both the name and the full marks too long names only "题号".
constexpr std::array<TextSlot, 7> textSlots{{
    {0, NameMax, &TizuRecord::tizu_name, u"题号"},
    {67, MaxScoreMax, &TizuRecord::tizu_max_score, u"满分"},
    {78, MarkersMax, &TizuRecord::yuejuan_er, u"阅卷名单"},
    {334, OptionalMapMax, &TizuRecord::tizu_xuanzuo_str, u"选做设定"},
    {590, DetailsMax, &TizuRecord::tizu_details, u"分步设定"},
    {856, StepMax, &TizuRecord::tizu_buchang, u"步长"},
    {865, SmartSubmitMax, &TizuRecord::tizu_zntj, u"自动提交"},
}};

constexpr int DoubleMarkingAt = 848;
constexpr int GapAt = 852;

} // namespace

QString oversizedField(const TizuRecord &record)
{
    for (const TextSlot &slot : textSlots) {
        if (gbkLength(record.*slot.field) > slot.max)
            return QString::fromUtf16(slot.label);
    }
    return {};
}

std::optional<QByteArray> encode(const TizuRecord &record)
{
    if (!oversizedField(record).isEmpty())
        return std::nullopt;
    // Zero-filled, so the unread tail of each slot and both padding gaps read as zero.
    QByteArray out(Size, '\0');
    for (const TextSlot &slot : textSlots) {
        const QByteArray text = toGbk(record.*slot.field);
        // The length fits in one byte because oversizedField has already held every field to at
        // most 255 bytes.
        out[slot.offset] = char(quint8(text.size()));
        out.replace(slot.offset + 1, text.size(), text);
    }
    qToLittleEndian<qint32>(record.tizu_shuangping, out.data() + DoubleMarkingAt);
    qToLittleEndian<qint32>(record.tizu_fencha, out.data() + GapAt);
    return out;
}

std::optional<TizuRecord> decode(const QByteArray &bytes, QString *error)
{
    auto fail = [error](const QString &why) -> std::optional<TizuRecord> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (bytes.size() != Size)
        return fail(QStringLiteral("question-group record of %1 bytes, not %2").arg(bytes.size()).arg(Size));
    TizuRecord record;
    for (const TextSlot &slot : textSlots) {
        // Any length up to max stays inside the 876 bytes, since each slot's offset plus one plus
        // max ends at or before the next field; for example, 0+1+66 = 67 and 865+1+8 = 874.
        const int length = quint8(bytes[slot.offset]);
        if (length > slot.max)
            return fail(QStringLiteral("length %1 at offset %2 runs past its slot of %3")
                            .arg(length)
                            .arg(slot.offset)
                            .arg(slot.max));
        record.*slot.field = fromGbk(QByteArrayView(bytes).sliced(slot.offset + 1, length));
    }
    record.tizu_shuangping = qFromLittleEndian<qint32>(bytes.constData() + DoubleMarkingAt);
    record.tizu_fencha = qFromLittleEndian<qint32>(bytes.constData() + GapAt);
    return record;
}

} // namespace moheng::tizurecord
