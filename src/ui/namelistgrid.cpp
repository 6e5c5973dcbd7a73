/*
 * Applies the name-list rules to an EditGrid: addNameRow decides whether a row may be appended,
 * and checkNames walks every row before a save, focusing the first bad name and returning its
 * message.
 */
#include "ui/namelistgrid.h"

#include "core/gbk.h"
#include "ui/namerules.h"
#include "ui/editgrid.h"

AddOutcome addNameRow(EditGrid *grid, int nameColumn)
{
    const int rows = grid->rowCount();
    for (int row = 0; row < rows; ++row) {
        if (!grid->isFilled(row, nameColumn)) {
            grid->focusCell(row, nameColumn, true);
            return AddOutcome::FocusedUnfilled;
        }
    }
    // Two rows are not compared: only a third row and later can repeat.
    if (rows > 2) {
        const QString last = grid->cellText(rows - 1, nameColumn);
        for (int row = 0; row < rows - 1; ++row) {
            // An exact, case-sensitive compare: rows "一", "二", "一" give Duplicate, while two rows
            // "甲", "甲" still get a third row appended.
            if (grid->cellText(row, nameColumn) == last)
                return AddOutcome::Duplicate;
        }
    }
    grid->setCurrentCell(grid->appendRow(), nameColumn);
    return AddOutcome::Added;
}

QString checkNames(EditGrid *grid, int nameColumn, const NameRule &rule)
{
    const int rows = grid->rowCount();
    // An empty grid or an unfilled last row returns the same empty string as a list that passes.
    if (rows == 0 || !grid->isFilled(rows - 1, nameColumn))
        return {};
    for (int row = 0; row < rows; ++row) {
        const QString name = grid->cellText(row, nameColumn);
        const int bytes = moheng::gbkLength(rule.lengthOfTrimmed ? name.trimmed() : name);
        QString message;
        // Length is tested first, so a name that is too long and also holds a forbidden character
        // reports the length message.
        if (bytes < rule.minBytes || bytes > rule.maxBytes)
            message = rule.lengthMessage;
        else if (hasForbiddenCharacter(name.trimmed()))
            message = rule.forbiddenMessage;
        if (!message.isEmpty()) {
            grid->focusCell(row, nameColumn, false);
            return message;
        }
    }
    return {};
}
