// The answer-sheet frames of core/sheetframes.h from both ends. Any bytes go
// through the reader without a crash, and what it takes out of a frame lies
// inside the frame. Then the bytes, cut at NUL bytes, are written as a sheet
// image reply and read back whole.
#include "core/gbk.h"
#include "core/sheetframes.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdlib>

using namespace moheng;
using namespace moheng::sheets;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const SheetReply reply = readSheetReply(bytes);
    check(reply.jpeg.size() <= bytes.size());
    check(toGbk(reply.annotations).size() <= bytes.size());
    (void)parseSheetAnnotations(reply.annotations);
    (void)parseSheetAnnotations(fromGbk(bytes));
    (void)parseSheetDetail(fromGbk(bytes));

    // Written and read back: the annotation text and the image come back.
    const qsizetype cut = bytes.indexOf('\0');
    const QString text = fromGbk(cut < 0 ? bytes : bytes.left(cut));
    const QByteArray image = QByteArrayLiteral("\xFF\xD8") + (cut < 0 ? QByteArray() : bytes.mid(cut + 1));
    const SheetReply back = readSheetReply(sheetImageFrame(text, image));
    check(back.kind == SheetReplyKind::Image);
    check(back.jpeg == image);
    check(toGbk(back.annotations) == toGbk(text));
    return 0;
}
