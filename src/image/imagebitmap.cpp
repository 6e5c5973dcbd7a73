/*
 * Keeps a bitmap's pixels in one QImage of three storage formats: 1-bit Mono with a fixed
 * white/black table, Grayscale8 or RGB32. Every adopted image is brought to one of them through
 * normalized. A separate colour mark lets a 1-bit or grey bitmap report Rgb24 without converting,
 * and Fill and CopyRectTo convert for real through colourImage only when a colourful value
 * arrives. CopyRectTo clips both rectangles, then moves bits between 1-bit bitmaps with copyBits
 * and converts pixels otherwise. Loading empties the bitmap first, reading TIFF through the tiff
 * codec and JPEG through Qt's image reader.
 */
#include "image/imagebitmap.h"

#include "image/tiffcodec.h"

#include <QBuffer>
#include <QFile>
#include <QIODevice>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTransform>

#include <cstring>

namespace moheng {
namespace {

// Index 0 is white and index 1 black, so a set bit in Format_Mono is ink; normalized compares
// tables against this one to leave matching images alone.
const QVector<QRgb> &bilevelTable() {
    static const QVector<QRgb> table{qRgb(255, 255, 255), qRgb(0, 0, 0)};
    return table;
}

// Thresholds on Qt's weighted grey: pure red (255,0,0) gives 255*11/32 = 87, so it counts as ink,
// while grey 128 counts as paper.
bool isInk(const QColor &colour) {
    return qGray(colour.rgb()) < 128;
}

void setError(QString *error, const QString &text) {
    if (error)
        *error = text;
}

// Copies count bits from src (starting at bit srcBit, MSB first) to dst at dstBit.
void copyBits(const uchar *src, qint64 srcBit, uchar *dst, qint64 dstBit, qint64 count) {
    // Clears the one destination bit before OR-ing the source bit in, so neighbouring bits of a
    // byte shared with the region's edge are kept.
    auto copyOneBit = [&] {
        const int s = 7 - int(srcBit & 7);
        const int d = 7 - int(dstBit & 7);
        const uchar bit = uchar((src[srcBit >> 3] >> s) & 1);
        dst[dstBit >> 3] = uchar((dst[dstBit >> 3] & ~(1 << d)) | (bit << d));
        ++srcBit, ++dstBit, --count;
    };
    // Bit by bit up to a destination byte, then whole destination bytes (a
    // region cut at any x of a scanned page would otherwise move its pixels
    // one at a time), then the bits left.
    while (count > 0 && (dstBit & 7))
        copyOneBit();
    // Example: srcBit 3, dstBit 5, count 20. The first loop moves 3 bits (dstBit reaches 8, srcBit
    // 6), leaving 17: two whole bytes with shift 6, then one bit.
    const qint64 bytes = count / 8;
    // Bits count from the most significant, as in Format_Mono; the shifted OR works on int, and
    // the uchar cast drops what is pushed past eight bits.
    const int shift = int(srcBit & 7);
    const uchar *from = src + (srcBit >> 3);
    uchar *to = dst + (dstBit >> 3);
    if (shift == 0) {
        if (bytes > 0)
            std::memcpy(to, from, size_t(bytes));
    } else {
        // The source is not byte-aligned, so every whole destination byte
        // needs both source bytes: none is read past the bits asked for.
        for (qint64 i = 0; i < bytes; ++i)
            to[i] = uchar((from[i] << shift) | (from[i + 1] >> (8 - shift)));
    }
    srcBit += bytes * 8, dstBit += bytes * 8, count -= bytes * 8;
    while (count > 0)
        copyOneBit();
}

// Grey below 128 becomes ink; starting from fill(0) leaves every other pixel and the row padding
// white. Returns a null image when the mono image cannot be allocated, and carries the resolution
// over.
QImage monoFromAny(const QImage &image) {
    QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    QImage mono(grey.size(), QImage::Format_Mono);
    if (mono.isNull())
        return {};
    mono.setColorTable(bilevelTable());
    mono.fill(0);
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *src = grey.constScanLine(y);
        uchar *dst = mono.scanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            if (src[x] < 128)
                dst[x >> 3] |= uchar(0x80 >> (x & 7));
    }
    mono.setDotsPerMeterX(image.dotsPerMeterX());
    mono.setDotsPerMeterY(image.dotsPerMeterY());
    return mono;
}

} // namespace

