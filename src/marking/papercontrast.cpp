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

// One row of a 1-bit image (most significant bit first) widened: each ink
// pixel also inks its left and right neighbours. Works on 64-bit words, ink
// as set bits whatever the colour table says; only the bytes that hold
// pixels are read, the bits past the width count as no ink and keep what
// they were. `words` is scratch, kept by the caller so no row allocates.
class RowWidener
{
public:
    RowWidener(int bytes, uchar lastMask, bool inkIsOne)
        : m_bytes(bytes), m_count((bytes + 7) / 8), m_lastBytes(bytes - (m_count - 1) * 8),
          m_lastMask(lastMask), m_flip(inkIsOne ? 0 : ~quint64(0)), m_words(size_t(m_count) + 2, 0)
    {
        const int validBits = m_lastBytes * 8 - (8 - qPopulationCount(quint32(lastMask)));
        m_lastWordMask = validBits >= 64 ? ~quint64(0) : ~quint64(0) << (64 - validBits);
    }

    void widen(const uchar *in, uchar *out)
    {
        quint64 *words = m_words.data() + 1; // words[-1] and words[m_count] stay blank
        const int full = m_count - 1;
        for (int w = 0; w < full; ++w)
            words[w] = qFromBigEndian<quint64>(in + w * 8) ^ m_flip;
        uchar chunk[8] = {};
        std::memcpy(chunk, in + full * 8, size_t(m_lastBytes));
        words[full] = (qFromBigEndian<quint64>(chunk) ^ m_flip) & m_lastWordMask;
        for (int w = 0; w < full; ++w) {
            const quint64 cur = words[w];
            const quint64 wide = cur | (cur >> 1) | (cur << 1) | (words[w - 1] << 63) | (words[w + 1] >> 63);
            qToBigEndian<quint64>(wide ^ m_flip, out + w * 8);
        }
        const quint64 cur = words[full];
        const quint64 wide = (cur | (cur >> 1) | (cur << 1) | (words[full - 1] << 63)) & m_lastWordMask;
        qToBigEndian<quint64>(wide ^ m_flip, chunk);
        std::memcpy(out + full * 8, chunk, size_t(m_lastBytes));
        out[m_bytes - 1] = uchar((out[m_bytes - 1] & m_lastMask) | (in[m_bytes - 1] & ~m_lastMask));
    }

private:
    int m_bytes;
    int m_count;
    int m_lastBytes;
    uchar m_lastMask;
    quint64 m_flip;
    quint64 m_lastWordMask = 0;
    std::vector<quint64> m_words;
};

// out = a | b | c for ink 1, a & b & c for ink 0, eight bytes at a time.
void combineRows(uchar *out, const uchar *a, const uchar *b, const uchar *c, int bytes, bool inkIsOne)
{
    int i = 0;
    for (; i + 8 <= bytes; i += 8) {
        quint64 x, y, z;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        std::memcpy(&z, c + i, 8);
        const quint64 r = inkIsOne ? (x | y | z) : (x & y & z);
        std::memcpy(out + i, &r, 8);
    }
    for (; i < bytes; ++i)
        out[i] = inkIsOne ? uchar(a[i] | b[i] | c[i]) : uchar(a[i] & b[i] & c[i]);
}

// True when a row of a 1-bit image holds no ink (the bits past the width
// do not count). Most rows of an answer region are blank paper.
bool blankRow(const uchar *row, int bytes, uchar lastMask, bool inkIsOne)
{
    const quint64 paper = inkIsOne ? 0 : ~quint64(0);
    int i = 0;
    for (; i + 8 < bytes; i += 8) {
        quint64 eight;
        std::memcpy(&eight, row + i, 8);
        if (eight != paper)
            return false;
    }
    for (; i + 1 < bytes; ++i)
        if (row[i] != uchar(paper))
            return false;
    return inkIsOne ? (row[bytes - 1] & lastMask) == 0 : (row[bytes - 1] | uchar(~lastMask)) == 0xFF;
}

void thicken(QImage &image, int level)
{
    // Which colour-table entry is ink: the darker one.
    const bool inkIsOne = image.colorCount() >= 2 ? qGray(image.color(1)) < qGray(image.color(0)) : true;
    const int bytes = (image.width() + 7) / 8;
    const int spare = bytes * 8 - image.width();
    const uchar lastMask = uchar(0xff << spare);
    const int height = image.height();
    RowWidener widener(bytes, lastMask, inkIsOne);
    // Blank rows stay as they are (level 1), and so do rows with blank rows
    // either side (level 2): only rows near ink cost anything.
    std::vector<char> blank(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        blank[size_t(y)] = blankRow(image.constScanLine(y), bytes, lastMask, inkIsOne);
    if (level < 2) {
        // Row by row, in place: a row depends on itself only.
        std::vector<uchar> row(static_cast<size_t>(bytes));
        for (int y = 0; y < height; ++y) {
            if (blank[size_t(y)])
                continue;
            uchar *line = image.scanLine(y);
            widener.widen(line, row.data());
            std::memcpy(line, row.data(), size_t(bytes));
        }
        return;
    }
    // Level 2: the rows above and below are inked as well. Only three widened
    // rows are kept (previous, this, next), not a widened copy of the page;
    // rows are widened from the image before it is written over them (a
    // skipped row is unchanged, a written one was widened before).
    std::vector<uchar> buffers(size_t(bytes) * 3);
    uchar *above = buffers.data();
    uchar *here = above + bytes;
    uchar *below = here + bytes;
    int last = -2; // the row whose widened rows `above`, `here`, `below` hold
    for (int y = 0; y < height; ++y) {
        const bool quiet = blank[size_t(y)] && (y == 0 || blank[size_t(y) - 1])
            && (y + 1 == height || blank[size_t(y) + 1]);
        if (quiet)
            continue;
        if (last == y - 1) {
            std::swap(above, here);
            std::swap(here, below);
        } else {
            widener.widen(image.constScanLine(y), here);
            if (y > 0)
                widener.widen(image.constScanLine(y - 1), above);
            else
                std::memcpy(above, here, size_t(bytes)); // the first row has no row above
        }
        if (y + 1 < height)
            widener.widen(image.constScanLine(y + 1), below);
        else
            std::memcpy(below, here, size_t(bytes)); // nor the last one a row below
        combineRows(image.scanLine(y), above, here, below, bytes, inkIsOne);
        last = y;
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
