/*
 * Shows a bitmap at a zoom in a scrolling widget, with vector objects drawn over it and edited
 * with the mouse. Every change of pixels goes through imageReplaced or Update, which bump
 * m_generation so that the display image and the ink region are rebuilt lazily, only when painting
 * next asks for them. repaintImage compares the current screen layout with the last one known to
 * be on screen and asks only for the pixels that can differ. paintEvent then paints background,
 * image, objects, the creation preview and the selection in that order, and notePainted records
 * what the screen now holds. The zoom is a percentage: scroll bar values are display pixels, and
 * bitmap coordinates are found by dividing by zoom / 100.
 */
#include "ui/imageview/imageview.h"

#include "image/streamall.h"
#include "ui/imageview/objectpainter.h"

#include <QBuffer>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScrollBar>

#include <cmath>

using moheng::ImageBitmap;
using moheng::ObjectMapping;
using moheng::VectorObject;

// The surround starts in the widget's window colour. The opaque paint attribute holds because
// paintEvent fills every exposed pixel itself: background bands outside the image and opaque image
// pixels inside it.
TImageV::TImageV(QWidget *parent) : QAbstractScrollArea(parent) {
    m_style.background = palette().color(QPalette::Window).rgb();
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
}

TImageV::~TImageV() = default;

// --- image ---------------------------------------------------------------------

void TImageV::imageReplaced(bool ok, const QString &error) {
    // The message is kept only on failure, so a successful load clears the last error.
    m_lastError = ok ? QString() : error;
    invalidateDisplay();
    // With no bitmap the old display image is dropped outright instead of being kept as a buffer
    // to recycle.
    if (m_bitmap.IsEmpty())
        m_display = QImage();
    updateScrollBars();
    // Fitting runs before the repaint so that repaintImage already sees the new zoom.
    if (m_autoFit)
        Fit();
    repaintImage();
}

// Each loader hands the bitmap's success flag and error text to imageReplaced, which rebuilds the
// view state whether or not the load worked.
bool TImageV::LoadFromStreamTIFF(QIODevice *device, int page) {
    QString error;
    const bool ok = m_bitmap.LoadFromStreamTIFF(device, &error, page);
    imageReplaced(ok, error);
    return ok;
}

bool TImageV::LoadFromStreamTIFF(const QByteArray &bytes, int page) {
    QString error;
    const bool ok = m_bitmap.LoadFromBytesTIFF(bytes, &error, page);
    imageReplaced(ok, error);
    return ok;
}

bool TImageV::LoadFromStreamJpeg(QIODevice *device) {
    QString error;
    const bool ok = m_bitmap.LoadFromStreamJpeg(device, &error);
    imageReplaced(ok, error);
    return ok;
}

bool TImageV::LoadFromStreamJpeg(const QByteArray &bytes) {
    QString error;
    const bool ok = m_bitmap.LoadFromBytesJpeg(bytes, &error);
    imageReplaced(ok, error);
    return ok;
}

bool TImageV::SaveToStreamTIFF(QIODevice *device, moheng::TiffCompression compression) const {
    // These save methods are const yet write m_lastError, so that member is mutable.
    return m_bitmap.SaveToStreamTIFF(device, compression, &m_lastError);
}

bool TImageV::SaveToStreamJpeg(QIODevice *device, int quality) const {
    return m_bitmap.SaveToStreamJpeg(device, quality, &m_lastError);
}

bool TImageV::SaveToFileJpeg(const QString &fileName, int quality) const {
    return m_bitmap.SaveToFileJpeg(fileName, quality, &m_lastError);
}

void TImageV::Blank() {
    m_bitmap.Clear();
    imageReplaced(true, {});
}

void TImageV::setBitmap(const ImageBitmap &bitmap) {
    m_bitmap = bitmap;
    imageReplaced(true, {});
}

// For new pixels in the same bitmap: unlike imageReplaced it keeps the zoom even with auto fit on.
void TImageV::Update() {
    invalidateDisplay();
    updateScrollBars();
    repaintImage();
}

