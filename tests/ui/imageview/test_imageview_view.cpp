// The view as a widget: fit and zoom arithmetic, scrolling, what reaches the
// screen, transparent colours, drawing and moving objects with the mouse,
// keys, a screenshot with Chinese text, and the print preview.
#include "image/tiffsamples.h"
#include "ui/imageview/imageview.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPrintPreviewDialog>
#include <QScreen>
#include <QWindow>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

#include <cstring>
#include <memory>

using moheng::ImageBitmap;
using moheng::ObjKind;
using moheng::ObjStyleFlag;
using moheng::PixelFormat;

namespace {

// A shown view without frame, so that the viewport is the given size while no
// scroll bar is needed.
std::unique_ptr<TImageV> shownView(QSize size) {
    auto view = std::make_unique<TImageV>();
    view->setFrameShape(QFrame::NoFrame);
    view->resize(size);
    view->show();
    // Returns null when the window never becomes exposed; each caller checks the pointer with
    // QVERIFY first, so a missing display shows up as a failed check instead of a crash.
    if (!QTest::qWaitForWindowExposed(view.get()))
        return nullptr;
    return view;
}

// Grabs only the viewport, not the frame or scroll bars, so grab coordinates are viewport
// coordinates and match XBmp2Scr and YBmp2Scr. Converting to RGB32 makes every pixel opaque
// 0xFFrrggbb, so pixel() and qGray compare the same way whatever format the grab came in.
QImage screen(TImageV &view) {
    return view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// White paper with black blocks at known places.
ImageBitmap blocks(int width, int height) {
    // The page starts as a blank Bit1 bitmap, which the callers treat as white paper.
    ImageBitmap page(width, height, PixelFormat::Bit1);
    ImageBitmap ink(4, 4, PixelFormat::Bit1);
    ink.Fill(Qt::black);
    // Blocks start at 8 and repeat every 16 pixels. The `+ 4 <= ` bound keeps each whole block on
    // the page: for width 600 the last block starts at x = 584, since 600 + 4 would pass the edge.
    for (int y = 8; y + 4 <= height; y += 16)
        for (int x = 8; x + 4 <= width; x += 16)
            ink.CopyRectTo(page, 0, 0, x, y, 4, 4);
    return page;
}

// A scanned answer region: printed question, handwriting strokes.
ImageBitmap answerRegion() {
    // A 1600 x 520 canvas. Its bottom rows stay without ink, because the lowest stroke is centred
    // on y = 450. keptPixelsAreNeverStale relies on those blank rows.
    QImage canvas(1600, 520, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        p.setRenderHint(QPainter::Antialiasing);
        // A font with Chinese glyphs, so the printed question is drawn as characters.
        p.setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 26));
        p.drawText(30, 60,
                   QStringLiteral("17.（12分）已知函数 f(x) = x² − 2ax + 3，求 f(x) 在 [0, 2] 上的最小值。"));
        p.setPen(QPen(Qt::black, 4));
        for (int line = 0; line < 5; ++line) {
            QPainterPath path;
            const double y = 150 + line * 75;
            path.moveTo(60, y);
            for (int x = 60; x < 1400; x += 40)
                path.quadTo(x + 10, y - 25 - (x * 7 % 13), x + 20, y + (x * 3 % 11) - 5);
            p.drawPath(path);
        }
    }
    // The antialiased drawing goes into a colour bitmap first. Copying the whole canvas into a
    // Bit1 bitmap then gives the bilevel paper that the tests show.
    ImageBitmap colour(canvas);
    ImageBitmap mono(canvas.width(), canvas.height(), PixelFormat::Bit1);
    colour.CopyRectTo(mono, 0, 0, 0, 0, canvas.width(), canvas.height());
    return mono;
}

// Another answer to the same question: the same size, strokes elsewhere
// and blank rows between them.
ImageBitmap otherAnswer(QSize size = QSize(1600, 520), int shift = 0) {
    // `shift` moves the strokes right and down by the same amount. Rows of strokes are 110 pixels
    // apart, which leaves blank rows between them. The default size matches answerRegion, so the
    // two can stand in for each other as papers of the same size.
    QImage canvas(size, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        p.setPen(QPen(Qt::black, 3));
        for (int line = 0; line < 3; ++line)
            for (int x = 100 + shift; x < size.width() - 300; x += 53)
                p.drawLine(x, 200 + shift + line * 110, x + 30, 180 + shift + line * 110 + x % 17);
    }
    // Same conversion to a Bit1 bitmap as in answerRegion.
    ImageBitmap colour(canvas);
    ImageBitmap mono(canvas.width(), canvas.height(), PixelFormat::Bit1);
    colour.CopyRectTo(mono, 0, 0, 0, 0, canvas.width(), canvas.height());
    return mono;
}

// The last region the view was asked to paint (while recording).
class PaintRegion : public QObject {
public:
    // Region of the most recent paint event seen while `recording` was true.
    QRegion last;
    // Turned off while a reference repaint runs, so `last` keeps the region that the step under
    // test painted.
    bool recording = true;

protected:
    // Installed on the viewport, which receives the paint events.
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint && recording)
            last = static_cast<QPaintEvent *>(event)->region();
        // Returning false lets the viewport still handle the paint event. The filter only
        // observes.
        return false;
    }
};

} // namespace

// Each private slot is one test. A slot ending in _data supplies the rows for the slot of the same
// name without the suffix.
class TestImageViewView : public QObject {
    Q_OBJECT

private slots:
    void fitShowsWholeImageCentred_data() {
        QTest::addColumn<QSize>("image");
        QTest::addColumn<QSize>("widget");
        // 2480 x 800 in 1280 x 720: the width ratio 0.516 is below the height ratio 0.9, so the
        // width fills and the image is about 413 pixels high, about 153 pixels from the top.
        QTest::newRow("wide region") << QSize(2480, 800) << QSize(1280, 720);
        QTest::newRow("tall sheet") << QSize(800, 2000) << QSize(600, 400);
        // A ratio above 1 shows that fitting also enlarges.
        QTest::newRow("small image grows") << QSize(100, 50) << QSize(400, 300);
    }
    void fitShowsWholeImageCentred() {
        QFETCH(QSize, image);
        QFETCH(QSize, widget);
        auto view = shownView(widget);
        QVERIFY(view);
        view->setBitmap(ImageBitmap(image.width(), image.height()));
        view->Fit();
        // The smaller of the two ratios is the largest scale at which both sides fit. Zoom()
        // reports a percentage, hence the factor 100.
        const double expected =
            std::min(double(widget.width()) / image.width(), double(widget.height()) / image.height());
        QCOMPARE(view->Zoom(), expected * 100.0);
        const QRect shown = view->imageScreenRect();
        QVERIFY(QRect(QPoint(0, 0), widget).contains(shown));
        // At least one side fills the viewport exactly. The other is at most as long.
        QVERIFY(shown.width() == widget.width() || shown.height() == widget.height());
        // Centred to within one pixel, which allows for rounding an odd leftover.
        QVERIFY(std::abs((widget.width() - shown.width()) / 2 - shown.x()) <= 1);
        QVERIFY(std::abs((widget.height() - shown.height()) / 2 - shown.y()) <= 1);
        // When the whole image is shown, neither scroll bar has any range.
        QCOMPARE(view->horizontalScrollBar()->maximum(), 0);
        QCOMPARE(view->verticalScrollBar()->maximum(), 0);

        // With automatic fitting the zoom follows the widget's size.
        view->setAutoFit(true);
        // Halving both sides halves both ratios, so the fitted zoom becomes half of the expected
        // zoom: expected * 50.
        view->resize(widget / 2);
        QCOMPARE(view->Zoom(), expected * 50.0);
    }

