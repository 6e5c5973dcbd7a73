#pragma once
// TImageV shows one bitmap (an answer region or a sheet) with vector objects
// over it: zoom, centring, scroll bars, panning, object selection, moving and
// sizing, and drawing new lines and text boxes with the mouse.
//
// Coordinates: "bitmap" coordinates are pixels of the image; "screen"
// coordinates are pixels of the viewport. Objects live in bitmap coordinates.
// ViewX/ViewY are the bitmap pixel at the viewport's top-left corner while the
// image is scrolled (0 on an axis where the image is smaller than the view and
// centred).
//
// Painting: a bilevel bitmap at 100 % or less is painted straight into the
// window's surface; other bitmaps are turned into an RGB32 display image once
// per zoom (a shrunk copy up to 100 %, a 1:1 copy above, scaled while
// painting), so a repaint or a scroll only copies pixels. A new image of the
// same size and place repaints only the rows where the old or the new one
// has ink, and an object only where it was and is: the rest of the window
// keeps its pixels.
//
// Failures (a damaged file, a stream that is not ours) return false with the
// reason in lastError(); a failed load leaves the view empty rather than
// showing the previous image as if it were the new one.

#include "image/imagebitmap.h"
#include "image/vectorobject.h"
#include "ui/imageview/displayimage.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QPointer>

class QPainter;
class QPlainTextEdit;
class QPrinter;

class TImageV : public QAbstractScrollArea {
    Q_OBJECT

public:
    enum class MouseMode { None, Pan, SelectObject, PutLine, PutBox, PutText };
    Q_ENUM(MouseMode)
    enum class ViewChangeKind { Scroll, Zoom };
    Q_ENUM(ViewChangeKind)

    static constexpr double MinZoom = 0.5;
    static constexpr double MaxZoom = 3200.0;

    explicit TImageV(QWidget *parent = nullptr);
    ~TImageV() override;

    QString lastError() const { return m_lastError; }

    // --- image ----------------------------------------------------------
    bool LoadFromStreamTIFF(QIODevice *device, int page = 0);
    bool LoadFromStreamTIFF(const QByteArray &bytes, int page = 0);
    bool LoadFromStreamJpeg(QIODevice *device);
    bool LoadFromStreamJpeg(const QByteArray &bytes);
    bool SaveToStreamTIFF(QIODevice *device,
                          moheng::TiffCompression compression = moheng::TiffCompression::Group4) const;
    bool SaveToStreamJpeg(QIODevice *device, int quality = 80) const;
    bool SaveToFileJpeg(const QString &fileName, int quality = 80) const;
    // Empties the image; the objects stay.
    void Blank();
    bool IsEmpty() const { return m_bitmap.IsEmpty(); }
    const moheng::ImageBitmap &bitmap() const { return m_bitmap; }
    // For changing pixels in place; call Update() afterwards.
    moheng::ImageBitmap &bitmap() { return m_bitmap; }
    // Replaces the image as a load does.
    void setBitmap(const moheng::ImageBitmap &bitmap);
    // Repaints after the bitmap was changed through bitmap().
    void Update();
    bool Rotate(int degrees);
    void ConvertTo24Bit();
    void Fill(const QColor &colour);
    // Pixels whose red, green and blue each lie between those of from and to
    // are drawn in the background colour; kept for every later image.
    void SetTransparentColors(const QColor &from, const QColor &to);
    void clearTransparentColors();
    QColor background() const { return QColor(m_style.background); }
    void setBackground(const QColor &colour);

