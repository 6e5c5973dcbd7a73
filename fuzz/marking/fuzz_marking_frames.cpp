// Paper, message and review frames of the workstation, and the annotation
// and sub-question texts inside them: any bytes must decode without a crash.
#include "marking/markingframes.h"
#include "marking/markingtree.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace moheng::marking;
    const QByteArray payload(reinterpret_cast<const char *>(data), qsizetype(size));
    switch (paperFrameKind(payload.size())) {
    case PaperFrameKind::Paper: {
        const PaperSlots parsed = parsePaperSlots(payload);
        (void)paperWindowCaption(parsed, "x", "", "s", "t", "10");
        (void)counterText(parsed, false);
        (void)paperImage(payload);
        break;
    }
    case PaperFrameKind::Message:
    case PaperFrameKind::Short:
        (void)parseMessageFrame(payload);
        break;
    case PaperFrameKind::Empty:
        break;
    }
    const ReviewFrame review = parseReviewFrame(payload);
    (void)parseAnnotations(review.annotations);
    (void)MarkingTree::parse(QString::fromLatin1(payload)).projectNames();
    return 0;
}
