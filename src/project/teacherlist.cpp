/*
 * Lets teacher names be moved by drag and drop within one list or between two lists of this type.
 * dropEvent collects the source's selected rows and the row under the cursor. dropFrom passes both
 * name lists to tizurules::moveEntries and rebuilds the lists from its result.
 */
#include "project/teacherlist.h"

#include "project/tizusettings.h"

#include <QDropEvent>

TeacherListWidget::TeacherListWidget(QWidget *parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragDropMode(QAbstractItemView::DragDrop);
    // The drop moves the entries itself; the view must not remove them again.
    setDefaultDropAction(Qt::CopyAction);
}

QStringList TeacherListWidget::names() const
{
    QStringList result;
    for (int row = 0; row < count(); ++row)
        result.append(item(row)->text());
    return result;
}

void TeacherListWidget::setNames(const QStringList &names)
{
    clear();
    addItems(names);
}

void TeacherListWidget::dropFrom(TeacherListWidget *source, const QList<int> &rows, int dropRow)
{
    // Within one list only that list is rebuilt; between lists the source is rebuilt first,
    // without the moved names.
    const bool same = source == this;
    const moheng::tizurules::ListMove move
        = moheng::tizurules::moveEntries(source->names(), rows, names(), dropRow, same);
    if (!same)
        source->setNames(move.source);
    setNames(move.target);
    // A negative selectRow makes no row current.
    if (move.selectRow >= 0)
        setCurrentRow(move.selectRow);
}

void TeacherListWidget::dropEvent(QDropEvent *event)
{
    auto *source = qobject_cast<TeacherListWidget *>(event->source());
    // Drops that do not come from a list of this type are refused.
    if (!source) {
        event->ignore();
        return;
    }
    QList<int> rows;
    for (const QListWidgetItem *item : source->selectedItems())
        rows.append(source->row(item));
    const QListWidgetItem *onto = itemAt(event->position().toPoint());
    // -1 marks a drop on empty space rather than on an entry.
    dropFrom(source, rows, onto ? row(onto) : -1);
    // Accepting as a copy matches the default drop action set in the constructor.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}
