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

// Encodes a stored image. Group4 thresholds to 1 bit and writes photometric
// min-is-white with one strip; the others keep the image's depth.
bool encode(const QImage &image, TiffCompression compression, QByteArray &out, QString &error);

} // namespace moheng::tiff
