/*
 * Serialises one page to a self-checking byte stream and back. A page is an optional bitmap plus
 * vector objects and their painting order. encode builds a little-endian body with Writer, then
 * prefixes magic, version, flags, body length and a CRC-32 of the body. decode checks that header
 * before parsing the body with Reader, whose sticky failure lets fields be read first and checked
 * once. Each object record carries its own length, and read pulls exactly one header and body from
 * a device.
 */
#include "image/streamall.h"

#include "image/tiffcodec.h"

#include <QIODevice>
#include <QtEndian>

#include <array>
#include <cstdlib>
#include <cstring>

namespace moheng::streamall {
namespace {

constexpr char Magic[4] = {'M', 'H', 'I', 'V'};
constexpr int MaxCoordinate = 1'000'000;
constexpr int MaxPenWidth = 10'000;
constexpr int MaxFontHeight = 100'000;
// The smallest object record after its length prefix is 55 bytes. It holds kind 1, four
// coordinates 16, pen colour 4, pen style 1, pen width 4, brush colour 4, five one-byte fields 5,
// font height 4, and four empty length prefixes 16.
constexpr int KnownRecordBytes = 1 + 4 * 4 + 4 + 1 + 4 + 4 + 1 + 1 + 1 + 1 + 1 + 4 + 4 * 4;

class Writer {
public:
    explicit Writer(QByteArray &out) : m_out(out) {}
    void u8(quint8 v) { m_out.append(char(v)); }
    void u16(quint16 v) { put(qToLittleEndian(v)); }
    void u32(quint32 v) { put(qToLittleEndian(v)); }
    void i32(qint32 v) { put(qToLittleEndian(v)); }
    // Strings go out as a 32-bit count of UTF-16 code units, then each unit little-endian, so
    // characters outside the basic plane keep their surrogate pairs.
    void str(const QString &s) {
        u32(quint32(s.size()));
        for (QChar c : s)
            u16(c.unicode());
    }
    void bin(const QByteArray &b) {
        u32(quint32(b.size()));
        m_out.append(b);
    }
    qsizetype size() const { return m_out.size(); }
    // Overwrites four bytes already written, to fill in a length once what follows it is known; at
    // must leave four bytes inside the buffer.
    void patchU32(qsizetype at, quint32 v) {
        const quint32 le = qToLittleEndian(v);
        std::memcpy(m_out.data() + at, &le, 4);
    }

private:
    template <typename T> void put(T v) { m_out.append(reinterpret_cast<const char *>(&v), sizeof v); }
    QByteArray &m_out;
};

// Bounds-checked reading: once a read fails every later one fails too, so a
// record can be read field by field and checked once.
class Reader {
public:
    Reader(const char *data, qint64 size) : m_data(data), m_size(size) {}
    bool ok() const { return m_ok; }
    // A failed reader reports nothing left, so every later take, skip, str or bin fails too.
    qint64 left() const { return m_ok ? m_size - m_pos : 0; }
    const char *here() const { return m_data + m_pos; }

    bool skip(qint64 n) {
        if (!m_ok || n < 0 || n > left())
            return m_ok = false;
        m_pos += n;
        return true;
    }
    quint8 u8() { return take<quint8>(); }
    quint16 u16() { return take<quint16>(); }
    quint32 u32() { return take<quint32>(); }
    qint32 i32() { return take<qint32>(); }
    QString str() {
        const quint32 units = u32();
        // The length is checked against what is left before allocating, so a damaged count cannot
        // allocate a huge string.
        if (!m_ok || qint64(units) * 2 > left()) {
            m_ok = false;
            return {};
        }
        QString s(qsizetype(units), Qt::Uninitialized);
        for (quint32 i = 0; i < units; ++i)
            s[qsizetype(i)] = QChar(qFromLittleEndian<quint16>(m_data + m_pos + 2 * i));
        m_pos += qint64(units) * 2;
        return s;
    }
    QByteArray bin() {
        const quint32 n = u32();
        if (!m_ok || qint64(n) > left()) {
            m_ok = false;
            return {};
        }
        QByteArray b(m_data + m_pos, qsizetype(n));
        m_pos += n;
        return b;
    }

private:
    template <typename T> T take() {
        if (!m_ok || qint64(sizeof(T)) > left()) {
            m_ok = false;
            return T();
        }
        const T v = qFromLittleEndian<T>(m_data + m_pos);
        m_pos += qint64(sizeof(T));
        return v;
    }

