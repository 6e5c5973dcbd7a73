#pragma once
// Draws vector objects: on the view (zoomed and scrolled), into the bitmap
// (CopyObjectsToBack) and on a printed page. Everything an object measures is
// in bitmap pixels, so line widths and text grow and shrink with the zoom.

#include "image/vectorobject.h"

#include <QFont>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace moheng {

// target = bitmap * scale + offset
struct ObjectMapping {
    double scale = 1.0;
    QPointF offset;

    QPointF map(const QPointF &p) const { return p * scale + offset; }
    QRectF map(const QRectF &r) const { return QRectF(map(r.topLeft()), r.size() * scale); }
};

QFont objectFont(const VectorObject &object, double scale = 1.0);
// Space between a text box's edge and its text, in bitmap pixels.
int textMargin(const VectorObject &object);
// Size a text box needs to show its text on one line per paragraph.
QSize textBoxSize(const VectorObject &object);
void paintObject(QPainter &painter, const VectorObject &object, const ObjectMapping &mapping);

} // namespace moheng