TImageV::ScreenLayout TImageV::screenLayout() const {
    // Everything apart from the bitmap's own pixels that decides what the viewport shows; two
    // equal layouts of the same paper give the same screen.
    return {imageScreenRect(), m_zoom, viewport()->size(), m_style};
}

QRegion TImageV::inkOnScreen() {
    const QSize size = displaySize();
    // The ink region depends only on the pixels and the display size, so it is recomputed once per
    // generation and size and only shifted for scrolling.
    if (m_inkGeneration != m_generation || m_inkSize != size) {
        m_ink = moheng::inkRegion(m_bitmap.image(), size);
        m_inkGeneration = m_generation;
        m_inkSize = size;
    }
    return m_ink.translated(imageOffset()) & viewport()->rect();
}

void TImageV::repaintImage() {
    // Outside both images the screen shows the background, inside both
    // and outside both images' ink the same paper: only the rest changes.
    // Objects sit where the zoom and the image's corner put them; with those
    // changed, only a view without objects keeps its pixels.
    const ScreenLayout now = screenLayout();
    const bool objectsStay =
        (now.zoom == m_shownLayout.zoom && now.image.topLeft() == m_shownLayout.image.topLeft()) ||
        m_objects.count() == 0;
    if (m_shownKnown && now.port == m_shownLayout.port && now.style == m_shownLayout.style && objectsStay &&
        m_drag == Drag::None) {
        // The xor of the two image rectangles covers pixels that change between image and
        // background. The old and new ink cover the rest. For example, with the same layout, old
        // ink in rows 100 to 300 and new ink in rows 200 to 500, only bands over rows 100 to 500
        // are asked for. m_requested collects these so notePainted can tell when they have all
        // been painted.
        const QRegion changed =
            QRegion(now.image).xored(QRegion(m_shownLayout.image)) | m_shownInk | inkOnScreen();
        m_requested |= changed;
        viewport()->update(changed);
    } else {
        // A changed viewport size, style, object placement or an active drag gives no known old
        // screen, so everything is repainted.
        viewport()->update();
    }
}

void TImageV::notePainted(const QRegion &painted) {
    const ScreenLayout now = screenLayout();
    // The whole viewport was painted, so the screen is exactly the current layout and its ink.
    if ((QRegion(viewport()->rect()) - painted).isEmpty()) {
        m_shownKnown = true;
        m_shownLayout = now;
        m_shownInk = inkOnScreen();
        m_requested = QRegion();
    } else if (m_shownKnown && now == m_shownLayout) {
        // Outside the painted part the old ink is still on screen; inside it the current ink is.
        m_shownInk = (m_shownInk - painted) | (inkOnScreen() & painted);
        m_requested -= painted;
    } else if (m_shownKnown && !m_requested.isEmpty() && (m_requested - painted).isEmpty()) {
        // Another layout, painted where it differs from the last one: all
        // ink of either is inside what was painted.
        m_shownLayout = now;
        m_shownInk = inkOnScreen() & painted;
        m_requested = QRegion();
    } else {
        m_shownKnown = false; // a part painted in another layout: repaint all next time
    }
}

bool TImageV::Rotate(int degrees) {
    // Update runs even when rotation fails, so the view shows the bitmap as it is.
    const bool ok = m_bitmap.Rotate(degrees);
    Update();
    return ok;
}

void TImageV::ConvertTo24Bit() {
    m_bitmap.ConvertTo24Bit(); // the pixels look the same: the display image stays valid
}

void TImageV::Fill(const QColor &colour) {
    m_bitmap.Fill(colour);
    Update();
}

void TImageV::SetTransparentColors(const QColor &from, const QColor &to) {
    // Only the style changes; displayImage sees that it differs from the style its image was built
    // with and rebuilds it.
    m_style.transparent = true;
    m_style.transparentFrom = from.rgb();
    m_style.transparentTo = to.rgb();
    viewport()->update();
}

void TImageV::clearTransparentColors() {
    m_style.transparent = false;
    viewport()->update();
}

