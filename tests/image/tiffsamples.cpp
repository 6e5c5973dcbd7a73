/*
 * Builds deterministic test pictures and carries them through libtiff and ImageMagick on real
 * temporary files. bilevel, grey and colour make the images. writeWithLibtiff turns one into TIFF
 * bytes under a TiffLayout. readBilevelWithLibtiff decodes one-bit TIFF bytes back into a
 * Format_Mono image whose index 1 is black, and convertWithImageMagick makes TIFF bytes from a PNG
 * with /usr/bin/convert. firstDifference compares the results. Each function works inside its own
 * QTemporaryDir, so only bytes, images or messages outlive the call, and failures come back as an
 * empty array or an error text.
 */
#include "tiffsamples.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <tiffio.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace samples {
namespace {

// An empty array means either that the file could not be opened or that it was empty; callers
// cannot tell these apart.
QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The tests run in order and the first match decides. The border wins over everything, and inside
// the 32 x 32 corner the checker answer is final, so no stroke, dash or dot appears there.
bool inkAt(int x, int y, int w, int h) {
    if (x == 0 || y == 0 || x == w - 1 || y == h - 1)
        return true; // border: first and last bits of every row
    // Cells of 4 x 4 pixels alternate: (5, 9) gives 1 + 2 = 3, which is odd, so that pixel stays
    // white.
    if (x < 32 && y < 32)
        return ((x / 4) + (y / 4)) % 2 == 0;
    // Marks the pixels near the line from (0, 0) towards (w, h). For w = 100, h = 50 and y = 10,
    // |50x - 1000| < 100 holds for x from 19 to 21.
    if (std::abs(x * h - y * w) < w) // a diagonal stroke
        return true;
    // Bands three rows high every 37 rows, with ink for 50 pixels and then a gap of 50.
    if (y % 37 < 3 && (x / 50) % 2 == 0) // dashes
        return true;
    // The products wrap in unsigned arithmetic, so the result is fixed for a given (x, y) and the
    // dots repeat from run to run.
    const unsigned hash = unsigned(x) * 2654435761u ^ unsigned(y) * 40503u;
    return (hash >> 7) % 23 == 0; // scattered dots
}

} // namespace

QImage bilevel(int width, int height) {
    QImage image(width, height, QImage::Format_Mono);
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    // Index 0 is white in the table set above, so the picture starts blank and only ink pixels are
    // set to 1.
    image.fill(0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (inkAt(x, y, width, height))
                image.setPixel(x, y, 1);
    return image;
}

QImage grey(int width, int height) {
    QImage image(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < width; ++x)
            row[x] = uchar((x * 7 + y * 13 + (x * y) % 29) % 256);
    }
    return image;
}

QImage colour(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 5) % 256, (y * 3) % 256, (x + 2 * y) % 256));
    return image;
}

