#pragma once
// The add and save rules shared by the grade and subject windows, whose grids
// hold one name per row.

#include <QString>

class EditGrid;

enum class AddOutcome { Added, FocusedUnfilled, Duplicate };

// Focuses (with its editor) the first never-filled name and adds nothing; with
// more than two rows, refuses a last name that repeats an earlier one exactly;
// otherwise appends an empty row.
AddOutcome addNameRow(EditGrid *grid, int nameColumn);

struct NameRule
{
    int minBytes;
    int maxBytes;
    bool lengthOfTrimmed; // grades count their blanks, subjects do not
    QString lengthMessage;
    QString forbiddenMessage;
};

// The save checks. Only run when the last row's name was filled; the first
// failing row's name cell is focused and its message returned. Empty when
// the list may be sent.
QString checkNames(EditGrid *grid, int nameColumn, const NameRule &rule);
