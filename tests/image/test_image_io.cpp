// Image input and output of the view: TIFF files made by libtiff and by
// ImageMagick load pixel for pixel; group-4 files we write read back through
// libtiff; JPEG round trips; bitmap operations; damaged files are refused.
#include "image/imagebitmap.h"
#include "image/tiffcodec.h"
#include "tiffsamples.h"
#include "ui/imageview/imageview.h"

#include <QBuffer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <tiffio.h>

using moheng::ImageBitmap;
using moheng::PixelFormat;
using moheng::TiffCompression;

// Registers TiffLayout with the meta-type system so it can be used as a QTest data column.
Q_DECLARE_METATYPE(samples::TiffLayout)

namespace {

// Encodes a bitmap as TIFF into memory. If the save fails it returns an empty array, which callers
// check with isEmpty or by failing to load it.
QByteArray tiffOf(const ImageBitmap &bitmap, TiffCompression compression) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!bitmap.SaveToStreamTIFF(&buffer, compression))
        return {};
    return bytes;
}

// What a grey picture looks like once it has been through 8-bit samples.
QImage asGrey(const QImage &image) {
    return image.convertToFormat(QImage::Format_Grayscale8);
}

// A colour picture with few colours, for palette files.
QImage fewColours(int width, int height) {
    // Colour index is (x / 7 + y / 5) % 4, so pixel (14, 5) gets 2 + 1 = 3, which is black. The
    // four colours fit a small palette exactly.
    QImage image(width, height, QImage::Format_RGB32);
    const QRgb colours[] = {qRgb(255, 255, 255), qRgb(200, 30, 30), qRgb(10, 120, 240), qRgb(0, 0, 0)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, colours[(x / 7 + y / 5) % 4]);
    return image;
}

} // namespace

