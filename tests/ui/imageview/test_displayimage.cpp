// The display image of a 1-bit paper against its definition, pixel for
// pixel: every target pixel is the box average of the source pixels it
// covers (boxes snapped to whole pixels), paper blended towards ink by the
// share of ink; 1:1 is a plain expansion. Random strokes at the zooms a
// marker sees, with either colour-table entry as ink and a transparent
// colour range turning paper into the background.
#include "ui/imageview/displayimage.h"

#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <vector>

using moheng::DisplayStyle;
using moheng::makeDisplayImage;

namespace {

// Builds a seeded random 1-bit page whose dark colour sits at inkIndex, so the same seed gives the
// same page. Each scan line, padding bytes included, is first filled with noise. Every visible
// pixel is then set to paper, and short ink runs start at gaps of 1 to 40 pixels, each with an
// inkPercent chance.
QImage speckled(QSize size, int inkIndex, int inkPercent, quint32 seed)
{
    QImage image(size, QImage::Format_Mono);
    image.setColorTable(inkIndex == 1 ? QList<QRgb>{qRgb(255, 255, 255), qRgb(20, 30, 40)}
                                      : QList<QRgb>{qRgb(20, 30, 40), qRgb(255, 255, 255)});
    QRandomGenerator random(seed);
    for (int y = 0; y < size.height(); ++y) {
        uchar *row = image.scanLine(y);
        for (int i = 0; i < image.bytesPerLine(); ++i)
            row[i] = uchar(random.bounded(256)); // padding past the width is noise too
        // Strokes: runs of ink, as handwriting gives, on a mostly blank page.
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, uint(1 - inkIndex));
        for (int x = 0; x < size.width(); x += 1 + int(random.bounded(40)))
            if (int(random.bounded(100)) < inkPercent)
                for (int k = x; k < std::min(size.width(), x + 1 + int(random.bounded(6))); ++k)
                    image.setPixel(k, y, uint(inkIndex));
    }
    return image;
}

// Maps m target cells onto n source pixels with m + 1 rounded edges, edge[c] = round(c * n / m),
// so the first edge is 0 and the last is n. Example: n 130 and m 129 give boxes of one pixel
// except for one box of two; n 15 and m 1 give {0, 15}.
std::vector<int> edges(int n, int m)
{
    std::vector<int> edge(size_t(m) + 1);
    for (int c = 0; c <= m; ++c)
        edge[size_t(c)] = int((qint64(c) * n + m / 2) / m);
    return edge;
}

// share is the ink weight from 0 to 255, rounded per channel; 0 gives paper and 255 gives ink
// exactly. Example: paper 255, ink 20, share 128 gives (32385 + 2560 + 127) / 255 = 137.
QRgb blend(QRgb paper, QRgb ink, int share)
{
    auto mix = [&](int p, int k) { return (p * (255 - share) + k * share + 127) / 255; };
    return qRgb(mix(qRed(paper), qRed(ink)), mix(qGreen(paper), qGreen(ink)), mix(qBlue(paper), qBlue(ink)));
}

// Reference for the smooth path. It counts index-1 pixels in each box and blends colour 0 towards
// colour 1 by their rounded share, which covers either ink index. Both colours go through
// style.shown, so transparency and background apply. Example: one index-1 pixel in a box of 4
// gives share (255 + 2) / 4 = 64. Every target here is no larger than its source, so each box
// holds at least one pixel and area is never zero.
QImage byDefinition(const QImage &source, QSize size, const DisplayStyle &style)
{
    const QRgb paper = style.shown(source.color(0));
    const QRgb ink = style.shown(source.color(1));
    const std::vector<int> across = edges(source.width(), size.width());
    const std::vector<int> down = edges(source.height(), size.height());
    QImage out(size, QImage::Format_RGB32);
    for (int r = 0; r < size.height(); ++r)
        for (int c = 0; c < size.width(); ++c) {
            int count = 0;
            for (int y = down[size_t(r)]; y < down[size_t(r) + 1]; ++y)
                for (int x = across[size_t(c)]; x < across[size_t(c) + 1]; ++x)
                    count += source.pixelIndex(x, y);
            const int area
                = (across[size_t(c) + 1] - across[size_t(c)]) * (down[size_t(r) + 1] - down[size_t(r)]);
            out.setPixel(c, r, blend(paper, ink, std::min(255, (count * 255 + area / 2) / area)));
        }
    return out;
}

// Without smoothing: the source pixel at the target pixel's top-left corner.
QImage nearestByDefinition(const QImage &source, QSize size, const DisplayStyle &style)
{
    QImage out(size, QImage::Format_RGB32);
    for (int r = 0; r < size.height(); ++r)
        for (int c = 0; c < size.width(); ++c) {
            const int x = int(qint64(c) * source.width() / size.width());
            const int y = int(qint64(r) * source.height() / size.height());
            out.setPixel(c, r, style.shown(source.color(source.pixelIndex(x, y))));
        }
    return out;
}

} // namespace