    const char *m_data;
    qint64 m_size;
    qint64 m_pos = 0;
    bool m_ok = true;
};

// Packs the four flags into bits 0..3; readObject accepts only values up to 15 and unpacks the
// same bits.
quint8 switchesOf(const VectorObject &o) {
    return quint8((o.boxHighlight ? 1 : 0) | (o.fontBold ? 2 : 0) | (o.textAutoSize ? 4 : 0) |
                  (o.textEditable ? 8 : 0));
}

void writeObject(Writer &w, const VectorObject &o) {
    // Reserves the record's length field, then patches it with the bytes written after it, not
    // counting the four length bytes themselves.
    const qsizetype lengthAt = w.size();
    w.u32(0);
    w.u8(quint8(o.kind));
    w.i32(o.left);
    w.i32(o.top);
    w.i32(o.width);
    w.i32(o.height);
    w.u32(o.penColor.rgba());
    w.u8(quint8(o.penStyle));
    w.i32(o.penWidth);
    w.u32(o.brushColor.rgba());
    w.u8(quint8(o.brushStyle));
    w.u8(quint8(o.labelBorder));
    w.u8(quint8(o.textAlign));
    w.u8(switchesOf(o));
    w.u8(quint8(o.style.toInt()));
    w.i32(o.fontHeight);
    w.str(o.fontName);
    w.str(o.name);
    w.str(o.text);
    w.bin(o.userData);
    w.patchU32(lengthAt, quint32(w.size() - lengthAt - 4));
}

bool inRange(qint64 v, qint64 low, qint64 high) {
    return v >= low && v <= high;
}

bool readObject(Reader &r, VectorObject &o, QString &error) {
    const quint32 length = r.u32();
    // The length must fit in the outer stream and cover the 55 fixed bytes, so both readers stay
    // inside their data.
    if (!r.ok() || length > r.left() || length < KnownRecordBytes) {
        error = QStringLiteral("object record length damaged");
        return false;
    }
    // A sub-reader bounded by the record keeps its strings from running into the next record. The
    // outer reader skips the whole record, so bytes after the fields read are ignored.
    Reader rec(r.here(), length);
    r.skip(length);
    const quint8 kind = rec.u8();
    o.left = rec.i32();
    o.top = rec.i32();
    o.width = rec.i32();
    o.height = rec.i32();
    o.penColor = QColor::fromRgba(rec.u32());
    const quint8 penStyle = rec.u8();
    o.penWidth = rec.i32();
    o.brushColor = QColor::fromRgba(rec.u32());
    const quint8 brushStyle = rec.u8();
    const quint8 border = rec.u8();
    const quint8 align = rec.u8();
    const quint8 switches = rec.u8();
    const quint8 style = rec.u8();
    o.fontHeight = rec.i32();
    o.fontName = rec.str();
    o.name = rec.str();
    o.text = rec.str();
    o.userData = rec.bin();
    if (!rec.ok()) {
        error = QStringLiteral("object record truncated");
        return false;
    }
    // Enum values are checked against their last known member before any cast, and sizes against
    // the limits above. On failure o's plain fields are already set, but decode then stops without
    // appending o.
    const bool valid =
        kind <= quint8(ObjKind::Text) && penStyle <= Qt::DashDotDotLine &&
        brushStyle <= Qt::DiagCrossPattern && border <= quint8(LabelBorder::RoundRect) &&
        align <= quint8(TextAlign::Justify) && switches <= 15 && style <= 15 &&
        inRange(o.left, -MaxCoordinate, MaxCoordinate) && inRange(o.top, -MaxCoordinate, MaxCoordinate) &&
        inRange(o.width, -MaxCoordinate, MaxCoordinate) && inRange(o.height, -MaxCoordinate, MaxCoordinate) &&
        inRange(o.penWidth, 0, MaxPenWidth) && inRange(o.fontHeight, 1, MaxFontHeight);
    if (!valid) {
        error = QStringLiteral("object record holds values out of range");
        return false;
    }
    o.kind = ObjKind(kind);
    o.penStyle = Qt::PenStyle(penStyle);
    o.brushStyle = Qt::BrushStyle(brushStyle);
    o.labelBorder = LabelBorder(border);
    o.textAlign = TextAlign(align);
    o.boxHighlight = switches & 1;
    o.fontBold = switches & 2;
    o.textAutoSize = switches & 4;
    o.textEditable = switches & 8;
    o.style = ObjStyle::fromInt(style);
    return true;
}

bool decodeImage(Reader &r, ImageBitmap &bitmap, QString &error) {
    const quint8 format = r.u8();
    const QByteArray tiffBytes = r.bin();
    if (!r.ok()) {
        error = QStringLiteral("image section truncated");
        return false;
    }
    // Format 0 means no bitmap and must come with empty bytes; 1 to 3 must carry a TIFF. The
    // values are PixelFormat's, as the static_assert below requires.
    if (format > 3 || (format == 0) != tiffBytes.isEmpty()) {
        error = QStringLiteral("image section damaged");
        return false;
    }
    bitmap.Clear();
    if (format == 0)
        return true;
    QImage image;
    QString tiffError;
    if (!tiff::decode(tiffBytes, image, tiffError)) {
        error = QStringLiteral("image damaged: %1").arg(tiffError);
        return false;
    }
    // A 1-bit or grey announcement must match the decoded storage. Format 3 accepts any, since
    // encode writes Rgb24 for a colour-marked bitmap still stored narrower.
    const bool matches = format == 3 || (format == 1 && image.format() == QImage::Format_Mono) ||
                         (format == 2 && image.format() == QImage::Format_Grayscale8);
    if (!matches) {
        error = QStringLiteral("image does not have the pixel format announced");
        return false;
    }
    bitmap.setImage(image);
    // Restores the colour mark that setImage clears.
    if (format == 3)
        bitmap.ConvertTo24Bit();
    return true;
}

} // namespace

// Table-driven reflected CRC-32 with polynomial 0xEDB88320 and all-ones start and final XOR, the
// checksum zlib and ZIP use; the table is built once on first use.
quint32 crc32(const char *data, qint64 length) {
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (qint64 i = 0; i < length; ++i)
        crc = table[(crc ^ quint8(data[i])) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

bool encode(const ImageBitmap &bitmap, const VectorObjectList &objects, QByteArray &out, QString &error) {
    out.clear();
    QByteArray body;
    Writer w(body);
    // An empty bitmap is written as format 0 with a zero-length TIFF, the pair decodeImage
    // expects.
    if (bitmap.IsEmpty()) {
        w.u8(0);
        w.u32(0);
    } else {
        QByteArray tiffBytes;
        // 1-bit pixels go out as Group 4 and others as Deflate, both lossless.
        const TiffCompression compression =
            bitmap.isBilevel() ? TiffCompression::Group4 : TiffCompression::Deflate;
        if (!tiff::encode(bitmap.image(), compression, tiffBytes, error))
            return false;
        // The colour mark travels through pixelFormat, so a marked 1-bit bitmap goes out as 3 with
        // Group 4 pixels.
        w.u8(quint8(bitmap.pixelFormat()));
        w.bin(tiffBytes);
    }
    w.u32(quint32(objects.count()));
    for (const VectorObject &o : objects.objects())
        writeObject(w, o);
    for (int h : objects.zOrder())
        w.u32(quint32(h));
    // The body is finished before the header because the header holds its length and checksum; on
    // this failure out stays empty.
    if (body.size() > MaxBodyLength) {
        error = QStringLiteral("page too large to save");
        return false;
    }

    Writer header(out);
    out.append(Magic, 4);
    // After the 4 magic bytes come version, zero flags, body length and checksum, little-endian,
    // which puts the length at byte 8 where read looks for it.
    header.u16(Version);
    header.u16(0);
    header.u32(quint32(body.size()));
    header.u32(crc32(body.constData(), body.size()));
    out.append(body);
    return true;
}

static_assert(int(PixelFormat::Bit1) == 1 && int(PixelFormat::Gray8) == 2 && int(PixelFormat::Rgb24) == 3,
              "the stream stores PixelFormat values");

bool decode(const QByteArray &bytes, Content &content, QString &error, qint64 *consumed) {
    content = Content();
    // content is reset first, but a failure after the bitmap or some objects were read leaves
    // those parts filled.
    if (bytes.size() < HeaderSize) {
        error = QStringLiteral("page stream truncated (no header)");
        return false;
    }
    if (std::memcmp(bytes.constData(), Magic, 4) != 0) {
        error = QStringLiteral("not a page stream");
        return false;
    }
    Reader header(bytes.constData() + 4, HeaderSize - 4);
    const quint16 version = header.u16();
    const quint16 flags = header.u16();
    const quint32 bodyLength = header.u32();
    const quint32 checksum = header.u32();
    if (version != Version || flags != 0) {
        error = QStringLiteral("page stream version %1 (flags %2) not supported").arg(version).arg(flags);
        return false;
    }
    // Bytes after the body are allowed and reported through consumed, so streams can be laid end
    // to end.
    if (bodyLength > MaxBodyLength || qint64(bodyLength) > bytes.size() - HeaderSize) {
        error = QStringLiteral("page stream truncated");
        return false;
    }
    const char *body = bytes.constData() + HeaderSize;
    // The checksum covers the whole body and is verified before any field is parsed.
    if (crc32(body, bodyLength) != checksum) {
        error = QStringLiteral("page stream damaged (checksum)");
        return false;
    }

    Reader r(body, bodyLength);
    if (!decodeImage(r, content.bitmap, error))
        return false;
    const quint32 count = r.u32();
    // Each record and its painting-order entry take at least this much.
    if (!r.ok() || qint64(count) * (4 + KnownRecordBytes + 4) > r.left()) {
        error = QStringLiteral("object count damaged");
        return false;
    }
    content.objects.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        VectorObject o;
        if (!readObject(r, o, error))
            return false;
        content.objects.append(o);
    }
    content.zOrder.reserve(count);
    for (quint32 i = 0; i < count; ++i)
        content.zOrder.append(int(r.u32()));
    // The body must end exactly after the painting order.
    if (!r.ok() || r.left() != 0) {
        error = QStringLiteral("painting order damaged");
        return false;
    }
    VectorObjectList check;
    // The order is accepted only if a VectorObjectList takes it with the objects through assign;
    // check itself is then thrown away.
    if (!check.assign(content.objects, content.zOrder)) {
        error = QStringLiteral("painting order damaged");
        return false;
    }
    // consumed is written only on success.
    if (consumed)
        *consumed = HeaderSize + qint64(bodyLength);
    return true;
}

bool read(QIODevice *device, Content &content, QString &error) {
    content = Content();
    if (!device || !device->isReadable()) {
        error = QStringLiteral("no stream to read the page from");
        return false;
    }
    QByteArray bytes = device->read(HeaderSize);
    if (bytes.size() < HeaderSize) {
        error = QStringLiteral("page stream truncated (no header)");
        return false;
    }
    // The length is read from its fixed offset before the magic is checked. An unknown magic or
    // oversized length reads no body, and decode then reports the problem.
    const quint32 bodyLength = qFromLittleEndian<quint32>(bytes.constData() + 8);
    if (std::memcmp(bytes.constData(), Magic, 4) == 0 && bodyLength <= MaxBodyLength) {
        // Read in pieces: a damaged length must not reserve memory up front.
        qint64 wanted = bodyLength;
        while (wanted > 0) {
            // Reads at most 1 MiB per piece and stops at end of data, leaving decode to report
            // truncation. Nothing past the body is read, so whatever follows stays in the device.
            const QByteArray piece = device->read(std::min<qint64>(wanted, 1 << 20));
            if (piece.isEmpty())
                break;
            bytes.append(piece);
            wanted -= piece.size();
        }
    }
    return decode(bytes, content, error);
}

} // namespace moheng::streamall
