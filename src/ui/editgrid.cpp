/*
 * Implements the editable grid and its row-count footer on top of QTableWidget. A cell stays
 * without an item until setCellText or a confirmed editor fills it, so cellText gives a null
 * string for it, and appendRow adds whole rows of such cells. A read-only column gets a delegate
 * that opens no editor. The footer listens to the grid model's row insertions, removals and resets
 * and rewrites its label each time.
 */
#include "ui/editgrid.h"

#include <QHeaderView>
#include <QStyledItemDelegate>

namespace {

class NoEditorDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // No editor is created for any of the edit triggers set in the constructor, yet setCellText
    // can still change the cell.
    QWidget *createEditor(QWidget *, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return nullptr;
    }
};

} // namespace

EditGrid::EditGrid(const QStringList &captions, QWidget *parent)
    : QTableWidget(0, int(captions.size()), parent)
{
    setHorizontalHeaderLabels(captions);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
        | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->setDefaultSectionSize(24);
}

QString EditGrid::cellText(int row, int column) const
{
    const QTableWidgetItem *cell = item(row, column);
    return cell ? cell->text() : QString();
}

void EditGrid::setCellText(int row, int column, const QString &text)
{
    // An existing item is reused so only its text changes; only a never-filled cell gets a new
    // item, which the grid then owns.
    if (QTableWidgetItem *cell = item(row, column))
        cell->setText(text);
    else
        setItem(row, column, new QTableWidgetItem(text));
}

int EditGrid::appendRow()
{
    const int row = rowCount();
    insertRow(row);
    return row;
}

void EditGrid::focusCell(int row, int column, bool edit)
{
    setFocus();
    setCurrentCell(row, column);
    if (edit)
        QAbstractItemView::edit(model()->index(row, column));
}

bool EditGrid::removeFocusedRow()
{
    const int row = currentRow();
    // currentRow gives -1 when no cell is current.
    if (row < 0 || row >= rowCount())
        return false;
    removeRow(row);
    return true;
}

void EditGrid::setColumnReadOnly(int column)
{
    setItemDelegateForColumn(column, new NoEditorDelegate(this));
}

GridFooter::GridFooter(QTableWidget *grid, const QString &prefix, QWidget *parent)
    : QLabel(parent), m_grid(grid), m_prefix(prefix)
{
    QAbstractItemModel *model = grid->model();
    connect(model, &QAbstractItemModel::rowsInserted, this, &GridFooter::refresh);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &GridFooter::refresh);
    connect(model, &QAbstractItemModel::modelReset, this, &GridFooter::refresh);
    // Sets the first text, since no signal fires for rows already present: a prefix of "Rows: " on
    // a grid of 3 rows shows "Rows: 3".
    refresh();
}

void GridFooter::refresh()
{
    setText(m_prefix + QString::number(m_grid->rowCount()));
}