QByteArray writeWithLibtiff(const QImage &image, const TiffLayout &layout) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sample.tif"));
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return {};
    const bool mono = image.format() == QImage::Format_Mono;
    const bool grey = image.format() == QImage::Format_Grayscale8;
    const uint32_t w = uint32_t(image.width());
    const uint32_t h = uint32_t(image.height());
    // Only Mono images get 1 bit. Grey and colour samples get 16 or 8 bits depending on
    // sixteenBit.
    uint16_t bits = mono ? 1 : layout.sixteenBit ? 16 : 8;
    uint16_t samples = mono || grey || layout.palette ? 1 : layout.alpha ? 4 : 3;
    // layout.photometric is used only for Mono and grey. A colour image is written as palette or
    // RGB whatever that field holds.
    uint16_t photometric = mono || grey     ? layout.photometric
                           : layout.palette ? PHOTOMETRIC_PALETTE
                                            : PHOTOMETRIC_RGB;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, layout.compression);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tif, TIFFTAG_FILLORDER, layout.fillOrder);
    if (layout.alpha) {
        // A fourth sample is declared as unassociated alpha; fillRow writes it as 255.
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), extra);
    }
    // All three colour-map tables hold 256 entries, one for each 8-bit index. Entries past the
    // colours in use stay 0.
    std::vector<uint16_t> red(256), green(256), blue(256);
    QList<QRgb> paletteColours;
    if (layout.palette) {
        // Collects distinct colours in the order they are first seen. Alpha is forced to opaque so
        // that these keys match the indexOf lookup in fillRow.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (!paletteColours.contains(image.pixel(x, y) | 0xFF000000u))
                    paletteColours.append(image.pixel(x, y) | 0xFF000000u);
        // A picture with more than 256 colours cannot be indexed by 8 bits, so nothing is
        // returned.
        if (paletteColours.size() > 256) {
            TIFFClose(tif);
            return {};
        }
        for (int i = 0; i < paletteColours.size(); ++i) {
            // Multiplying by 257 stretches 0..255 onto 0..65535 exactly: 255 × 257 = 65535.
            red[size_t(i)] = uint16_t(qRed(paletteColours[i]) * 257);
            green[size_t(i)] = uint16_t(qGreen(paletteColours[i]) * 257);
            blue[size_t(i)] = uint16_t(qBlue(paletteColours[i]) * 257);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    }

    // Rows round up to whole bytes. A Mono row 101 pixels wide takes (101 + 7) / 8 = 13 bytes; an
    // RGB row of 101 pixels takes (2424 + 7) / 8 = 303.
    const tmsize_t rowBytes = (tmsize_t(w) * bits * samples + 7) / 8;
    // Zeroes the row, then packs one image row for the chosen mode. Mono bits go most significant
    // first. A bit is set for ink under min-is-white and for non-ink under min-is-black.
    auto fillRow = [&](uint32_t y, uint8_t *out) {
        std::fill(out, out + rowBytes, 0);
        for (uint32_t x = 0; x < w; ++x) {
            const QRgb c = image.pixel(int(x), int(y));
            if (mono) {
                const bool ink = qGray(c) < 128;
                if (ink != (layout.photometric == PHOTOMETRIC_MINISBLACK))
                    out[x / 8] |= uint8_t(0x80 >> (x % 8));
            } else if (layout.palette) {
                // The index is always found, because the palette was collected from these same
                // pixels.
                out[x] = uint8_t(paletteColours.indexOf(c | 0xFF000000u));
            } else if (grey) {
                const int g = qGray(c);
                // Under min-is-white, grey is inverted so that 0 means white. The 16-bit value is
                // then copied in host byte order.
                const int v = layout.photometric == PHOTOMETRIC_MINISWHITE ? 255 - g : g;
                if (layout.sixteenBit) {
                    const uint16_t wide = uint16_t(v * 257);
                    std::memcpy(out + 2 * x, &wide, 2);
                } else {
                    out[x] = uint8_t(v);
                }
            } else {
                // Samples are interleaved per pixel (contiguous planar configuration).
                uint8_t *p = out + size_t(x) * samples;
                p[0] = uint8_t(qRed(c));
                p[1] = uint8_t(qGreen(c));
                p[2] = uint8_t(qBlue(c));
                if (samples == 4)
                    p[3] = 255;
            }
        }
    };

    bool ok = true;
    // The tile tags are set before TIFFTileSize is asked, so the buffer fits one 16 x 16 tile.
    if (layout.tiled) {
        const uint32_t tile = 16;
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, tile);
        TIFFSetField(tif, TIFFTAG_TILELENGTH, tile);
        const tmsize_t tileRow = (tmsize_t(tile) * bits * samples + 7) / 8;
        std::vector<uint8_t> row(size_t(rowBytes) + size_t(tileRow) + 8);
        std::vector<uint8_t> buffer(static_cast<size_t>(TIFFTileSize(tif)), 0);
        for (uint32_t ty = 0; ty < h; ty += tile) {
            for (uint32_t tx = 0; tx < w; tx += tile) {
                // Clearing the buffer for each tile leaves zeros in the parts of edge tiles that
                // lie past the image.
                std::fill(buffer.begin(), buffer.end(), 0);
                for (uint32_t y = ty; y < std::min(h, ty + tile); ++y) {
                    std::fill(row.begin(), row.end(), 0);
                    fillRow(y, row.data());
                    // Tiles here start at multiples of 16 pixels: whole bytes even at 1 bit.
                    const size_t from = size_t(tx) * bits * samples / 8;
                    // At the right edge only the rest of the row is copied. For Mono with w = 101,
                    // tx = 96 gives from = 12 and count = min(2, 1) = 1.
                    const size_t count = std::min<size_t>(size_t(tileRow), size_t(rowBytes) - from);
                    std::memcpy(buffer.data() + size_t(y - ty) * size_t(tileRow), row.data() + from, count);
                }
                // After a failure the remaining tiles are still written, but ok stays false.
                ok = ok && TIFFWriteTile(tif, buffer.data(), tx, ty, 0, 0) >= 0;
            }
        }
    } else {
        // A rowsPerStrip of 0 lets libtiff choose the strip height.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP,
                     layout.rowsPerStrip ? layout.rowsPerStrip : TIFFDefaultStripSize(tif, 0));
        std::vector<uint8_t> row(static_cast<size_t>(rowBytes), 0);
        for (uint32_t y = 0; y < h && ok; ++y) {
            fillRow(y, row.data());
            ok = TIFFWriteScanline(tif, row.data(), y, 0) >= 0;
        }
    }
    // The file is closed before it is read, so everything libtiff wrote is on disk.
    TIFFClose(tif);
    return ok ? readFile(path) : QByteArray();
}

