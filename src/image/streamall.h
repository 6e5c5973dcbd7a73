#pragma once
// The save-all stream: the image and every vector object with its user data,
// as one block of bytes. A template page travels in it to the server, is
// stored there and comes back, so the reader trusts nothing: every length is
// checked against what is left, every enumeration against its range, and a
// checksum covers the body. All integers are little-endian.
//
// Header (16 bytes)
//   0  4  magic "MHIV"
//   4  2  version, 1
//   6  2  flags, 0 (a reader refuses flags it does not know)
//   8  4  body length N (at most MaxBodyLength)
//  12  4  CRC-32 (IEEE 802.3, as zlib computes it) of the N body bytes
// Body
//   u8    pixel format: 0 no image, 1 one bit, 2 8-bit grey, 3 24-bit colour
//   u32   L, then L bytes: the image as a TIFF file (group-4 fax when the
//         pixels are one bit, Deflate otherwise); L is 0 without an image
//   u32   C, the number of objects, then C object records:
//         u32 R, the record's length, then R bytes:
//           u8  kind (0 line, 1 box, 2 text)
//           i32 left, top, width, height (bitmap pixels, |value| <= 1000000)
//           u32 pen colour (ARGB)   u8 pen style (Qt::PenStyle 0..5)
//           i32 pen width (0..10000)
//           u32 brush colour (ARGB) u8 brush style (Qt::BrushStyle 0..14)
//           u8  label border (0 none, 1 rectangle, 2 rounded)
//           u8  text alignment (0 left, 1 centre, 2 right, 3 justified)
//           u8  switches: 1 box highlight, 2 bold, 4 text auto size, 8 text editable
//           u8  style: 1 selectable, 2 moveable, 4 sizeable, 8 visible
//           i32 font height (1..100000)
//           str font name, str name, str text
//           bin user data
//         where str is a u32 count of UTF-16 code units and the units (so any
//         text reads back unchanged) and bin a u32 length and the bytes.
//         Bytes of a record past these fields are skipped: later versions
//         may add fields at the end of a record.
//   C x u32  painting order, back to front: a permutation of 0..C-1
// Nothing follows the painting order.

#include "image/imagebitmap.h"
#include "image/vectorobject.h"

#include <QByteArray>
#include <QList>
#include <QString>

class QIODevice;

namespace moheng::streamall {

constexpr int HeaderSize = 16;
constexpr quint16 Version = 1;
constexpr qint64 MaxBodyLength = qint64(1) << 30;

struct Content {
    ImageBitmap bitmap;
    QList<VectorObject> objects;
    QList<int> zOrder;
};

quint32 crc32(const char *data, qint64 length);

bool encode(const ImageBitmap &bitmap, const VectorObjectList &objects, QByteArray &out, QString &error);
// bytes holds the whole stream from its first byte; anything after its end is
// left alone. consumed tells how many bytes it took.
bool decode(const QByteArray &bytes, Content &content, QString &error, qint64 *consumed = nullptr);
// Reads exactly one stream from the device (header, then the body it announces).
bool read(QIODevice *device, Content &content, QString &error);

} // namespace moheng::streamall