// The product is taken in 64 bits. So 65535 x 65535 (about 4.3 billion) is rejected by MaxPixels
// although each side passes, while 10000 x 10000 is exactly the limit and allowed.
bool ImageBitmap::sizeAllowed(qint64 width, qint64 height) {
    return width > 0 && height > 0 && width <= MaxSide && height <= MaxSide && width * height <= MaxPixels;
}

QImage ImageBitmap::normalized(const QImage &image) {
    if (image.isNull())
        return {};
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: {
        // Format_MonoLSB is first converted to most-significant-first bit order, the order
        // copyBits and monoFromAny use.
        QImage mono =
            image.format() == QImage::Format_Mono ? image : image.convertToFormat(QImage::Format_Mono);
        const QRgb c0 = mono.colorCount() > 0 ? mono.color(0) : qRgb(0, 0, 0);
        const QRgb c1 = mono.colorCount() > 1 ? mono.color(1) : qRgb(255, 255, 255);
        if (mono.colorCount() == 2 && c0 == bilevelTable()[0] && c1 == bilevelTable()[1])
            return mono;
        // The darker table entry becomes bit 1; with equal greys, a dark shared grey makes bit 1
        // ink. A {black, white} table gives inkIsOne false, so every byte is inverted before the
        // fixed table is set. Missing entries count as black for 0 and white for 1.
        const bool inkIsOne = qGray(c1) < qGray(c0) || (qGray(c1) == qGray(c0) && qGray(c1) < 128);
        if (!inkIsOne) {
            uchar *bits = mono.bits();
            for (qsizetype i = 0; i < mono.sizeInBytes(); ++i)
                bits[i] = uchar(~bits[i]);
        }
        mono.setColorTable(bilevelTable());
        return mono;
    }
    case QImage::Format_Grayscale8:
    case QImage::Format_RGB32:
        return image;
    case QImage::Format_Indexed8:
        // Only opaque pure-grey tables go straight to Grayscale8. Any coloured or translucent
        // entry goes through ARGB32, which the recursion sends to the alpha path below.
        for (QRgb c : image.colorTable())
            if (qRed(c) != qGreen(c) || qGreen(c) != qBlue(c) || qAlpha(c) != 255)
                return normalized(image.convertToFormat(QImage::Format_ARGB32));
        return image.convertToFormat(QImage::Format_Grayscale8);
    case QImage::Format_Grayscale16:
        return image.convertToFormat(QImage::Format_Grayscale8);
    default:
        break;
    }
    // Every format not listed above lands here; without alpha it becomes RGB32 directly.
    if (!image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_RGB32);
    // Transparent parts of a file show as paper.
    QImage flat(image.size(), QImage::Format_RGB32);
    if (flat.isNull())
        return {};
    // The white fill is what shows through transparent pixels; dots per metre are copied because a
    // fresh QImage does not take them from the source.
    flat.fill(Qt::white);
    flat.setDotsPerMeterX(image.dotsPerMeterX());
    flat.setDotsPerMeterY(image.dotsPerMeterY());
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    return flat;
}

ImageBitmap::ImageBitmap(int width, int height, PixelFormat format) {
    Allocate(width, height, format);
}

ImageBitmap::ImageBitmap(const QImage &image) {
    setImage(image);
}

