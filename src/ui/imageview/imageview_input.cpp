// Mouse and keyboard of TImageV: panning, selecting, moving and sizing
// objects, drawing new ones, editing text in place, and the signals that let
// the windows act on all of it.
#include "ui/imageview/imageview.h"

#include "ui/imageview/objectpainter.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <cmath>

using moheng::ObjKind;
using moheng::ObjStyleFlag;
using moheng::VectorObject;

namespace {

// hitObject turns this into bitmap pixels as 3 × 100 / zoom. At 200 % that is 1.5 bitmap pixels;
// at 50 % it is 6.
constexpr int HitTolerance = 3; // screen pixels around an object that still hit it
constexpr int MinDrawDrag = 3;  // a shorter drag in a drawing mode is a click, not an object

// Projects p onto the line through a and b and clamps the parameter to 0..1, so the nearest point
// stays on the segment; a zero-length segment measures to a. Example: a=(0,0), b=(10,0), p=(15,3)
// gives t=1.5, clamped to 1, so the nearest point is (10,0) and the distance is about 5.83.
double distanceToSegment(const QPointF &p, const QPointF &a, const QPointF &b) {
    const QPointF ab = b - a;
    const double length2 = QPointF::dotProduct(ab, ab);
    const double t = length2 > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / length2, 0.0, 1.0) : 0.0;
    const QPointF nearest = a + t * ab;
    return std::hypot(p.x() - nearest.x(), p.y() - nearest.y());
}

} // namespace

// Walks the z-order from its last entry back to its first, so the first hit is the object painted
// on top. When objects are hidden nothing can be hit.
int TImageV::hitObject(const QPointF &screen, bool selectableOnly) const {
    if (m_allHidden)
        return -1;
    const QPointF point = toBitmap(screen);
    const double tolerance = HitTolerance * 100.0 / m_zoom;
    const QList<int> &order = m_objects.zOrder();
    for (auto it = order.crbegin(); it != order.crend(); ++it) {
        const VectorObject &o = m_objects.at(*it);
        if (!o.isVisible() || (selectableOnly && !o.style.testFlag(ObjStyleFlag::Selectable)))
            continue;
        if (o.kind == ObjKind::Line) {
            const QPointF a(o.left, o.top);
            const QPointF b(o.left + o.width, o.top + o.height);
            // A line is hit within the tolerance of its segment, or within half its pen width if
            // that is larger, so anywhere on a thick stroke counts. Every other kind is hit inside
            // its rectangle grown by the tolerance on each side.
            if (distanceToSegment(point, a, b) <= std::max(tolerance, o.penWidth / 2.0))
                return *it;
        } else if (QRectF(o.rect()).adjusted(-tolerance, -tolerance, tolerance, tolerance).contains(point)) {
            return *it;
        }
    }
    return -1;
}

int TImageV::FindObjectAt(const QPoint &screenPos) const {
    return hitObject(screenPos, false);
}

// Only selected objects that are visible and sizeable offer grips, and each grip rectangle is
// grown by one screen pixel. *grip is written only when a grip is hit.
int TImageV::hitGrip(const QPoint &screen, int *grip) const {
    if (m_allHidden)
        return -1;
    const QList<int> &selection = m_objects.selection();
    for (auto it = selection.crbegin(); it != selection.crend(); ++it) {
        const VectorObject &o = m_objects.at(*it);
        if (!o.isVisible() || !o.style.testFlag(ObjStyleFlag::Sizeable))
            continue;
        const QList<QRect> grips = gripRects(*it);
        for (int i = 0; i < grips.size(); ++i) {
            if (grips[i].adjusted(-1, -1, 1, 1).contains(screen)) {
                *grip = i;
                return *it;
            }
        }
    }
    return -1;
}

