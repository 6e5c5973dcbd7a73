#include "ui/imageview/displayimage.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace moheng {
namespace {

bool inRange(int value, int a, int b)
{
    return value >= std::min(a, b) && value <= std::max(a, b);
}

// Box boundaries when n pixels shrink to m (m <= n): target cell c takes the
// source pixels [edge[c], edge[c + 1]), each cell at least one pixel wide.
// Snapping boxes to whole pixels lets a bilevel row be summed with one
// integer increment per ink pixel; the result differs from exact area
// weights by well under a target pixel of position.
struct Boxes
{
    std::vector<int> edge;
    std::vector<int> cellOf;

    Boxes(int n, int m) : edge(size_t(m) + 1), cellOf(size_t(n))
    {
        for (int c = 0; c <= m; ++c)
            edge[size_t(c)] = int((qint64(c) * n + m / 2) / m);
        edge[0] = 0;
        edge[size_t(m)] = n;
        for (int c = 0; c < m; ++c)
            for (int i = edge[size_t(c)]; i < edge[size_t(c) + 1]; ++i)
                cellOf[size_t(i)] = c;
    }
    int width(int c) const { return edge[size_t(c) + 1] - edge[size_t(c)]; }
};

QRgb blend(QRgb paper, QRgb ink, int inkShare /* 0..255 */)
{
    auto mix = [&](int p, int k) { return (p * (255 - inkShare) + k * inkShare + 127) / 255; };
    return qRgb(mix(qRed(paper), qRed(ink)), mix(qGreen(paper), qGreen(ink)), mix(qBlue(paper), qBlue(ink)));
}

QImage targetImage(QSize size, QImage *recycle)
{
    // Re-using the previous display image of the same size saves the page
    // faults of a fresh buffer, a good part of the cost of a new paper.
    if (recycle && recycle->size() == size && recycle->format() == QImage::Format_RGB32
        && recycle->isDetached())
        return std::move(*recycle);
    return QImage(size, QImage::Format_RGB32);
}

// 1:1 expansion of a bilevel image, 8 pixels per table look-up.
QImage expandBilevel(const QImage &source, QRgb paper, QRgb ink, QImage *recycle)
{
    const int w = source.width();
    const int h = source.height();
    QImage out = targetImage(source.size(), recycle);
    if (out.isNull())
        return out;
    std::vector<QRgb> table(256 * 8);
    for (int b = 0; b < 256; ++b)
        for (int bit = 0; bit < 8; ++bit)
            table[size_t(b * 8 + bit)] = (b & (0x80 >> bit)) ? ink : paper;
    const int fullBytes = w / 8;
    const int rest = w % 8;
    for (int y = 0; y < h; ++y) {
        const uchar *src = source.constScanLine(y);
        auto *dst = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int i = 0; i < fullBytes; ++i, dst += 8)
            std::memcpy(dst, &table[size_t(src[i]) * 8], 8 * sizeof(QRgb));
        if (rest)
            std::memcpy(dst, &table[size_t(src[fullBytes]) * 8], size_t(rest) * sizeof(QRgb));
    }
    return out;
}

// Spreads the 8 pixels of a source byte over target cells: for every byte
// position the first cell it touches and a table that turns the byte's value
// into packed per-cell ink counts (8 lanes of 8 bits, lane k = cell first + k).
// Only a handful of distinct boundary patterns occur for one scale, so the
// tables stay small. A byte of ink then costs one look-up and one 64-bit add.
struct ByteSpread
{
    std::vector<int> firstCell;
    std::vector<const quint64 *> table;
    std::vector<std::vector<quint64>> tables;