void TImageV::setBackground(const QColor &colour) {
    m_style.background = colour.rgb();
    viewport()->update();
}

void TImageV::setSmoothZoom(bool on) {
    m_style.smooth = on;
    viewport()->update();
}

void TImageV::invalidateDisplay() {
    // displayImage and inkOnScreen compare their stored generation with this counter to know that
    // their caches are stale.
    ++m_generation; // the old display image stays as a buffer to reuse
}

const QImage &TImageV::displayImage() {
    // Up to 100 % the display image is the shrunk bitmap; above, a 1:1 copy
    // that painting enlarges for the visible part only.
    const QSize wanted = m_zoom <= 100.0 ? displaySize() : m_bitmap.image().size();
    if (m_display.isNull() || m_displayGeneration != m_generation || m_display.size() != wanted ||
        !(m_displayStyle == m_style)) {
        // Moving the old image out leaves m_display empty, so the old buffer has no other holder
        // and makeDisplayImage may reuse its pixels.
        QImage previous = std::exchange(m_display, QImage());
        m_display = moheng::makeDisplayImage(m_bitmap.image(), wanted, m_style, &previous);
        m_displayGeneration = m_generation;
        m_displayStyle = m_style;
    }
    return m_display;
}

// --- zoom and scrolling --------------------------------------------------------------

QSize TImageV::displaySize() const {
    if (m_bitmap.IsEmpty())
        return {0, 0};
    // Rounded to the nearest pixel, with at least one pixel per side: a 3 pixel wide bitmap at 10
    // % gives 0.3, which is shown 1 pixel wide.
    return QSize(std::max(1, int(std::lround(m_bitmap.Width() * m_zoom / 100.0))),
                 std::max(1, int(std::lround(m_bitmap.Height() * m_zoom / 100.0))));
}

QPoint TImageV::imageOffset() const {
    const QSize shown = displaySize();
    const QSize view = viewport()->size();
    // A display narrower than the viewport is centred: 600 pixels in an 800 pixel viewport start
    // at x = 100. A wider one is shifted left by the scroll value.
    const int x =
        shown.width() < view.width() ? (view.width() - shown.width()) / 2 : -horizontalScrollBar()->value();
    const int y =
        shown.height() < view.height() ? (view.height() - shown.height()) / 2 : -verticalScrollBar()->value();
    return {x, y};
}

QRect TImageV::imageScreenRect() const {
    return QRect(imageOffset(), displaySize());
}

QPointF TImageV::toBitmap(const QPointF &screen) const {
    const QPoint offset = imageOffset();
    // The inverse of imageOffset and the zoom, in fractional bitmap pixels; points left of or
    // above the image give negative values.
    return QPointF((screen.x() - offset.x()) * 100.0 / m_zoom, (screen.y() - offset.y()) * 100.0 / m_zoom);
}

void TImageV::updateScrollBars() {
    const QSize shown = displaySize();
    const QSize view = viewport()->size();
    horizontalScrollBar()->setPageStep(view.width());
    verticalScrollBar()->setPageStep(view.height());
    // When the image fits, the range is 0 to 0, matching imageOffset, which then centres and
    // ignores the scroll value.
    horizontalScrollBar()->setRange(0, std::max(0, shown.width() - view.width()));
    verticalScrollBar()->setRange(0, std::max(0, shown.height() - view.height()));
}

void TImageV::setScroll(int x, int y) {
    horizontalScrollBar()->setValue(x);
    verticalScrollBar()->setValue(y);
}

void TImageV::scrollContentsBy(int, int) {
    // The offsets are ignored: the whole viewport is repainted from imageOffset. An open editor is
    // closed first, and a scroll made by SetZoom is reported only as the zoom change.
    viewport()->update();
    if (m_editor)
        finishEditing(true);
    if (!m_zooming)
        emit viewChange(ViewChangeKind::Scroll);
}

void TImageV::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    if (m_autoFit && !m_bitmap.IsEmpty())
        Fit();
    else
        updateScrollBars();
}