// mouseDown is emitted for every button before anything else, and an open text editor is committed
// before the press is handled.
void TImageV::mousePressEvent(QMouseEvent *event) {
    const QPoint pos = event->position().toPoint();
    emit mouseDown(event->button(), event->modifiers(), pos);
    if (m_editor)
        finishEditing(true);
    if (event->button() != Qt::LeftButton || m_drag != Drag::None)
        return;
    m_pressPos = pos;
    switch (m_mouseMode) {
    case MouseMode::Pan:
        m_drag = Drag::Pan;
        // The scroll position at the press is kept so that dragTo can pan from it by the total
        // movement, instead of adding up each small step.
        m_pressScroll = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
        break;
    case MouseMode::SelectObject: {
        int grip = -1;
        int h = hitGrip(pos, &grip);
        if (h >= 0) {
            m_drag = Drag::Resize;
            m_dragObject = h;
            m_grip = grip;
            // Only the grabbed object is saved; dragTo sizes it from this saved copy.
            m_dragStart = {{h, m_objects.at(h)}};
            break;
        }
        h = hitObject(pos, false);
        if (h < 0) {
            UnSelAllObjects();
            break;
        }
        if (m_objects.at(h).style.testFlag(ObjStyleFlag::Selectable)) {
            // Ctrl adds to the selection; Shift means nothing to objects.
            // Pressing on an object already selected keeps the others, so
            // that they can be dragged together.
            const bool keepOthers = (event->modifiers() & Qt::ControlModifier) || m_objects.isSelected(h);
            // The view is repainted and selectionChanged emitted only when select reports that the
            // selection actually changed.
            if (m_objects.select(h, keepOthers)) {
                viewport()->update();
                emit selectionChanged();
            }
        }
        // objectClick fires for every hit object, including ones that are not selectable.
        emit objectClick(h);
        // The click's receiver may have removed or changed objects.
        if (!m_objects.isSelected(h) || !m_objects.at(h).style.testFlag(ObjStyleFlag::Moveable))
            break;
        // Each selected moveable object is saved as it was at the press, so dragTo sets every
        // position from its start plus the total offset and rounding errors do not build up.
        m_dragStart.clear();
        for (int s : m_objects.selection())
            if (m_objects.at(s).style.testFlag(ObjStyleFlag::Moveable))
                m_dragStart.append({s, m_objects.at(s)});
        m_drag = Drag::Move;
        m_dragObject = h;
        break;
    }
    case MouseMode::PutLine:
    case MouseMode::PutBox:
    case MouseMode::PutText:
        m_drag = Drag::Create;
        // Both ends start at the press point, in bitmap coordinates.
        m_createFrom = m_createTo = toBitmap(pos);
        break;
    case MouseMode::None:
        break;
    }
}

void TImageV::mouseMoveEvent(QMouseEvent *event) {
    const QPoint pos = event->position().toPoint();
    emit mouseMove(event->buttons(), event->modifiers(), pos);
    // Hover is tracked only while no drag is running, and objectOver fires only when the object
    // under the mouse changes.
    if (m_drag == Drag::None) {
        const int h = hitObject(pos, false);
        if (h != m_hover) {
            m_hover = h;
            emit objectOver(h);
        }
        return;
    }
    dragTo(pos);
}