    void zoomAndScrollArithmetic_data() {
        QTest::addColumn<double>("zoom");
        QTest::newRow("50") << 50.0;
        QTest::newRow("100") << 100.0;
        QTest::newRow("200") << 200.0;
    }
    void zoomAndScrollArithmetic() {
        QFETCH(double, zoom);
        auto view = shownView(QSize(400, 300));
        QVERIFY(view);
        view->setBitmap(ImageBitmap(2000, 1500));
        // Starting from 37 % makes each row's SetZoom a real change from a different value. The
        // spy is created afterwards, so it counts only the change to `zoom`.
        view->SetZoom(37);
        QSignalSpy changes(view.get(), &TImageV::viewChange);
        view->SetZoom(zoom);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(changes.takeFirst().at(0).value<TImageV::ViewChangeKind>(), TImageV::ViewChangeKind::Zoom);
        QCOMPARE(view->Zoom(), zoom);

        // A 2000 x 1500 bitmap is larger than the viewport at each row's zoom, so (300, 200) can
        // be reached by scrolling.
        view->SetViewXY(300, 200);
        QCOMPARE(view->ViewX(), 300);
        QCOMPARE(view->ViewY(), 200);
        QVERIFY(!changes.isEmpty());
        QCOMPARE(changes.last().at(0).value<TImageV::ViewChangeKind>(), TImageV::ViewChangeKind::Scroll);
        // At 50 % this is 2, so screen x 100 maps to bitmap x 300 + 200 = 500. At 200 % it is 0.5,
        // which gives 350.
        const double perPixel = 100.0 / zoom; // bitmap pixels per screen pixel
        QCOMPARE(view->XScr2Bmp(0), 300);
        QCOMPARE(view->YScr2Bmp(0), 200);
        QCOMPARE(view->XScr2Bmp(100), 300 + int(100 * perPixel));
        QCOMPARE(view->YScr2Bmp(60), 200 + int(60 * perPixel));
        // The inverse mapping returns to the same screen x.
        QCOMPARE(view->XBmp2Scr(300 + int(100 * perPixel)), 100);
        QCOMPARE(view->YBmp2Scr(200), 0);

        // Zooming keeps the bitmap pixel at the top-left corner.
        view->SetZoom(zoom * 2);
        // The top-left bitmap pixel is unchanged after doubling the zoom.
        QCOMPARE(view->ViewX(), 300);
        QCOMPARE(view->ViewY(), 200);
        view->SetZoom(zoom);

        // Scrolling stops at the far edge.
        view->SetViewX(1000000);
        // The viewport width is measured instead of assumed, because a vertical scroll bar can
        // take part of the 400 pixels.
        const int visible = view->viewport()->width();
        // The largest ViewX is the bitmap width minus the visible width in bitmap pixels. At 200 %
        // with a 400-pixel viewport that is (4000 − 400) × 0.5 = 1800.
        const double farEdge = (2000 * zoom / 100.0 - visible) * perPixel;
        // One bitmap pixel per screen pixel of tolerance allows for rounding in the scroll-bar
        // position.
        QVERIFY2(std::abs(view->ViewX() - farEdge) <= perPixel, qPrintable(QString::number(view->ViewX())));
        // Negative positions clamp to the left edge.
        view->SetViewX(-50);
        QCOMPARE(view->ViewX(), 0);
    }

    void smallImageIsCentred() {
        auto view = shownView(QSize(400, 300));
        QVERIFY(view);
        view->setBitmap(ImageBitmap(2000, 1500));
        // At 10 % the 2000 x 1500 bitmap is 200 x 150 on screen, so it sits (400 − 200) / 2 = 100
        // and (300 − 150) / 2 = 75 pixels from the corner.
        view->SetZoom(10);
        QCOMPARE(view->imageScreenRect(), QRect(100, 75, 200, 150));
        QCOMPARE(view->ViewX(), 0);
        QCOMPARE(view->XScr2Bmp(100), 0);
        // (299 − 100) × 10 = 1990.
        QCOMPARE(view->XScr2Bmp(299), 1990);
        QCOMPARE(view->YScr2Bmp(75), 0);
        // Screen points outside the image map to bitmap coordinates outside it, here (50 − 100) ×
        // 10, with no clamping.
        QCOMPARE(view->XScr2Bmp(50), -500); // left of the image
    }

    void idealSizeShowsImageAtFullSize() {
        // Keeps its default frame, so the ideal size has to allow for the frame as well as the
        // image.
        TImageV view; // with its frame
        view.setBitmap(ImageBitmap(333, 222));
        view.resize(view.GetIdealComponentWidth(), view.GetIdealComponentHeight());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.SetZoom(100);
        // The frame is taken off the ideal size, leaving a viewport exactly the size of the
        // bitmap. No scroll bar is then needed.
        QCOMPARE(view.viewport()->size(), QSize(333, 222));
        QCOMPARE(view.imageScreenRect(), QRect(0, 0, 333, 222));
        QCOMPARE(view.horizontalScrollBar()->maximum(), 0);
    }