    ByteSpread(const Boxes &boxes, int width)
    {
        const int bytes = (width + 7) / 8;
        firstCell.resize(size_t(bytes));
        table.resize(size_t(bytes));
        std::array<int, 256> tableOfPattern;
        tableOfPattern.fill(-1);
        for (int i = 0; i < bytes; ++i) {
            auto cellAt = [&](int bit) { return boxes.cellOf[size_t(std::min(width - 1, i * 8 + bit))]; };
            unsigned pattern = 0; // bit b set: pixel b starts a new cell
            for (int b = 1; b < 8; ++b)
                if (cellAt(b) != cellAt(b - 1))
                    pattern |= 1u << b;
            if (tableOfPattern[pattern] < 0) {
                tableOfPattern[pattern] = int(tables.size());
                std::vector<quint64> counts(256);
                for (unsigned value = 0; value < 256; ++value) {
                    int lane = 0;
                    for (int b = 0; b < 8; ++b) {
                        lane += (pattern >> b) & 1;
                        if (value & (0x80u >> b))
                            counts[value] += quint64(1) << (8 * lane);
                    }
                }
                tables.push_back(std::move(counts));
            }
            firstCell[size_t(i)] = cellAt(0);
            table[size_t(i)] = nullptr; // filled once tables stop growing
        }
        for (int i = 0; i < bytes; ++i) {
            unsigned pattern = 0;
            for (int b = 1; b < 8; ++b) {
                const int x = std::min(width - 1, i * 8 + b);
                if (boxes.cellOf[size_t(x)] != boxes.cellOf[size_t(std::min(width - 1, i * 8 + b - 1))])
                    pattern |= 1u << b;
            }
            table[size_t(i)] = tables[size_t(tableOfPattern[pattern])].data();
        }
    }
};

// The tables of a box-average shrink of a bilevel image from one size to
// another with one pair of colours: built once, kept by the painter of the
// view, so that a paper of the same size costs none of this.
struct BoxPlan
{
    Boxes across;
    Boxes down;
    ByteSpread spread;
    std::vector<uchar> boxWidth;
    int widest = 0;
    int tallest = 0;
    bool fits = false; // a box holds at most 255 pixels (the counts are 8-bit)
    // colour[rowHeight * 256 + boxWidth]: ink count to colour for that box
    // area (count 0 gives the paper, so the row loop needs no branch).
    std::vector<const QRgb *> colourOf;
    std::vector<std::vector<QRgb>> colourTables;
    std::vector<QRgb> paperRow;
    int stride = 1;
    // Scratch of one shrink, kept so that no paper allocates.
    std::vector<uchar> counts;
    std::vector<int> inkBytes;

    BoxPlan(QSize source, QSize size, QRgb paper, QRgb ink)
        : across(source.width(), size.width()), down(source.height(), size.height()),
          spread(across, source.width()), boxWidth(size_t(size.width()))
    {
        const int tw = size.width();
        for (int c = 0; c < tw; ++c) {
            widest = std::max(widest, across.width(c));
            boxWidth[size_t(c)] = uchar(std::min(255, across.width(c)));
        }
        for (int r = 0; r < size.height(); ++r)
            tallest = std::max(tallest, down.width(r));
        fits = widest * tallest <= 255;
        if (!fits)
            return;
        QRgb shades[256];
        for (int i = 0; i < 256; ++i)
            shades[i] = blend(paper, ink, i);
        std::array<int, 256> tableOfArea;
        tableOfArea.fill(-1);
        colourOf.assign(size_t(tallest + 1) * 256, nullptr);
        colourTables.reserve(size_t(widest * tallest));
        for (int rh = 1; rh <= tallest; ++rh)
            for (int bw = 1; bw <= widest; ++bw) {
                const int area = rh * bw;
                if (tableOfArea[size_t(area)] < 0) {
                    tableOfArea[size_t(area)] = int(colourTables.size());
                    std::vector<QRgb> t(256);
                    for (int n = 0; n < 256; ++n)
                        t[size_t(n)] = shades[std::min(255, (n * 255 + area / 2) / area)];
                    colourTables.push_back(std::move(t));
                }
                colourOf[size_t(rh) * 256 + size_t(bw)]
                    = colourTables[size_t(tableOfArea[size_t(area)])].data();
            }
        paperRow.assign(size_t(tw), paper);
        // Lanes of the last byte may reach 7 cells past the end.
        counts.assign(size_t(tw) + 8, 0);
        inkBytes.assign(size_t((source.width() + 7) / 8), 0);
        stride = std::clamp(int(std::ceil(double(source.width()) / tw)), 1, 8);
    }
};

