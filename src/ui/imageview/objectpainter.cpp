/*
 * Draws vector objects with QPainter and measures their text. paintObject maps an object's bitmap
 * rectangle through an ObjectMapping, then fills it, frames it and wraps its text inside a margin,
 * while a line is drawn on its own as a single stroke. objectFont and textMargin are used both
 * when painting and by textBoxSize, so a text box sized from textBoxSize is laid out with the same
 * font and margin that paintObject draws with.
 */
#include "ui/imageview/objectpainter.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPen>

#include <cmath>

namespace moheng {
namespace {

// Only the horizontal alignment is chosen here; paintObject adds top alignment and word wrap. Left
// and any value not listed both give Qt::AlignLeft.
int alignmentFlags(TextAlign align) {
    switch (align) {
    case TextAlign::Center:
        return Qt::AlignHCenter;
    case TextAlign::Right:
        return Qt::AlignRight;
    case TextAlign::Justify:
        return Qt::AlignJustify;
    case TextAlign::Left:
        break;
    }
    return Qt::AlignLeft;
}

// Boxes are framed whenever they have a pen; other kinds are framed only when they also have a
// label border. Lines never reach this test in paintObject because they return early.
bool hasFrame(const VectorObject &object) {
    return object.penStyle != Qt::NoPen &&
           (object.kind == ObjKind::Box || object.labelBorder != LabelBorder::None);
}

} // namespace

QFont objectFont(const VectorObject &object, double scale) {
    QFont font = object.fontName.isEmpty() ? QGuiApplication::font() : QFont(object.fontName);
    // The pixel size is rounded and kept at least 1. For example, fontHeight 10 at scale 0.04
    // gives 0.4, which rounds to 0 and becomes 1.
    font.setPixelSize(std::max(1, int(std::lround(object.fontHeight * scale))));
    font.setBold(object.fontBold);
    return font;
}

int textMargin(const VectorObject &object) {
    // The margin is the pen width (at least 1) when the object has a frame, plus 2 pixels. A box
    // with pen width 3 gets 5; an unframed text gets 2.
    return (hasFrame(object) ? std::max(object.penWidth, 1) : 0) + 2;
}

QSize textBoxSize(const VectorObject &object) {
    const QFontMetrics metrics(objectFont(object));
    // The huge rectangle keeps the layout from being squeezed, and without a wrap flag each line
    // is measured at its natural width. Empty text is measured as one space so the box still gets
    // one line's height.
    const QRect bounds = metrics.boundingRect(QRect(0, 0, 1 << 20, 1 << 20), Qt::AlignLeft | Qt::AlignTop,
                                              object.text.isEmpty() ? QStringLiteral(" ") : object.text);
    const int margin = textMargin(object);
    return QSize(bounds.width() + 2 * margin, bounds.height() + 2 * margin);
}

void paintObject(QPainter &painter, const VectorObject &object, const ObjectMapping &mapping) {
    if (!object.isVisible())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    QPen pen(Qt::NoPen);
    if (object.penStyle != Qt::NoPen) {
        // The pen width follows the zoom but never drops below 1 device pixel, so thin strokes
        // stay visible when zoomed out. Miter joins keep box corners square.
        pen = QPen(object.penColor, std::max(1.0, object.penWidth * mapping.scale), object.penStyle);
        pen.setJoinStyle(Qt::MiterJoin);
    }

    if (object.kind == ObjKind::Line) {
        painter.setPen(pen);
        painter.drawLine(mapping.map(QPointF(object.left, object.top)),
                         mapping.map(QPointF(object.left + object.width, object.top + object.height)));
        painter.restore();
        return;
    }

    const QRectF area = mapping.map(QRectF(object.rect()));
    if (object.boxHighlight) {
        // Multiply keeps the ink under the highlight readable.
        painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        painter.fillRect(area, object.brushColor);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else if (object.brushStyle != Qt::NoBrush) {
        painter.fillRect(area, QBrush(object.brushColor, object.brushStyle));
    }
    if (hasFrame(object)) {
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        if (object.kind == ObjKind::Text && object.labelBorder == LabelBorder::RoundRect) {
            // The corner radius is 20 % of the shorter side of the mapped rectangle.
            const double radius = std::min(area.width(), area.height()) * 0.2;
            painter.drawRoundedRect(area, radius, radius);
        } else {
            painter.drawRect(area);
        }
    }
    if (object.kind == ObjKind::Text && !object.text.isEmpty()) {
        // The margin is given in bitmap pixels, so it is scaled like the rectangle before the text
        // area is shrunk by it.
        const double margin = textMargin(object) * mapping.scale;
        painter.setFont(objectFont(object, mapping.scale));
        painter.setPen(object.penColor);
        painter.drawText(area.adjusted(margin, margin, -margin, -margin),
                         Qt::TextWordWrap | Qt::AlignTop | alignmentFlags(object.textAlign), object.text);
    }
    painter.restore();
}

} // namespace moheng