void TImageV::dragTo(const QPoint &pos) {
    const QPoint moved = pos - m_pressPos;
    // This is the total movement since the press, in bitmap pixels. For example, 30 screen pixels
    // at 200 % gives 15, and at 50 % gives 60.
    const int dx = int(std::lround(moved.x() * 100.0 / m_zoom));
    const int dy = int(std::lround(moved.y() * 100.0 / m_zoom));
    switch (m_drag) {
    case Drag::Pan:
        // Dragging the image 20 pixels to the right lowers both scroll values by 20 from their
        // values at the press.
        setScroll(m_pressScroll.x() - moved.x(), m_pressScroll.y() - moved.y());
        return;
    case Drag::Move:
        for (const auto &[h, start] : std::as_const(m_dragStart)) {
            if (VectorObject *o = m_objects.edit(h)) {
                o->left = start.left + dx;
                o->top = start.top + dy;
            }
        }
        break;
    case Drag::Resize: {
        VectorObject *o = m_objects.edit(m_dragObject);
        if (!o || m_dragStart.isEmpty())
            break;
        const VectorObject &start = m_dragStart.first().second;
        if (o->kind == ObjKind::Line) {
            // Grip 0 is the line's start point. Moving left/top by d and width/height by −d keeps
            // the end (left + width) fixed, and the other grip moves only the end.
            if (m_grip == 0) {
                o->left = start.left + dx;
                o->top = start.top + dy;
                o->width = start.width - dx;
                o->height = start.height - dy;
            } else {
                o->width = start.width + dx;
                o->height = start.height + dy;
            }
            break;
        }
        // Grips clockwise from the top-left corner: 0 1 2 / 7 . 3 / 6 5 4.
        const QRect r = start.rect();
        // x1 and y1 are the far edges (left + width, top + height), so each grip moves only the
        // edges it touches.
        int x0 = r.left(), y0 = r.top(), x1 = r.left() + r.width(), y1 = r.top() + r.height();
        if (m_grip == 0 || m_grip == 6 || m_grip == 7)
            x0 += dx;
        if (m_grip == 2 || m_grip == 3 || m_grip == 4)
            x1 += dx;
        if (m_grip == 0 || m_grip == 1 || m_grip == 2)
            y0 += dy;
        if (m_grip == 4 || m_grip == 5 || m_grip == 6)
            y1 += dy;
        // Normalising lets a drag past the opposite edge flip the box, with a size of at least 1.
        // Example: x0=10, x1=50, grip 0 and dx=60 give x0=70, so left becomes 50 and width 20.
        o->left = std::min(x0, x1);
        o->top = std::min(y0, y1);
        o->width = std::max(1, std::abs(x1 - x0));
        o->height = std::max(1, std::abs(y1 - y0));
        break;
    }
    case Drag::Create:
        m_createTo = toBitmap(pos);
        break;
    case Drag::None:
        return;
    }
    viewport()->update();
}

void TImageV::mouseReleaseEvent(QMouseEvent *event) {
    const QPoint pos = event->position().toPoint();
    emit mouseUp(event->button(), event->modifiers(), pos);
    if (event->button() == Qt::LeftButton && m_drag != Drag::None)
        finishDrag(pos);
}

void TImageV::finishDrag(const QPoint &pos) {
    // The release point is applied first, so the final geometry matches where the button came up.
    dragTo(pos);
    const Drag drag = m_drag;
    m_drag = Drag::None;
    if (drag == Drag::Move || drag == Drag::Resize) {
        // The saved copies are taken out before any signal is emitted. objectMoveResize goes only
        // to objects that still exist and differ from their start, so a click without movement
        // emits nothing.
        const auto started = std::exchange(m_dragStart, {});
        for (const auto &[h, start] : started)
            if (m_objects.isHandle(h) && !(m_objects.at(h) == start))
                emit objectMoveResize(h);
        return;
    }
    if (drag != Drag::Create)
        return;
    // This repaint removes the rubber band even when the drag turns out too short to create
    // anything.
    viewport()->update();
    const QPoint moved = pos - m_pressPos;
    // The distance is checked in screen pixels: a drag under 3 on both axes is treated as a click
    // and adds no object.
    if (std::abs(moved.x()) < MinDrawDrag && std::abs(moved.y()) < MinDrawDrag)
        return;
    // The template object with handle −1 is filled in and then added by AddNewObject. A line keeps
    // its signed width and height so its direction is preserved, while boxes and texts are
    // normalised to a positive size of at least 1.
    VectorObject *next = m_objects.edit(-1);
    next->kind = m_mouseMode == MouseMode::PutLine   ? ObjKind::Line
                 : m_mouseMode == MouseMode::PutText ? ObjKind::Text
                                                     : ObjKind::Box;
    const int x0 = int(std::lround(m_createFrom.x())), y0 = int(std::lround(m_createFrom.y()));
    const int x1 = int(std::lround(m_createTo.x())), y1 = int(std::lround(m_createTo.y()));
    if (next->kind == ObjKind::Line) {
        next->left = x0;
        next->top = y0;
        next->width = x1 - x0;
        next->height = y1 - y0;
    } else {
        next->left = std::min(x0, x1);
        next->top = std::min(y0, y1);
        next->width = std::max(1, std::abs(x1 - x0));
        next->height = std::max(1, std::abs(y1 - y0));
    }
    const int h = AddNewObject();
    // The new object becomes the only selected one.
    m_objects.select(h, false);
    emit selectionChanged();
    emit newObject(h);
}

