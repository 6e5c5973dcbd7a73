#pragma once
// The layout the project, grade and subject windows share: a bar of 新增, 删除,
// 保存 and 退出 above the grid, the count footer below.

class QDialog;
class QPushButton;
class QVBoxLayout;
class QWidget;

struct ListButtons
{
    QPushButton *add;
    QPushButton *remove;
    QPushButton *save;
    // The bar, the grid and the footer, top to bottom.
    QVBoxLayout *column;
};

// The column with its buttons made as children of owner (the window or one
// of its pages); 退出 closes window. The caller connects the other three and
// places the column.
ListButtons layOutListColumn(QDialog *window, QWidget *owner, QWidget *grid, QWidget *footer);

// The column as the whole of window's layout.
ListButtons layOutListWindow(QDialog *window, QWidget *grid, QWidget *footer);
