/*
 * Turns a table's vertical header into a numbered column: showRowNumbers swaps in a
 * RowNumberHeader, which bolds the numbers of selected rows, and hooks a CornerHeading onto the
 * corner button so the heading is painted there.
 */
#include "ui/rownumbers.h"

#include <QAbstractButton>
#include <QEvent>
#include <QItemSelectionModel>
#include <QPainter>
#include <QStyleOptionHeader>
#include <QTableView>

namespace {

// The table's corner button draws an empty header section; this draws the
// same section with the heading in it.
class CornerHeading : public QObject
{
public:
    // Parented to the corner, so the filter is destroyed with the button; the heading is stored as
    // the button's own text, which the paint handler reads back.
    CornerHeading(QAbstractButton *corner, const QString &heading) : QObject(corner), m_corner(corner)
    {
        corner->setText(heading);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_corner || event->type() != QEvent::Paint)
            return false;
        QStyleOptionHeader option;
        option.initFrom(m_corner);
        option.state |= QStyle::State_Raised | QStyle::State_Horizontal;
        option.position = QStyleOptionHeader::OnlyOneSection;
        option.rect = m_corner->rect();
        option.text = m_corner->text();
        option.textAlignment = Qt::AlignCenter;
        QPainter painter(m_corner);
        m_corner->style()->drawControl(QStyle::CE_Header, &option, &painter, m_corner);
        // Returning true swallows the paint event, so the button's own empty drawing never runs.
        return true;
    }

private:
    QAbstractButton *m_corner;
};

} // namespace

RowNumberHeader::RowNumberHeader(QWidget *parent) : QHeaderView(Qt::Vertical, parent)
{
    // Highlighting makes the header repaint its sections when the selection
    // changes; clickable sections select their row as before.
    setHighlightSections(true);
    setSectionsClickable(true);
    setDefaultAlignment(Qt::AlignCenter);
}

void RowNumberHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    // Bold whatever the style does with highlighted sections.
    const QItemSelectionModel *selection = selectionModel();
    // Without a selection model, every number is drawn plain.
    if (selection && selection->rowIntersectsSelection(logicalIndex, rootIndex())) {
        QFont font = painter->font();
        font.setBold(true);
        painter->setFont(font);
    }
    QHeaderView::paintSection(painter, rect, logicalIndex);
}

void showRowNumbers(QTableView *grid, const QString &heading)
{
    // Read before the swap, since the new header starts with its own default section size.
    const int rowHeight = grid->verticalHeader()->defaultSectionSize();
    auto *header = new RowNumberHeader(grid);
    grid->setVerticalHeader(header);
    header->setDefaultSectionSize(rowHeight);
    header->setVisible(true);
    QFont bold = header->font();
    bold.setBold(true);
    // Width of the heading drawn in bold, plus 16 pixels.
    header->setMinimumWidth(QFontMetrics(bold).horizontalAdvance(heading) + 16);
    // Only a direct child button of the grid is taken as the corner; without one, the heading is
    // simply not drawn.
    if (auto *corner = grid->findChild<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly))
        corner->installEventFilter(new CornerHeading(corner, heading));
}