void TImageV::mouseDoubleClickEvent(QMouseEvent *event) {
    // The second press of a double click is a press as well.
    mousePressEvent(event);
    const int h = hitObject(event->position(), false);
    if (h < 0)
        return;
    // The press above may have started a move; a receiver that opens a modal
    // window takes the release, and the view must not go on dragging after it.
    m_drag = Drag::None;
    m_dragStart.clear();
    emit objectDblClick(h);
    // Only a left double click on an editable text object that still has a handle after
    // objectDblClick opens the in-place editor.
    const VectorObject &o = m_objects.at(h);
    if (event->button() == Qt::LeftButton && m_objects.isHandle(h) && o.kind == ObjKind::Text &&
        o.textEditable) {
        m_drag = Drag::None;
        startEditing(h);
    }
}

bool TImageV::viewportEvent(QEvent *event) {
    // When the mouse leaves the viewport the hover is cleared, since no move event would report
    // it.
    if (event->type() == QEvent::Leave && m_hover != -1) {
        m_hover = -1;
        emit objectOver(-1);
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void TImageV::keyPressEvent(QKeyEvent *event) {
    emit keyDown(event->key(), event->modifiers());
    // keyDown is always emitted first; then virtualKey is emitted when the key has no text, and
    // keyPress otherwise.
    if (event->text().isEmpty())
        emit virtualKey(event->key(), event->modifiers());
    else
        emit keyPress(event->text());
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        QAbstractScrollArea::keyPressEvent(event); // one line of scrolling
        break;
    default:
        // Ignored keys travel on to the parent widget.
        event->ignore();
        break;
    }
}

void TImageV::startEditing(int hobj) {
    // Any earlier edit is committed first, so only one editor exists at a time.
    finishEditing(true);
    const VectorObject &o = m_objects.at(hobj);
    const double scale = m_zoom / 100.0;
    // The editor covers the object's rectangle as mapped at the current zoom, and its font is
    // scaled the same way, so the text keeps its painted size.
    const QRectF area = moheng::ObjectMapping{scale, QPointF(imageOffset())}.map(QRectF(o.rect()));
    auto *editor = new QPlainTextEdit(viewport());
    editor->setFrameStyle(QFrame::NoFrame);
    editor->setFont(moheng::objectFont(o, scale));
    QPalette colours = editor->palette();
    colours.setColor(QPalette::Text, o.penColor);
    editor->setPalette(colours);
    editor->setPlainText(o.text);
    editor->setGeometry(area.toAlignedRect());
    // The filter sends focus-out, Escape and Ctrl+Enter on the editor to finishEditing.
    editor->installEventFilter(this);
    m_editObject = hobj;
    m_editor = editor;
    editor->show();
    editor->setFocus();
    editor->selectAll();
    viewport()->update();
}

void TImageV::finishEditing(bool keep) {
    QPlainTextEdit *editor = m_editor;
    if (!editor)
        return;
    // m_editor is cleared and the filter removed before hiding the editor. Hiding a focused editor
    // sends FocusOut, and eventFilter must not enter finishEditing a second time.
    m_editor = nullptr;
    const int h = std::exchange(m_editObject, -1);
    const QString text = editor->toPlainText();
    editor->removeEventFilter(this);
    editor->hide();
    // deleteLater is used because this can run from inside the editor's own event handling.
    editor->deleteLater();
    if (keep && m_objects.isHandle(h))
        SetObjText(h, text);
    viewport()->update();
    setFocus();
}

bool TImageV::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_editor) {
        // Losing focus commits the edit. Escape discards it and Ctrl+Enter commits it, and both
        // are consumed; a plain Enter reaches the editor and inserts a new line.
        if (event->type() == QEvent::FocusOut) {
            finishEditing(true);
        } else if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Escape) {
                finishEditing(false);
                return true;
            }
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                (key->modifiers() & Qt::ControlModifier)) {
                finishEditing(true);
                return true;
            }
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}
