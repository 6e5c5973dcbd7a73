/*
 * A tree that accepts drags only from widgets listed in m_sources. It never lets the view move or
 * copy the dropped items itself, and hands the item under the drop point, which may be null, to
 * onDrop.
 */
#include "scores/droptree.h"

#include <QDropEvent>

DropTree::DropTree(QWidget *parent) : QTreeWidget(parent)
{
    setAcceptDrops(true);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
}

bool DropTree::accepts(QDropEvent *event) const
{
    // A drag from outside the application has no source widget. It is refused unless a null source
    // is listed.
    return m_sources.contains(qobject_cast<QWidget *>(event->source()));
}

void DropTree::dragEnterEvent(QDragEnterEvent *event)
{
    if (accepts(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void DropTree::dragMoveEvent(QDragMoveEvent *event)
{
    if (accepts(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void DropTree::dropEvent(QDropEvent *event)
{
    if (!accepts(event)) {
        event->ignore();
        return;
    }
    // The items are never moved by the view: the window's rule decides.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    if (onDrop)
        onDrop(itemAt(event->position().toPoint()));
}
