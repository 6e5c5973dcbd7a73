// The contrast for faint scans, on images built pixel by pixel: 1-bit
// strokes grow by the level's pixels whichever colour-table entry is ink,
// grey darkens and white stays white; and in the workstation the level is
// kept per question group.
#include "marking/papercontrast.h"
#include "session/clientsettings.h"
#include "ui/imageview/imageview.h"
#include "workstationfixture.h"

#include <QRandomGenerator>
#include <QTest>
#include <QToolButton>

using moheng::marking::applyContrast;

namespace {

// A white 1-bit image with one black pixel at (x, y); ink is colour-table
// entry inkIndex.
QImage dot(int x, int y, int inkIndex)
{
    QImage image(40, 10, QImage::Format_Mono);
    image.setColorTable(inkIndex == 1 ? QList<QRgb>{qRgb(255, 255, 255), qRgb(0, 0, 0)}
                                      : QList<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)});
    image.fill(1 - inkIndex);
    image.setPixel(x, y, uint(inkIndex));
    return image;
}

QList<QPoint> inked(const QImage &image)
{
    QList<QPoint> points;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                points << QPoint(x, y);
    return points;
}

// Random 1-bit strokes, ink colour-table entry inkIndex; the padding bits
// past the width are random too, as a decoder may leave them.
QImage speckled(int width, int height, int inkIndex, int inkPercent, quint32 seed)
{
    QImage image(width, height, QImage::Format_Mono);
    image.setColorTable(inkIndex == 1 ? QList<QRgb>{qRgb(255, 255, 255), qRgb(0, 0, 0)}
                                      : QList<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)});
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        uchar *row = image.scanLine(y);
        for (int i = 0; i < image.bytesPerLine(); ++i)
            row[i] = uchar(random.bounded(256));
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, uint(random.bounded(100) < inkPercent ? inkIndex : 1 - inkIndex));
    }
    return image;
}

// The contrast by its definition, pixel by pixel: a pixel is ink when the
// original has ink beside it (level 1) or anywhere in its 3 x 3 block (level 2).
QImage thickenedByDefinition(const QImage &original, int inkIndex, int level)
{
    QImage out = original.copy();
    const int reach = level >= 2 ? 1 : 0;
    for (int y = 0; y < original.height(); ++y)
        for (int x = 0; x < original.width(); ++x) {
            bool ink = false;
            for (int dy = -reach; dy <= reach; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int sx = x + dx, sy = y + dy;
                    if (sx >= 0 && sy >= 0 && sx < original.width() && sy < original.height()
                        && original.pixelIndex(sx, sy) == inkIndex)
                        ink = true;
                }
            out.setPixel(x, y, uint(ink ? inkIndex : 1 - inkIndex));
        }
    return out;
}

} // namespace

