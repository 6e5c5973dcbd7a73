#pragma once
// Cutting answer regions from a scanned page: the group's rectangle, then
// each of its sub-regions stacked below it, left-aligned on white, as the
// marking workstation lays out a paper of several blocks (the heights go
// into the paper frame). Written as a group-4 TIFF by the shared writer.
//
// Pure functions on images; no storage.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <optional>

namespace moheng::server {

// The region of rects (group first) cut from a 1-bit page; parts of a
// rectangle outside the page stay white. A null image when rects is empty.
QImage cutRegion(const QImage &page, const QList<QRect> &rects);

// cutRegion written as a group-4 TIFF; empty with *error set on failure.
std::optional<QByteArray> cutRegionTiff(
    const QImage &page, const QList<QRect> &rects, QString *error = nullptr);

// Decodes a stored page (a TIFF); a null image with *error set when it does
// not read.
QImage decodePage(const QByteArray &tiff, QString *error = nullptr);

// Decodes the top of a stored page down to row bottom (exclusive): enough to
// cut rectangles that end above it. A null image with *error set when it does
// not read.
QImage decodePageTop(const QByteArray &tiff, int bottom, QString *error = nullptr);

} // namespace moheng::server
