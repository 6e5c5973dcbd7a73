#pragma once
// The marks of a sheet's regions drawn on the sheet view as objects: each
// block's score as "xiaoti_score" right of the block's corner, each mark as
// "txt" (text), "score_" (score mark) or its own kind, red, borderless,
// selectable and movable, not resizable. The image underneath stays as it
// came, so a saved JPEG has no marks.

#include "core/sheetframes.h"

#include <QList>

class TImageV;

namespace moheng::sheets {

void drawSheetMarks(TImageV &view, const QList<SheetBlock> &blocks);

} // namespace moheng::sheets
