/*
 * Builds the shared list-window column: layOutListColumn makes the buttons and stacks bar, grid
 * and footer in a new vertical layout, and layOutListWindow installs that column as a window's
 * whole layout.
 */
#include "ui/listwindowlayout.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

ListButtons layOutListColumn(QDialog *window, QWidget *owner, QWidget *grid, QWidget *footer)
{
    ListButtons buttons{new QPushButton(QStringLiteral("新增"), owner),
        new QPushButton(QStringLiteral("删除"), owner), new QPushButton(QStringLiteral("保存"), owner),
        new QVBoxLayout};
    // 退出 is wired here to window's reject, so it closes the dialog even when owner is one of its
    // pages; the other three buttons are left unconnected.
    auto *quit = new QPushButton(QStringLiteral("退出"), owner);
    QObject::connect(quit, &QPushButton::clicked, window, &QDialog::reject);

    auto *bar = new QHBoxLayout;
    bar->addWidget(buttons.add);
    bar->addWidget(buttons.remove);
    bar->addWidget(buttons.save);
    bar->addStretch();
    bar->addWidget(quit);
    buttons.column->addLayout(bar);
    buttons.column->addWidget(grid);
    buttons.column->addWidget(footer);
    return buttons;
}

ListButtons layOutListWindow(QDialog *window, QWidget *grid, QWidget *footer)
{
    const ListButtons buttons = layOutListColumn(window, window, grid, footer);
    window->setLayout(buttons.column);
    return buttons;
}