// Clear runs first, so any refusal or failed allocation leaves the bitmap empty with the colour
// mark off. Fill(white) then sets 1-bit pixels to 0 and fills the other formats with white.
bool ImageBitmap::Allocate(int width, int height, PixelFormat format) {
    Clear();
    if (!sizeAllowed(width, height) || format == PixelFormat::None)
        return false;
    const QImage::Format storage = format == PixelFormat::Bit1    ? QImage::Format_Mono
                                   : format == PixelFormat::Gray8 ? QImage::Format_Grayscale8
                                                                  : QImage::Format_RGB32;
    m_image = QImage(width, height, storage);
    if (m_image.isNull())
        return false;
    if (storage == QImage::Format_Mono)
        m_image.setColorTable(bilevelTable());
    Fill(Qt::white);
    return true;
}

void ImageBitmap::Clear() {
    m_image = QImage();
    m_colour = false;
}

PixelFormat ImageBitmap::pixelFormat() const {
    if (m_image.isNull())
        return PixelFormat::None;
    // The colour mark wins over the storage, so a marked 1-bit scan reports Rgb24 while isBilevel
    // stays true.
    if (m_colour || m_image.format() == QImage::Format_RGB32)
        return PixelFormat::Rgb24;
    return m_image.format() == QImage::Format_Mono ? PixelFormat::Bit1 : PixelFormat::Gray8;
}

QImage &ImageBitmap::colourImage() {
    // Converts in place once; later calls find RGB32 and only set the mark. An empty bitmap stays
    // unmarked.
    if (!m_image.isNull() && m_image.format() != QImage::Format_RGB32)
        m_image = m_image.convertToFormat(QImage::Format_RGB32);
    m_colour = !m_image.isNull();
    return m_image;
}

QRgb ImageBitmap::Pixel(int x, int y) const {
    // Coordinates outside the image give opaque black rather than reaching QImage::pixel; inside,
    // a 1-bit pixel returns its table colour.
    if (!m_image.valid(x, y))
        return qRgb(0, 0, 0);
    return m_image.pixel(x, y);
}

void ImageBitmap::setImage(const QImage &image) {
    m_colour = false;
    // The size is checked before normalized, so an oversized image is never converted and leaves
    // the bitmap empty. The colour mark is dropped either way.
    m_image = sizeAllowed(image.width(), image.height()) ? normalized(image) : QImage();
}

void ImageBitmap::Fill(const QColor &colour) {
    if (m_image.isNull())
        return;
    switch (m_image.format()) {
    case QImage::Format_Mono:
        // A marked bitmap converts only for a colour other than pure white or black, since those
        // two still fit in 1 bit. Unmarked, every colour is thresholded by isInk, so red fills
        // with ink.
        if (m_colour && colour.rgb() != qRgb(255, 255, 255) && colour.rgb() != qRgb(0, 0, 0))
            colourImage().fill(colour);
        else
            m_image.fill(isInk(colour) ? 1 : 0);
        break;
    case QImage::Format_Grayscale8:
        // A grey bitmap converts only when marked and given a colour with unequal channels;
        // otherwise it is filled with the colour's qGray value.
        if (m_colour && (colour.red() != colour.green() || colour.green() != colour.blue()))
            colourImage().fill(colour);
        else
            m_image.fill(uint(qGray(colour.rgb())));
        break;
    default:
        m_image.fill(colour);
        break;
    }
}

