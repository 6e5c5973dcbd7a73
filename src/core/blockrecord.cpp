/*
 * Reads and writes the objective-block record at fixed byte offsets, with every integer
 * little-endian. decode and withKeys refuse input shorter than MinSize before touching any offset.
 * withKeys validates both keys before writing either, so it never returns a half-updated record.
 * make writes layout value 1, so decode returns the counts in the order they were given.
 */
#include "core/blockrecord.h"

#include "core/gbk.h"

#include <QtEndian>

namespace moheng::blockrecord {
namespace {

constexpr int SequenceAt = 1540;
constexpr int FirstCountAt = 1544;
constexpr int SecondCountAt = 1548;
constexpr int LayoutAt = 1552;
constexpr int StartAt = 1556;

qint32 int32At(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<qint32>(bytes.constData() + offset);
}

// With slots at 260 and 1028, a read ends by byte 1284 at the latest, inside the MinSize bytes
// that decode checks for.
QString shortStringAt(const QByteArray &bytes, int offset)
{
    // A length byte is at most 255, so the text never runs past its slot.
    const int length = quint8(bytes[offset]);
    return fromGbk(QByteArrayView(bytes).sliced(offset + 1, length));
}

// The GBK bytes of text, or nullopt when it does not fit or does not convert.
std::optional<QByteArray> slotBytes(const QString &text)
{
    const QByteArray bytes = toGbk(text);
    // The round trip catches characters GBK cannot hold, which the encoder replaces. A text of 128
    // Chinese characters takes 256 bytes and is refused.
    if (bytes.size() > KeyMax || fromGbk(bytes) != text)
        return std::nullopt;
    return bytes;
}

} // namespace

std::optional<BlockRecord> decode(const QByteArray &bytes, QString *error)
{
    if (bytes.size() < MinSize) {
        if (error)
            *error = QStringLiteral("objective-block record of %1 bytes, at least %2 needed")
                         .arg(bytes.size())
                         .arg(MinSize);
        return std::nullopt;
    }
    BlockRecord record;
    record.xzdescription = shortStringAt(bytes, KeyAt);
    record.xuanzuo_description = shortStringAt(bytes, LinkedAt);
    record.tizuxuhao = int32At(bytes, SequenceAt);
    record.layout = int32At(bytes, LayoutAt);
    const qint32 first = int32At(bytes, FirstCountAt);
    const qint32 second = int32At(bytes, SecondCountAt);
    // With layout 1, 20 at 1544 and 4 at 1548, this gives 20 questions of 4 options; any other
    // layout value swaps the two.
    record.questions = record.layout == 1 ? first : second;
    record.options = record.layout == 1 ? second : first;
    record.tizu_start_tihao = int32At(bytes, StartAt);
    return record;
}

std::optional<QByteArray> withKeys(const QByteArray &bytes, const QString &key, const QString &linked)
{
    if (bytes.size() < MinSize)
        return std::nullopt;
    const auto keyBytes = slotBytes(key);
    const auto linkedBytes = slotBytes(linked);
    if (!keyBytes || !linkedBytes)
        return std::nullopt;
    QByteArray out = bytes;
    for (const auto &[offset, text] : {std::pair{KeyAt, *keyBytes}, std::pair{LinkedAt, *linkedBytes}}) {
        // The whole slot is cleared so no tail of a longer old key lingers.
        out.replace(offset, KeyMax + 1, QByteArray(KeyMax + 1, '\0'));
        // The length byte never exceeds 255, because slotBytes refused longer keys.
        out[offset] = char(quint8(text.size()));
        out.replace(offset + 1, text.size(), text);
    }
    return out;
}

QByteArray make(int sequence, int questions, int options, int firstQuestion)
{
    // The zeroed key slots have length byte 0, so both keys decode as empty.
    QByteArray out(MinSize, '\0');
    qToLittleEndian<qint32>(sequence, out.data() + SequenceAt);
    qToLittleEndian<qint32>(questions, out.data() + FirstCountAt);
    qToLittleEndian<qint32>(options, out.data() + SecondCountAt);
    qToLittleEndian<qint32>(1, out.data() + LayoutAt);
    qToLittleEndian<qint32>(firstQuestion, out.data() + StartAt);
    return out;
}

} // namespace moheng::blockrecord