// Box-average shrink of a bilevel image, for the target cells in `cells`
// only: rowOut(row) gives where cell cells.left() of that target row goes.
// Only bytes holding ink are visited: a page of handwriting is mostly paper,
// so the cost is close to one pass over the bits of those rows plus one
// write per target pixel. The plan must fit (BoxPlan::fits).
template <typename RowOut>
void shrinkBilevelCells(BoxPlan &plan, const QImage &source, const QRect &cells, RowOut rowOut)
{
    const int w = source.width();
    const int left = cells.left();
    const int right = cells.right() + 1; // past the last cell
    const int span = right - left;
    const int bytes = (w + 7) / 8;
    const int words = bytes / 8;
    const uchar lastMask = w % 8 ? uchar(0xFF << (8 - w % 8)) : uchar(0xFF);
    const int *firstCell = plan.spread.firstCell.data();
    const quint64 *const *tables = plan.spread.table.data();
    const QRgb *paperRow = plan.paperRow.data();
    uchar *count = plan.counts.data();
    // Neighbouring bytes update overlapping 8-byte windows of the counts; done
    // one after the other, each load waits for the previous store. Visiting
    // the ink bytes in `stride` interleaved passes keeps updates in flight
    // apart: `stride` bytes span at least 8 cells.
    const int stride = plan.stride;
    int *inkAt = plan.inkBytes.data();
    for (int row = cells.top(); row <= cells.bottom(); ++row) {
        bool inked = false;
        for (int y = plan.down.edge[size_t(row)]; y < plan.down.edge[size_t(row) + 1]; ++y) {
            const uchar *src = source.constScanLine(y);
            int found = 0;
            for (int word = 0; word < words; ++word) {
                quint64 eight;
                std::memcpy(&eight, src + word * 8, 8);
                if (!eight)
                    continue;
                for (int i = word * 8; i < word * 8 + 8; ++i) {
                    inkAt[found] = i;
                    found += src[i] != 0;
                }
            }
            for (int i = words * 8; i < bytes; ++i) {
                inkAt[found] = i;
                found += (i == bytes - 1 ? (src[i] & lastMask) : src[i]) != 0;
            }
            inked = inked || found > 0;
            for (int pass = 0; pass < stride; ++pass) {
                for (int k = pass; k < found; k += stride) {
                    const int i = inkAt[k];
                    const unsigned value = i == bytes - 1 ? unsigned(src[i] & lastMask) : src[i];
                    quint64 lanes;
                    uchar *at = count + firstCell[i];
                    std::memcpy(&lanes, at, 8);
                    lanes += tables[i][value];
                    std::memcpy(at, &lanes, 8);
                }
            }
        }
        QRgb *dst = rowOut(row) - left; // indexed by cell
        if (!inked) {
            std::memcpy(dst + left, paperRow, size_t(span) * sizeof(QRgb));
            continue;
        }
        const QRgb *const *byWidth = plan.colourOf.data() + size_t(plan.down.width(row)) * 256;
        const uchar *widths = plan.boxWidth.data();
        int c = left;
        for (; c + 8 <= right; c += 8) {
            quint64 eight;
            std::memcpy(&eight, count + c, 8);
            if (!eight) { // a run of paper
                std::memcpy(dst + c, paperRow, 8 * sizeof(QRgb));
                continue;
            }
            for (int k = c; k < c + 8; ++k)
                dst[k] = byWidth[widths[k]][count[k]];
        }
        for (; c < right; ++c)
            dst[c] = byWidth[widths[c]][count[c]];
        std::memset(count, 0, plan.counts.size());
    }
}

QImage shrinkBilevel(const QImage &source, QSize size, QRgb paper, QRgb ink, QImage *recycle)
{
    QImage out = targetImage(size, recycle);
    if (out.isNull())
        return out;
    BoxPlan plan(source.size(), size, paper, ink);
    if (!plan.fits)
        return QImage(source.convertToFormat(QImage::Format_RGB32, {paper, ink}))
            .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    shrinkBilevelCells(plan, source, QRect(QPoint(0, 0), size),
        [&out](int row) { return reinterpret_cast<QRgb *>(out.scanLine(row)); });
    return out;
}

