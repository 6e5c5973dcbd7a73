#pragma once
// The shape the small grid dialogs of question-group settings share: an
// optional row of controls on top, the grid, and the dialog's buttons on the
// right below it.

#include <QList>

class QDialog;
class QLayout;
class QPushButton;
class QWidget;

void layOutGridDialog(QDialog *dialog, QLayout *top, QWidget *grid, const QList<QPushButton *> &buttons);
