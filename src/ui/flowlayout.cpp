/*
 * Lays items out left to right, wrapping onto new lines, and answers how tall it is at a given
 * width by running the same arrange pass without moving anything. The layout owns its items:
 * m_items holds them in display order and the destructor deletes them. minimumSize is the widest
 * and tallest visible item, sizeHint one line of all of them. setGeometry and heightForWidth both
 * go through arrange, so the height asked for matches the placement made.
 */
#include "ui/flowlayout.h"

#include <QWidget>

FlowLayout::FlowLayout(QWidget *parent, int spacing) : QLayout(parent), m_spacing(spacing)
{ }

FlowLayout::~FlowLayout()
{
    // takeAt removes from the front until the list is empty and returns null, so each owned item
    // is deleted once.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

void FlowLayout::insertWidget(int index, QWidget *widget)
{
    addChildWidget(widget);
    // An index below 0 inserts at the front; one past the end appends.
    m_items.insert(qBound(0, index, int(m_items.size())), new QWidgetItem(widget));
    invalidate();
}

int FlowLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    // QList::value gives null for an index out of range.
    return m_items.value(index);
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    // Marks the layout dirty so the remaining items are arranged again.
    invalidate();
    return m_items.takeAt(index);
}

int FlowLayout::indexOf(const QWidget *widget) const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i]->widget() == widget)
            return i;
    return -1;
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    // Makes the parent ask heightForWidth, so the height grows as narrower widths add lines.
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    // The zero height is never read: arrange uses only the top and the width, and with apply false
    // it measures without placing.
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const
{
    const QMargins m = contentsMargins();
    // The widest single item, on one line: wrapping takes care of the rest.
    int widest = 0, tallest = 0;
    for (const QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        widest = qMax(widest, item->sizeHint().width());
        tallest = qMax(tallest, item->sizeHint().height());
    }
    return QSize(widest + m.left() + m.right(), tallest + m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const
{
    // One line, as wide as all items together, when there is room for it.
    int width = 0, height = 0;
    for (const QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        // Spacing goes only between visible items: widths 50 and 30 with spacing 4 give 84 plus
        // the margins.
        if (width > 0)
            width += m_spacing;
        width += item->sizeHint().width();
        height = qMax(height, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect &rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    // Items of one line share its height and are centred on it. Each item
    // is placed once, where it ends up: a widget moved twice per layout
    // would repaint its window twice, at every new text in the strip.
    QList<std::pair<QLayoutItem *, QRect>> line;
    auto placeLine = [&] {
        if (!apply)
            return;
        for (const auto &[item, g] : line) {
            const int h = qMin(g.height(), lineHeight);
            item->setGeometry(QRect(g.x(), y + (lineHeight - h) / 2, g.width(), h));
        }
    };
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // An item wider than the area is narrowed to it, so it takes a line of its own.
        const int width = qMin(hint.width(), area.width());
        // Wraps only when the line already holds an item, so no line is left empty; right() + 1 is
        // the area's end. With the area at x 0 and 100 wide, an item 40 wide at x 70 would end at
        // 110, so it goes to the next line.
        if (x > area.x() && x + width > area.right() + 1) {
            placeLine();
            line.clear();
            x = area.x();
            y += lineHeight + m_spacing;
            lineHeight = 0;
        }
        line.append({item, QRect(QPoint(x, y), QSize(width, hint.height()))});
        x += width + m_spacing;
        lineHeight = qMax(lineHeight, hint.height());
    }
    // The last line is placed here, since no wrap flushed it.
    placeLine();
    const QMargins m = contentsMargins();
    // Height from the top of rect to the bottom of the last line plus the bottom margin; with no
    // visible items this is just the top and bottom margins.
    return y + lineHeight - rect.y() + m.bottom();
}