class TestImageIo : public QObject {
    Q_OBJECT

private slots:
    // The expected pixel format travels as an int so it can be a plain QTest column. Widths such
    // as 203 and 97 do not fill whole bytes at one bit per pixel.
    void libtiffFilesLoadExactly_data() {
        QTest::addColumn<QImage>("picture");
        QTest::addColumn<samples::TiffLayout>("layout");
        QTest::addColumn<int>("format");
        const QImage mono = samples::bilevel(203, 61);
        const QImage grey = samples::grey(131, 47);
        const QImage colour = samples::colour(97, 53);
        // photometric 0 and 1 are the TIFF min-is-white and min-is-black values, and they name the
        // rows below.
        auto layout = [](uint16_t compression, uint16_t photometric = 0) {
            samples::TiffLayout s;
            s.compression = compression;
            s.photometric = photometric;
            return s;
        };
        // s is reset from layout() before each variant, so a field set for one row never carries
        // into the next.
        samples::TiffLayout s;
        QTest::newRow("g4 min-is-white") << mono << layout(COMPRESSION_CCITTFAX4) << int(PixelFormat::Bit1);
        QTest::newRow("g4 min-is-black")
            << mono << layout(COMPRESSION_CCITTFAX4, 1) << int(PixelFormat::Bit1);
        s = layout(COMPRESSION_CCITTFAX4);
        s.fillOrder = FILLORDER_LSB2MSB;
        QTest::newRow("g4 lsb fill order") << mono << s << int(PixelFormat::Bit1);
        s = layout(COMPRESSION_CCITTFAX4);
        s.rowsPerStrip = 7;
        QTest::newRow("g4 many strips") << mono << s << int(PixelFormat::Bit1);
        QTest::newRow("g3") << mono << layout(COMPRESSION_CCITTFAX3) << int(PixelFormat::Bit1);
        QTest::newRow("packbits bilevel") << mono << layout(COMPRESSION_PACKBITS) << int(PixelFormat::Bit1);
        s = layout(COMPRESSION_NONE, 1);
        s.fillOrder = FILLORDER_LSB2MSB;
        QTest::newRow("raw bilevel lsb") << mono << s << int(PixelFormat::Bit1);
        s = layout(COMPRESSION_CCITTFAX4);
        s.tiled = true;
        QTest::newRow("g4 tiled") << mono << s << int(PixelFormat::Bit1);
        QTest::newRow("grey lzw") << grey << layout(COMPRESSION_LZW, 1) << int(PixelFormat::Gray8);
        QTest::newRow("grey raw min-is-white")
            << grey << layout(COMPRESSION_NONE, 0) << int(PixelFormat::Gray8);
        QTest::newRow("grey deflate")
            << grey << layout(COMPRESSION_ADOBE_DEFLATE, 1) << int(PixelFormat::Gray8);
        s = layout(COMPRESSION_LZW, 1);
        s.sixteenBit = true;
        // A 16-bit grey file is expected to load as 8-bit grey.
        QTest::newRow("grey 16 bit") << grey << s << int(PixelFormat::Gray8);
        QTest::newRow("rgb raw") << colour << layout(COMPRESSION_NONE) << int(PixelFormat::Rgb24);
        QTest::newRow("rgb lzw") << colour << layout(COMPRESSION_LZW) << int(PixelFormat::Rgb24);
        s = layout(COMPRESSION_LZW);
        s.alpha = true;
        // Alpha and palette files are both expected to load as plain 24-bit RGB.
        QTest::newRow("rgba") << colour << s << int(PixelFormat::Rgb24);
        s = layout(COMPRESSION_NONE);
        s.tiled = true;
        QTest::newRow("rgb tiled") << colour << s << int(PixelFormat::Rgb24);
        s = layout(COMPRESSION_PACKBITS);
        s.palette = true;
        QTest::newRow("palette") << fewColours(77, 33) << s << int(PixelFormat::Rgb24);
    }
    // Writes the picture with libtiff using the row's layout, loads it, and checks the pixel
    // format and every pixel. Grey pictures are compared after conversion to Grayscale8.
    void libtiffFilesLoadExactly() {
        QFETCH(QImage, picture);
        QFETCH(samples::TiffLayout, layout);
        QFETCH(int, format);
        const QByteArray file = samples::writeWithLibtiff(picture, layout);
        QVERIFY(!file.isEmpty());
        ImageBitmap bitmap;
        QString error;
        QVERIFY2(bitmap.LoadFromBytesTIFF(file, &error), qPrintable(error));
        QCOMPARE(int(bitmap.pixelFormat()), format);
        const QImage expected = picture.format() == QImage::Format_Grayscale8 ? asGrey(picture) : picture;
        const QString difference = samples::firstDifference(bitmap.image(), expected);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));

        // The top of the page alone: its first rows exactly, stopping at the
        // limit where rows are read from the top (the group-4 scans a region
        // is cut from), the whole page otherwise; a limit past the page is
        // the page.
        const bool fromTheTop = !layout.tiled && !layout.palette && !layout.sixteenBit;
        // Worked example: "grey lzw" is 131 x 47 and read from the top, so limits 1, 20 and 52
        // give 1, 20 and 47 rows. For "g4 tiled", every limit gives the full 61 rows.
        for (int rows : {1, 20, expected.height() + 5}) {
            QImage top;
            QVERIFY2(moheng::tiff::decodeTop(file, rows, top, error), qPrintable(error));
            const int height = fromTheTop ? std::min(rows, expected.height()) : expected.height();
            QCOMPARE(top.height(), height);
            // The decoded top is put through ImageBitmap so it is compared in the same form as a
            // loaded bitmap, against the same rows cut from the expected picture.
            const QString topDifference = samples::firstDifference(
                ImageBitmap(top).image(), expected.copy(0, 0, expected.width(), height));
            QVERIFY2(topDifference.isEmpty(), qPrintable(QStringLiteral("%1 rows: ").arg(rows) + topDifference));
        }
    }

    // Each row gives a picture and the ImageMagick options used to convert it to TIFF, covering
    // Group4 with LSB fill order and 5-row strips, fax, LZW, uncompressed and Zip.
    void imageMagickFilesLoadExactly_data() {
        QTest::addColumn<QImage>("picture");
        QTest::addColumn<QStringList>("options");
        const QImage mono = samples::bilevel(301, 77);
        QTest::newRow("group4") << mono << QStringList{"-compress", "Group4"};
        QTest::newRow("group4 lsb rows") << mono << QStringList{"-type",     "bilevel",
                                                                "-compress", "Group4",
                                                                "-define",   "tiff:fill-order=lsb",
                                                                "-define",   "tiff:rows-per-strip=5"};
        QTest::newRow("fax") << mono << QStringList{"-compress", "Fax"};
        QTest::newRow("grey lzw") << samples::grey(143, 41)
                                  << QStringList{"-type", "grayscale", "-depth", "8", "-compress", "LZW"};
        QTest::newRow("rgb none") << samples::colour(89, 67)
                                  << QStringList{"-type", "truecolor", "-depth", "8", "-compress", "None"};
        QTest::newRow("rgb zip") << samples::colour(89, 67)
                                 << QStringList{"-type", "truecolor", "-depth", "8", "-compress", "Zip"};
    }
    // Skipped, not failed, where ImageMagick is not installed. Otherwise each converted file must
    // load pixel for pixel like the libtiff ones.
    void imageMagickFilesLoadExactly() {
        if (!samples::imageMagickAvailable())
            QSKIP("ImageMagick is not installed");
        QFETCH(QImage, picture);
        QFETCH(QStringList, options);
        const QByteArray file = samples::convertWithImageMagick(picture, options);
        QVERIFY(!file.isEmpty());
        ImageBitmap bitmap;
        QString error;
        QVERIFY2(bitmap.LoadFromBytesTIFF(file, &error), qPrintable(error));
        // A one-bit picture stays one bit (ImageMagick keeps the PNG's depth).
        QCOMPARE(bitmap.isBilevel(), picture.format() == QImage::Format_Mono);
        const QImage expected = picture.format() == QImage::Format_Grayscale8 ? asGrey(picture) : picture;
        const QString difference = samples::firstDifference(bitmap.image(), expected);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // The view reads from the stream's current position: an answer region
    // starts 200 bytes into its reply frame.
    void viewLoadsFromPositionedStream() {
        const QImage picture = samples::bilevel(150, 40);
        QByteArray frame(200, 'h');
        frame += samples::writeWithLibtiff(picture, samples::TiffLayout{COMPRESSION_CCITTFAX4});
        QBuffer buffer(&frame);
        buffer.open(QIODevice::ReadOnly);
        // The 200 filler bytes come before the TIFF header, so the view must read its offsets from
        // where the stream stands, not from the start of the buffer.
        buffer.seek(200);
        TImageV view;
        QVERIFY2(view.LoadFromStreamTIFF(&buffer), qPrintable(view.lastError()));
        QVERIFY(samples::firstDifference(view.bitmap().image(), picture).isEmpty());
    }

    // 1237 pixels leaves a partly used last byte in every row, while 800 pixels fills exactly 100
    // bytes.
    void group4ReadsBackThroughLibtiff_data() {
        QTest::addColumn<QImage>("source");
        QTest::addColumn<QImage>("expected");
        const QImage mono = samples::bilevel(1237, 301); // width not a multiple of 8
        QTest::newRow("bilevel") << mono << mono;
        QTest::newRow("exact bytes") << samples::bilevel(800, 64) << samples::bilevel(800, 64);
        // Colour and grey are thresholded at middle grey.
        QImage colour(40, 10, QImage::Format_RGB32);
        // The near-white background must become paper, which is colour index 0, white in the table
        // below.
        colour.fill(qRgb(250, 250, 240));
        QImage expected(40, 10, QImage::Format_Mono);
        expected.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        expected.fill(0);
        for (int x = 5; x < 15; ++x) {
            // The dark blue run on row 3, from x 5 to 14, must become black, index 1.
            colour.setPixel(x, 3, qRgb(20, 20, 90));
            expected.setPixel(x, 3, 1);
        }
        colour.setPixel(30, 7, qRgb(140, 140, 140)); // lighter than middle grey: paper
        QTest::newRow("colour thresholded") << colour << expected;
    }
    // The file is written by our own Group4 encoder and read by libtiff. Compression tag 4 is the
    // TIFF code for CCITT group 4, and the image must be one bit with one sample per pixel.
    void group4ReadsBackThroughLibtiff() {
        QFETCH(QImage, source);
        QFETCH(QImage, expected);
        const QByteArray bytes = tiffOf(ImageBitmap(source), TiffCompression::Group4);
        QVERIFY(!bytes.isEmpty());
        const samples::ReadBack back = samples::readBilevelWithLibtiff(bytes);
        QVERIFY2(back.ok, qPrintable(back.error));
        QCOMPARE(back.compression, uint16_t(4));
        QCOMPARE(back.bitsPerSample, uint16_t(1));
        QCOMPARE(back.samplesPerPixel, uint16_t(1));
        const QString difference = samples::firstDifference(back.image, expected);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // Our other compressions keep the depth; read back through our own loader.
    void losslessRoundTrips_data() {
        // Each case is read back through our own loader, not libtiff, and must keep the source's
        // pixel format, including one-bit LZW.
        QTest::addColumn<QImage>("picture");
        QTest::addColumn<int>("compression");
        QTest::newRow("grey lzw") << samples::grey(99, 31) << int(TiffCompression::Lzw);
        QTest::newRow("grey deflate") << samples::grey(99, 31) << int(TiffCompression::Deflate);
        QTest::newRow("rgb none") << samples::colour(45, 21) << int(TiffCompression::None);
        QTest::newRow("rgb lzw") << samples::colour(45, 21) << int(TiffCompression::Lzw);
        QTest::newRow("bilevel lzw") << samples::bilevel(45, 21) << int(TiffCompression::Lzw);
    }
    // Both sides are compared through ImageBitmap::image(), so the format and every pixel must
    // match the source.
    void losslessRoundTrips() {
        QFETCH(QImage, picture);
        QFETCH(int, compression);
        const ImageBitmap source(picture);
        const QByteArray bytes = tiffOf(source, TiffCompression(compression));
        ImageBitmap back;
        QString error;
        QVERIFY2(back.LoadFromBytesTIFF(bytes, &error), qPrintable(error));
        QCOMPARE(back.pixelFormat(), source.pixelFormat());
        QVERIFY(samples::firstDifference(back.image(), source.image()).isEmpty());
    }

    // Saves at quality 50, reloads, and accepts the result if the mean absolute channel error is
    // under 8.
    void jpegRoundTrip() {
        QTemporaryDir dir;
        ImageBitmap bitmap(samples::colour(320, 200));
        const QString path = dir.filePath(QStringLiteral("paper.jpg"));
        QVERIFY(bitmap.SaveToFileJpeg(path, 50));
        // ImageMagick estimates the quality from the quantisation tables.
        if (samples::imageMagickAvailable()) {
            QProcess identify;
            // The format string asks for width, height and estimated quality. The process gets 30
            // seconds to finish.
            identify.start(QStringLiteral("/usr/bin/identify"), {"-format", "%w %h %Q", path});
            QVERIFY(identify.waitForFinished(30000));
            QCOMPARE(identify.readAllStandardOutput().trimmed(), QByteArray("320 200 50"));
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        ImageBitmap back;
        QString error;
        QVERIFY2(back.LoadFromStreamJpeg(&file, &error), qPrintable(error));
        QCOMPARE(back.Width(), 320);
        QCOMPARE(back.Height(), 200);
        QCOMPARE(back.pixelFormat(), PixelFormat::Rgb24);
        qint64 total = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                const QRgb a = back.Pixel(x, y), b = bitmap.Pixel(x, y);
                total += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                         std::abs(qBlue(a) - qBlue(b));
            }
        // The total covers 320 x 200 x 3 = 192000 channel samples. For example, a total of 960000
        // gives a mean of 5.0, which passes.
        const double meanError = double(total) / (320.0 * 200 * 3);
        QVERIFY2(meanError < 8.0, qPrintable(QString::number(meanError)));
    }

    // A bilevel image marked 24-bit is written as a colour JPEG.
    void jpegOfConvertedBilevelIsColour() {
        // After ConvertTo24Bit the bitmap reports Rgb24 but still counts as bilevel. The JPEG
        // written from it must decode to the original 64 x 32 size.
        ImageBitmap bitmap(samples::bilevel(64, 32));
        bitmap.ConvertTo24Bit();
        QCOMPARE(bitmap.pixelFormat(), PixelFormat::Rgb24);
        QVERIFY(bitmap.isBilevel()); // still one bit underneath
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(bitmap.SaveToStreamJpeg(&buffer, 90));
        QImage decoded;
        QVERIFY(decoded.loadFromData(bytes, "JPEG"));
        // Fails only when the decoded image is grey and in Grayscale8 format at once.
        QVERIFY(!decoded.isGrayscale() || decoded.format() != QImage::Format_Grayscale8);
        QCOMPARE(decoded.size(), QSize(64, 32));
    }

    // Two blocks from one 83 x 50 region are placed side by side in a 186 x 30 white bitmap, then
    // checked pixel by pixel and after a Group4 round trip.
    void copyRectBuildsSideBySideImage() {
        // Two answer blocks of heights 30 and 20 from an 83-pixel-wide region,
        // glued side by side with a 20-pixel gap: 2 x 83 + 20 wide, 30 high.
        const QImage region = samples::bilevel(83, 50);
        const ImageBitmap source(region);
        ImageBitmap glued(83 * 2 + 20, 30, PixelFormat::Bit1);
        glued.Fill(Qt::white);
        // CopyRectTo takes the target, then source x and y, target x and y, width and height. This
        // call copies rows 0 to 29 to the left half.
        QVERIFY(source.CopyRectTo(glued, 0, 0, 0, 0, 83, 30));
        // Rows 30 to 49 go to x 83 on top, so rows 20 to 29 of the right half stay white.
        QVERIFY(source.CopyRectTo(glued, 0, 30, 83, 0, 83, 20));
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < glued.Width(); ++x) {
                QRgb expected = qRgb(255, 255, 255);
                if (x < 83)
                    expected = region.pixel(x, y);
                else if (x < 166 && y < 20)
                    expected = region.pixel(x - 83, y + 30);
                // The alpha byte is forced on both sides, so only the colour bits are compared.
                QVERIFY2((glued.Pixel(x, y) | 0xFF000000u) == (expected | 0xFF000000u),
                         qPrintable(QStringLiteral("at %1,%2").arg(x).arg(y)));
            }
        // And it survives group-4 encoding.
        const samples::ReadBack back =
            samples::readBilevelWithLibtiff(tiffOf(glued, TiffCompression::Group4));
        QVERIFY(back.ok);
        QVERIFY(samples::firstDifference(back.image, glued.image()).isEmpty());
    }

    // Traces the clipping against a 12 x 12 source and a 20 x 15 target. A source at (-3,-2) keeps
    // 3 x 3, moved to (3,2). At (15,12), 10 x 10 shrinks to 5 x 3. At (-8,-9), only 2 x 1 remains.
    // At x 25, nothing remains.
    void copyRectClipsToBothBitmaps_data() {
        QTest::addColumn<QRect>("source");
        QTest::addColumn<QPoint>("target");
        QTest::addColumn<QRect>("changed"); // in the target
        QTest::newRow("inside") << QRect(2, 3, 5, 4) << QPoint(10, 1) << QRect(10, 1, 5, 4);
        QTest::newRow("negative source") << QRect(-3, -2, 6, 5) << QPoint(0, 0) << QRect(3, 2, 3, 3);
        QTest::newRow("past target edge") << QRect(0, 0, 10, 10) << QPoint(15, 12) << QRect(15, 12, 5, 3);
        QTest::newRow("negative target") << QRect(0, 0, 10, 10) << QPoint(-8, -9) << QRect(0, 0, 2, 1);
        QTest::newRow("nothing") << QRect(0, 0, 10, 10) << QPoint(25, 0) << QRect();
    }
    // Copies all-black pixels onto a fresh target, which starts white. For each format, a pixel
    // must be black exactly inside the expected rectangle, and the call must report a copy only
    // when that rectangle is not empty.
    void copyRectClipsToBothBitmaps() {
        QFETCH(QRect, source);
        QFETCH(QPoint, target);
        QFETCH(QRect, changed);
        for (PixelFormat format : {PixelFormat::Bit1, PixelFormat::Gray8, PixelFormat::Rgb24}) {
            ImageBitmap black(12, 12, format);
            black.Fill(Qt::black);
            ImageBitmap paper(20, 15, format);
            const bool copied = black.CopyRectTo(paper, source.x(), source.y(), target.x(), target.y(),
                                                 source.width(), source.height());
            QCOMPARE(copied, !changed.isEmpty());
            for (int y = 0; y < 15; ++y)
                for (int x = 0; x < 20; ++x)
                    QCOMPARE(qGray(paper.Pixel(x, y)) == 0, changed.contains(x, y));
        }
    }

    // Source rows 1 to 3 go to target rows 2 to 4. The width 75 - sx makes the copy end at source
    // column 75; for example sx 3 copies 72 pixels. The widest case, dx 7 with width 75, ends at
    // 82, inside the 90-wide target.
    void copyRectKeepsEveryBitAtEveryPhase() {
        // Every source and target bit phase, with widths that end inside a
        // byte, exactly one byte, and many bytes: each copied pixel equals its
        // source, and the target's pixels around the rectangle are untouched.
        const QImage pattern = samples::bilevel(83, 6);
        const ImageBitmap source(pattern);
        for (int sx = 0; sx < 8; ++sx)
            for (int dx = 0; dx < 8; ++dx)
                for (int width : {1, 7, 8, 9, 17, 64, 75 - sx}) {
                    // The target is filled black first, so every pixel outside the rectangle must
                    // still be black afterwards.
                    ImageBitmap target(90, 6, PixelFormat::Bit1);
                    target.Fill(Qt::black);
                    QVERIFY(source.CopyRectTo(target, sx, 1, dx, 2, width, 3));
                    for (int y = 0; y < 6; ++y)
                        for (int x = 0; x < 90; ++x) {
                            const bool inside = x >= dx && x < dx + width && y >= 2 && y < 5;
                            const QRgb expected =
                                inside ? pattern.pixel(x - dx + sx, y - 2 + 1) : qRgb(0, 0, 0);
                            QVERIFY2((target.Pixel(x, y) | 0xFF000000u) == (expected | 0xFF000000u),
                                     qPrintable(QStringLiteral("from x %1 to x %2, width %3: at %4,%5")
                                                    .arg(sx)
                                                    .arg(dx)
                                                    .arg(width)
                                                    .arg(x)
                                                    .arg(y)));
                        }
                }
    }

    // Checks rotation, conversion, fill and construction edge cases on small bitmaps.
    void bitmapOperations() {
        ImageBitmap bitmap(samples::bilevel(37, 21));
        const QImage before = bitmap.image();
        // A 180-degree turn moves pixel (x, y) to (36 - x, 20 - y) in the 37 x 21 bitmap.
        QVERIFY(bitmap.Rotate(180));
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 37; ++x)
                QCOMPARE(bitmap.Pixel(36 - x, 20 - y) | 0xFF000000u, before.pixel(x, y) | 0xFF000000u);
        QVERIFY(bitmap.isBilevel());
        // A 90-degree turn swaps the size to 21 x 37, and the bitmap stays bilevel. A 45-degree
        // turn is refused.
        QVERIFY(bitmap.Rotate(90));
        QCOMPARE(QSize(bitmap.Width(), bitmap.Height()), QSize(21, 37));
        QVERIFY(bitmap.isBilevel());
        QVERIFY(!bitmap.Rotate(45));

        ImageBitmap grey(samples::grey(10, 10));
        grey.ConvertTo24Bit();
        QCOMPARE(grey.pixelFormat(), PixelFormat::Rgb24);
        grey.Fill(QColor(10, 200, 30)); // colour must survive on a 24-bit bitmap
        QCOMPARE(grey.Pixel(4, 4), qRgb(10, 200, 30));

        ImageBitmap mono(16, 4, PixelFormat::Bit1);
        QCOMPARE(mono.Pixel(3, 3), qRgb(255, 255, 255)); // new bitmaps are white
        mono.Fill(Qt::black);
        QCOMPARE(mono.Pixel(15, 0), qRgb(0, 0, 0));
        // A zero-width bitmap has width 0, and a 70000-pixel width gives an empty bitmap.
        QVERIFY(!ImageBitmap(0, 5).Width());
        QVERIFY(ImageBitmap(70000, 2).IsEmpty());
    }

    // The jpeg flag chooses the loader, so JPEG bytes sent to the TIFF loader and TIFF bytes sent
    // to the JPEG loader are both refusals.
    void damagedFilesRefused_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("jpeg");
        // TiffLayout{4} uses compression code 4, which is CCITT group 4, as in the Group4 round
        // trip above.
        const QByteArray g4 = samples::writeWithLibtiff(samples::bilevel(300, 200), samples::TiffLayout{4});
        const QByteArray jpeg = [] {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            ImageBitmap(samples::colour(64, 64)).SaveToStreamJpeg(&buffer);
            return bytes;
        }();
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("text") << QByteArray("getExceptSjImageFailure") << false;
        QTest::newRow("header only") << g4.left(8) << false;
        QTest::newRow("truncated g4") << g4.left(g4.size() / 2) << false;
        QTest::newRow("jpeg to tiff") << jpeg << false;
        QTest::newRow("tiff to jpeg") << g4 << true;
        QTest::newRow("truncated jpeg") << jpeg.left(jpeg.size() / 3) << true;
        QTest::newRow("empty jpeg") << QByteArray() << true;
        // Width tag rewritten to claim 2^31 pixels (libtiff stores it as SHORT
        // or LONG in the first directory, little-endian).
        QByteArray huge = g4;
        // Each pattern is an 8-byte directory entry: tag 256 little-endian, the SHORT or LONG
        // type, and a count of 1. The first match is rewritten and only that row is added; if
        // neither pattern is found, the row is skipped.
        for (const char type : {char(3), char(4)}) {
            const QByteArray entry = QByteArray("\x00\x01", 2) + type + QByteArray("\x00\x01\x00\x00\x00", 5);
            const int at = huge.indexOf(entry);
            if (at < 0)
                continue;
            huge[at + 2] = 4; // LONG
            // The 4 bytes at offset 8 are the entry's value. Little-endian 00 00 00 80 is
            // 0x80000000, that is 2^31.
            huge.replace(at + 8, 4, QByteArray("\x00\x00\x00\x80", 4));
            QTest::newRow("huge width") << huge << false;
            break;
        }
        QByteArray scrambled = g4;
        // Every seventh byte from offset 200 onward is flipped with 0x5A, which damages the data
        // while the header stays as written.
        for (int i = 200; i < scrambled.size(); i += 7)
            scrambled[i] = char(scrambled[i] ^ 0x5A);
        QTest::newRow("scrambled g4 data") << scrambled << false;
    }
    // The view first shows a valid 20 x 20 page. The damaged load must then fail, leave an error
    // message and empty the view.
    void damagedFilesRefused() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, jpeg);
        TImageV view;
        QVERIFY(view.LoadFromStreamTIFF(
            samples::writeWithLibtiff(samples::bilevel(20, 20), samples::TiffLayout{4})));
        const bool ok = jpeg ? view.LoadFromStreamJpeg(bytes) : view.LoadFromStreamTIFF(bytes);
        QVERIFY(!ok);
        QVERIFY(!view.lastError().isEmpty());
        // The previous paper is not left on show as if it were the new one.
        QVERIFY(view.IsEmpty());
    }
};

QTEST_MAIN(TestImageIo)
#include "test_image_io.moc"
