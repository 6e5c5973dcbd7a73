// The save-all stream comes back from the server: any bytes must be refused
// or read, never crash. Mutations rarely keep the checksum right, so each
// input is also tried with its header repaired, to reach the body parser.
// Whatever is read must write and read back the same.
#include "image/streamall.h"

#include <QtEndian>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void roundTrip(const moheng::streamall::Content &content) {
    moheng::VectorObjectList objects;
    if (!objects.assign(content.objects, content.zOrder))
        std::abort(); // decode let through a painting order it must refuse
    QByteArray again;
    QString error;
    if (!moheng::streamall::encode(content.bitmap, objects, again, error))
        return; // a page too large to write is refused, not a fault
    moheng::streamall::Content back;
    if (!moheng::streamall::decode(again, back, error) || !(back.objects == content.objects) ||
        back.zOrder != content.zOrder || back.bitmap.image() != content.bitmap.image() ||
        back.bitmap.pixelFormat() != content.bitmap.pixelFormat())
        std::abort();
}

void tryDecode(const QByteArray &bytes) {
    moheng::streamall::Content content;
    QString error;
    qint64 consumed = 0;
    if (moheng::streamall::decode(bytes, content, error, &consumed)) {
        if (consumed > bytes.size())
            std::abort();
        roundTrip(content);
    } else if (error.isEmpty()) {
        std::abort(); // every refusal says why
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    tryDecode(bytes);
    if (size >= size_t(moheng::streamall::HeaderSize)) {
        QByteArray repaired = bytes;
        std::memcpy(repaired.data(), "MHIV", 4);
        qToLittleEndian<quint16>(1, repaired.data() + 4);
        qToLittleEndian<quint16>(0, repaired.data() + 6);
        const qint64 body = repaired.size() - moheng::streamall::HeaderSize;
        qToLittleEndian<quint32>(quint32(body), repaired.data() + 8);
        qToLittleEndian<quint32>(
            moheng::streamall::crc32(repaired.constData() + moheng::streamall::HeaderSize, body),
            repaired.data() + 12);
        tryDecode(repaired);
    }
    return 0;
}