class TestPaperContrast : public QObject
{
    Q_OBJECT

private slots:
    void strokesThicken_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("inkIndex");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("count");
        // Bits 7 and 8 sit on a byte boundary: the neighbour is in the next byte.
        for (int ink : {0, 1}) {
            const QByteArray tag = ink ? "ink 1" : "ink 0";
            QTest::newRow(tag + ", off") << 20 << ink << 0 << 1;
            QTest::newRow(tag + ", level 1") << 20 << ink << 1 << 3;
            QTest::newRow(tag + ", level 1, byte edge") << 7 << ink << 1 << 3;
            QTest::newRow(tag + ", level 1, byte start") << 8 << ink << 1 << 3;
            QTest::newRow(tag + ", level 1, image edge") << 0 << ink << 1 << 2;
            QTest::newRow(tag + ", level 2") << 20 << ink << 2 << 9;
        }
    }
    void strokesThicken()
    {
        QFETCH(int, x);
        QFETCH(int, inkIndex);
        QFETCH(int, level);
        QFETCH(int, count);
        QImage image = dot(x, 5, inkIndex);
        applyContrast(image, level);
        const QList<QPoint> points = inked(image);
        QCOMPARE(points.size(), count);
        for (const QPoint &p : points)
            QVERIFY(qAbs(p.x() - x) <= 1 && qAbs(p.y() - 5) <= (level >= 2 ? 1 : 0));
    }

    // The word-at-a-time thickening against the definition, pixel for pixel:
    // widths around byte and 64-bit word edges, one-row and one-column
    // images, sparse and dense ink (sparse ink leaves blank rows, which are
    // skipped, beside inked ones), either colour-table entry as ink.
    void wordsMatchTheDefinition_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("inkPercent");
        for (int width : {1, 7, 8, 9, 63, 64, 65, 127, 130, 200})
            for (int height : {1, 2, 7, 40}) // 40 rows: blank rows between inked ones
                for (int inkPercent : {1, 3, 50}) {
                    const QByteArray tag = QByteArray::number(width) + "x" + QByteArray::number(height) + ", "
                        + QByteArray::number(inkPercent) + "% ink";
                    QTest::newRow(tag.constData()) << width << height << inkPercent;
                }
    }
    void wordsMatchTheDefinition()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, inkPercent);
        for (int inkIndex : {0, 1})
            for (int level : {1, 2}) {
                const QImage original
                    = speckled(width, height, inkIndex, inkPercent, quint32(width * 131 + height));
                QImage image = original;
                applyContrast(image, level);
                const QImage expected = thickenedByDefinition(original, inkIndex, level);
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                        QVERIFY2(image.pixelIndex(x, y) == expected.pixelIndex(x, y),
                            qPrintable(QStringLiteral("ink %1, level %2, pixel (%3, %4)")
                                           .arg(inkIndex)
                                           .arg(level)
                                           .arg(x)
                                           .arg(y)));
            }
    }

    void greyDarkens_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("grey") << int(QImage::Format_Grayscale8);
        QTest::newRow("indexed") << int(QImage::Format_Indexed8);
        QTest::newRow("colour") << int(QImage::Format_RGB32);
    }
    void greyDarkens()
    {
        QFETCH(int, format);
        QImage grey(4, 1, QImage::Format_Grayscale8);
        const int values[] = {255, 200, 128, 0};
        for (int x = 0; x < 4; ++x)
            grey.setPixel(x, 0, qRgb(values[x], values[x], values[x]));
        QImage image = grey.convertToFormat(QImage::Format(format));
        QImage light = image;
        QImage strong = image;
        applyContrast(light, 1);
        applyContrast(strong, 2);
        QCOMPARE(qGray(light.pixel(0, 0)), 255);
        QCOMPARE(qGray(light.pixel(3, 0)), 0);
        for (int x = 1; x <= 2; ++x) {
            QVERIFY(qGray(light.pixel(x, 0)) < values[x] - 20);
            QVERIFY(qGray(strong.pixel(x, 0)) < qGray(light.pixel(x, 0)));
        }
    }

    void workstationKeepsTheLevelPerGroup()
    {
        // Thin upright strokes, as a faint pen leaves them.
        QImage strokes(800, 300, QImage::Format_Grayscale8);
        strokes.fill(Qt::white);
        for (int x = 50; x < 800; x += 100)
            for (int y = 0; y < 300; ++y)
                strokes.setPixel(x, y, qRgb(0, 0, 0));
        Station s;
        QVERIFY(s.open("10", "0", paper(defaultCounters(), QString(), tiffOf(strokes))));
        auto inkOf = [&] { return inked(s.ws->SjView->bitmap().image()).size(); };
        const qsizetype before = inkOf();
        auto *button = s.child<QToolButton>(QStringLiteral("btn_contrast"));
        QCOMPARE(button->text(), QStringLiteral("加深"));
        button->click();
        QCOMPARE(button->text(), QStringLiteral("加深:轻"));
        QCOMPARE(inkOf(), before * 3);
        QCOMPARE(s.settings.paperContrast(QStringLiteral("期末/数学/k1")), 1);
        // The next paper comes with the level on; the scoring goes on.
        QTest::keyClicks(s.ws->SjView, "4");
        QTest::keyClick(s.ws->SjView, Qt::Key_Return);
        QVERIFY(s.next(paper(defaultCounters(), QString(), tiffOf(strokes))));
        QCOMPARE(inkOf(), before * 3);
        button->click();
        button->click();
        QCOMPARE(button->text(), QStringLiteral("加深"));
        QCOMPARE(inkOf(), before);
        button->click();
        // Another window on the same group starts with the level kept.
        s.ws = std::make_unique<TFormYueJuan>(s.context);
        s.ws->xm = QStringLiteral("期末");
        s.ws->subject = QStringLiteral("数学");
        s.ws->tizu_page = QStringLiteral("k1");
        s.ws->maxscore = QStringLiteral("10");
        s.ws->tizu_buchang = QStringLiteral("0");
        s.ws->show();
        QCOMPARE(s.child<QToolButton>(QStringLiteral("btn_contrast"))->text(), QStringLiteral("加深:轻"));
    }
};

QTEST_MAIN(TestPaperContrast)
#include "test_papercontrast.moc"