    void screenShowsBitmap_data() {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<bool>("smooth");
        QTest::newRow("100") << 100.0 << true;
        QTest::newRow("200 nearest") << 200.0 << false;
        QTest::newRow("200 smooth") << 200.0 << true;
        QTest::newRow("50 smooth") << 50.0 << true;
        QTest::newRow("25 nearest") << 25.0 << false;
    }
    void screenShowsBitmap() {
        QFETCH(double, zoom);
        QFETCH(bool, smooth);
        auto view = shownView(QSize(500, 400));
        QVERIFY(view);
        // A background that is neither black nor white, so it cannot pass for paper or ink.
        view->setBackground(Qt::darkGray);
        view->setSmoothZoom(smooth);
        view->setBitmap(blocks(600, 480));
        view->SetZoom(zoom);
        const QImage shot = screen(*view);
        // Screen pixels per bitmap pixel.
        const double k = zoom / 100.0;
        // The centre of every visible ink block is black, the middle between blocks white.
        for (int by = 8; by < 480; by += 16) {
            for (int bx = 8; bx < 600; bx += 16) {
                // 2 bitmap pixels into the 4 x 4 block, scaled: at 200 % it is 4 screen pixels
                // into an 8-pixel block, its centre. At 25 % `int(0.5)` is 0, so it is the block's
                // only screen pixel.
                const QPoint ink(view->XBmp2Scr(bx) + int(2 * k), view->YBmp2Scr(by) + int(2 * k));
                // bx + 10 lies midway between a block ending at bx + 4 and the next one starting
                // at bx + 16.
                const QPoint paper(view->XBmp2Scr(bx + 10), view->YBmp2Scr(by + 10));
                // Skips blocks that are scrolled off screen. The last test also skips the bottom
                // row, whose paper point would fall below the 480-pixel page.
                if (!shot.rect().contains(ink) || !shot.rect().contains(paper) || by + 10 >= 480)
                    continue;
                QCOMPARE(qGray(shot.pixel(ink)), 0);
                QCOMPARE(qGray(shot.pixel(paper)), 255);
            }
        }
        if (zoom == 100.0) { // exact pixels at full size
            const QImage bits = view->bitmap().image();
            // At 100 % every screen pixel must be exactly its bitmap pixel, whichever filter is
            // set.
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    QCOMPARE(shot.pixel(x, y),
                             bits.pixel(view->XScr2Bmp(x), view->YScr2Bmp(y)) | 0xFF000000u);
        }
        // Around a centred image the background shows.
        if (view->imageScreenRect().left() > 0)
            QCOMPARE(shot.pixelColor(0, 0), QColor(Qt::darkGray));
    }

    // A shrunk bilevel paper is written straight into the surface being
    // painted: pixel for pixel what its display image copied there gives,
    // whatever the surface (a grab, the window's own backing store, a
    // parent's grab with the view placed inside it and a child widget over
    // the paper, a surface of another format) and after scrolling repaints
    // only a strip; shrunk with either zoom filter, or at 100 %.
    void shrunkPaperPaintsAsItsDisplayImage_data()
    {
        QTest::addColumn<QString>("surface");
        // Zero means Fit instead of SetZoom.
        QTest::addColumn<double>("zoom"); // 0: fit
        QTest::addColumn<int>("scroll");
        QTest::addColumn<bool>("smooth");
        // Five rows for each of the four surfaces. The surface name in each row's label keeps the
        // labels distinct.
        for (const char *surface : {"grab", "backing store", "parent", "argb32"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 fit").arg(surface))) << surface << 0.0 << 0 << true;
            QTest::newRow(qPrintable(QStringLiteral("%1 61%").arg(surface))) << surface << 61.0 << 0 << true;
            QTest::newRow(qPrintable(QStringLiteral("%1 61% scrolled").arg(surface)))
                << surface << 61.0 << 37 << true;
            // The nearest-pixel filter and 100 % are painted straight in too.
            QTest::newRow(qPrintable(QStringLiteral("%1 61% nearest pixel").arg(surface)))
                << surface << 61.0 << 37 << false;
            // A scroll of 37 at 100 % checks the full-size path after a partial repaint.
            QTest::newRow(qPrintable(QStringLiteral("%1 100%").arg(surface))) << surface << 100.0 << 37 << true;
        }
    }
    void shrunkPaperPaintsAsItsDisplayImage()
    {
        QFETCH(QString, surface);
        QFETCH(double, zoom);
        QFETCH(int, scroll);
        QFETCH(bool, smooth);
        QWidget parent;
        parent.resize(560, 380);
        auto *view = new TImageV(&parent);
        view->setFrameShape(QFrame::NoFrame);
        // An offset inside the parent, so the parent and window grabs must be cropped at the
        // viewport's position.
        view->setGeometry(37, 23, 500, 300);
        view->setBackground(Qt::darkGray);
        // A child of the viewport. Its pixels are left out of the comparison and checked on their
        // own at the end.
        auto *cover = new QLabel(view->viewport()); // an opaque child over the paper
        cover->setAutoFillBackground(true);
        QPixmap red(25, 20);
        red.fill(Qt::red);
        cover->setPixmap(red);
        cover->setGeometry(40, 30, 25, 20);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        view->setBitmap(answerRegion());
        view->setSmoothZoom(smooth);
        if (zoom > 0)
            view->SetZoom(zoom);
        else
            view->Fit();
        // Lets the pending paints run before any scrolling.
        QTest::qWait(20);
        if (scroll) {
            // The horizontal scroll is odd and the vertical one is half of it, so only strips of
            // the viewport are repainted, at unaligned offsets.
            view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->value() + scroll);
            view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + scroll / 2);
        }
        QTest::qWait(20);
        QCoreApplication::processEvents();

