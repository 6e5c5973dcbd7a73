#include "marking/papercontrast.h"

#include <QColor>

#include <array>
#include <cmath>
#include <vector>

namespace moheng::marking {

namespace {

// v' = 255 * (v / 255) ^ gamma: dark and grey pixels get darker, white stays.
std::array<uchar, 256> darkening(int level)
{
    const double gamma = level >= 2 ? 2.6 : 1.7;
    std::array<uchar, 256> lut{};
    for (int v = 0; v < 256; ++v)
        lut[v] = uchar(std::lround(255.0 * std::pow(v / 255.0, gamma)));
    return lut;
}

// Ink bits set, in one row of a 1-bit image (most significant bit first):
// each ink pixel also inks its left and right neighbours.
// Only the bytes that hold pixels are read (the row's padding is no ink);
// lastMask keeps the pixels of the last byte.
void widenRow(const uchar *in, uchar *out, int bytes, uchar lastMask, bool inkIsOne)
{
    auto ink = [&](int i) -> uchar {
        if (i < 0 || i >= bytes)
            return 0;
        const uchar b = inkIsOne ? in[i] : uchar(~in[i]);
        return i == bytes - 1 ? uchar(b & lastMask) : b;
    };
    for (int i = 0; i < bytes; ++i) {
        const uchar b = ink(i);
        uchar wide = uchar(b | (b >> 1) | (b << 1) | (ink(i - 1) << 7) | (ink(i + 1) >> 7));
        if (i == bytes - 1)
            wide &= lastMask;
        // Pixels past the width keep what they were.
        const uchar keep = i == bytes - 1 ? uchar(~lastMask) : uchar(0);
        out[i] = uchar((inkIsOne ? wide : uchar(~wide & ~keep)) | (in[i] & keep));
    }
}

void thicken(QImage &image, int level)
{
    // Which colour-table entry is ink: the darker one.
    const bool inkIsOne = image.colorCount() >= 2 ? qGray(image.color(1)) < qGray(image.color(0)) : true;
    const int bytes = (image.width() + 7) / 8;
    const int spare = bytes * 8 - image.width();
    const uchar lastMask = uchar(0xff << spare);
    const int height = image.height();
    std::vector<uchar> wide(size_t(bytes) * size_t(height));
    for (int y = 0; y < height; ++y)
        widenRow(image.constScanLine(y), wide.data() + size_t(y) * bytes, bytes, lastMask, inkIsOne);
    for (int y = 0; y < height; ++y) {
        uchar *row = image.scanLine(y);
        const uchar *w = wide.data() + size_t(y) * bytes;
        if (level < 2) {
            std::copy(w, w + bytes, row);
            continue;
        }
        // Level 2: the rows above and below are inked as well.
        const uchar *above = y > 0 ? w - bytes : nullptr;
        const uchar *below = y + 1 < height ? w + bytes : nullptr;
        for (int i = 0; i < bytes; ++i) {
            if (inkIsOne)
                row[i] = uchar(w[i] | (above ? above[i] : 0) | (below ? below[i] : 0));
            else
                row[i] = uchar(w[i] & (above ? above[i] : 0xff) & (below ? below[i] : 0xff));
        }
    }
}

} // namespace

void applyContrast(QImage &image, int level)
{
    if (level <= 0 || image.isNull())
        return;
    level = qMin(level, MaxContrastLevel);
    switch (image.format()) {
    case QImage::Format_Mono:
        thicken(image, level);
        return;
    case QImage::Format_MonoLSB:
        image = image.convertToFormat(QImage::Format_Mono);
        thicken(image, level);
        return;
    case QImage::Format_Indexed8: {
        // The colour table is all there is to change.
        const auto lut = darkening(level);
        QList<QRgb> table = image.colorTable();
        for (QRgb &c : table)
            c = qRgba(lut[qRed(c)], lut[qGreen(c)], lut[qBlue(c)], qAlpha(c));
        image.setColorTable(table);
        return;
    }
    case QImage::Format_Grayscale8: {
        const auto lut = darkening(level);
        for (int y = 0; y < image.height(); ++y) {
            uchar *row = image.scanLine(y);
            for (int x = 0; x < image.width(); ++x)
                row[x] = lut[row[x]];
        }
        return;
    }
    default: {
        const auto lut = darkening(level);
        if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
            image = image.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                row[x] = qRgba(lut[qRed(row[x])], lut[qGreen(row[x])], lut[qBlue(row[x])], qAlpha(row[x]));
        }
        return;
    }
    }
}

} // namespace moheng::marking