// Keeps the bitmap point at the viewport's top-left corner in place. At 100 % with scroll 400 the
// point is bitmap x 400; after zooming to 200 % the scroll becomes 800.
void TImageV::SetZoom(double percent) {
    // NaN and infinite values are ignored; an unchanged zoom does nothing, so no signal is sent.
    if (!std::isfinite(percent))
        return;
    percent = std::clamp(percent, MinZoom, MaxZoom);
    if (percent == m_zoom)
        return;
    if (m_editor)
        finishEditing(true);
    const double originX = horizontalScrollBar()->value() * 100.0 / m_zoom;
    const double originY = verticalScrollBar()->value() * 100.0 / m_zoom;
    m_zooming = true;
    m_zoom = percent;
    // The ranges must follow the new zoom before the scroll is set, or the new values would be
    // clamped to the old ranges.
    updateScrollBars();
    setScroll(int(std::lround(originX * m_zoom / 100.0)), int(std::lround(originY * m_zoom / 100.0)));
    m_zooming = false;
    viewport()->update();
    emit viewChange(ViewChangeKind::Zoom);
}

void TImageV::Fit() {
    if (m_bitmap.IsEmpty())
        return;
    const QSize room = maximumViewportSize();
    // maximumViewportSize is the room with no scroll bars. The smaller ratio wins: a 1000 × 2000
    // bitmap in 500 × 500 gives min(0.5, 0.25), so 25 %.
    const double zoom =
        std::min(double(room.width()) / m_bitmap.Width(), double(room.height()) / m_bitmap.Height());
    SetZoom(zoom * 100.0);
    // Runs even when SetZoom returned early because the zoom was already that value.
    setScroll(0, 0);
}

void TImageV::setAutoFit(bool on) {
    m_autoFit = on;
    if (on)
        Fit();
}

int TImageV::ViewX() const {
    // The scroll position in bitmap pixels, rounded; SetViewX and SetViewY convert back the other
    // way.
    return int(std::lround(horizontalScrollBar()->value() * 100.0 / m_zoom));
}

int TImageV::ViewY() const {
    return int(std::lround(verticalScrollBar()->value() * 100.0 / m_zoom));
}

void TImageV::SetViewX(int x) {
    horizontalScrollBar()->setValue(int(std::lround(x * m_zoom / 100.0)));
}

void TImageV::SetViewY(int y) {
    verticalScrollBar()->setValue(int(std::lround(y * m_zoom / 100.0)));
}

void TImageV::SetViewXY(int x, int y) {
    SetViewX(x);
    SetViewY(y);
}

int TImageV::GetIdealComponentWidth() const {
    // The size the widget needs to show the bitmap at 100 % inside its frame, whatever the current
    // zoom.
    return m_bitmap.Width() + 2 * frameWidth();
}

int TImageV::GetIdealComponentHeight() const {
    return m_bitmap.Height() + 2 * frameWidth();
}

int TImageV::XScr2Bmp(int x) const {
    // Floor, not truncation, so a screen point half a bitmap pixel left of the image gives −1, not
    // 0.
    return int(std::floor(toBitmap(QPointF(x, 0)).x()));
}

int TImageV::YScr2Bmp(int y) const {
    return int(std::floor(toBitmap(QPointF(0, y)).y()));
}

int TImageV::XBmp2Scr(int x) const {
    return int(std::lround(x * m_zoom / 100.0)) + imageOffset().x();
}

int TImageV::YBmp2Scr(int y) const {
    return int(std::lround(y * m_zoom / 100.0)) + imageOffset().y();
}

void TImageV::setMouseMode(MouseMode mode) {
    // Changing the mode cancels any drag in progress and repaints to remove what the drag drew.
    if (m_drag != Drag::None) {
        m_drag = Drag::None;
        viewport()->update();
    }
    m_mouseMode = mode;
}

// --- painting -------------------------------------------------------------------------

