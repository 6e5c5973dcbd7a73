#pragma once
// Builds the picture the view blits: the bitmap at the zoomed size, as RGB32,
// with the transparent colour range replaced by the view's background. Built
// once per zoom and kept, so painting and scrolling are plain copies; a
// bilevel paper at its size or shrunk, on a plain raster surface, is instead
// painted straight into it, row by exposed row (DirectPainter), the same pixels.
// Bilevel bitmaps are shrunk straight from their bits (box average counting
// ink pixels only); other kinds go through Qt's smooth scaling.

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>

#include <memory>

namespace moheng {

struct DisplayStyle
{
    QRgb background = qRgb(255, 255, 255);
    bool transparent = false;
    QRgb transparentFrom = qRgb(255, 255, 255); // per channel, inclusive
    QRgb transparentTo = qRgb(255, 255, 255);
    bool smooth = true; // area average when shrinking; nearest pixel otherwise

    bool operator==(const DisplayStyle &) const = default;

    bool isTransparent(QRgb colour) const;
    QRgb shown(QRgb colour) const { return isTransparent(colour) ? background : (colour | 0xFF000000u); }
};

// size must be no larger than the source in either direction; the result is
// Format_RGB32 of exactly that size (a null image for a null source). The
// pixels of recycle are reused when it has that size and nobody else holds it.
QImage makeDisplayImage(
    const QImage &source, QSize size, const DisplayStyle &style, QImage *recycle = nullptr);

// Paints the same pixels makeDisplayImage would give for a bilevel source
// shown at its size or smaller, straight into device: display pixel (0, 0)
// lands on device pixel `at`, and only device pixels inside clip are
// written. Saves building the display image and copying it when a paper is
// painted once, as a new paper is. The tables of one source size, display
// size, pair of colours and zoom filter are kept for the next paper. False
// when this case does not apply (other kinds of images, enlarging, a shrink
// below about 6 %, another device format); then nothing was written and the
// caller paints the display image as usual.
class DirectPainter
{
public:
    DirectPainter();
    ~DirectPainter();
    static bool applies(const QImage &source, QSize size);
    bool paint(const QImage &source, QSize size, const DisplayStyle &style, QImage &device, QPoint at,
        const QRect &clip);

private:
    struct Plan;
    std::unique_ptr<Plan> m_plan;
};

// The same with tables built for this one call.
bool paintDisplayImage(const QImage &source, QSize size, const DisplayStyle &style, QImage &device, QPoint at,
    const QRect &clip);

// Where the display image of source at size may hold anything but the
// paper's colour, in display pixels: a few bands around the rows with ink
// (every pixel outside is exactly the paper). The whole display for images
// that are not bilevel or are enlarged. A view showing the next paper of the
// same size repaints only where either paper has ink.
QRegion inkRegion(const QImage &source, QSize size);

} // namespace moheng
