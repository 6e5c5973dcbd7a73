#pragma once
// The layout the project and grade windows share: a bar of 新增, 删除, 保存
// and 退出 above the grid, the count footer below.

class QDialog;
class QPushButton;
class QWidget;

struct ListButtons
{
    QPushButton *add;
    QPushButton *remove;
    QPushButton *save;
};

// Lays out window; 退出 closes it. The caller connects the other three.
ListButtons layOutListWindow(QDialog *window, QWidget *grid, QWidget *footer);
