#pragma once
// The row indicator column of a grid shown as a numbered column: the corner
// above it carries a heading (the account window's "序号"), rows are numbered
// from 1, and the number of every selected row is drawn in bold so the chosen
// account stands out on a page of a hundred.

#include <QHeaderView>

class QTableView;

class RowNumberHeader : public QHeaderView
{
    Q_OBJECT

public:
    explicit RowNumberHeader(QWidget *parent = nullptr);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
};

// Puts a RowNumberHeader on grid (keeping the row height) and heading in the
// corner above it, widening the column so the heading fits.
void showRowNumbers(QTableView *grid, const QString &heading);