bool TImageV::paintDirect(QPainter &painter, QPoint offset, const QRect &part) {
    // A bilevel paper at 100 % or less is written straight into the raster
    // surface being painted: the same pixels as the display image copied
    // there, one full-size pass over memory fewer, and no display image to
    // keep. Only where the surface is a plain image at one device pixel per pixel.
    if (!moheng::DirectPainter::applies(m_bitmap.image(), displaySize()) || painter.hasClipping())
        return false;
    // Only a raster engine on a QImage allows writing the image's memory directly.
    QPaintEngine *engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || !engine->paintDevice() ||
        engine->paintDevice()->devType() != QInternal::Image)
        return false;
    const QTransform toDevice = painter.deviceTransform();
    // Only a whole-pixel translation keeps display pixels one to one with device pixels; scaling,
    // rotation or fractional shifts fall back to drawImage.
    if (toDevice.type() > QTransform::TxTranslate || toDevice.dx() != std::floor(toDevice.dx()) ||
        toDevice.dy() != std::floor(toDevice.dy()))
        return false;
    // The shift moves viewport coordinates into device coordinates, as when the viewport is
    // painted into a larger backing image.
    const QPoint shift(int(toDevice.dx()), int(toDevice.dy()));
    auto *device = static_cast<QImage *>(engine->paintDevice());
    QRegion allowed(part.translated(shift));
    const QRegion system = engine->systemClip();
    if (!system.isEmpty())
        allowed &= system;
    bool ok = true;
    // Each rectangle of the allowed region is painted separately. If one call fails after others
    // succeeded, paintEvent draws the whole part from the display image, over the same pixels.
    for (const QRect &rect : allowed) {
        ok = m_direct.paint(m_bitmap.image(), displaySize(), m_style, *device, offset + shift, rect);
        if (!ok)
            break;
    }
    return ok;
}

void TImageV::paintEvent(QPaintEvent *event) {
    QPainter painter(viewport());
    const QRect exposed = event->rect();
    const QPoint offset = imageOffset();
    const QRect target(offset, displaySize());
    // Background only around the image, and only what is asked for: the
    // image is opaque.
    for (const QRect &band : event->region().subtracted(QRegion(target)))
        painter.fillRect(band, QColor(m_style.background));
    if (!m_bitmap.IsEmpty()) {
        const QRect part = target & exposed;
        if (!part.isEmpty() && !paintDirect(painter, offset, part)) {
            const QImage &shown = displayImage();
            // Equal sizes happen at 100 % or less: a plain copy of the exposed part. Above that
            // the source rectangle is in bitmap pixels; at 200 %, a 100 × 50 part reads a 50 × 25
            // source.
            if (shown.size() == target.size()) {
                painter.drawImage(part.topLeft(), shown, part.translated(-offset));
            } else {
                painter.setRenderHint(QPainter::SmoothPixmapTransform, m_style.smooth);
                const double k = 100.0 / m_zoom;
                const QRectF source((part.x() - offset.x()) * k, (part.y() - offset.y()) * k,
                                    part.width() * k, part.height() * k);
                painter.drawImage(QRectF(part), shown, source);
            }
        }
    }
    const ObjectMapping mapping{m_zoom / 100.0, QPointF(offset)};
    if (!m_allHidden) {
        // The object being edited is left out here.
        for (int h : m_objects.zOrder())
            if (h != m_editObject)
                moheng::paintObject(painter, m_objects.at(h), mapping);
    }
    if (m_drag == Drag::Create) {
        // Handle −1 holds the template for the next new object, as AddNewObject fills it before
        // adding. The preview copies that template with the mouse mode's kind and the dragged
        // corners, and is always made visible.
        VectorObject preview = m_objects.at(-1);
        preview.kind = m_mouseMode == MouseMode::PutLine   ? moheng::ObjKind::Line
                       : m_mouseMode == MouseMode::PutText ? moheng::ObjKind::Text
                                                           : moheng::ObjKind::Box;
        preview.left = int(std::lround(m_createFrom.x()));
        preview.top = int(std::lround(m_createFrom.y()));
        preview.width = int(std::lround(m_createTo.x())) - preview.left;
        preview.height = int(std::lround(m_createTo.y())) - preview.top;
        preview.style |= moheng::ObjStyleFlag::Visible;
        moheng::paintObject(painter, preview, mapping);
    }
    if (!m_allHidden)
        paintSelection(painter);
    // Records that the event's region now shows the current layout, for the next repaintImage.
    notePainted(event->region());
}