class TestDisplayImage : public QObject
{
    Q_OBJECT

private slots:
    // Every shape runs with and without smoothing, except 1:1, which runs smoothed only; there
    // each box is one pixel, so the share is 0 or 255 and colours come out exact.
    void bilevelMatchesTheDefinition_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("target");
        QTest::addColumn<int>("inkPercent");
        QTest::addColumn<bool>("transparent");
        QTest::addColumn<bool>("smooth");
        QTest::newRow("fit of a scanned region") << QSize(620, 200) << QSize(319, 103) << 30 << false << true;
        QTest::newRow("nearest, fit of a scanned region")
            << QSize(620, 200) << QSize(319, 103) << 30 << false << false;
        QTest::newRow("half, dense ink") << QSize(256, 64) << QSize(128, 32) << 90 << false << true;
        QTest::newRow("nearest, half, dense ink") << QSize(256, 64) << QSize(128, 32) << 90 << false << false;
        QTest::newRow("just under 1:1") << QSize(130, 40) << QSize(129, 39) << 30 << false << true;
        QTest::newRow("nearest, just under 1:1") << QSize(130, 40) << QSize(129, 39) << 30 << false << false;
        QTest::newRow("sparse ink, blank rows") << QSize(300, 90) << QSize(150, 45) << 1 << false << true;
        QTest::newRow("nearest, sparse ink, blank rows")
            << QSize(300, 90) << QSize(150, 45) << 1 << false << false;
        QTest::newRow("a quarter, odd widths") << QSize(203, 61) << QSize(50, 15) << 30 << false << true;
        QTest::newRow("nearest, a quarter, odd widths")
            << QSize(203, 61) << QSize(50, 15) << 30 << false << false;
        QTest::newRow("a tenth") << QSize(321, 101) << QSize(32, 10) << 50 << false << true;
        QTest::newRow("nearest, a tenth") << QSize(321, 101) << QSize(32, 10) << 50 << false << false;
        QTest::newRow("one column, one row") << QSize(15, 9) << QSize(1, 1) << 50 << false << true;
        QTest::newRow("nearest, one column, one row") << QSize(15, 9) << QSize(1, 1) << 50 << false << false;
        QTest::newRow("1:1") << QSize(203, 31) << QSize(203, 31) << 30 << false << true;
        QTest::newRow("transparent paper") << QSize(203, 61) << QSize(101, 30) << 30 << true << true;
        QTest::newRow("nearest, transparent paper")
            << QSize(203, 61) << QSize(101, 30) << 30 << true << false;
    }
    void bilevelMatchesTheDefinition()
    {
        QFETCH(QSize, source);
        QFETCH(QSize, target);
        QFETCH(int, inkPercent);
        QFETCH(bool, transparent);
        QFETCH(bool, smooth);
        DisplayStyle style;
        style.smooth = smooth;
        // Used for paper when transparent is set, through style.shown in both references.
        style.background = qRgb(200, 220, 240);
        style.transparent = transparent;
        for (int inkIndex : {0, 1}) {
            // The seed mixes width and ink index, so the two ink runs of one row use different
            // pages.
            const QImage image = speckled(source, inkIndex, inkPercent, quint32(source.width() + inkIndex));
            // Filled with an odd colour that neither reference produces, so any pixel left over
            // from an earlier use would fail the comparison.
            QImage recycled(target, QImage::Format_RGB32); // a reused buffer must not leak old pixels
            recycled.fill(qRgb(1, 2, 3));
            // Each image is made twice, once into a fresh image (null) and once into the reused
            // buffer, and both must equal the reference.
            for (QImage *recycle : {static_cast<QImage *>(nullptr), &recycled}) {
                const QImage shown = makeDisplayImage(image, target, style, recycle);
                QCOMPARE(shown.format(), QImage::Format_RGB32);
                QCOMPARE(shown.size(), target);
                const QImage expected
                    = smooth ? byDefinition(image, target, style) : nearestByDefinition(image, target, style);
                for (int y = 0; y < target.height(); ++y)
                    for (int x = 0; x < target.width(); ++x)
                        QVERIFY2(shown.pixel(x, y) == expected.pixel(x, y),
                            qPrintable(QStringLiteral("ink %1, pixel (%2, %3): %4 instead of %5")
                                           .arg(inkIndex)
                                           .arg(x)
                                           .arg(y)
                                           .arg(shown.pixel(x, y), 8, 16)
                                           .arg(expected.pixel(x, y), 8, 16)));
            }
        }
    }
};

QTEST_MAIN(TestDisplayImage)
#include "test_displayimage.moc"