// Returns the header fields it read even when it fails, with error saying where it stopped.
ReadBack readBilevelWithLibtiff(const QByteArray &bytes) {
    ReadBack result;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("readback.tif"));
    QFile file(path);
    // A short write counts as a failure, just like a failed open.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        result.error = QStringLiteral("cannot write the temporary file");
        return result;
    }
    file.close();
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif) {
        result.error = QStringLiteral("libtiff cannot open the file");
        return result;
    }
    uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    // These three fields fall back to the TIFF defaults when the file lacks them. Photometric has
    // no default and keeps 0, min-is-white, if absent.
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &result.compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &result.bitsPerSample);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &result.samplesPerPixel);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &result.photometric);
    if (result.bitsPerSample != 1 || result.samplesPerPixel != 1) {
        result.error = QStringLiteral("not one bit per pixel");
        TIFFClose(tif);
        return result;
    }
    // Qt pads each Mono scanline to 32 bits, so it holds at least one decoded TIFF row, in the
    // same most-significant-first bit order.
    QImage image(int(w), int(h), QImage::Format_Mono);
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    for (uint32_t y = 0; y < h; ++y) {
        if (TIFFReadScanline(tif, image.scanLine(int(y)), y, 0) < 0) {
            result.error = QStringLiteral("row %1 does not decode").arg(y);
            TIFFClose(tif);
            return result;
        }
        // Under min-is-black a set bit means white, so the whole line is inverted to make index 1
        // black.
        if (result.photometric == PHOTOMETRIC_MINISBLACK) {
            uchar *row = image.scanLine(int(y));
            for (int i = 0; i < image.bytesPerLine(); ++i)
                row[i] = uchar(~row[i]);
        }
    }
    TIFFClose(tif);
    result.image = image;
    result.ok = true;
    return result;
}

bool imageMagickAvailable() {
    // Only this fixed path is checked; a convert elsewhere on PATH does not count.
    return QFileInfo(QStringLiteral("/usr/bin/convert")).isExecutable();
}

QByteArray convertWithImageMagick(const QImage &image, const QStringList &options) {
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.png"));
    const QString out = dir.filePath(QStringLiteral("out.tif"));
    if (!image.save(in, "PNG"))
        return {};
    QProcess process;
    // The arguments are the input file, then the options, then the output file.
    process.start(QStringLiteral("/usr/bin/convert"), QStringList{in} + options + QStringList{out});
    // A timeout of 30 s or a non-zero exit logs convert's error output and returns nothing.
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        qWarning("convert failed: %s", process.readAllStandardError().constData());
        return {};
    }
    return readFile(out);
}

// An empty string means the two images are equal. Size is checked first, then pixels row by row,
// and only the first mismatch is reported.
QString firstDifference(const QImage &actual, const QImage &expected) {
    if (actual.size() != expected.size())
        return QStringLiteral("size %1x%2, expected %3x%4")
            .arg(actual.width())
            .arg(actual.height())
            .arg(expected.width())
            .arg(expected.height());
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x) {
            // Alpha is forced to opaque on both sides, so only colour counts, as eight hex digits.
            const QRgb a = actual.pixel(x, y) | 0xFF000000u;
            const QRgb e = expected.pixel(x, y) | 0xFF000000u;
            if (a != e)
                return QStringLiteral("pixel (%1, %2) is #%3, expected #%4")
                    .arg(x)
                    .arg(y)
                    .arg(a, 8, 16, QLatin1Char('0'))
                    .arg(e, 8, 16, QLatin1Char('0'));
        }
    return {};
}

} // namespace samples
