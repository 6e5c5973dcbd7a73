/*
 * Turns the marks stored with each region into blocks on the sheet: `markRecords` reads a region's
 * annotation text into marks, and `sheetBlocks` sends each mark to the block of the rectangle it
 * falls in, with its top made relative to that rectangle.
 */
#include "server/exam/sheetmarks.h"

#include "server/protocol/templatepage.h"

#include <QRegularExpression>

namespace moheng::server {

QList<sheets::SheetMark> markRecords(const QString &annotations)
{
    // A record reads as type, top, left and text. Numbers are at most nine digits, so `toInt`
    // cannot overflow. Text that does not fit the pattern is skipped without an error.
    static const QRegularExpression record(QStringLiteral("<([^;<>]*);(-?\\d{1,9});(-?\\d{1,9});([^<>]*)>"));
    // These characters are stripped from a mark's text: square brackets, round brackets and the
    // ampersand.
    static const QRegularExpression unsafe(QStringLiteral("[\\[\\]()&]"));
    QList<sheets::SheetMark> marks;
    for (auto it = record.globalMatch(annotations); it.hasNext();) {
        const auto match = it.next();
        marks.append({match.captured(1), match.captured(2).toInt(), match.captured(3).toInt(),
            match.captured(4).remove(unsafe)});
    }
    return marks;
}

QList<sheets::SheetBlock> sheetBlocks(const QList<RegionMark> &marks)
{
    QList<sheets::SheetBlock> blocks;
    for (const RegionMark &region : marks) {
        const QList<QRect> rects = geometryRects(region.geometry);
        // A region whose geometry gives no rectangle yields no block, and its marks are dropped.
        if (rects.isEmpty())
            continue;
        QList<sheets::SheetBlock> own;
        for (int i = 0; i < rects.size(); ++i) {
            sheets::SheetBlock block;
            block.left = rects[i].left();
            block.top = rects[i].top();
            if (i == 0) {
                block.hasSubtotal = true;
                block.subtotal = region.score;
            }
            own << block;
        }
        for (const sheets::SheetMark &mark : markRecords(region.annotations)) {
            // The rectangle the mark falls in on the region image: the
            // first from 0, each sub-region below the one before.
            int index = 0;
            int offset = 0;
            // The last rectangle whose stacked start is at or above the mark wins. With heights
            // 100 and 60, a mark at top 130 goes to rectangle 1 with offset 100, giving top 30. A
            // mark at top 40, or a negative one, stays in rectangle 0 unchanged.
            for (int i = 0, y = 0; i < rects.size(); y += rects[i].height(), ++i) {
                if (mark.top >= y) {
                    index = i;
                    offset = y;
                }
            }
            sheets::SheetMark placed = mark;
            placed.top -= offset;
            own[index].marks << placed;
        }
        // The first block is kept even with no marks, because it carries the region's subtotal.
        // Later rectangles appear only if a mark landed in them.
        for (int i = 0; i < own.size(); ++i) {
            if (i == 0 || !own[i].marks.isEmpty())
                blocks << own[i];
        }
    }
    return blocks;
}

} // namespace moheng::server
