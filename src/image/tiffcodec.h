#pragma once
// TIFF in memory through libtiff: answer regions arrive inside reply frames
// and leave inside requests, never as files. Errors from libtiff are caught
// per call and returned as text; nothing is printed.

#include "image/imagebitmap.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace moheng::tiff {

// Decodes one page. The result is in a storage kind of ImageBitmap: bilevel
// pages become Format_Mono {white, black}, 8-bit grey Grayscale8, the rest RGB32.
bool decode(const QByteArray &bytes, QImage &image, QString &error, int page = 0);

// Decodes the first rows of page 0, for work that needs only the top of a
// page (cutting a region out of a tall scan): the image is rows high, or the
// page's height if less. Kinds whose rows are not read from the top (tiles,
// other orientations) are decoded whole.
bool decodeTop(const QByteArray &bytes, int rows, QImage &image, QString &error);

// Encodes a stored image. Group4 thresholds to 1 bit and writes photometric
// min-is-white with one strip; the others keep the image's depth.
bool encode(const QImage &image, TiffCompression compression, QByteArray &out, QString &error);

} // namespace moheng::tiff
