#pragma once
// Vector objects drawn over the image: lines, boxes and text boxes, kept in
// bitmap coordinates. A handle is the object's position in the list (in the
// order of adding; removing an object renumbers those after it). Painting
// order is kept apart from handles, so bringing an object to the front does
// not change which handle names it. Handle -1 names the object that will be
// added next: its properties are the template of the next AddNewObject (or
// object drawn with the mouse) and return to the defaults afterwards.

#include <QByteArray>
#include <QColor>
#include <QFlags>
#include <QList>
#include <QRect>
#include <QString>

namespace moheng {

enum class ObjKind : quint8 { Line = 0, Box = 1, Text = 2 };

// Shape of the frame around a text box, drawn with the object's pen.
enum class LabelBorder : quint8 { None = 0, Rectangle = 1, RoundRect = 2 };

enum class TextAlign : quint8 { Left = 0, Center = 1, Right = 2, Justify = 3 };

enum class ObjStyleFlag : quint8 { Selectable = 1, Moveable = 2, Sizeable = 4, Visible = 8 };
Q_DECLARE_FLAGS(ObjStyle, ObjStyleFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(ObjStyle)

constexpr ObjStyle AllObjStyles = ObjStyle(ObjStyleFlag::Selectable) | ObjStyleFlag::Moveable |
                                  ObjStyleFlag::Sizeable | ObjStyleFlag::Visible;

struct VectorObject {
    ObjKind kind = ObjKind::Box;
    // A line runs from (left, top) to (left + width, top + height); width and
    // height may be negative for it. Boxes and text boxes keep them positive.
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    QColor penColor = Qt::black; // also the colour of the text
    Qt::PenStyle penStyle = Qt::SolidLine;
    int penWidth = 1; // bitmap pixels
    QColor brushColor = Qt::white;
    Qt::BrushStyle brushStyle = Qt::NoBrush;
    bool boxHighlight = false; // fill laid over the image like a marker pen
    LabelBorder labelBorder = LabelBorder::Rectangle;
    QString text;
    QString fontName;    // empty: the application's font
    int fontHeight = 40; // bitmap pixels
    bool fontBold = false;
    TextAlign textAlign = TextAlign::Left;
    bool textAutoSize = false; // the box follows the size of its text
    bool textEditable = false; // double-click edits the text in place
    QString name;
    ObjStyle style = AllObjStyles;
    QByteArray userData;

    bool operator==(const VectorObject &) const = default;

    bool isVisible() const { return style.testFlag(ObjStyleFlag::Visible); }
    // The area covered, normalised (for a line: its bounding box).
    QRect rect() const;
};

class VectorObjectList {
public:
    int count() const { return int(m_objects.size()); }
    bool isHandle(int handle) const { return handle >= 0 && handle < count(); }

    // handle -1 gives the next object; an unknown handle a default object.
    const VectorObject &at(int handle) const;
    // nullptr for an unknown handle.
    VectorObject *edit(int handle);

    // Adds the next object (and resets it) and returns its handle.
    int add();
    int add(const VectorObject &object);
    void remove(int handle);
    void clear();
    // Replaces everything, painting order included; false (nothing changed)
    // when zOrder is not a permutation of the handles.
    bool assign(const QList<VectorObject> &objects, const QList<int> &zOrder);

    int findByName(const QString &name) const;
    const QList<VectorObject> &objects() const { return m_objects; }
    // Handles from back to front.
    const QList<int> &zOrder() const { return m_zOrder; }
    // Puts handle just in front of reference (the very front for -1).
    void bringToFront(int handle, int reference = -1);
    // Puts handle just behind reference (the very back for -1).
    void sendToBack(int handle, int reference = -1);

    const QList<int> &selection() const { return m_selection; }
    bool isSelected(int handle) const { return m_selection.contains(handle); }
    bool select(int handle, bool keepOthers);
    bool unselect(int handle);
    bool unselectAll();

    static const VectorObject &defaults();

private:
    QList<VectorObject> m_objects;
    QList<int> m_zOrder;
    QList<int> m_selection;
    VectorObject m_next;
};

} // namespace moheng
