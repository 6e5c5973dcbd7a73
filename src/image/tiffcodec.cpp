/*
 * Decodes and encodes TIFF images held wholly in memory by giving libtiff client callbacks over a
 * MemoryFile, which either borrows read-only bytes or grows a caller's QByteArray. decodePage
 * checks the magic, opens the bytes, moves to the wanted page and passes the open TIFF to
 * PageReader. PageReader reads bilevel, 8-bit grey and 8-bit RGB strips row by row into matching
 * QImage formats, sends every other kind through libtiff's RGBA reader, and then applies the
 * orientation; decodePage then copies the resolution. encode normalises the image, thresholds it
 * for Group 4, sets the tags and writes one scanline at a time. Each open installs an error
 * handler that keeps libtiff's first error text in a QString, which callers append to their own
 * messages.
 */
#include "image/tiffcodec.h"

#include <QTransform>

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

namespace moheng::tiff {
namespace {

// libtiff's view of a byte array: reading from borrowed bytes (mapped, so
// strips are decoded in place) or writing into a growing QByteArray.
struct MemoryFile {
    // Borrowed, not owned: the bytes must stay alive until the TIFF handle is closed.
    const char *data = nullptr;
    qint64 size = 0;
    // Non-null means write mode; length() and bytes() switch to the growing array then.
    QByteArray *out = nullptr;
    // A seek may leave pos past the end: reads then return nothing, and writes pad the gap with
    // zeros.
    qint64 pos = 0;

