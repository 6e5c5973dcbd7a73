// Answer regions and sheet images arrive from the server as TIFF or JPEG:
// any bytes must decode or be refused with a reason. A decoded image is also
// shrunk for display and written back as group 4, the paths every paper takes.
#include "image/imagebitmap.h"
#include "ui/imageview/displayimage.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

namespace {

void exercise(const moheng::ImageBitmap &bitmap) {
    const QSize size = bitmap.image().size();
    moheng::DisplayStyle style;
    style.transparent = true;
    const QImage shown = moheng::makeDisplayImage(bitmap.image(), (size / 3).expandedTo(QSize(1, 1)), style);
    if (shown.size() != (size / 3).expandedTo(QSize(1, 1)))
        std::abort();
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QString error;
    if (bitmap.Width() * qint64(bitmap.Height()) <= 4'000'000 &&
        !bitmap.SaveToStreamTIFF(&buffer, moheng::TiffCompression::Group4, &error))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    moheng::ImageBitmap bitmap;
    QString error;
    if (bitmap.LoadFromBytesTIFF(bytes, &error))
        exercise(bitmap);
    else if (error.isEmpty() || !bitmap.IsEmpty())
        std::abort();
    error.clear();
    if (bitmap.LoadFromBytesJpeg(bytes, &error))
        exercise(bitmap);
    else if (error.isEmpty() || !bitmap.IsEmpty())
        std::abort();
    return 0;
}