// Nearest-pixel shrink of a bilevel image. Rows without ink, most of a
// page, are one copy of a paper row; inked rows take each pixel without a
// branch (ink and paper alternate too often for prediction).
QImage nearestBilevel(const QImage &source, QSize size, QRgb paper, QRgb ink, QImage *recycle)
{
    QImage out = targetImage(size, recycle);
    if (out.isNull())
        return out;
    const int tw = size.width();
    std::vector<int> byteOf(static_cast<size_t>(tw));
    std::vector<int> shiftOf(static_cast<size_t>(tw));
    for (int x = 0; x < tw; ++x) {
        const int sx = int((qint64(x) * source.width()) / tw);
        byteOf[size_t(x)] = sx >> 3;
        shiftOf[size_t(x)] = 7 - (sx & 7);
    }
    const QRgb colours[2] = {paper, ink};
    std::vector<QRgb> paperRow(size_t(tw), paper);
    const int bytes = (source.width() + 7) / 8;
    const uchar lastMask = source.width() % 8 ? uchar(0xFF << (8 - source.width() % 8)) : uchar(0xFF);
    for (int y = 0; y < size.height(); ++y) {
        const uchar *src = source.constScanLine(int((qint64(y) * source.height()) / size.height()));
        auto *dst = reinterpret_cast<QRgb *>(out.scanLine(y));
        bool inked = (src[bytes - 1] & lastMask) != 0;
        for (int i = 0; i + 1 < bytes && !inked; ++i)
            inked = src[i] != 0;
        if (!inked) {
            std::memcpy(dst, paperRow.data(), size_t(tw) * sizeof(QRgb));
            continue;
        }
        for (int x = 0; x < tw; ++x)
            dst[x] = colours[(src[byteOf[size_t(x)]] >> shiftOf[size_t(x)]) & 1];
    }
    return out;
}

QImage expandOther(const QImage &source, const DisplayStyle &style)
{
    if (source.format() == QImage::Format_Grayscale8) {
        QRgb table[256];
        for (int g = 0; g < 256; ++g)
            table[g] = style.shown(qRgb(g, g, g));
        QImage out(source.size(), QImage::Format_RGB32);
        if (out.isNull())
            return out;
        for (int y = 0; y < source.height(); ++y) {
            const uchar *src = source.constScanLine(y);
            auto *dst = reinterpret_cast<QRgb *>(out.scanLine(y));
            for (int x = 0; x < source.width(); ++x)
                dst[x] = table[src[x]];
        }
        return out;
    }
    QImage out = source.convertToFormat(QImage::Format_RGB32);
    if (!style.transparent)
        return out;
    for (int y = 0; y < out.height(); ++y) {
        auto *px = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            px[x] = style.shown(px[x]);
    }
    return out;
}

} // namespace

bool DisplayStyle::isTransparent(QRgb colour) const
{
    return transparent && inRange(qRed(colour), qRed(transparentFrom), qRed(transparentTo))
        && inRange(qGreen(colour), qGreen(transparentFrom), qGreen(transparentTo))
        && inRange(qBlue(colour), qBlue(transparentFrom), qBlue(transparentTo));
}

// What DirectPainter keeps between papers: the tables of one source size,
// display size, pair of colours and zoom filter.
struct DirectPainter::Plan
{
    enum class Kind { Expand, Box, Nearest };
    QSize source;
    QSize size;
    QRgb paper = 0;
    QRgb ink = 0;
    Kind kind = Kind::Expand;
    std::optional<BoxPlan> box;
    std::vector<QRgb> expand; // Expand: byte value to 8 colours
    std::vector<int> byteOf; // Nearest: source byte and bit of each column
    std::vector<uchar> shiftOf;
    std::vector<QRgb> paperRow;

    static Kind kindFor(QSize source, QSize size, bool smooth)
    {
        return size == source ? Kind::Expand : smooth ? Kind::Box : Kind::Nearest;
    }

    Plan(QSize source, QSize size, QRgb paper, QRgb ink, bool smooth)
        : source(source), size(size), paper(paper), ink(ink), kind(kindFor(source, size, smooth))
    {
        paperRow.assign(size_t(size.width()), paper);
        switch (kind) {
        case Kind::Expand:
            expand.resize(256 * 8);
            for (int b = 0; b < 256; ++b)
                for (int bit = 0; bit < 8; ++bit)
                    expand[size_t(b * 8 + bit)] = (b & (0x80 >> bit)) ? ink : paper;
            break;
        case Kind::Box:
            box.emplace(source, size, paper, ink);
            break;
        case Kind::Nearest:
            byteOf.resize(size_t(size.width()));
            shiftOf.resize(size_t(size.width()));
            for (int x = 0; x < size.width(); ++x) {
                const int sx = int((qint64(x) * source.width()) / size.width());
                byteOf[size_t(x)] = sx >> 3;
                shiftOf[size_t(x)] = uchar(7 - (sx & 7));
            }
            break;
        }
    }
    bool usable() const { return kind != Kind::Box || box->fits; }
};

