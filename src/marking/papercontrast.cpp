#include "marking/papercontrast.h"

#include <QColor>
#include <QtEndian>

#include <array>
#include <cmath>
#include <cstring>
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
// Ink of one row of a 1-bit image (most significant bit first), one bit a
// pixel, in 64-bit words: each ink pixel also inks its left and right
// neighbours. Only the bytes that hold pixels are read; the row's padding
// and the bits past the width count as no ink.
void widenRow(
    const uchar *in, uchar *out, int bytes, uchar lastMask, bool inkIsOne, std::vector<quint64> &words)
{
    const int count = (bytes + 7) / 8;
    const int lastBytes = bytes - (count - 1) * 8;
    const int validBits = lastBytes * 8 - (8 - qPopulationCount(quint32(lastMask)));
    const quint64 lastWordMask = validBits >= 64 ? ~quint64(0) : ~quint64(0) << (64 - validBits);
    words.assign(size_t(count) + 2, 0); // a blank word either side
    for (int w = 0; w < count; ++w) {
        uchar chunk[8] = {};
        const int n = w == count - 1 ? lastBytes : 8;
        std::memcpy(chunk, in + w * 8, size_t(n));
        quint64 v = qFromBigEndian<quint64>(chunk);
        if (!inkIsOne)
            v = ~v;
        if (w == count - 1)
            v &= lastWordMask;
        words[size_t(w) + 1] = v;
    }
    for (int w = 0; w < count; ++w) {
        const quint64 prev = words[size_t(w)], cur = words[size_t(w) + 1], next = words[size_t(w) + 2];
        quint64 wide = cur | (cur >> 1) | (cur << 1) | (prev << 63) | (next >> 63);
        if (w == count - 1)
            wide &= lastWordMask;
        uchar chunk[8];
        qToBigEndian<quint64>(inkIsOne ? wide : ~wide, chunk);
        std::memcpy(out + w * 8, chunk, size_t(w == count - 1 ? lastBytes : 8));
    }
    // The bits past the width keep what they were.
    out[bytes - 1] = uchar((out[bytes - 1] & lastMask) | (in[bytes - 1] & ~lastMask));
}

void thicken(QImage &image, int level)
{
    // Which colour-table entry is ink: the darker one.
    const bool inkIsOne = image.colorCount() >= 2 ? qGray(image.color(1)) < qGray(image.color(0)) : true;
    const int bytes = (image.width() + 7) / 8;
    const int spare = bytes * 8 - image.width();
    const uchar lastMask = uchar(0xff << spare);
    const int height = image.height();
    std::vector<quint64> words;
    if (level < 2) {
        // Row by row, in place: a row depends on itself only.
        std::vector<uchar> row(static_cast<size_t>(bytes));
        for (int y = 0; y < height; ++y) {
            uchar *line = image.scanLine(y);
            widenRow(line, row.data(), bytes, lastMask, inkIsOne, words);
            std::memcpy(line, row.data(), size_t(bytes));
        }
        return;
    }
    std::vector<uchar> wide(size_t(bytes) * size_t(height));
    for (int y = 0; y < height; ++y)
        widenRow(image.constScanLine(y), wide.data() + size_t(y) * bytes, bytes, lastMask, inkIsOne, words);
    // Level 2: the rows above and below are inked as well (ink bits set for
    // ink 1, cleared for ink 0).
    for (int y = 0; y < height; ++y) {
        uchar *row = image.scanLine(y);
        const uchar *w = wide.data() + size_t(y) * bytes;
        const uchar *above = y > 0 ? w - bytes : w;
        const uchar *below = y + 1 < height ? w + bytes : w;
        if (inkIsOne)
            for (int i = 0; i < bytes; ++i)
                row[i] = uchar(w[i] | above[i] | below[i]);
        else
            for (int i = 0; i < bytes; ++i)
                row[i] = uchar(w[i] & above[i] & below[i]);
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