QList<QRect> TImageV::gripRects(int hobj) const {
    const VectorObject &o = m_objects.at(hobj);
    const int size = 7;
    // Each grip is a 7 × 7 square centred on a point mapped from bitmap to screen coordinates.
    auto grip = [&](double x, double y) {
        const QPointF p = ObjectMapping{m_zoom / 100.0, QPointF(imageOffset())}.map(QPointF(x, y));
        return QRect(int(std::lround(p.x())) - size / 2, int(std::lround(p.y())) - size / 2, size, size);
    };
    if (o.kind == moheng::ObjKind::Line)
        return {grip(o.left, o.top), grip(o.left + o.width, o.top + o.height)};
    const QRect r = o.rect();
    const double x0 = r.left(), y0 = r.top(), x1 = r.left() + r.width(), y1 = r.top() + r.height();
    const double xm = (x0 + x1) / 2, ym = (y0 + y1) / 2;
    // Clockwise from the top-left corner.
    return {grip(x0, y0), grip(xm, y0), grip(x1, y0), grip(x1, ym),
            grip(x1, y1), grip(xm, y1), grip(x0, y1), grip(x0, ym)};
}

void TImageV::paintSelection(QPainter &painter) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    const ObjectMapping mapping{m_zoom / 100.0, QPointF(imageOffset())};
    for (int h : m_objects.selection()) {
        const VectorObject &o = m_objects.at(h);
        if (!o.isVisible())
            continue;
        // A dashed outline for every visible selected object except lines; grips only for sizeable
        // ones.
        painter.setPen(QPen(QColor(0, 120, 215), 1, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        if (o.kind != moheng::ObjKind::Line)
            painter.drawRect(mapping.map(QRectF(o.rect())));
        if (!o.style.testFlag(moheng::ObjStyleFlag::Sizeable))
            continue;
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(Qt::white);
        for (const QRect &g : gripRects(h))
            painter.drawRect(g.adjusted(0, 0, -1, -1));
    }
    painter.restore();
}

// Draws the bitmap itself, not the display image, so transparency and background do not apply. It
// is scaled to fit the page and centred, with every object at the same scale and no selection
// marks.
void TImageV::paintPage(QPainter &painter, const QRect &page) const {
    if (m_bitmap.IsEmpty() || page.isEmpty())
        return;
    const double scale =
        std::min(double(page.width()) / m_bitmap.Width(), double(page.height()) / m_bitmap.Height());
    const QSizeF size(m_bitmap.Width() * scale, m_bitmap.Height() * scale);
    const QPointF origin(page.x() + (page.width() - size.width()) / 2,
                         page.y() + (page.height() - size.height()) / 2);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRectF(origin, size), m_bitmap.image());
    const ObjectMapping mapping{scale, origin};
    if (!m_allHidden)
        for (int h : m_objects.zOrder())
            moheng::paintObject(painter, m_objects.at(h), mapping);
    painter.restore();
}

bool TImageV::DoPrintPreviewDialog() {
    QPrinter printer(QPrinter::HighResolution);
    // Wider-than-tall bitmaps print landscape so that fitting wastes less of the page.
    if (!m_bitmap.IsEmpty() && m_bitmap.Width() > m_bitmap.Height())
        printer.setPageOrientation(QPageLayout::Landscape);
    QPrintPreviewDialog dialog(&printer, this);
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *target) {
        QPainter painter(target);
        paintPage(painter, painter.viewport());
    });
    return dialog.exec() == QDialog::Accepted;
}

// --- objects ---------------------------------------------------------------------------