DirectPainter::DirectPainter() = default;
DirectPainter::~DirectPainter() = default;

bool DirectPainter::applies(const QImage &source, QSize size)
{
    return !source.isNull() && !size.isEmpty() && source.format() == QImage::Format_Mono
        && source.colorCount() == 2 && size.boundedTo(source.size()) == size;
}

bool DirectPainter::paint(
    const QImage &source, QSize size, const DisplayStyle &style, QImage &device, QPoint at, const QRect &clip)
{
    if (!applies(source, size)
        || (device.format() != QImage::Format_RGB32 && device.format() != QImage::Format_ARGB32_Premultiplied)
        || !device.isDetached())
        return false;
    const QRgb paper = style.shown(source.color(0));
    const QRgb ink = style.shown(source.color(1));
    if (!m_plan || m_plan->source != source.size() || m_plan->size != size || m_plan->paper != paper
        || m_plan->ink != ink || m_plan->kind != Plan::kindFor(source.size(), size, style.smooth))
        m_plan = std::make_unique<Plan>(source.size(), size, paper, ink, style.smooth);
    Plan &plan = *m_plan;
    if (!plan.usable())
        return false;
    const QRect cells = clip.intersected(device.rect()).translated(-at) & QRect(QPoint(0, 0), size);
    if (cells.isEmpty())
        return true;
    uchar *bits = device.bits(); // detaches before any row is written
    const qsizetype bytesPerLine = device.bytesPerLine();
    auto rowOut = [&](int row) {
        return reinterpret_cast<QRgb *>(bits + (row + at.y()) * bytesPerLine) + cells.left() + at.x();
    };
    const int left = cells.left();
    const int right = cells.right() + 1;
    switch (plan.kind) {
    case Plan::Kind::Box:
        shrinkBilevelCells(*plan.box, source, cells, rowOut);
        return true;
    case Plan::Kind::Expand:
        for (int y = cells.top(); y <= cells.bottom(); ++y) {
            const uchar *src = source.constScanLine(y);
            QRgb *dst = rowOut(y) - left; // indexed by column
            int x = left;
            for (; x < right && (x & 7); ++x)
                dst[x] = (src[x >> 3] >> (7 - (x & 7))) & 1 ? ink : paper;
            // Whole bytes, and a run of paper 64 pixels at a time.
            for (; x + 64 <= right; x += 64) {
                quint64 eight;
                std::memcpy(&eight, src + (x >> 3), 8);
                if (!eight) {
                    std::memcpy(dst + x, plan.paperRow.data(), 64 * sizeof(QRgb));
                    continue;
                }
                for (int k = 0; k < 8; ++k)
                    std::memcpy(
                        dst + x + 8 * k, &plan.expand[size_t(src[(x >> 3) + k]) * 8], 8 * sizeof(QRgb));
            }
            for (; x + 8 <= right; x += 8)
                std::memcpy(dst + x, &plan.expand[size_t(src[x >> 3]) * 8], 8 * sizeof(QRgb));
            for (; x < right; ++x)
                dst[x] = (src[x >> 3] >> (7 - (x & 7))) & 1 ? ink : paper;
        }
        return true;
    case Plan::Kind::Nearest: {
        const QRgb colours[2] = {paper, ink};
        const int firstByte = plan.byteOf[size_t(left)];
        const int lastByte = plan.byteOf[size_t(right - 1)];
        for (int y = cells.top(); y <= cells.bottom(); ++y) {
            const uchar *src = source.constScanLine(int((qint64(y) * source.height()) / size.height()));
            QRgb *dst = rowOut(y) - left;
            // Rows without ink, most of a page, are one copy of paper; inked
            // rows take each pixel without a branch.
            bool inked = false;
            for (int i = firstByte; i <= lastByte && !inked; ++i)
                inked = src[i] != 0;
            if (!inked) {
                std::memcpy(dst + left, plan.paperRow.data(), size_t(right - left) * sizeof(QRgb));
                continue;
            }
            for (int x = left; x < right; ++x)
                dst[x] = colours[(src[plan.byteOf[size_t(x)]] >> plan.shiftOf[size_t(x)]) & 1];
        }
        return true;
    }
    }
    return false;
}

bool paintDisplayImage(
    const QImage &source, QSize size, const DisplayStyle &style, QImage &device, QPoint at, const QRect &clip)
{
    DirectPainter painter;
    return painter.paint(source, size, style, device, at, clip);
}