    qint64 length() const { return out ? out->size() : size; }
    const char *bytes() const { return out ? out->constData() : data; }
};

// Copies at most what is left after pos, so a position at or past the end yields 0 bytes.
tmsize_t readProc(thandle_t handle, void *buffer, tmsize_t count) {
    auto *file = static_cast<MemoryFile *>(handle);
    if (count <= 0 || file->pos >= file->length())
        return 0;
    const qint64 n = qMin<qint64>(count, file->length() - file->pos);
    std::memcpy(buffer, file->bytes() + file->pos, size_t(n));
    file->pos += n;
    return tmsize_t(n);
}

// Refuses with -1 in read mode. Example: the array holds 100 bytes, pos is 120 and count is 8: 20
// zero bytes are appended, the array is resized to 128, and the data lands at 120.
tmsize_t writeProc(thandle_t handle, void *buffer, tmsize_t count) {
    auto *file = static_cast<MemoryFile *>(handle);
    if (!file->out || count < 0)
        return -1;
    if (file->pos > file->out->size())
        file->out->append(file->pos - file->out->size(), '\0');
    const qint64 end = file->pos + count;
    if (end > file->out->size())
        file->out->resize(end);
    std::memcpy(file->out->data() + file->pos, buffer, size_t(count));
    file->pos = end;
    return count;
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence) {
    auto *file = static_cast<MemoryFile *>(handle);
    qint64 base = 0;
    if (whence == SEEK_CUR)
        base = file->pos;
    else if (whence == SEEK_END)
        base = file->length();
    // toff_t is unsigned, so an offset of -8 arrives as a huge value; the conversion to qint64
    // gives back -8, and pos 50 with SEEK_CUR becomes 42.
    const qint64 target = base + qint64(offset); // negative relative seeks arrive wrapped
    if (target < 0)
        return toff_t(-1);
    file->pos = target;
    return toff_t(target);
}

// Nothing to release: the MemoryFile and the QByteArray belong to the caller.
int closeProc(thandle_t) {
    return 0;
}

toff_t sizeProc(thandle_t handle) {
    return toff_t(static_cast<MemoryFile *>(handle)->length());
}

// In read mode libtiff gets the borrowed bytes directly; returning 0 in write mode refuses the
// mapping, so every access goes through the procs.
int mapProc(thandle_t handle, void **base, toff_t *size) {
    auto *file = static_cast<MemoryFile *>(handle);
    if (file->out)
        return 0;
    *base = const_cast<char *>(file->data);
    *size = toff_t(file->size);
    return 1;
}

void unmapProc(thandle_t, void *, toff_t) {}

// userData is the QString that openMemory registered. The text is formatted into 512 bytes, so a
// longer message is cut off. Returning 1 marks the error as handled, so libtiff's global handlers
// are not called as well.
int errorHandler(TIFF *, void *userData, const char *module, const char *format, va_list args) {
    auto *message = static_cast<QString *>(userData);
    if (!message->isEmpty())
        return 1; // the first error is the cause; later ones follow from it
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    *message = module && *module ? QStringLiteral("%1: %2").arg(QString::fromLocal8Bit(module),
                                                                QString::fromLocal8Bit(text))
                                 : QString::fromLocal8Bit(text);
    return 1;
}

// Warnings are dropped; returning 1 keeps them away from the global handlers too.
int warningHandler(TIFF *, void *, const char *, const char *, va_list) {
    return 1;
}

struct TiffCloser {
    void operator()(TIFF *tif) const { TIFFClose(tif); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// The options are needed only by the open call, so they are freed right after it. libError must
// outlive the returned handle, because the error handler writes into it. The result is null when
// the open fails.
TiffPtr openMemory(MemoryFile &file, const char *mode, QString &libError) {
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    // No single allocation inside libtiff beyond this, whatever a header claims.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(512) * 1024 * 1024);
    TIFFOpenOptionsSetErrorHandlerExtR(options, errorHandler, &libError);
    TIFFOpenOptionsSetWarningHandlerExtR(options, warningHandler, nullptr);
    TIFF *tif = TIFFClientOpenExt("memory", mode, &file, readProc, writeProc, seekProc, closeProc, sizeProc,
                                  mapProc, unmapProc, options);
    TIFFOpenOptionsFree(options);
    return TiffPtr(tif);
}

// Needs the 8-byte minimum header: II or MM byte order, then version 42 (classic) or 43 (BigTIFF)
// in that byte order. Bytes that are not TIFF get a plain error this way, before libtiff reads
// anything.
bool hasTiffMagic(const QByteArray &bytes) {
    if (bytes.size() < 8)
        return false;
    const char *b = bytes.constData();
    const bool little = b[0] == 'I' && b[1] == 'I' && (b[2] == 42 || b[2] == 43) && b[3] == 0;
    const bool big = b[0] == 'M' && b[1] == 'M' && b[2] == 0 && (b[3] == 42 || b[3] == 43);
    return little || big;
}

// Index 0 is white and 1 is black, so a set bit in a Format_Mono row is a black pixel, which is
// the min-is-white layout.
QVector<QRgb> bilevelTable() {
    return {qRgb(255, 255, 255), qRgb(0, 0, 0)};
}

// Flips every byte, row padding included. It turns min-is-black bilevel rows into min-is-white
// rows, and min-is-white grey into QImage's 0-is-black grey.
void invertBytes(QImage &image) {
    const qsizetype n = image.sizeInBytes();
    uchar *bits = image.bits();
    for (qsizetype i = 0; i < n; ++i)
        bits[i] = uchar(~bits[i]);
}

// Each named orientation gets one mirror, rotation or transposition; any other value leaves the
// image as it is.
QImage applyOrientation(const QImage &image, int orientation) {
    switch (orientation) {
    case ORIENTATION_TOPRIGHT:
        return image.mirrored(true, false);
    case ORIENTATION_BOTRIGHT:
        return image.mirrored(true, true);
    case ORIENTATION_BOTLEFT:
        return image.mirrored(false, true);
    case ORIENTATION_LEFTTOP: // rows are columns: transpose
        return image.transformed(QTransform(0, 1, 1, 0, 0, 0));
    case ORIENTATION_RIGHTTOP:
        return image.transformed(QTransform().rotate(90));
    case ORIENTATION_RIGHTBOT:
        return image.transformed(QTransform(0, -1, -1, 0, 0, 0));
    case ORIENTATION_LEFTBOT:
        return image.transformed(QTransform().rotate(270));
    default:
        return image;
    }
}

// Reads the current directory of an open TIFF. read fills the size, depth, sample and photometric
// fields, and readScanlines and readRgba depend on them, so both are called only from read.
// m_libError is the string shared with openMemory, so a failure message can include libtiff's own
// text.
class PageReader {
public:
    PageReader(TIFF *tif, QString &libError, uint32_t rowLimit = UINT32_MAX)
        : m_tif(tif), m_libError(libError), m_rowLimit(rowLimit) {}

    bool read(QImage &image, QString &error);

private:
    bool readScanlines(QImage &image, QString &error);
    bool readRgba(QImage &image, QString &error);
    QString libraryText() const {
        return m_libError.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(m_libError);
    }

    TIFF *m_tif;
    QString &m_libError;
    uint32_t m_rowLimit;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint16_t m_bits = 1;
    uint16_t m_samples = 1;
    uint16_t m_photometric = PHOTOMETRIC_MINISWHITE;
};

// TIFFScanlineSize is the decoded byte count of one row, and it must fit in the QImage row, or
// TIFFReadScanline would write past it. A smaller size is fine, because QImage pads rows to 4
// bytes: a 100-pixel bilevel row is 13 bytes from libtiff and 16 in the image. Rows are read in
// order from 0.
bool PageReader::readScanlines(QImage &image, QString &error) {
    const tmsize_t lineSize = TIFFScanlineSize(m_tif);
    if (lineSize <= 0 || lineSize > image.bytesPerLine()) {
        error = QStringLiteral("TIFF row size does not match the image size") + libraryText();
        return false;
    }
    for (uint32_t y = 0; y < m_height; ++y) {
        if (TIFFReadScanline(m_tif, image.scanLine(int(y)), y, 0) < 0) {
            error = QStringLiteral("TIFF image data damaged at row %1").arg(y) + libraryText();
            return false;
        }
    }
    return true;
}

// TIFFRGBAImageOK writes the reason into message when it refuses. The raster must be exactly 4
// bytes per pixel with no row padding, because libtiff fills one packed width × height block; a
// width of 1000 needs 4000-byte lines. The final 1 makes libtiff stop at the first error.
bool PageReader::readRgba(QImage &image, QString &error) {
    char message[1024] = {};
    if (!TIFFRGBAImageOK(m_tif, message)) {
        error = QStringLiteral("TIFF kind not supported: %1").arg(QString::fromLocal8Bit(message));
        return false;
    }
    image = QImage(int(m_width), int(m_height), QImage::Format_RGBA8888);
    if (image.isNull() || image.bytesPerLine() != qsizetype(m_width) * 4) {
        error = QStringLiteral("not enough memory for a %1 x %2 image").arg(m_width).arg(m_height);
        return false;
    }
    // Packed ABGR words are R, G, B, A bytes in memory on the little-endian
    // machines the client runs on, which is Format_RGBA8888.
    if (!TIFFReadRGBAImageOriented(m_tif, m_width, m_height, reinterpret_cast<uint32_t *>(image.bits()),
                                   ORIENTATION_TOPLEFT, 1)) {
        error = QStringLiteral("TIFF image data damaged") + libraryText();
        return false;
    }
    // libtiff has expanded grey pages to RGBA; this folds them back into the storage kinds the
    // strip path would have produced.
    const bool grey = m_samples == 1 &&
                      (m_photometric == PHOTOMETRIC_MINISBLACK || m_photometric == PHOTOMETRIC_MINISWHITE);
    if (grey && m_bits == 1) {
        QImage mono = image.convertToFormat(QImage::Format_Grayscale8)
                          .convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
        image = ImageBitmap::normalized(mono);
    } else if (grey) {
        image = image.convertToFormat(QImage::Format_Grayscale8);
    } else {
        image = ImageBitmap::normalized(image);
    }
    return true;
}

// The size is checked against ImageBitmap's limits before anything is allocated. Tags that are
// absent take libtiff's defaults. The kind is then chosen from bits, samples, photometric and
// layout; strip kinds are read row by row, and all others go to readRgba.
bool PageReader::read(QImage &image, QString &error) {
    if (!TIFFGetField(m_tif, TIFFTAG_IMAGEWIDTH, &m_width) ||
        !TIFFGetField(m_tif, TIFFTAG_IMAGELENGTH, &m_height)) {
        error = QStringLiteral("TIFF image has no size") + libraryText();
        return false;
    }
    if (!ImageBitmap::sizeAllowed(m_width, m_height)) {
        error = QStringLiteral("TIFF image size %1 x %2 out of range").arg(m_width).arg(m_height);
        return false;
    }
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(m_tif, TIFFTAG_BITSPERSAMPLE, &m_bits);
    TIFFGetFieldDefaulted(m_tif, TIFFTAG_SAMPLESPERPIXEL, &m_samples);
    TIFFGetFieldDefaulted(m_tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(m_tif, TIFFTAG_ORIENTATION, &orientation);
    if (!TIFFGetField(m_tif, TIFFTAG_PHOTOMETRIC, &m_photometric)) {
        // Missing in some fax files: bilevel pages are then min-is-white.
        m_photometric = m_samples >= 3 ? PHOTOMETRIC_RGB
                        : m_bits == 1  ? PHOTOMETRIC_MINISWHITE
                                       : PHOTOMETRIC_MINISBLACK;
    }
    const bool minIs = m_photometric == PHOTOMETRIC_MINISWHITE || m_photometric == PHOTOMETRIC_MINISBLACK;
    // With one sample, planar and contiguous layouts are the same, so either counts as strips.
    const bool strips = !TIFFIsTiled(m_tif) && (planar == PLANARCONFIG_CONTIG || m_samples == 1);
    const int w = int(m_width);
    const bool scanlines =
        strips && ((m_samples == 1 && (m_bits == 1 || m_bits == 8) && minIs) ||
                   (m_bits == 8 && m_photometric == PHOTOMETRIC_RGB && (m_samples == 3 || m_samples == 4)));
    // Rows read one by one from the top are the page's top rows only in this
    // orientation; any other kind is decoded whole whatever the limit.
    if (scanlines && orientation == ORIENTATION_TOPLEFT && m_rowLimit < m_height)
        m_height = std::max<uint32_t>(m_rowLimit, 1);
    const int h = int(m_height);

    // The handler keeps only the first message, so clearing it here makes any error text come from
    // reading this page, not from the open or the page switch.
    m_libError.clear();
    if (strips && m_samples == 1 && m_bits == 1 && minIs) {
        // The answer-region case: rows decode straight into the stored bitmap.
        image = QImage(w, h, QImage::Format_Mono);
        if (image.isNull()) {
            error = QStringLiteral("not enough memory for a %1 x %2 image").arg(w).arg(h);
            return false;
        }
        if (!readScanlines(image, error))
            return false;
        // In min-is-black a set bit is white; inverting makes set bits black, as bilevelTable
        // expects.
        if (m_photometric == PHOTOMETRIC_MINISBLACK)
            invertBytes(image);
        image.setColorTable(bilevelTable());
    } else if (strips && m_samples == 1 && m_bits == 8 && minIs) {
        image = QImage(w, h, QImage::Format_Grayscale8);
        // When the image is null, readScanlines is never called and error is still empty, so the
        // memory message is used; otherwise readScanlines has already set error.
        if (image.isNull() || !readScanlines(image, error)) {
            if (error.isEmpty())
                error = QStringLiteral("not enough memory for a %1 x %2 image").arg(w).arg(h);
            return false;
        }
        // QImage grey has 0 as black, while min-is-white stores 0 as white.
        if (m_photometric == PHOTOMETRIC_MINISWHITE)
            invertBytes(image);
    } else if (strips && m_bits == 8 && m_photometric == PHOTOMETRIC_RGB &&
               (m_samples == 3 || m_samples == 4)) {
        uint16_t extraCount = 0;
        uint16_t *extra = nullptr;
        QImage::Format format = QImage::Format_RGB888;
        if (m_samples == 4) {
            TIFFGetFieldDefaulted(m_tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
            // Only a single extra sample marked as associated alpha counts as premultiplied; an
            // unspecified or unassociated fourth sample is read as straight alpha.
            const bool associated = extraCount == 1 && extra && extra[0] == EXTRASAMPLE_ASSOCALPHA;
            format = associated ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGBA8888;
        }
        image = QImage(w, h, format);
        if (image.isNull() || !readScanlines(image, error)) {
            if (error.isEmpty())
                error = QStringLiteral("not enough memory for a %1 x %2 image").arg(w).arg(h);
            return false;
        }
        image = ImageBitmap::normalized(image);
    } else {
        // Palettes, 16-bit samples, YCbCr, tiles, planes: libtiff's general path.
        return readRgba(image, error);
    }
    // readRgba has already asked libtiff for top-left output and returned above, so only the strip
    // kinds reach this step.
    if (orientation != ORIENTATION_TOPLEFT)
        image = ImageBitmap::normalized(applyOrientation(image, orientation));
    return true;
}

void setResolution(TIFF *tif, QImage &image) {
    float x = 0;
    float y = 0;
    uint16_t unit = RESUNIT_INCH;
    if (!TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x) || !TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y))
        return;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    const double perMetre = unit == RESUNIT_CENTIMETER ? 100.0 : unit == RESUNIT_INCH ? 1.0 / 0.0254 : 0.0;
    if (perMetre <= 0 || !(x > 0 && x < 100000) || !(y > 0 && y < 100000))
        return;
    image.setDotsPerMeterX(qRound(x * perMetre));
    image.setDotsPerMeterY(qRound(y * perMetre));
}

// Clears image and error first, so every failure returns an empty image. tif is declared after
// file, so it closes before the borrowed bytes are released. Page 0 is the directory that is
// current after the open, so only later pages need TIFFSetDirectory.
bool decodePage(const QByteArray &bytes, QImage &image, QString &error, int page, uint32_t rowLimit) {
    image = QImage();
    error.clear();
    if (!hasTiffMagic(bytes)) {
        error = QStringLiteral("not a TIFF image");
        return false;
    }
    QString libError;
    MemoryFile file;
    file.data = bytes.constData();
    file.size = bytes.size();
    TiffPtr tif = openMemory(file, "r", libError);
    if (!tif) {
        error = QStringLiteral("TIFF header damaged") + (libError.isEmpty() ? QString() : ": " + libError);
        return false;
    }
    if (page > 0 && !TIFFSetDirectory(tif.get(), tdir_t(page))) {
        error = QStringLiteral("TIFF has no page %1").arg(page);
        return false;
    }
    PageReader reader(tif.get(), libError, rowLimit);
    // A reader may fail after it has assigned a partial image; resetting it ensures no
    // half-decoded page escapes.
    if (!reader.read(image, error)) {
        image = QImage();
        return false;
    }
    setResolution(tif.get(), image);
    return true;
}

} // namespace

bool decode(const QByteArray &bytes, QImage &image, QString &error, int page) {
    return decodePage(bytes, image, error, page, UINT32_MAX);
}

// A row count below 1 is read as 1.
bool decodeTop(const QByteArray &bytes, int rows, QImage &image, QString &error) {
    return decodePage(bytes, image, error, 0, uint32_t(std::max(rows, 1)));
}

// Group 4 can only hold one bit per pixel, so any other kind is thresholded through grey first.
// The normalised format then decides the tags: bilevel is 1 bit min-is-white, grey is 8-bit
// min-is-black, and everything else is three 8-bit RGB samples.
bool encode(const QImage &source, TiffCompression compression, QByteArray &out, QString &error) {
    out.clear();
    error.clear();
    QImage image = ImageBitmap::normalized(source);
    if (image.isNull()) {
        error = QStringLiteral("no image to write");
        return false;
    }
    if (compression == TiffCompression::Group4 && image.format() != QImage::Format_Mono)
        image = ImageBitmap::normalized(image.convertToFormat(QImage::Format_Grayscale8)
                                            .convertToFormat(QImage::Format_Mono, Qt::ThresholdDither));

    const bool bilevel = image.format() == QImage::Format_Mono;
    const bool grey = image.format() == QImage::Format_Grayscale8;
    const uint32_t w = uint32_t(image.width());
    const uint32_t h = uint32_t(image.height());
    uint16_t tiffCompression = COMPRESSION_NONE;
    switch (compression) {
    case TiffCompression::Group4:
        tiffCompression = COMPRESSION_CCITTFAX4;
        break;
    case TiffCompression::Lzw:
        tiffCompression = COMPRESSION_LZW;
        break;
    case TiffCompression::Deflate:
        tiffCompression = COMPRESSION_ADOBE_DEFLATE;
        break;
    case TiffCompression::None:
        break;
    }

    QString libError;
    MemoryFile file;
    file.out = &out;
    TiffPtr tif = openMemory(file, "w", libError);
    if (!tif) {
        error = QStringLiteral("TIFF writer failed: %1").arg(libError);
        return false;
    }
    TIFF *t = tif.get();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(bilevel ? 1 : 8));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(bilevel || grey ? 1 : 3));
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC,
                 uint16_t(bilevel ? PHOTOMETRIC_MINISWHITE
                          : grey  ? PHOTOMETRIC_MINISBLACK
                                  : PHOTOMETRIC_RGB));
    TIFFSetField(t, TIFFTAG_COMPRESSION, tiffCompression);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(t, TIFFTAG_FILLORDER, uint16_t(FILLORDER_MSB2LSB));
    TIFFSetField(t, TIFFTAG_ORIENTATION, uint16_t(ORIENTATION_TOPLEFT));
    if (tiffCompression == COMPRESSION_CCITTFAX4) {
        TIFFSetField(t, TIFFTAG_GROUP4OPTIONS, uint32_t(0));
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, h); // one strip: the fastest to decode
    } else {
        // libtiff picks the strip height. The horizontal predictor is set only for 8-bit data that
        // is compressed.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
        if (!bilevel && tiffCompression != COMPRESSION_NONE)
            TIFFSetField(t, TIFFTAG_PREDICTOR, uint16_t(PREDICTOR_HORIZONTAL));
    }
    // Resolution is written only when both axes are positive. Dots per metre × 0.0254 gives dots
    // per inch: 11811 gives 300.0.
    if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0) {
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH));
        TIFFSetField(t, TIFFTAG_XRESOLUTION, float(image.dotsPerMeterX() * 0.0254));
        TIFFSetField(t, TIFFTAG_YRESOLUTION, float(image.dotsPerMeterY() * 0.0254));
    }

    // Example: a width of 100 needs 13 bytes per row when bilevel, 100 when grey and 300 for RGB.
    const qsizetype lineBytes = bilevel ? (qsizetype(w) + 7) / 8 : grey ? qsizetype(w) : qsizetype(w) * 3;
    QByteArray line(lineBytes, '\0');
    auto *dst = reinterpret_cast<uchar *>(line.data());
    // Keeps only the real pixels' bits in the last byte: a width of 100 leaves 4 pixels there, so
    // the mask is 0xF0. A width that is a multiple of 8 keeps the whole byte.
    const uchar lastMask = bilevel && (w % 8) ? uchar(0xFF << (8 - w % 8)) : uchar(0xFF);
    for (uint32_t y = 0; y < h; ++y) {
        const uchar *src = image.constScanLine(int(y));
        if (bilevel) {
            std::memcpy(dst, src, size_t(lineBytes));
            dst[lineBytes - 1] &= lastMask; // padding bits carry nothing
        } else if (grey) {
            std::memcpy(dst, src, size_t(lineBytes));
        } else {
            // Colour rows are read as one QRgb per pixel, and only red, green and blue are copied,
            // so any alpha is dropped.
            const auto *px = reinterpret_cast<const QRgb *>(src);
            for (uint32_t x = 0; x < w; ++x) {
                dst[3 * x] = uchar(qRed(px[x]));
                dst[3 * x + 1] = uchar(qGreen(px[x]));
                dst[3 * x + 2] = uchar(qBlue(px[x]));
            }
        }
        // Rows are written in order from 0, reusing one buffer; on failure the message carries
        // libtiff's text.
        if (TIFFWriteScanline(t, dst, y, 0) < 0) {
            error = QStringLiteral("TIFF writer failed at row %1: %2").arg(y).arg(libError);
            return false;
        }
    }
    // The flush writes the remaining data and the directory into out; reset then closes the handle
    // before the function returns.
    if (!TIFFFlush(t)) {
        error = QStringLiteral("TIFF writer failed: %1").arg(libError);
        return false;
    }
    tif.reset();
    return true;
}

} // namespace moheng::tiff