bool ImageBitmap::CopyRectTo(ImageBitmap &dst, int srcX, int srcY, int dstX, int dstY, int width,
                             int height) const {
    if (m_image.isNull() || dst.m_image.isNull() || width <= 0 || height <= 0)
        return false;
    // Clip against both bitmaps, moving both origins together. 64-bit sums so
    // that extreme arguments cannot wrap.
    qint64 sx = srcX, sy = srcY, dx = dstX, dy = dstY, w = width, h = height;
    // Moves both origins by the larger overshoot below zero. Example: srcX -3, dstX 5, width 10
    // gives shift 3, so sx 0, dx 8, w 7; the next lines then trim w to what fits in both bitmaps.
    auto clipLow = [](qint64 &a, qint64 &b, qint64 &len) {
        const qint64 shift = std::max<qint64>({0, -a, -b});
        a += shift, b += shift, len -= shift;
    };
    clipLow(sx, dx, w);
    clipLow(sy, dy, h);
    w = std::min({w, qint64(Width()) - sx, qint64(dst.Width()) - dx});
    h = std::min({h, qint64(Height()) - sy, qint64(dst.Height()) - dy});
    if (w <= 0 || h <= 0)
        return false;

    // Two 1-bit bitmaps copy row by row at any bit offset, with no threshold.
    if (isBilevel() && dst.isBilevel()) {
        for (qint64 row = 0; row < h; ++row)
            copyBits(m_image.constScanLine(int(sy + row)), sx, dst.m_image.scanLine(int(dy + row)), dx, w);
        return true;
    }
    // A bitmap marked 24-bit but stored narrower takes colour for real
    // rather than losing it to a threshold.
    auto rank = [](const QImage &image) {
        return image.format() == QImage::Format_Mono         ? 0
               : image.format() == QImage::Format_Grayscale8 ? 1
                                                             : 2;
    };
    // rank orders storage width (Mono, grey, RGB32). The destination is converted only when it is
    // marked colour and narrower than the source.
    if (dst.m_colour && rank(m_image) > rank(dst.m_image))
        dst.colourImage();
    const QRect area{int(sx), int(sy), int(w), int(h)};
    // Still 1-bit here means the destination is unmarked or the source no wider, so the piece is
    // thresholded by monoFromAny and laid in with copyBits.
    if (dst.isBilevel()) {
        const QImage mono = monoFromAny(m_image.copy(area));
        for (qint64 row = 0; row < h; ++row)
            copyBits(mono.constScanLine(int(row)), 0, dst.m_image.scanLine(int(dy + row)), dx, w);
        return true;
    }
    // The piece takes the destination's format, so its rows share the layout; depth 8 gives 1 byte
    // per pixel and 32 gives 4.
    const QImage piece = m_image.copy(area).convertToFormat(dst.m_image.format());
    const qsizetype bytesPerPixel = dst.m_image.depth() / 8;
    for (qint64 row = 0; row < h; ++row)
        std::memcpy(dst.m_image.scanLine(int(dy + row)) + dx * bytesPerPixel, piece.constScanLine(int(row)),
                    size_t(w * bytesPerPixel));
    return true;
}

bool ImageBitmap::Rotate(int degrees) {
    // Brings any angle into 0..359: -90 becomes ((-90 % 360) + 360) % 360 = 270. Refused angles
    // leave the pixels untouched.
    const int angle = ((degrees % 360) + 360) % 360;
    if (angle % 90 != 0)
        return false;
    if (angle == 0 || m_image.isNull())
        return true;
    if (angle == 180) {
        // Mirroring both axes is a half turn without a transform and keeps the format.
        m_image = m_image.mirrored(true, true);
        return true;
    }
    const bool bilevel = isBilevel();
    const QImage turned = m_image.transformed(QTransform().rotate(angle));
    // A 1-bit image that the transform returned in another format is thresholded back to 1 bit;
    // anything else goes through normalized. The colour mark is kept.
    m_image = bilevel && turned.format() != QImage::Format_Mono ? monoFromAny(turned) : normalized(turned);
    return true;
}

void ImageBitmap::ConvertTo24Bit() {
    m_colour = !m_image.isNull();
}

bool ImageBitmap::LoadFromStreamTIFF(QIODevice *device, QString *error, int page) {
    // readAll takes the bytes from the current position to the end; a missing or unreadable device
    // empties the bitmap before failing.
    if (!device || !device->isReadable()) {
        Clear();
        setError(error, QStringLiteral("no stream to read the TIFF image from"));
        return false;
    }
    return LoadFromBytesTIFF(device->readAll(), error, page);
}