    // --- zoom and scrolling ------------------------------------------------
    double Zoom() const { return m_zoom; }
    // Keeps the bitmap pixel at the top-left corner where it can.
    void SetZoom(double percent);
    // Zooms so that the whole image is visible, and scrolls to the origin.
    void Fit();
    // Fit on every load and resize.
    bool autoFit() const { return m_autoFit; }
    void setAutoFit(bool on);
    // Area average when shrinking, linear when enlarging; off: nearest pixel.
    bool smoothZoom() const { return m_style.smooth; }
    void setSmoothZoom(bool on);
    int ViewX() const;
    int ViewY() const;
    void SetViewX(int x);
    void SetViewY(int y);
    void SetViewXY(int x, int y);
    // Size of the view that shows the whole image at 100 % without scroll bars.
    int GetIdealComponentWidth() const;
    int GetIdealComponentHeight() const;
    int XScr2Bmp(int x) const;
    int YScr2Bmp(int y) const;
    int XBmp2Scr(int x) const;
    int YBmp2Scr(int y) const;
    // Where the image is drawn in the viewport.
    QRect imageScreenRect() const;

    MouseMode mouseMode() const { return m_mouseMode; }
    void setMouseMode(MouseMode mode);

    // --- vector objects ------------------------------------------------------
    // Adds an object with the properties set on handle -1, which then return
    // to the defaults. Returns the new handle.
    int AddNewObject();
    // The same, with kind, rectangle and pen colour given here.
    int AddNewObject(moheng::ObjKind kind, const QRect &rect, const QColor &penColor);
    void RemoveObject(int hobj);
    void RemoveAllObjects();
    // The first object with this Name, -1 when there is none.
    int GetObjFromName(const QString &name) const;
    // The handle of the index-th object (-1 when out of range).
    int GetObjFromIndex(int index) const;
    int ObjectsCount() const { return m_objects.count(); }
    // Every object, by handle (for rules that look at the whole page).
    const QList<moheng::VectorObject> &Objects() const { return m_objects.objects(); }
    QList<int> SelectedObjects() const { return m_objects.selection(); }
    QRect GetObjRect(int hobj) const;
    void SetObjRect(int hobj, const QRect &rect);
    // Painting order: just in front of (behind) reference, or the very front
    // (back) for -1. Handles do not change.
    void SetObjFrontOf(int hobj, int reference = -1);
    void SetObjBackTo(int hobj, int reference = -1);
    QList<int> zOrder() const { return m_objects.zOrder(); }
    void UnSelAllObjects();
    void AddSelObject(int hobj);
    void UnSelObject(int hobj);
    int SelObjectsCount() const { return int(m_objects.selection().size()); }
    int SelObjects(int index) const;
    bool IsSelObject(int hobj) const { return m_objects.isSelected(hobj); }
    void SetAllObjectsHidden(bool hidden);
    bool AllObjectsHidden() const { return m_allHidden; }
    // Paints the visible objects into the bitmap (making it 24-bit); the
    // objects stay.
    void CopyObjectsToBack(bool antialias = true);
    // The front-most visible object under a viewport point, -1 when none.
    int FindObjectAt(const QPoint &screenPos) const;
    bool IsEditingText() const { return !m_editor.isNull(); }

    // Image and every object with its user data; see streamall.h for the format.
    bool SaveToStreamAll(QIODevice *device) const;
    // Replaces image and objects. On failure the view is left empty.
    bool LoadFromStreamAll(QIODevice *device);
    bool LoadFromStreamAll(const QByteArray &bytes);

