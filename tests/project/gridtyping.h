#pragma once
// Typing into a grid cell through its own in-place editor, as a user does.

#include "ui/editgrid.h"

#include <QApplication>
#include <QLineEdit>
#include <QtTest>

// Opens the cell's editor, types text and confirms with Enter.
inline void typeInto(EditGrid *grid, int row, int column, const QString &text)
{
    grid->focusCell(row, column, true);
    // The editor opened in the cell; on a busy machine the window may take
    // its focus a moment later, so the open editor is also found directly.
    QLineEdit *editor = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
            for (QLineEdit *open : grid->findChildren<QLineEdit *>()) {
                if (!editor && open->isVisible())
                    editor = open;
            }
            return editor != nullptr;
        },
        2000);
    QVERIFY(editor);
    editor->selectAll();
    editor->insert(text);
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits on Return through a queued call.
    QTRY_COMPARE(grid->cellText(row, column), text);
}