        // What the view painted before: its background, the display image copied on top.
        QWidget *port = view->viewport();
        // Reference image: the background everywhere, then the display image of the whole bitmap
        // at the shown size drawn at the image's top-left. This is built independently of the
        // view's painting.
        QImage expected(port->size(), QImage::Format_RGB32);
        expected.fill(QColor(Qt::darkGray));
        {
            moheng::DisplayStyle style;
            style.background = QColor(Qt::darkGray).rgb();
            style.smooth = smooth;
            const QRect shown = view->imageScreenRect();
            // Makes sure the paper really is shrunk, except in the 100 % rows.
            QVERIFY(zoom == 100.0 || shown.width() < view->bitmap().Width());
            QPainter p(&expected);
            p.drawImage(
                shown.topLeft(), moheng::makeDisplayImage(view->bitmap().image(), shown.size(), style));
        }
        QImage shot;
        const QPoint portAt = port->mapTo(&parent, QPoint());
        if (surface == "grab") {
            // The viewport's own grab, which renders it again.
            shot = port->grab().toImage();
        } else if (surface == "argb32") {
            // Renders into a surface of another format, starting transparent, with the children
            // included.
            shot = QImage(port->size(), QImage::Format_ARGB32);
            shot.fill(Qt::transparent);
            port->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
        } else if (surface == "parent") {
            // The parent's grab, cropped to where the viewport sits inside it.
            shot = parent.grab().toImage().copy(QRect(portAt, port->size()));
        } else {
            QScreen *screen = parent.windowHandle()->screen();
            // The window's pixels as they stand on screen, the backing store, cropped the same
            // way.
            shot = screen->grabWindow(parent.winId()).toImage().copy(QRect(portAt, port->size()));
        }
        shot = shot.convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shot.size(), expected.size());
        const QRect covered = cover->geometry();
        int differing = 0;
        // Every pixel outside the child must match. A count instead of a first mismatch keeps one
        // failure message per row.
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (!covered.contains(x, y) && shot.pixel(x, y) != expected.pixel(x, y))
                    ++differing;
        QCOMPARE(differing, 0);
        // The child keeps its own colour over the paper.
        QVERIFY(cover->isVisible());
        // The child's red shows, so the view's painting did not cover it.
        QCOMPARE(shot.pixelColor(covered.center()), QColor(Qt::red));
    }

    // A new paper of the same size and place repaints only where either
    // paper has ink, objects only where they were and are; what the window
    // keeps is never stale: after every step the window's own pixels equal a
    // whole repaint of the view. Steps: a different paper of the same size,
    // the bitmap changed in place (the contrast), a text object reaching
    // past the paper into the background and its text changed, the objects
    // removed with the next paper, a paper of another size and back, a zoom
    // change and scrolling with papers between, the nearest-pixel filter, 100 %,
    // a blank view and another background, papers with a blank view between.
    void keptPixelsAreNeverStale() {
        QWidget parent;
        parent.resize(560, 380);
        auto *view = new TImageV(&parent);
        view->setFrameShape(QFrame::NoFrame);
        view->setGeometry(37, 23, 500, 300);
        view->setBackground(Qt::darkGray);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        // Records each paint region so a step can check what was repainted.
        PaintRegion painted;
        view->viewport()->installEventFilter(&painted);
        QWidget *port = view->viewport();
        const QPoint portAt = port->mapTo(&parent, QPoint());
        QScreen *screen = parent.windowHandle()->screen();
        // What the window currently shows over the viewport, without repainting it first.
        auto windowPixels = [&] {
            return screen->grabWindow(parent.winId())
                .toImage()
                .copy(QRect(portAt, port->size()))
                .convertToFormat(QImage::Format_RGB32);
        };
        // Flushes the pending updates, keeps what the window shows, then repaints the whole
        // viewport and grabs again. Any pixel that differs was left stale by a partial repaint.
        // Recording is off during the full repaint, so `painted.last` still holds the step's own
        // region.
        auto same = [&](const char *step) {
            QCoreApplication::processEvents();
            const QImage kept = windowPixels();
            // The whole view repainted into the same window.
            painted.recording = false;
            port->repaint();
            const QImage whole = windowPixels();
            painted.recording = true;
            // Sizes differ only if the window changed between the two grabs. That also counts as a
            // failure.
            if (kept.size() != whole.size())
                return false;
            for (int y = 0; y < kept.height(); ++y)
                for (int x = 0; x < kept.width(); ++x)
                    if (kept.pixel(x, y) != whole.pixel(x, y)) {
                        // Reports the first stale pixel with the step's name, then stops.
                        qWarning("%s: pixel (%d, %d) is stale", step, x, y);
                        return false;
                    }
            return true;
        };
        const ImageBitmap first = answerRegion();
        const ImageBitmap second = otherAnswer();
        view->setBitmap(first);
        view->Fit();
        QVERIFY(same("first paper"));
        view->setBitmap(second);
        QVERIFY(same("second paper of the same size"));
        // Only rows with ink: the background around the paper was kept.
        QVERIFY(!painted.last.contains(QPoint(0, 0)));
        QVERIFY(!painted.last.contains(view->imageScreenRect().bottomLeft() - QPoint(0, 2)));
        view->setBitmap(first);
        QVERIFY(same("first paper again"));
        {
            // Clearing the bitmap's image first means the view no longer shares the pixel data
            // with `thick`.
            QImage thick = view->bitmap().image();
            view->bitmap().setImage(QImage());
            for (int y = 0; y + 1 < thick.height(); y += 2) // every other row inked across
                std::memset(thick.scanLine(y), y % 4 ? 0xFF : 0x81, size_t(thick.bytesPerLine()));
            view->bitmap().setImage(thick);
            // The view is told of the change, because no setBitmap call announces it.
            view->Update();
        }
        QVERIFY(same("bitmap changed in place"));
        const QRect shown = view->imageScreenRect();
        // Left edge 30 screen pixels inside the shown image's right edge. At 400 bitmap pixels
        // wide, the box reaches into the background beyond the paper.
        const int text = view->AddNewObject(ObjKind::Text,
            QRect(view->XScr2Bmp(shown.right() - 30), view->YScr2Bmp(shown.top() + 5), 400, 300), Qt::red);
        view->SetObjText(text, QStringLiteral("满分12分 a long text past its box, past its box, past its box"));
        // A thick pen and a rounded border widen what the object paints beyond its rectangle.
        view->SetObjPenWidth(text, 12);
        view->SetObjLabelBorder(text, moheng::LabelBorder::RoundRect);
        QVERIFY(same("text object over the edge"));
        // Shorter text. The area the long text covered must be cleared.
        view->SetObjText(text, QStringLiteral("9"));
        QVERIFY(same("text changed"));
        // Selection adds its own marks around the object.
        view->AddSelObject(text);
        QVERIFY(same("text changed, selected"));
        // Moving the object needs both its old and its new place repainted.
        view->SetObjLeft(text, 10);
        QVERIFY(same("object moved"));
        // Removing all objects and changing the paper in one step: the old objects' area must not
        // keep their pixels.
        view->RemoveAllObjects();
        view->setBitmap(second);
        QVERIFY(same("objects gone, next paper"));
        // A 900 x 700 paper with strokes shifted by 17, so the image rectangle itself changes.
        view->setBitmap(otherAnswer(QSize(900, 700), 17));
        view->Fit();
        QVERIFY(same("paper of another size"));
        view->setBitmap(first);
        view->Fit();
        QVERIFY(same("back to the first size"));
        // A fixed zoom after Fit, so the image no longer fills the viewport in one direction.
        view->SetZoom(61);
        QVERIFY(same("zoom changed"));
        view->setBitmap(second);
        QVERIFY(same("next paper at 61 %"));
        // Scrolls by odd amounts, then changes paper while scrolled.
        view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->value() + 37);
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + 19);
        QVERIFY(same("scrolled"));
        view->setBitmap(first);
        QVERIFY(same("next paper scrolled"));
        view->setSmoothZoom(false);
        QVERIFY(same("nearest pixel"));
        view->setBitmap(second);
        QVERIFY(same("next paper, nearest pixel"));
        // The zoom changes together with the paper, and the view is checked only after both.
        view->SetZoom(100);
        view->setBitmap(first);
        QVERIFY(same("100 %"));
        view->setBitmap(otherAnswer(QSize(1600, 520), 40));
        QVERIFY(same("next paper at 100 %"));
        // A blank view shows only the background.
        view->Blank();
        QVERIFY(same("blank"));
        view->setBitmap(second);
        view->Fit();
        // A new background with a paper shown: every background pixel must change.
        view->setBackground(Qt::blue);
        QVERIFY(same("another background"));
        view->setBitmap(first);
        QVERIFY(same("next paper on the new background"));
        // Blank between papers, as the workstation does after a score: the
        // next paper repaints only its own rectangle.
        view->Blank();
        QVERIFY(same("blank between papers"));
        view->setBitmap(second);
        QVERIFY(same("paper after blank"));
        // After Blank, the next paper still leaves the background corner unpainted.
        QVERIFY(!painted.last.contains(QPoint(0, 0)));
        // With an object, which moves with the image's corner.
        view->AddNewObject(ObjKind::Box, QRect(100, 100, 300, 200), Qt::red);
        view->Blank();
        QVERIFY(same("blank with an object"));
        view->setBitmap(first);
        QVERIFY(same("paper after blank with an object"));
    }

    // Shrinking averages: a 2 x 2 block half inked shows mid grey.
    void shrinkAverages() {
        auto view = shownView(QSize(300, 200));
        QVERIFY(view);
        // A white 400 x 200 page. At 50 % each 2 x 2 block of bitmap pixels becomes one screen
        // pixel.
        ImageBitmap page(400, 200, PixelFormat::Bit1);
        ImageBitmap ink(2, 1, PixelFormat::Bit1);
        ink.Fill(Qt::black);
        // Two of the block's four pixels are ink, so the averaged screen pixel is about 128 grey.
        // The range 101 to 154 allows for rounding and the filter.
        ink.CopyRectTo(page, 0, 0, 100, 100, 2, 1); // top half of the block at (100, 100)
        view->setBitmap(page);
        view->SetZoom(50);
        const QImage shot = screen(*view);
        const int grey = qGray(shot.pixel(view->XBmp2Scr(100), view->YBmp2Scr(100)));
        QVERIFY2(grey > 100 && grey < 155, qPrintable(QString::number(grey)));
    }

    void transparentColoursShowBackground() {
        auto view = shownView(QSize(200, 100));
        QVERIFY(view);
        view->setBackground(Qt::cyan);
        // Colours between these two show the background. White paper at 255 lies inside the range,
        // black ink does not.
        view->SetTransparentColors(QColor(250, 250, 250), QColor(255, 255, 255));
        view->setBitmap(blocks(200, 100));
        view->SetZoom(100);
        QImage shot = screen(*view);
        // Bitmap (2, 2) is paper, before the first block at 8.
        QCOMPARE(shot.pixelColor(view->XBmp2Scr(2), view->YBmp2Scr(2)), QColor(Qt::cyan));  // paper
        // (9, 9) is inside the block at (8, 8).
        QCOMPARE(shot.pixelColor(view->XBmp2Scr(9), view->YBmp2Scr(9)), QColor(Qt::black)); // ink

        // Kept for later images, and applied per colour on colour images.
        QImage colour(200, 100, QImage::Format_RGB32);
        // 252, 253, 251 lies between 250 and 255 in each channel, so it turns transparent. The row
        // of 240 grey lies outside the range and stays.
        colour.fill(qRgb(252, 253, 251));
        for (int x = 0; x < 100; ++x)
            colour.setPixel(x, 50, qRgb(240, 240, 240));
        view->setBitmap(ImageBitmap(colour));
        shot = screen(*view);
        QCOMPARE(shot.pixelColor(view->XBmp2Scr(10), view->YBmp2Scr(10)), QColor(Qt::cyan));
        QCOMPARE(shot.pixelColor(view->XBmp2Scr(10), view->YBmp2Scr(50)), QColor(240, 240, 240));

        // Clearing repaints at once: the same image now shows its own paper colour.
        view->clearTransparentColors();
        shot = screen(*view);
        QCOMPARE(shot.pixelColor(view->XBmp2Scr(10), view->YBmp2Scr(10)), QColor(252, 253, 251));
    }

    void drawTextBoxThenMoveAndSize_data() {
        QTest::addColumn<double>("zoom");
        QTest::newRow("50") << 50.0;
        QTest::newRow("100") << 100.0;
        QTest::newRow("200") << 200.0;
    }
    void drawTextBoxThenMoveAndSize() {
        QFETCH(double, zoom);
        auto view = shownView(QSize(600, 400));
        QVERIFY(view);
        view->setBitmap(ImageBitmap(1600, 1200));
        view->SetZoom(zoom);
        // The drag below starts from a scrolled view, so its conversion must add the view offset.
        view->SetViewXY(100, 60);
        // At 50 % k is 2, so the drag from (100, 80) to (260, 180) on screen becomes (300, 220)
        // with size 320 x 200 in the bitmap.
        const double k = 100.0 / zoom; // bitmap pixels per screen pixel
        QWidget *port = view->viewport();

        // Arm the view for one text box with the group style.
        view->SetObjName(-1, QStringLiteral("tizu"));
        view->SetObjPenColor(-1, Qt::red);
        view->SetObjFontHeight(-1, 66);
        view->setMouseMode(TImageV::MouseMode::PutText);
        QSignalSpy created(view.get(), &TImageV::newObject);
        // Two moves before the release, so the rectangle follows the drag through several steps.
        QTest::mousePress(port, Qt::LeftButton, {}, QPoint(100, 80));
        QTest::mouseMove(port, QPoint(180, 120));
        QTest::mouseMove(port, QPoint(260, 180));
        QTest::mouseRelease(port, Qt::LeftButton, {}, QPoint(260, 180));
        QCOMPARE(created.count(), 1);
        const int h = created.first().at(0).toInt();
        // Handles start at 0 in an empty view.
        QCOMPARE(h, 0);
        QCOMPARE(view->ObjKind(h), ObjKind::Text);
        QCOMPARE(view->ObjName(h), QStringLiteral("tizu"));
        QCOMPARE(view->ObjPenColor(h), QColor(Qt::red));
        QCOMPARE(view->ObjFontHeight(h), 66);
        // The armed style is used up by one object. The next one starts with an empty name.
        QCOMPARE(view->ObjName(-1), QString()); // the style served one object
        const QRect drawn(int(100 + 100 * k), int(60 + 80 * k), int(160 * k), int(100 * k));
        QCOMPARE(view->GetObjRect(h), drawn);
        // A newly drawn object is left selected.
        QVERIFY(view->IsSelObject(h));

        // A click without dragging draws nothing.
        QTest::mouseClick(port, Qt::LeftButton, {}, QPoint(400, 300));
        QCOMPARE(view->ObjectsCount(), 1);

        // Select mode: drag the box by (40, 30) screen pixels.
        view->setMouseMode(TImageV::MouseMode::SelectObject);
        view->UnSelAllObjects();
        QSignalSpy clicked(view.get(), &TImageV::objectClick);
        QSignalSpy moved(view.get(), &TImageV::objectMoveResize);
        // (150, 120) lies inside the box drawn from (100, 80) to (260, 180), so the press selects
        // it again after UnSelAllObjects.
        QTest::mousePress(port, Qt::LeftButton, {}, QPoint(150, 120));
        QVERIFY(view->IsSelObject(h));
        QTest::mouseMove(port, QPoint(170, 135));
        QTest::mouseMove(port, QPoint(190, 150));
        QTest::mouseRelease(port, Qt::LeftButton, {}, QPoint(190, 150));
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.first().at(0).toInt(), h);
        QCOMPARE(moved.count(), 1);
        QCOMPARE(moved.first().at(0).toInt(), h);
        // The drag of (40, 30) screen pixels is rounded after scaling: at 200 % it is (20, 15)
        // bitmap pixels, at 50 % it is (80, 60).
        const QRect placed = drawn.translated(int(std::lround(40 * k)), int(std::lround(30 * k)));
        QCOMPARE(view->GetObjRect(h), placed);

        // The bottom-right grip sizes it.
        const QPoint grip(view->XBmp2Scr(placed.left() + placed.width()),
                          view->YBmp2Scr(placed.top() + placed.height()));
        QTest::mousePress(port, Qt::LeftButton, {}, grip);
        QTest::mouseMove(port, grip + QPoint(20, 10));
        QTest::mouseRelease(port, Qt::LeftButton, {}, grip + QPoint(20, 10));
        // A resize emits the same signal as a move, once per drag.
        QCOMPARE(moved.count(), 2);
        QCOMPARE(view->GetObjRect(h),
                 placed.adjusted(0, 0, int(std::lround(20 * k)), int(std::lround(10 * k))));

        // An object that may not move stays put, but is still clicked.
        view->SetObjStyle(h, ObjStyleFlag::Selectable | ObjStyleFlag::Visible);
        const QRect fixed = view->GetObjRect(h);
        // The press lands inside the fixed box. It counts as a click but leaves the rectangle
        // unchanged.
        QTest::mousePress(port, Qt::LeftButton, {}, QPoint(200, 160));
        QTest::mouseMove(port, QPoint(260, 200));
        QTest::mouseRelease(port, Qt::LeftButton, {}, QPoint(260, 200));
        QCOMPARE(view->GetObjRect(h), fixed);
        QCOMPARE(clicked.count(), 2); // the grip drag was no click
        QCOMPARE(moved.count(), 2);

        // Clicking empty paper unselects.
        QSignalSpy selection(view.get(), &TImageV::selectionChanged);
        // (580, 390) lies beyond the box on the paper. Exactly one selectionChanged is emitted for
        // the unselection.
        QTest::mouseClick(port, Qt::LeftButton, {}, QPoint(580, 390));
        QCOMPARE(view->SelObjectsCount(), 0);
        QCOMPARE(selection.count(), 1);
    }

    void ctrlSelectsSeveralAndDragMovesThemAll() {
        auto view = shownView(QSize(400, 300));
        QVERIFY(view);
        view->setBitmap(ImageBitmap(400, 300));
        view->SetZoom(100);
        const int a = view->AddNewObject(ObjKind::Box, QRect(20, 20, 60, 40), Qt::red);
        const int b = view->AddNewObject(ObjKind::Box, QRect(200, 150, 60, 40), Qt::red);
        QWidget *port = view->viewport();
        // Maps a bitmap point to the screen point the tests click.
        auto at = [&](int x, int y) { return QPoint(view->XBmp2Scr(x), view->YBmp2Scr(y)); };
        QTest::mouseClick(port, Qt::LeftButton, {}, at(40, 40));
        // Shift does not extend the selection: b replaces a.
        QTest::mouseClick(port, Qt::LeftButton, Qt::ShiftModifier, at(220, 170)); // Shift: a plain click
        QCOMPARE(view->SelObjectsCount(), 1);
        QCOMPARE(view->SelObjects(0), b);
        // Ctrl adds a to the selection while keeping b.
        QTest::mouseClick(port, Qt::LeftButton, Qt::ControlModifier, at(40, 40));
        QCOMPARE(view->SelObjectsCount(), 2);
        QSignalSpy moved(view.get(), &TImageV::objectMoveResize);
        // Dragging one selected object moves each selected object by the same (10, 5).
        // objectMoveResize is emitted once per object, hence two.
        QTest::mousePress(port, Qt::LeftButton, {}, at(40, 40));
        QTest::mouseMove(port, at(50, 45));
        QTest::mouseRelease(port, Qt::LeftButton, {}, at(50, 45));
        QCOMPARE(moved.count(), 2);
        QCOMPARE(view->GetObjRect(a), QRect(30, 25, 60, 40));
        QCOMPARE(view->GetObjRect(b), QRect(210, 155, 60, 40));
    }

    void drawLineKeepsDirection() {
        auto view = shownView(QSize(400, 300));
        QVERIFY(view);
        view->setBitmap(ImageBitmap(400, 300));
        view->SetZoom(100);
        view->setMouseMode(TImageV::MouseMode::PutLine);
        // Drawn from upper right to lower left.
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, QPoint(300, 50));
        QTest::mouseMove(view->viewport(), QPoint(100, 250));
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, QPoint(100, 250));
        QCOMPARE(view->ObjectsCount(), 1);
        QCOMPARE(view->ObjKind(0), ObjKind::Line);
        // The start point is kept as the origin, giving a negative width of −200 instead of a
        // normalised rectangle.
        QCOMPARE(QRect(view->ObjLeft(0), view->ObjTop(0), view->ObjWidth(0), view->ObjHeight(0)),
                 QRect(view->XScr2Bmp(300), view->YScr2Bmp(50), -200, 200));
        // A line is hit near its path only.
        QCOMPARE(view->FindObjectAt(QPoint(200, 150)), 0);
        // (120, 60) is inside the line's bounding box but far from the line itself.
        QCOMPARE(view->FindObjectAt(QPoint(120, 60)), -1);
    }

    void panDragScrolls() {
        auto view = shownView(QSize(400, 300));
        QVERIFY(view);
        view->setBitmap(ImageBitmap(2000, 1500));
        view->SetZoom(100);
        // Pan mode: dragging the paper scrolls the view instead of drawing.
        view->setMouseMode(TImageV::MouseMode::Pan);
        QSignalSpy mouse(view.get(), &TImageV::mouseDown);
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, QPoint(200, 150));
        QTest::mouseMove(view->viewport(), QPoint(150, 120));
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, QPoint(150, 120));
        // Dragging left by 50 and up by 30 at 100 % moves the view right by 50 and down by 30
        // bitmap pixels.
        QCOMPARE(view->ViewX(), 50);
        QCOMPARE(view->ViewY(), 30);
        QCOMPARE(mouse.count(), 1);
        // The third argument of mouseDown is the press position, not the release position.
        QCOMPARE(mouse.first().at(2).toPoint(), QPoint(200, 150));
    }

    void hoverAndHiddenObjects() {
        auto view = shownView(QSize(300, 200));
        QVERIFY(view);
        view->setBitmap(ImageBitmap(300, 200));
        view->SetZoom(100);
        const int box =
            view->AddNewObject(ObjKind::Box, QRect(view->XScr2Bmp(50), view->YScr2Bmp(50), 60, 40), Qt::red);
        QSignalSpy over(view.get(), &TImageV::objectOver);
        // Enters the box, then leaves it. objectOver reports the box, then −1 for no object.
        QTest::mouseMove(view->viewport(), QPoint(70, 70));
        QTest::mouseMove(view->viewport(), QPoint(250, 150));
        QCOMPARE(over.count(), 2);
        QCOMPARE(over.at(0).at(0).toInt(), box);
        QCOMPARE(over.at(1).at(0).toInt(), -1);
        // Hidden objects are not found by hit testing.
        view->SetAllObjectsHidden(true);
        QCOMPARE(view->FindObjectAt(QPoint(70, 70)), -1);
        view->SetAllObjectsHidden(false);
        // Only Selectable, without Visible: the object is again not found.
        view->SetObjStyle(box, ObjStyleFlag::Selectable);
        QCOMPARE(view->FindObjectAt(QPoint(70, 70)), -1);
    }

    void editableTextEditsInPlace() {
        auto view = shownView(QSize(300, 200));
        QVERIFY(view);
        view->setBitmap(ImageBitmap(300, 200));
        view->SetZoom(100);
        const int note = view->AddNewObject(ObjKind::Text,
                                            QRect(view->XScr2Bmp(20), view->YScr2Bmp(20), 200, 60), Qt::red);
        view->SetObjText(note, QStringLiteral("old"));
        const int fixed = view->AddNewObject(
            ObjKind::Text, QRect(view->XScr2Bmp(20), view->YScr2Bmp(120), 200, 60), Qt::red);
        // Only `note` can be edited. `fixed` keeps the default.
        view->SetObjTextEditable(note, true);
        QSignalSpy doubled(view.get(), &TImageV::objectDblClick);

        // (60, 140) falls on `fixed`. The double click is reported, but no editor opens.
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, QPoint(60, 140));
        QCOMPARE(doubled.count(), 1);
        QCOMPARE(doubled.first().at(0).toInt(), fixed);
        QVERIFY(!view->IsEditingText());

        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, QPoint(60, 40));
        QVERIFY(view->IsEditingText());
        // The editor takes the keyboard focus, which is how the test reaches it.
        QWidget *editor = QApplication::focusWidget();
        QVERIFY(editor && editor != view.get());
        QTest::keyClicks(editor, QStringLiteral("new"));
        // Escape discards the typed text, and the old text stays.
        QTest::keyClick(editor, Qt::Key_Escape); // cancels
        QVERIFY(!view->IsEditingText());
        QCOMPARE(view->ObjText(note), QStringLiteral("old"));

        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, QPoint(60, 40));
        editor = QApplication::focusWidget();
        // A key press with no key code that carries only text, as input-method text arrives.
        QKeyEvent chinese(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("改"));
        QApplication::sendEvent(editor, &chinese);
        // Ctrl+Return commits the edit and closes the editor.
        QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(!view->IsEditingText());
        QCOMPARE(view->ObjText(note), QStringLiteral("改"));
    }

    void keysReachSignals() {
        auto view = shownView(QSize(300, 200));
        QVERIFY(view);
        view->setBitmap(ImageBitmap(1000, 800));
        view->SetZoom(100);
        QSignalSpy pressed(view.get(), &TImageV::keyPress);
        QSignalSpy down(view.get(), &TImageV::keyDown);
        QSignalSpy virtualKeys(view.get(), &TImageV::virtualKey);
        // Printable keys emit keyPress with their text and keyDown with their key code, but no
        // virtualKey.
        QTest::keyClick(view.get(), Qt::Key_5);
        QTest::keyClick(view.get(), Qt::Key_Plus);
        QCOMPARE(pressed.count(), 2);
        QCOMPARE(pressed.at(0).at(0).toString(), QStringLiteral("5"));
        QCOMPARE(pressed.at(1).at(0).toString(), QStringLiteral("+"));
        QCOMPARE(down.count(), 2);
        QCOMPARE(down.at(0).at(0).toInt(), int(Qt::Key_5));
        QCOMPARE(virtualKeys.count(), 0);

        // Arrow keys scroll one line; page keys are left to the window.
        QTest::keyClick(view.get(), Qt::Key_Right);
        QCOMPARE(virtualKeys.count(), 1);
        QCOMPARE(virtualKeys.first().at(0).toInt(), int(Qt::Key_Right));
        // Scrolling is possible because the 1000 x 800 bitmap is larger than the 300 x 200
        // viewport.
        QVERIFY(view->ViewX() > 0);
        QTest::keyClick(view.get(), Qt::Key_Down);
        const int y = view->ViewY();
        QVERIFY(y > 0);
        QTest::keyClick(view.get(), Qt::Key_PageDown);
        // Page Down leaves ViewY unchanged.
        QCOMPARE(view->ViewY(), y);
        // Right, Down and Page Down each emit virtualKey. keyDown counts all five keys.
        QCOMPARE(virtualKeys.count(), 3);
        QCOMPARE(down.count(), 5);
    }

    void rotateTurnsTheShownImage() {
        auto view = shownView(QSize(100, 60));
        QVERIFY(view);
        ImageBitmap page(100, 60, PixelFormat::Bit1);
        ImageBitmap ink(10, 5, PixelFormat::Bit1);
        ink.Fill(Qt::black);
        // A 10 x 5 ink patch in the top-left corner.
        ink.CopyRectTo(page, 0, 0, 0, 0, 10, 5); // top-left corner
        view->setBitmap(page);
        view->SetZoom(100);
        QVERIFY(view->Rotate(180));
        const QImage shot = screen(*view);
        // After a half turn the patch covers columns 90 to 99 and rows 55 to 59, so (95, 57) is
        // ink and the old corner is paper.
        QCOMPARE(qGray(shot.pixel(95, 57)), 0);
        QCOMPARE(qGray(shot.pixel(3, 3)), 255);
    }

    void screenshotWithObjects() {
        auto view = shownView(QSize(1000, 420));
        QVERIFY(view);
        view->setBackground(QColor(0x40, 0x50, 0x60));
        view->setBitmap(answerRegion());
        view->Fit();
        // Arms the next object's style through handle −1. AddNewObject without arguments then
        // creates an object from that style, and its rectangle is set afterwards.
        auto text = [&](const QString &name, const QRect &rect, int fontHeight, const QString &content) {
            view->SetObjKind(-1, ObjKind::Text);
            view->SetObjName(-1, name);
            view->SetObjPenColor(-1, Qt::red);
            view->SetObjFontHeight(-1, fontHeight);
            view->SetObjText(-1, content);
            const int h = view->AddNewObject();
            view->SetObjRect(h, rect);
            return h;
        };
        const int score = text(QStringLiteral("score"), QRect(6, 6, 240, 60), 50, QStringLiteral("12.5"));
        view->SetObjPenWidth(score, 2);
        view->SetObjLabelBorder(score, moheng::LabelBorder::RoundRect);
        view->SetObjTextAlign(score, moheng::TextAlign::Center);
        const int note = text(QStringLiteral("txt"), QRect(900, 230, 240, 45), 40, QStringLiteral("错别字"));
        view->SetObjPenStyle(note, Qt::NoPen);
        const int second = text(QStringLiteral("2_score"), QRect(6, 460, 520, 40), 30,
                                QStringLiteral("一评:张三(8)二评:李四(10)"));
        view->SetObjPenStyle(second, Qt::NoPen);
        // Starts at x 1100 and is 460 wide, so it reaches past the paper's right edge.
        text(QStringLiteral("tizu"), QRect(1100, 20, 460, 90), 33, QStringLiteral("题号:17  满分:12"));
        // A highlight box filled with yellow and drawn without an outline.
        const int marker = view->AddNewObject(ObjKind::Box, QRect(300, 130, 500, 50), Qt::yellow);
        view->SetObjBoxHighlight(marker, true);
        view->SetObjBrushColor(marker, QColor(255, 240, 0));
        view->SetObjPenStyle(marker, Qt::NoPen);
        // A dashed horizontal line, zero pixels high.
        const int line = view->AddNewObject(ObjKind::Line, QRect(60, 500, 700, 0), Qt::red);
        view->SetObjPenWidth(line, 3);
        view->SetObjPenStyle(line, Qt::DashLine);
        // Selection marks are drawn on the note, and the score is brought in front of the other
        // objects.
        view->AddSelObject(note);
        view->SetObjFrontOf(score);

        // The whole widget, frame included.
        const QImage shot = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Saved for viewing to the folder named by MOHENG_ARTIFACTS, or to the temporary folder if
        // it is unset.
        const QString folder = qEnvironmentVariable("MOHENG_ARTIFACTS", QDir::tempPath());
        QDir().mkpath(folder);
        QVERIFY(shot.save(QDir(folder).filePath(QStringLiteral("imageview_objects.png"))));
        int red = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                // Counts strongly red pixels. More than 800 means the red texts, borders and line
                // were drawn.
                red += c.red() > 180 && c.green() < 90 && c.blue() < 90;
            }
        QVERIFY2(red > 800, qPrintable(QString::number(red)));
        // The Chinese note is drawn as glyphs, not as empty boxes: several
        // separate red runs across its middle row.
        const QRect noteRect(view->XBmp2Scr(900), view->YBmp2Scr(230), int(240 * view->Zoom() / 100), 18);
        int runs = 0;
        bool inRun = false;
        // Each column holding any red pixel is ink. A run starts where a column with ink follows a
        // column without it. Three characters give at least three runs, where a single empty box
        // would give one frame.
        for (int x = noteRect.left(); x < noteRect.right(); ++x) {
            bool any = false;
            for (int y = noteRect.top(); y < noteRect.bottom(); ++y)
                any = any || shot.pixelColor(x, y).red() > 180 && shot.pixelColor(x, y).green() < 120;
            runs += any && !inRun;
            inRun = any;
        }
        QVERIFY2(runs >= 3, qPrintable(QString::number(runs)));
    }

    void printPreviewOpensAndPagesPaint() {
        TImageV view;
        view.setBitmap(blocks(400, 300));
        // A red box at the bitmap's top-left, filled solid.
        view.SetObjBrushStyle(view.AddNewObject(ObjKind::Box, QRect(0, 0, 100, 100), Qt::red),
                              Qt::SolidPattern);
        view.SetObjBrushColor(0, Qt::red);
        bool closed = false;
        // After 200 ms the active modal preview dialog is rejected. DoPrintPreviewDialog blocks
        // until then, and returns false for the rejected dialog.
        QTimer::singleShot(200, this, [&] {
            if (auto *dialog = qobject_cast<QPrintPreviewDialog *>(QApplication::activeModalWidget())) {
                dialog->reject();
                closed = true;
            }
        });
        QVERIFY(!view.DoPrintPreviewDialog());
        QVERIFY(closed);

        // Exactly twice the bitmap's 400 x 300, so the page scale is 2 in both directions.
        QImage page(800, 600, QImage::Format_RGB32);
        page.fill(Qt::white);
        {
            QPainter painter(&page);
            view.paintPage(painter, page.rect());
        }
        // 400 x 300 scaled by 2 onto the page: the red box covers (0..200, 0..200).
        QCOMPARE(page.pixelColor(100, 100), QColor(Qt::red));
        // The block at (152, 8) covers page pixels 304 to 311 and 16 to 23, so (308, 20) is its
        // centre, outside the red box.
        QCOMPARE(qGray(page.pixel(2 * 152 + 4, 2 * 8 + 4)), 0);    // the block at (152, 8), scaled
        // Page x 324 is bitmap x 162, paper between that block's end at 156 and the next one at
        // 168.
        QCOMPARE(qGray(page.pixel(2 * 152 + 20, 2 * 8 + 4)), 255); // paper beside it
    }
};

// Creates the application and runs each private slot in order, data rows included.
QTEST_MAIN(TestImageViewView)
#include "test_imageview_view.moc"