    // Object properties; handle -1 is the next object to be added. Unknown
    // handles read as defaults and ignore writes.
    const moheng::VectorObject &Obj(int hobj) const { return m_objects.at(hobj); }
    void SetObj(int hobj, const moheng::VectorObject &object);
    moheng::ObjKind ObjKind(int h) const { return Obj(h).kind; }
    void SetObjKind(int h, moheng::ObjKind v) { setProp(h, &moheng::VectorObject::kind, v); }
    int ObjLeft(int h) const { return Obj(h).left; }
    void SetObjLeft(int h, int v) { setProp(h, &moheng::VectorObject::left, v); }
    int ObjTop(int h) const { return Obj(h).top; }
    void SetObjTop(int h, int v) { setProp(h, &moheng::VectorObject::top, v); }
    int ObjWidth(int h) const { return Obj(h).width; }
    void SetObjWidth(int h, int v) { setProp(h, &moheng::VectorObject::width, v); }
    int ObjHeight(int h) const { return Obj(h).height; }
    void SetObjHeight(int h, int v) { setProp(h, &moheng::VectorObject::height, v); }
    QColor ObjPenColor(int h) const { return Obj(h).penColor; }
    void SetObjPenColor(int h, const QColor &v) { setProp(h, &moheng::VectorObject::penColor, v); }
    Qt::PenStyle ObjPenStyle(int h) const { return Obj(h).penStyle; }
    void SetObjPenStyle(int h, Qt::PenStyle v) { setProp(h, &moheng::VectorObject::penStyle, v); }
    int ObjPenWidth(int h) const { return Obj(h).penWidth; }
    void SetObjPenWidth(int h, int v) { setProp(h, &moheng::VectorObject::penWidth, qMax(0, v)); }
    QColor ObjBrushColor(int h) const { return Obj(h).brushColor; }
    void SetObjBrushColor(int h, const QColor &v) { setProp(h, &moheng::VectorObject::brushColor, v); }
    Qt::BrushStyle ObjBrushStyle(int h) const { return Obj(h).brushStyle; }
    void SetObjBrushStyle(int h, Qt::BrushStyle v) { setProp(h, &moheng::VectorObject::brushStyle, v); }
    bool ObjBoxHighlight(int h) const { return Obj(h).boxHighlight; }
    void SetObjBoxHighlight(int h, bool v) { setProp(h, &moheng::VectorObject::boxHighlight, v); }
    moheng::LabelBorder ObjLabelBorder(int h) const { return Obj(h).labelBorder; }
    void SetObjLabelBorder(int h, moheng::LabelBorder v) {
        setProp(h, &moheng::VectorObject::labelBorder, v);
    }
    QString ObjText(int h) const { return Obj(h).text; }
    void SetObjText(int h, const QString &v) { setProp(h, &moheng::VectorObject::text, v); }
    QString ObjFontName(int h) const { return Obj(h).fontName; }
    void SetObjFontName(int h, const QString &v) { setProp(h, &moheng::VectorObject::fontName, v); }
    int ObjFontHeight(int h) const { return Obj(h).fontHeight; }
    void SetObjFontHeight(int h, int v) { setProp(h, &moheng::VectorObject::fontHeight, qMax(1, v)); }
    bool ObjFontBold(int h) const { return Obj(h).fontBold; }
    void SetObjFontBold(int h, bool v) { setProp(h, &moheng::VectorObject::fontBold, v); }
    moheng::TextAlign ObjTextAlign(int h) const { return Obj(h).textAlign; }
    void SetObjTextAlign(int h, moheng::TextAlign v) { setProp(h, &moheng::VectorObject::textAlign, v); }
    bool ObjTextAutoSize(int h) const { return Obj(h).textAutoSize; }
    void SetObjTextAutoSize(int h, bool v) { setProp(h, &moheng::VectorObject::textAutoSize, v); }
    bool ObjTextEditable(int h) const { return Obj(h).textEditable; }
    void SetObjTextEditable(int h, bool v) { setProp(h, &moheng::VectorObject::textEditable, v); }
    QString ObjName(int h) const { return Obj(h).name; }
    void SetObjName(int h, const QString &v) { setProp(h, &moheng::VectorObject::name, v); }
    moheng::ObjStyle ObjStyle(int h) const { return Obj(h).style; }
    void SetObjStyle(int h, moheng::ObjStyle v) { setProp(h, &moheng::VectorObject::style, v); }
    QByteArray ObjUserData(int h) const { return Obj(h).userData; }
    void SetObjUserData(int h, const QByteArray &v) { setProp(h, &moheng::VectorObject::userData, v); }

