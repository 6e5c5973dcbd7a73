#pragma once
// The editable grid of the administration windows. A cell that was never
// filled has no item at all, so it stays distinct from a cell holding an
// empty string: the add and save rules of the list windows test for it.
// Editing a never-filled cell and confirming, even with nothing typed, fills it.

#include <QLabel>
#include <QTableWidget>

class EditGrid : public QTableWidget
{
    Q_OBJECT

public:
    explicit EditGrid(const QStringList &captions, QWidget *parent = nullptr);

    bool isFilled(int row, int column) const { return item(row, column) != nullptr; }
    // Null for a never-filled cell.
    QString cellText(int row, int column) const;
    void setCellText(int row, int column, const QString &text);
    // Appends a row of never-filled cells and returns its index.
    int appendRow();
    // Makes the cell current and, with edit, opens its editor.
    void focusCell(int row, int column, bool edit);
    // Removes the current row; false when there is none.
    bool removeFocusedRow();
    // Cells of column can be neither typed into nor opened.
    void setColumnReadOnly(int column);
};

// A footer line under a grid: prefix followed by the grid's row count, kept
// up to date as rows come and go.
class GridFooter : public QLabel
{
    Q_OBJECT

public:
    GridFooter(QTableWidget *grid, const QString &prefix, QWidget *parent = nullptr);

private:
    void refresh();
    QTableWidget *m_grid;
    QString m_prefix;
};
