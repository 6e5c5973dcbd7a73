#pragma once
// The marks of a sheet's regions placed on the page: a mark given on a
// region image (top and left in the region's pixels) is moved to where that
// part of the region stands on the sheet. A region is the group's rectangle
// with its sub-regions stacked below it, left-aligned (regioncut.h), so a
// mark below the first rectangle belongs to the sub-region it falls in.
//
// Each region gives one block per rectangle: the first carries the
// region's score, the others only the marks that fall in them.
//
// Pure functions: no storage.

#include "core/sheetframes.h"
#include "server/storage/sheetadminstore.h"

#include <QList>

namespace moheng::server {

QList<sheets::SheetBlock> sheetBlocks(const QList<RegionMark> &marks);

// The annotation records of a mark ("<TYPE;TOP;LEFT;TEXT>..."), those that
// read; texts lose the characters the sheet text cannot carry.
QList<sheets::SheetMark> markRecords(const QString &annotations);

} // namespace moheng::server