    // --- printing --------------------------------------------------------------
    // Shows the image with its objects in a print preview; true when printed.
    bool DoPrintPreviewDialog();
    // Draws image and objects scaled to fit page, centred (what is printed).
    void paintPage(QPainter &painter, const QRect &page) const;

signals:
    void objectOver(int hobj); // the object under the mouse changed (-1: none)
    void objectClick(int hobj);
    void objectDblClick(int hobj);
    void objectMoveResize(int hobj); // after the user moved or sized it
    void newObject(int hobj);        // after the user drew it
    void selectionChanged();
    void viewChange(TImageV::ViewChangeKind change);
    void virtualKey(int key, Qt::KeyboardModifiers modifiers); // keys without text
    void keyDown(int key, Qt::KeyboardModifiers modifiers);    // every key
    void keyPress(const QString &text);                        // keys with text
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint &pos);
    void mouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, const QPoint &pos);
    void mouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint &pos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Drag { None, Pan, Move, Resize, Create };

    template <typename T, typename V> void setProp(int h, T moheng::VectorObject::*member, const V &value) {
        moheng::VectorObject *object = m_objects.edit(h);
        if (!object || object->*member == T(value))
            return;
        const QRect before = objectFootprint(h);
        object->*member = T(value);
        objectEdited(h, before);
    }
    // After an object changed: repaints where it was (before) and where it is.
    void objectEdited(int h, const QRect &before = QRect());
    // Where painting the object (and its selection) may touch the viewport.
    QRect objectFootprint(int h) const;
    void imageReplaced(bool ok, const QString &error);
    void invalidateDisplay();
    QSize displaySize() const;
    QPoint imageOffset() const;
    QPointF toBitmap(const QPointF &screen) const;
    void updateScrollBars();
    void setScroll(int x, int y);
    const QImage &displayImage();
    bool paintDirect(QPainter &painter, QPoint offset, const QRect &part);
    // What decides the pixels around and under the image on screen: with
    // all of it the same, a new image changes the screen only where either
    // image has ink.
    struct ScreenLayout {
        QRect image;
        double zoom = 0;
        QSize port;
        moheng::DisplayStyle style;
        bool operator==(const ScreenLayout &) const = default;
    };
    ScreenLayout screenLayout() const;
    QRegion inkOnScreen();
    void repaintImage();
    void notePainted(const QRegion &painted);
    void paintSelection(QPainter &painter) const;
    int hitObject(const QPointF &screen, bool selectableOnly) const;
    int hitGrip(const QPoint &screen, int *grip) const;
    QList<QRect> gripRects(int hobj) const;
    void finishDrag(const QPoint &pos);
    void dragTo(const QPoint &pos);
    void startEditing(int hobj);
    void finishEditing(bool keep);

    moheng::ImageBitmap m_bitmap;
    moheng::VectorObjectList m_objects;
    moheng::DisplayStyle m_style;
    mutable QString m_lastError;
    double m_zoom = 100.0;
    bool m_autoFit = false;
    bool m_allHidden = false;
    bool m_zooming = false;
    MouseMode m_mouseMode = MouseMode::SelectObject;

    quint64 m_generation = 0;
    QImage m_display;
    quint64 m_displayGeneration = ~quint64(0);
    moheng::DisplayStyle m_displayStyle;
    moheng::DirectPainter m_direct;
    // The ink of the bitmap at the display size (display pixels), kept per generation.
    QRegion m_ink;
    quint64 m_inkGeneration = ~quint64(0);
    QSize m_inkSize;
    // What the last paints left on screen: the layout, and where the image
    // may differ from plain paper (viewport pixels). Objects are repainted
    // where they change, on their own.
    bool m_shownKnown = false;
    ScreenLayout m_shownLayout;
    QRegion m_shownInk;
    QRegion m_requested; // asked for by new images since the last paint

    Drag m_drag = Drag::None;
    QPoint m_pressPos;
    QPoint m_pressScroll;
    int m_dragObject = -1;
    int m_grip = -1;
    QList<QPair<int, moheng::VectorObject>> m_dragStart;
    QPointF m_createFrom;
    QPointF m_createTo;
    int m_hover = -1;
    QPointer<QPlainTextEdit> m_editor;
    int m_editObject = -1;
};