void TImageV::objectEdited(int h, const QRect &before) {
    // Negative handles are the template and have nothing on screen.
    if (h < 0)
        return;
    VectorObject *o = m_objects.edit(h);
    // An auto-sized text box is resized to fit its text before its new footprint is taken.
    if (o && o->kind == moheng::ObjKind::Text && o->textAutoSize) {
        const QSize need = moheng::textBoxSize(*o);
        o->width = need.width();
        o->height = need.height();
    }
    // Repainting the union of the old and new footprints clears the object's old place and draws
    // its new one.
    viewport()->update(QRegion(before) | objectFootprint(h));
}

QRect TImageV::objectFootprint(int h) const {
    if (!m_objects.isHandle(h) || m_allHidden)
        return {};
    const VectorObject &o = m_objects.at(h);
    if (!o.isVisible())
        return {};
    const ObjectMapping mapping{m_zoom / 100.0, QPointF(imageOffset())};
    const QRectF area = o.kind == moheng::ObjKind::Line
                            ? QRectF(mapping.map(QPointF(o.left, o.top)),
                                     mapping.map(QPointF(o.left + o.width, o.top + o.height)))
                                  .normalized()
                            : mapping.map(QRectF(o.rect())).normalized();
    // Half the pen, a pixel of smoothing, and the selection's grips (7 pixels
    // centred on the edges), with room to spare.
    const int reach = int(std::ceil(std::max(1.0, o.penWidth * mapping.scale) / 2)) + 6;
    return area.toAlignedRect().adjusted(-reach, -reach, reach, reach) & viewport()->rect();
}

void TImageV::SetObj(int hobj, const VectorObject &object) {
    VectorObject *o = m_objects.edit(hobj);
    if (!o)
        return;
    // The old footprint must be taken before the object changes, so that its old place is
    // repainted too.
    const QRect before = objectFootprint(hobj);
    *o = object;
    objectEdited(hobj, before);
}

int TImageV::AddNewObject() {
    const int h = m_objects.add();
    objectEdited(h, QRect());
    return h;
}

int TImageV::AddNewObject(moheng::ObjKind kind, const QRect &rect, const QColor &penColor) {
    // Only these fields of the template are set; every other field keeps the template's current
    // value.
    VectorObject *next = m_objects.edit(-1);
    next->kind = kind;
    next->left = rect.x();
    next->top = rect.y();
    next->width = rect.width();
    next->height = rect.height();
    next->penColor = penColor;
    return AddNewObject();
}

void TImageV::RemoveObject(int hobj) {
    if (!m_objects.isHandle(hobj))
        return;
    // finishEditing is given false only when the object being removed is the one being edited.
    if (m_editor)
        finishEditing(hobj != m_editObject);
    const bool wasSelected = m_objects.isSelected(hobj);
    const QRect before = objectFootprint(hobj);
    m_objects.remove(hobj);
    // Handles above the removed one move down by one, so the hovered handle follows its object.
    if (m_hover == hobj)
        m_hover = -1;
    else if (m_hover > hobj)
        --m_hover;
    if (m_drag != Drag::None) {
        m_drag = Drag::None;
        viewport()->update();
    }
    viewport()->update(before);
    if (wasSelected)
        emit selectionChanged();
}

void TImageV::RemoveAllObjects() {
    if (m_editor)
        finishEditing(false);
    const bool hadSelection = SelObjectsCount() > 0;
    QRegion before;
    // Footprints are collected before clearing, while the objects can still be mapped.
    for (int h : m_objects.zOrder())
        before |= objectFootprint(h);
    m_objects.clear();
    m_hover = -1;
    if (m_drag != Drag::None) {
        m_drag = Drag::None;
        viewport()->update();
    }
    viewport()->update(before);
    if (hadSelection)
        emit selectionChanged();
}

int TImageV::GetObjFromName(const QString &name) const {
    return m_objects.findByName(name);
}

int TImageV::GetObjFromIndex(int index) const {
    // A handle is the object's index, so any valid index is returned unchanged.
    return m_objects.isHandle(index) ? index : -1;
}