bool ImageBitmap::LoadFromBytesTIFF(const QByteArray &bytes, QString *error, int page) {
    Clear();
    QImage image;
    QString message;
    if (!tiff::decode(bytes, image, message, page)) {
        setError(error, message);
        return false;
    }
    // The image is stored as tiff::decode returned it, without going through setImage.
    m_image = image;
    return true;
}

bool ImageBitmap::LoadFromStreamJpeg(QIODevice *device, QString *error) {
    if (!device || !device->isReadable()) {
        Clear();
        setError(error, QStringLiteral("no stream to read the JPEG image from"));
        return false;
    }
    return LoadFromBytesJpeg(device->readAll(), error);
}

bool ImageBitmap::LoadFromBytesJpeg(const QByteArray &bytes, QString *error) {
    Clear();
    // Checks the JPEG start-of-image marker (0xFF 0xD8) before handing the bytes to Qt.
    if (bytes.size() < 4 || uchar(bytes[0]) != 0xFF || uchar(bytes[1]) != 0xD8) {
        setError(error, QStringLiteral("not a JPEG image"));
        return false;
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    // The size comes from the header before decoding, so an oversized JPEG is refused without
    // allocating its pixels. When the header gives no size, setImage checks it after decoding.
    const QSize size = reader.size();
    if (size.isValid() && !sizeAllowed(size.width(), size.height())) {
        setError(error,
                 QStringLiteral("JPEG image size %1 x %2 out of range").arg(size.width()).arg(size.height()));
        return false;
    }
    QImage image = reader.read();
    if (image.isNull()) {
        setError(error, QStringLiteral("JPEG image damaged: %1").arg(reader.errorString()));
        return false;
    }
    setImage(image);
    // setImage empties the bitmap when the decoded size is out of range, so that case returns
    // false with no error text.
    return !m_image.isNull();
}

bool ImageBitmap::SaveToStreamTIFF(QIODevice *device, TiffCompression compression, QString *error) const {
    if (!device || !device->isWritable()) {
        setError(error, QStringLiteral("no stream to write the TIFF image to"));
        return false;
    }
    QByteArray bytes;
    QString message;
    if (!tiff::encode(m_image, compression, bytes, message)) {
        setError(error, message);
        return false;
    }
    // A short write counts as failure too, reported with the device's error string.
    if (device->write(bytes) != bytes.size()) {
        setError(error, QStringLiteral("writing the TIFF image failed: %1").arg(device->errorString()));
        return false;
    }
    return true;
}

bool ImageBitmap::SaveToStreamJpeg(QIODevice *device, int quality, QString *error) const {
    if (m_image.isNull()) {
        setError(error, QStringLiteral("no image to write"));
        return false;
    }
    if (!device || !device->isWritable()) {
        setError(error, QStringLiteral("no stream to write the JPEG image to"));
        return false;
    }
    // A 24-bit bitmap is written in colour even while its pixels are still
    // stored narrower; otherwise grey keeps the file small.
    const QImage image = m_colour || m_image.format() == QImage::Format_RGB32
                             ? m_image.convertToFormat(QImage::Format_RGB32)
                             : m_image.convertToFormat(QImage::Format_Grayscale8);
    QImageWriter writer(device, "jpeg");
    // Quality is clamped into 1..100, so 0 writes at 1 and 150 at 100.
    writer.setQuality(qBound(1, quality, 100));
    if (!writer.write(image)) {
        setError(error, QStringLiteral("writing the JPEG image failed: %1").arg(writer.errorString()));
        return false;
    }
    return true;
}

bool ImageBitmap::SaveToFileJpeg(const QString &fileName, int quality, QString *error) const {
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        setError(error, QStringLiteral("cannot write %1: %2").arg(fileName, file.errorString()));
        return false;
    }
    if (!SaveToStreamJpeg(&file, quality, error)) {
        file.close();
        // A failed write removes the half-written file; the error text comes from
        // SaveToStreamJpeg.
        file.remove();
        return false;
    }
    // flush reports whether the buffered bytes reached the file; the QFile closes when it goes out
    // of scope.
    return file.flush();
}

} // namespace moheng
