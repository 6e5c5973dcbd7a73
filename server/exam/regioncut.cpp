/*
 * Cuts a list of rectangles out of a 1-bit page and stacks them top to bottom in one new bitmap,
 * each at the left edge. The bitmap's width is the widest rectangle and its height the sum of
 * their heights. The result can be encoded as a group-4 TIFF. Decoding can stop at a given row,
 * and decodePage is the same decode with no row limit.
 */
#include "server/exam/regioncut.h"

#include "image/imagebitmap.h"
#include "image/tiffcodec.h"

#include <algorithm>
#include <limits>

namespace moheng::server {

QImage cutRegion(const QImage &page, const QList<QRect> &rects)
{
    if (rects.isEmpty())
        return {};
    int width = 0;
    int height = 0;
    for (const QRect &rect : rects) {
        width = std::max(width, rect.width());
        height += std::max(0, rect.height());
    }
    ImageBitmap source(page);
    // The bitmap is at least 1 x 1 even when every rectangle is empty; negative heights count as
    // 0.
    ImageBitmap region(std::max(width, 1), std::max(height, 1), PixelFormat::Bit1);
    int top = 0;
    for (const QRect &rect : rects) {
        // CopyRectTo clips to both bitmaps, so a rectangle reaching past the
        // page leaves the rest white.
        int srcX = rect.x(), srcY = rect.y(), dstX = 0, dstY = top, w = rect.width(), h = rect.height();
        // A negative origin is moved onto the page, and the destination shifts by the same amount:
        // x = -5 with width 20 copies 15 columns to dstX 5.
        if (srcX < 0) {
            dstX -= srcX;
            w += srcX;
            srcX = 0;
        }
        if (srcY < 0) {
            dstY -= srcY;
            h += srcY;
            srcY = 0;
        }
        if (w > 0 && h > 0)
            source.CopyRectTo(region, srcX, srcY, dstX, dstY, w, h);
        // The slot advances by the rectangle's full height even when part of it was clipped, so
        // offsets agree with the total height.
        top += std::max(0, rect.height());
    }
    return region.image();
}

std::optional<QByteArray> cutRegionTiff(const QImage &page, const QList<QRect> &rects, QString *error)
{
    const QImage region = cutRegion(page, rects);
    if (region.isNull()) {
        if (error)
            *error = QStringLiteral("no rectangle to cut");
        return std::nullopt;
    }
    QByteArray out;
    QString why;
    if (!tiff::encode(region, TiffCompression::Group4, out, why)) {
        if (error)
            *error = why;
        return std::nullopt;
    }
    return out;
}

QImage decodePage(const QByteArray &tiffBytes, QString *error)
{
    return decodePageTop(tiffBytes, std::numeric_limits<int>::max(), error);
}

QImage decodePageTop(const QByteArray &tiffBytes, int bottom, QString *error)
{
    QImage image;
    QString why;
    if (!tiff::decodeTop(tiffBytes, bottom, image, why)) {
        if (error)
            *error = why.isEmpty() ? QStringLiteral("not a TIFF image") : why;
        return {};
    }
    return image;
}

} // namespace moheng::server
