// The marking frames of core/markingframes.h from both ends. Any bytes go
// through every reader without a crash. Then the bytes, cut into fields at
// NUL bytes, go through the writer, and the reader must take back what was
// written: the slots keep their widths, a paper stays a paper and a message
// a message, and nothing that fits is lost.
#include "core/gbk.h"
#include "core/markingframes.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <cstdlib>

using namespace moheng;
using namespace moheng::marking;

namespace {

// Aborting makes the fuzzer record the input as a crash.
void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Each reader runs on arbitrary bytes only to catch crashes. Results are discarded, except the
// review annotations, which go to the annotation parser.
void readAnything(const QByteArray &bytes)
{
    (void)paperFrameKind(bytes.size());
    (void)parsePaperSlots(bytes);
    (void)paperHeaderText(bytes);
    (void)subQuestionSlotText(bytes);
    (void)paperImage(bytes);
    (void)parseMessageFrame(bytes);
    const ReviewFrame review = parseReviewFrame(bytes);
    (void)parseAnnotations(review.annotations);
}

// A name that reads back as itself inside "<NAME:MAX>": no brackets, colon
// or parentheses, not empty.
QString recordName(const QString &text)
{
    QString name;
    for (const QChar c : text) {
        if (!QStringLiteral("<>:()").contains(c) && !c.isSurrogate() && c != QChar::ReplacementCharacter)
            name += c;
    }
    // Keeps at most six characters. The caller skips a name that comes out empty.
    return name.left(6);
}

void paperRoundTrip(const QList<QByteArray> &parts, int number)
{
    PaperFrameInput input;
    // number % 3 picks the tag: 0 gives none, 1 a pass tag, 2 the arbitration tag. The checks
    // below expect a pass only for 1 and an arbitration paper only for 2.
    input.passTag = number % 3 == 0 ? QString()
        : number % 3 == 1           ? QStringLiteral("<sp>2</sp>")
                                    : QStringLiteral("<is_zhongcai>");
    const int all = number % 1000;
    const int marked = (number / 7) % 1000;
    // For example, number 1234 gives all = 234, half of that (117) as the second count, marked =
    // 176 and 12.34 as the last value.
    input.counters = countersText(all, all / 2, marked, (number % 100000) / 100.0);
    QList<TMyRect> records;
    // Names come from fields 3 to 10 of the NUL split. Each maximum score is that field's length
    // mod 20, so 0 to 19.
    for (const QByteArray &part : parts.mid(3, 8)) {
        const QString name = recordName(fromGbk(part));
        if (!name.isEmpty())
            records.append({name, QString::number(part.size() % 20)});
    }
    for (const TMyRect &record : records)
        input.subQuestions += QStringLiteral("<%1:%2>").arg(record.name, record.maxScore);
    QList<int> heights;
    for (int i = 0; i < number % 4; ++i) {
        heights.append(100 + 50 * i);
        input.blockHeights += QStringLiteral("(%1)").arg(heights.last());
    }
    input.image = parts.value(1);
    const QByteArray frame = paperFrame(input);

    // A paper frame is the fixed slot area followed by the image bytes unchanged.
    check(frame.size() == PaperSlotsLength + input.image.size());
    check(paperFrameKind(frame.size()) == PaperFrameKind::Paper);
    check(paperImage(frame) == input.image);
    const PaperSlots parsed = parsePaperSlots(frame);
    check(parsed.counters.has_value());
    check(parsed.counters->all == QString::number(all));
    check(parsed.counters->marked == QString::number(marked));
    check(parsed.arbitrationPaper == (number % 3 == 2));
    check(parsed.pass.has_value() == (number % 3 == 1));
    const int recordBytes = int(toGbk(input.subQuestions).size());
    // Records are compared only when their GBK text fits the slot and survives a GBK round trip.
    // Block heights share the slot after the records and come back empty when both do not fit.
    if (recordBytes <= SubQuestionSlotLength && fromGbk(toGbk(input.subQuestions)) == input.subQuestions) {
        check(parsed.subQuestions == records);
        const bool heightsFit = recordBytes + toGbk(input.blockHeights).size() <= SubQuestionSlotLength;
        check(parsed.blockHeights == (heightsFit ? heights : QList<int>()));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    readAnything(bytes);

    // Field 0 is the message text, field 1 the image, field 2 seeds number, and fields 3 onward
    // supply sub-question names.
    const QList<QByteArray> parts = bytes.split('\0');
    const QString text = fromGbk(parts.value(0));
    int number = 0;
    for (char c : parts.value(2))
        number = (number * 31 + static_cast<unsigned char>(c)) % 1000003;

    // Padding must give exactly the width for any text, including empty text and width 0.
    for (int width : {0, 1, MessageHeaderLength, PaperHeaderLength})
        check(paddedGbk(text, width).size() == width);

    paperRoundTrip(parts, number);

    const QByteArray over = isOverFrame(number, text);
    check(paperFrameKind(over.size()) == PaperFrameKind::Message);
    const MessageFrame message = parseMessageFrame(over);
    check(message.kind == MessageKind::IsOver && message.missed == QString::number(number));
    check(parseReviewFrame(over).kind == ReviewKind::IsOver);

    QString shown;
    for (const QByteArray &frame : adminMessageFrames(text)) {
        check(frame.size() <= MaxAdminMessageFrame && frame.startsWith(AdminMessageWord));
        check(paperFrameKind(frame.size()) == PaperFrameKind::Short);
        check(parseMessageFrame(frame).kind == MessageKind::AdminMessage);
        shown += fromGbk(frame.sliced(qsizetype(sizeof AdminMessageWord) - 1));
    }
    // Text split over several admin frames must join back whole. This is checked only for text
    // that GBK encodes without loss.
    if (fromGbk(toGbk(text)) == text)
        check(shown == text);

    const QByteArray image = parts.value(1);
    const QByteArray review
        = reviewPaperFrame(QString::number(number % 100), number % 50, number % 49, text, image);
    const ReviewFrame read = parseReviewFrame(review);
    check(read.kind == ReviewKind::Paper);
    check(read.score == QString::number(number % 100));
    // Annotations are compared after a GBK round trip, because characters GBK lacks cannot come
    // back as written.
    check(read.annotations == fromGbk(toGbk(text)));
    check(read.data == image);
    return 0;
}
