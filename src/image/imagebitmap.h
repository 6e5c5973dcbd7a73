#pragma once
// The pixels behind the image view, and the bitmaps the windows build
// themselves (the side-by-side layout glues answer blocks into one 1-bit
// image). Three storage kinds keep the common cases cheap:
//   Bit1  - QImage::Format_Mono, colour table {white, black}: bit 1 is ink.
//           Group-4 answer regions decode straight into it.
//   Gray8 - QImage::Format_Grayscale8.
//   Rgb24 - QImage::Format_RGB32.
// ConvertTo24Bit only marks the bitmap as colour: the pixels are the same
// until something colourful is painted, so a bilevel scan stays 1 bit (and
// fast to show) until then. colourImage() makes the conversion real.

#include <QColor>
#include <QImage>
#include <QString>

class QIODevice;

namespace moheng {

enum class PixelFormat { None, Bit1, Gray8, Rgb24 };

enum class TiffCompression {
    Group4, // CCITT group 4 fax: always written 1 bit per sample, 1 sample per pixel
    Lzw,    // lossless at the bitmap's own depth
    Deflate,
    None,
};

class ImageBitmap {
public:
    // Largest bitmap accepted from a file or allocated: 100 megapixels, more
    // than an A3 sheet at 600 dpi, and at most 65535 pixels on a side.
    static constexpr qint64 MaxPixels = 100'000'000;
    static constexpr int MaxSide = 65535;

    ImageBitmap() = default;
    // A white bitmap; an empty one when the size is out of range.
    ImageBitmap(int width, int height, PixelFormat format = PixelFormat::Bit1);
    // Adopts an image in any format; it is brought to one of the storage kinds.
    explicit ImageBitmap(const QImage &image);

    bool Allocate(int width, int height, PixelFormat format = PixelFormat::Bit1);
    void Clear();
    bool IsEmpty() const { return m_image.isNull(); }
    int Width() const { return m_image.width(); }
    int Height() const { return m_image.height(); }
    PixelFormat pixelFormat() const;
    // True when the pixels are stored one bit each (whatever pixelFormat says).
    bool isBilevel() const { return m_image.format() == QImage::Format_Mono; }

    // The stored pixels, for reading and drawing.
    const QImage &image() const { return m_image; }
    // The pixels as RGB32, ready for painting in colour; marks the bitmap 24-bit.
    QImage &colourImage();
    QRgb Pixel(int x, int y) const;
    // Replaces the pixels; the image is brought to one of the storage kinds.
    void setImage(const QImage &image);

    void Fill(const QColor &colour);
    // Copies a rectangle into dst (clipped to both bitmaps). A bilevel source
    // and destination copy bits; otherwise pixels are converted to dst's kind
    // (colour to 1 bit by a middle-grey threshold).
    bool CopyRectTo(ImageBitmap &dst, int srcX, int srcY, int dstX, int dstY, int width, int height) const;
    // Multiples of 90 degrees, clockwise; other angles are refused.
    bool Rotate(int degrees);
    void ConvertTo24Bit();

    // Loading reads everything left in the device (TIFF offsets are relative
    // to the first byte). On failure the bitmap is emptied and error says why.
    bool LoadFromStreamTIFF(QIODevice *device, QString *error = nullptr, int page = 0);
    bool LoadFromBytesTIFF(const QByteArray &bytes, QString *error = nullptr, int page = 0);
    bool LoadFromStreamJpeg(QIODevice *device, QString *error = nullptr);
    bool LoadFromBytesJpeg(const QByteArray &bytes, QString *error = nullptr);

    bool SaveToStreamTIFF(QIODevice *device, TiffCompression compression = TiffCompression::Group4,
                          QString *error = nullptr) const;
    bool SaveToStreamJpeg(QIODevice *device, int quality = 80, QString *error = nullptr) const;
    bool SaveToFileJpeg(const QString &fileName, int quality = 80, QString *error = nullptr) const;

    // Brings any image to a storage kind: 1-bit images (any two colours) to
    // Bit1 by luminance, grey to Gray8, everything else to RGB32 (alpha over white).
    static QImage normalized(const QImage &image);
    static bool sizeAllowed(qint64 width, qint64 height);

private:
    QImage m_image;
    bool m_colour = false; // marked 24-bit while still stored narrower
};

} // namespace moheng
