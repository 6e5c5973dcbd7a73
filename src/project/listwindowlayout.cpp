/*
 * Creates the 新增, 删除, 保存 and 退出 buttons as children of the window and wires 退出 to reject. It then
 * stacks the button bar, the grid and the footer; the other three buttons are returned
 * unconnected.
 */
#include "project/listwindowlayout.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

ListButtons layOutListWindow(QDialog *window, QWidget *grid, QWidget *footer)
{
    ListButtons buttons{new QPushButton(QStringLiteral("新增"), window),
                        new QPushButton(QStringLiteral("删除"), window),
                        new QPushButton(QStringLiteral("保存"), window)};
    auto *quit = new QPushButton(QStringLiteral("退出"), window);
    QObject::connect(quit, &QPushButton::clicked, window, &QDialog::reject);

    auto *bar = new QHBoxLayout;
    bar->addWidget(buttons.add);
    bar->addWidget(buttons.remove);
    bar->addWidget(buttons.save);
    // The stretch pushes 退出 to the far right, away from the three editing buttons.
    bar->addStretch();
    bar->addWidget(quit);
    auto *layout = new QVBoxLayout(window);
    layout->addLayout(bar);
    layout->addWidget(grid);
    layout->addWidget(footer);
    return buttons;
}
