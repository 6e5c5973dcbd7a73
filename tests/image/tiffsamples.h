#pragma once
// Test images and independent TIFF tools: files are written and read back
// through libtiff's own file interface (TIFFOpen on a real file), never
// through the view's in-memory codec, and ImageMagick makes files of its own.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace samples {

// Deterministic pictures with odd sizes (row padding matters): ink strokes,
// a border, a checker corner and scattered dots.
QImage bilevel(int width, int height); // Format_Mono, {white, black}
QImage grey(int width, int height);    // Format_Grayscale8
QImage colour(int width, int height);  // Format_RGB32

struct TiffLayout {
    uint16_t compression = 1;
    uint16_t photometric = 0; // for bilevel and grey: 0 min-is-white, 1 min-is-black
    uint16_t fillOrder = 1;
    uint32_t rowsPerStrip = 0; // 0: libtiff's default
    bool tiled = false;
    bool palette = false;    // colour as an 8-bit palette (the picture must have few colours)
    bool alpha = false;      // RGBA with unassociated alpha 255
    bool sixteenBit = false; // grey as 16 bits per sample
};

// Writes image (Mono, Grayscale8 or RGB32) with libtiff into a file and returns its bytes.
QByteArray writeWithLibtiff(const QImage &image, const TiffLayout &layout);

struct ReadBack {
    bool ok = false;
    uint16_t compression = 0;
    uint16_t bitsPerSample = 0;
    uint16_t samplesPerPixel = 0;
    uint16_t photometric = 0;
    QImage image; // bilevel pages as Format_Mono {white, black}
    QString error;
};

// Reads a one-bit page with TIFFReadScanline from a file holding bytes.
ReadBack readBilevelWithLibtiff(const QByteArray &bytes);

// Runs /usr/bin/convert (ImageMagick, not the stand-in on PATH) on a PNG of
// image and returns the bytes of the output TIFF; empty when it failed.
QByteArray convertWithImageMagick(const QImage &image, const QStringList &options);
bool imageMagickAvailable();

// Every pixel compared as colour; a message naming the first difference.
QString firstDifference(const QImage &actual, const QImage &expected);

} // namespace samples
