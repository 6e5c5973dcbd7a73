#pragma once
// A tree that takes drops from chosen widgets and hands them to the window's
// rule instead of moving items itself: what a drop does (which checked
// entries go where) is decided by the window's model, not by the view.

#include <QTreeWidget>

#include <functional>

class DropTree : public QTreeWidget
{
    Q_OBJECT

public:
    explicit DropTree(QWidget *parent = nullptr);
    // Drops from these widgets are taken; the item under the drop point
    // (null on empty space) goes to onDrop.
    void acceptDropsFrom(QList<QWidget *> sources) { m_sources = std::move(sources); }
    std::function<void(QTreeWidgetItem *)> onDrop;

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool accepts(QDropEvent *event) const;
    QList<QWidget *> m_sources;
};