QRegion inkRegion(const QImage &source, QSize size)
{
    const QRect whole(QPoint(0, 0), size);
    if (source.isNull() || size.isEmpty())
        return {};
    if (source.format() != QImage::Format_Mono || source.colorCount() != 2
        || size.boundedTo(source.size()) != size)
        return whole;
    const int w = source.width();
    const int h = source.height();
    const int bytes = (w + 7) / 8;
    const int words = bytes / 8;
    const uchar lastMask = w % 8 ? uchar(0xFF << (8 - w % 8)) : uchar(0xFF);
    // The ink bytes of every source row: first and last, or none (-1). Eight
    // bytes at a time from either end; the bits past the width do not count.
    std::vector<int> first(size_t(h), -1), last(size_t(h), -1);
    const int tailBytes = bytes - words * 8;
    const int fullWords = words;
    for (int y = 0; y < h; ++y) {
        const uchar *src = source.constScanLine(y);
        uchar tail[8] = {};
        std::memcpy(tail, src + fullWords * 8, size_t(tailBytes));
        if (tailBytes)
            tail[tailBytes - 1] &= lastMask; // else the last full word's last byte, below
        auto word = [&](int k) {
            quint64 eight;
            if (k == fullWords)
                std::memcpy(&eight, tail, 8);
            else {
                std::memcpy(&eight, src + k * 8, 8);
                if (!tailBytes && k == fullWords - 1)
                    eight &= ~(quint64(uchar(~lastMask)) << 56);
            }
            return qFromLittleEndian(eight); // byte j of the row in bits 8j..8j+7
        };
        const int count = fullWords + (tailBytes ? 1 : 0);
        int k = 0;
        quint64 eight = 0;
        for (; k < count; ++k)
            if ((eight = word(k)))
                break;
        if (k == count)
            continue;
        first[size_t(y)] = k * 8 + qCountTrailingZeroBits(eight) / 8;
        int j = count - 1;
        while (!(eight = word(j)))
            --j;
        last[size_t(y)] = j * 8 + (63 - qCountLeadingZeroBits(eight)) / 8;
    }
    // Display rows: every source row a display row may draw on (box or
    // nearest pixel), the columns widened by one for rounding on either side.
    const int tw = size.width();
    const int th = size.height();
    QRegion region;
    QRect band;
    for (int r = 0; r < th; ++r) {
        const int y0 = int((qint64(r) * h) / th);
        const int y1 = std::min(h - 1, int((qint64(r + 1) * h + th - 1) / th));
        int lo = INT_MAX, hi = -1;
        for (int y = std::max(0, y0 - 1); y <= y1; ++y)
            if (first[size_t(y)] >= 0) {
                lo = std::min(lo, first[size_t(y)]);
                hi = std::max(hi, last[size_t(y)]);
            }
        if (hi < 0)
            continue;
        const int x0 = std::max(0, int((qint64(lo) * 8 * tw) / w) - 1);
        const int x1 = std::min(tw - 1, int((qint64(std::min(w, hi * 8 + 8)) * tw + w - 1) / w) + 1);
        const QRect line(x0, r, x1 - x0 + 1, 1);
        // Rows a few apart go into one band: few rectangles, a little more painted.
        if (!band.isEmpty() && r - band.bottom() <= 4) {
            band = band.united(line);
        } else {
            if (!band.isEmpty())
                region += band;
            band = line;
        }
    }
    if (!band.isEmpty())
        region += band;
    return region & whole;
}

QImage makeDisplayImage(const QImage &source, QSize size, const DisplayStyle &style, QImage *recycle)
{
    if (source.isNull() || size.isEmpty())
        return {};
    size = size.boundedTo(source.size());
    if (source.format() == QImage::Format_Mono && source.colorCount() == 2) {
        const QRgb paper = style.shown(source.color(0));
        const QRgb ink = style.shown(source.color(1));
        if (size == source.size())
            return expandBilevel(source, paper, ink, recycle);
        return style.smooth ? shrinkBilevel(source, size, paper, ink, recycle)
                            : nearestBilevel(source, size, paper, ink, recycle);
    }
    const QImage full = expandOther(source, style);
    if (size == source.size() || full.isNull())
        return full;
    return full
        .scaled(size, Qt::IgnoreAspectRatio, style.smooth ? Qt::SmoothTransformation : Qt::FastTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

} // namespace moheng
