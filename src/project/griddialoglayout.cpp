/*
 * Stacks the optional top layout, the grid and a row of buttons into a new vertical layout owned
 * by the dialog.
 */
#include "project/griddialoglayout.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

void layOutGridDialog(QDialog *dialog, QLayout *top, QWidget *grid, const QList<QPushButton *> &buttons)
{
    auto *row = new QHBoxLayout;
    // The stretch comes first, so the buttons sit at the right in list order.
    row->addStretch();
    for (QPushButton *button : buttons)
        row->addWidget(button);
    auto *layout = new QVBoxLayout(dialog);
    if (top)
        layout->addLayout(top);
    layout->addWidget(grid);
    layout->addLayout(row);
}