QRect TImageV::GetObjRect(int hobj) const {
    return m_objects.isHandle(hobj) ? m_objects.at(hobj).rect() : QRect();
}

void TImageV::SetObjRect(int hobj, const QRect &rect) {
    VectorObject *o = m_objects.edit(hobj);
    if (!o)
        return;
    const QRect before = objectFootprint(hobj);
    o->left = rect.x();
    o->top = rect.y();
    o->width = rect.width();
    o->height = rect.height();
    objectEdited(hobj, before);
}

void TImageV::SetObjFrontOf(int hobj, int reference) {
    m_objects.bringToFront(hobj, reference);
    // Only the moved object's footprint is repainted, which also covers the objects it now
    // overlaps there.
    viewport()->update(objectFootprint(hobj));
}

void TImageV::SetObjBackTo(int hobj, int reference) {
    m_objects.sendToBack(hobj, reference);
    viewport()->update(objectFootprint(hobj));
}

void TImageV::UnSelAllObjects() {
    if (m_objects.unselectAll()) {
        // The whole viewport is repainted because the old selection marks could be anywhere.
        viewport()->update();
        emit selectionChanged();
    }
}

void TImageV::AddSelObject(int hobj) {
    if (m_objects.select(hobj, true)) {
        viewport()->update(objectFootprint(hobj));
        emit selectionChanged();
    }
}

void TImageV::UnSelObject(int hobj) {
    if (m_objects.unselect(hobj)) {
        viewport()->update(objectFootprint(hobj));
        emit selectionChanged();
    }
}

int TImageV::SelObjects(int index) const {
    const QList<int> &selection = m_objects.selection();
    // Out-of-range positions give −1, the same as an invalid handle.
    return index >= 0 && index < selection.size() ? selection[index] : -1;
}

void TImageV::SetAllObjectsHidden(bool hidden) {
    m_allHidden = hidden;
    viewport()->update();
}

void TImageV::CopyObjectsToBack(bool antialias) {
    if (m_bitmap.IsEmpty() || m_allHidden || m_objects.count() == 0)
        return;
    // Objects are painted into the bitmap's colour pixels. They also remain in m_objects, so they
    // will show twice over the image until removed.
    QImage &pixels = m_bitmap.colourImage();
    {
        // The painter is scoped so that it has finished with the pixels before Update rebuilds the
        // display.
        QPainter painter(&pixels);
        painter.setRenderHint(QPainter::Antialiasing, antialias);
        for (int h : m_objects.zOrder()) {
            moheng::paintObject(painter, m_objects.at(h), ObjectMapping{});
        }
    }
    Update();
}

// --- save-all stream ---------------------------------------------------------------------

bool TImageV::SaveToStreamAll(QIODevice *device) const {
    if (!device || !device->isWritable()) {
        m_lastError = QStringLiteral("no stream to write the page to");
        return false;
    }
    QByteArray bytes;
    // The whole page is encoded in memory first, so an encoding failure writes nothing to the
    // device.
    if (!moheng::streamall::encode(m_bitmap, m_objects, bytes, m_lastError))
        return false;
    // A short write counts as failure and reports the device's error text.
    if (device->write(bytes) != bytes.size()) {
        m_lastError = QStringLiteral("writing the page failed: %1").arg(device->errorString());
        return false;
    }
    m_lastError.clear();
    return true;
}

bool TImageV::LoadFromStreamAll(QIODevice *device) {
    moheng::streamall::Content content;
    QString error;
    const bool ok = moheng::streamall::read(device, content, error);
    // Objects are removed even when the read failed, and a failed read leaves an empty bitmap, so
    // the view never mixes old objects with a new page.
    RemoveAllObjects();
    m_bitmap = ok ? content.bitmap : ImageBitmap();
    if (ok)
        m_objects.assign(content.objects, content.zOrder);
    imageReplaced(ok, error);
    return ok;
}

bool TImageV::LoadFromStreamAll(const QByteArray &bytes) {
    // The buffer reads a copy of the bytes and lives until the load returns.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return LoadFromStreamAll(&buffer);
}
