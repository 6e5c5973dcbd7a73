/*
 * Adds one red text object for each block subtotal and each mark, placed relative to the block's
 * top-left corner.
 */
#include "sheets/sheetmarksview.h"

#include "ui/imageview/imageview.h"

namespace moheng::sheets {

namespace {

void addText(TImageV &view, const QString &name, const QString &text, const QRect &rect, int fontHeight)
{
    // The handle returned by AddNewObject identifies the object for every setter that follows.
    const int h = view.AddNewObject(ObjKind::Text, rect, Qt::red);
    view.SetObjName(h, name);
    view.SetObjText(h, text);
    view.SetObjFontHeight(h, fontHeight);
    view.SetObjPenStyle(h, Qt::NoPen);
    view.SetObjBrushStyle(h, Qt::NoBrush);
    view.SetObjTextEditable(h, false);
    view.SetObjStyle(h, ObjStyle(ObjStyleFlag::Visible) | ObjStyleFlag::Selectable | ObjStyleFlag::Moveable);
}

} // namespace

void drawSheetMarks(TImageV &view, const QList<SheetBlock> &blocks)
{
    for (const SheetBlock &block : blocks) {
        if (block.hasSubtotal)
            addText(view, QStringLiteral("xiaoti_score"), block.subtotal,
                QRect(block.left + 50, block.top, 40 * qMax(1, int(block.subtotal.size())), 75), 80);
        for (const SheetMark &mark : block.marks) {
            // Kind "1" becomes "txt", "2" becomes "score_", and any other kind string is used as
            // the object name unchanged.
            const QString name = mark.kind == QStringLiteral("1") ? QStringLiteral("txt")
                : mark.kind == QStringLiteral("2")                ? QStringLiteral("score_")
                                                                  : mark.kind;
            addText(view, name, mark.text,
                QRect(block.left + mark.left, block.top + mark.top, 25 * qMax(1, int(mark.text.size())), 45),
                50);
        }
    }
}

} // namespace moheng::sheets
