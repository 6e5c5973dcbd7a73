// The reading half of core/markingframes.h: what the marking workstation
// takes out of a frame. Every reading copes with any bytes: a frame that is
// too short or malformed gives empty values or ReviewKind::Bad, never more.
#include "core/gbk.h"
#include "core/markingframes.h"
#include "core/taggedtext.h"

#include <QRegularExpression>

namespace moheng::marking {

// Checked from the longest case down: any length above MessageFrameMaxLength is a paper, and zero
// or a negative length is Empty.
PaperFrameKind paperFrameKind(qsizetype payloadLength)
{
    if (payloadLength > MessageFrameMaxLength)
        return PaperFrameKind::Paper;
    if (payloadLength >= MessageHeaderLength)
        return PaperFrameKind::Message;
    if (payloadLength >= 1)
        return PaperFrameKind::Short;
    return PaperFrameKind::Empty;
}

QList<TMyRect> parseSubQuestions(const QString &text)
{
    // NAME may not hold ":" or brackets; MAXIMUM is what follows the colon.
    static const QRegularExpression record(QStringLiteral("<([^<>:]+):([^<>:]*)>"));
    QList<TMyRect> records;
    for (auto it = record.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        // Only the maximum is trimmed: "<Q1: 5 >" gives "Q1" and "5". A record with an empty name
        // does not match.
        records.append({match.captured(1), match.captured(2).trimmed()});
    }
    return records;
}

QList<int> parseBlockHeights(const QString &text)
{
    // At most nine digits keep toInt within int: "(12)(30)" gives 12 and 30, and "(1.5)" gives
    // nothing.
    static const QRegularExpression number(QStringLiteral("\\((\\d{1,9})\\)"));
    QList<int> heights;
    for (auto it = number.globalMatch(text); it.hasNext();)
        heights.append(it.next().captured(1).toInt());
    return heights;
}

namespace {

QString slotText(const QByteArray &payload, int from, int length)
{
    // mid clamps to the payload, so a short payload gives a shorter or empty text and never an
    // out-of-range read.
    return fromGbk(payload.mid(from, length));
}

std::optional<QString> firstTagged(const QString &text, const QString &tag)
{
    // Later values of the same tag are ignored.
    const QStringList values = taggedValues(text, tag);
    if (values.isEmpty())
        return std::nullopt;
    return values.first();
}

} // namespace

QString paperHeaderText(const QByteArray &payload)
{
    return slotText(payload, 0, PaperHeaderLength);
}

QString subQuestionSlotText(const QByteArray &payload)
{
    return slotText(payload, SubQuestionSlotAt, SubQuestionSlotLength);
}

PaperSlots parsePaperSlots(const QByteArray &payload)
{
    PaperSlots parsed;
    const QString header = paperHeaderText(payload);
    const QString second = subQuestionSlotText(payload);
    // Both slots are decoded as one text, so the arbitration pattern and the block heights are
    // found anywhere in either slot.
    const QString both = slotText(payload, 0, PaperSlotsLength);

    if (auto pass = firstTagged(header, QStringLiteral("sp")))
        parsed.pass = pass->trimmed();
    parsed.arbitrationPaper = header.contains(QStringLiteral("<is_zhongcai>"));

    const auto all = firstTagged(header, QStringLiteral("allsj"));
    const auto own = firstTagged(header, QStringLiteral("allsjown"));
    const auto marked = firstTagged(header, QStringLiteral("yiyue"));
    const auto average = firstTagged(header, QStringLiteral("avgscore"));
    // Counters are set only when both allsj and yiyue are present; allsjown and avgscore fall back
    // to empty text.
    if (all && marked)
        parsed.counters = PaperCounters{*all, own.value_or(QString()), *marked, average.value_or(QString())};

    // The first "<" may be missing, so the pattern starts at "1p er=".
    static const QRegularExpression arbitration(
        QStringLiteral("1p er=([^<>]*)>([^<>]*)</1p><2p er=([^<>]*)>([^<>]*)</2p>"));
    const auto match = arbitration.match(both);
    if (match.hasMatch())
        parsed.arbitration
            = Arbitration{match.captured(1), match.captured(2), match.captured(3), match.captured(4)};

    parsed.subQuestions = parseSubQuestions(second);
    parsed.blockHeights = parseBlockHeights(both);
    return parsed;
}

QByteArray paperImage(const QByteArray &payload)
{
    // Empty when the payload does not reach past the slots.
    return payload.mid(PaperSlotsLength);
}

MessageFrame parseMessageFrame(const QByteArray &payload)
{
    MessageFrame frame;
    const bool message = payload.size() >= MessageHeaderLength;
    // A frame shorter than MessageHeaderLength is decoded whole as its header, and only a frame of
    // full length has a tail.
    const QString header = fromGbk(message ? payload.left(MessageHeaderLength) : payload).trimmed();
    if (message)
        frame.tail = payload.mid(MessageHeaderLength);
    const QLatin1String isOver(IsOverWord);
    const QLatin1String adminWord(AdminMessageWord);
    // IsOverWord is tested before the admin word, so a header starting with it is always IsOver.
    if (header.startsWith(isOver)) {
        frame.kind = MessageKind::IsOver;
        frame.missed = header.mid(isOver.size()).trimmed();
    } else if (header.startsWith(adminWord)) {
        frame.kind = MessageKind::AdminMessage;
        // The text after the word, which is ASCII.
        frame.text = header.mid(adminWord.size());
    } else if (!message && header == QStringLiteral("except_sjok")) {
        // except_sjok counts only when it is the whole of a short frame.
        frame.kind = MessageKind::ExceptOk;
    }
    // A header that matches none of the cases returns with the kind and every text left as
    // default-constructed.
    return frame;
}

ReviewFrame parseReviewFrame(const QByteArray &payload)
{
    ReviewFrame frame;
    // The tag is the first ReviewTagLength bytes, trimmed, so a shorter payload gives a shorter
    // tag.
    const QString tag = fromGbk(payload.left(ReviewTagLength)).trimmed();
    if (tag == QStringLiteral("downok")) {
        frame.kind = ReviewKind::DownOk;
        frame.data = payload.mid(ReviewTagLength);
    } else if (tag == QStringLiteral("downno")) {
        frame.kind = ReviewKind::DownNo;
    } else if (tag == QStringLiteral("getasj")) {
        frame.kind = ReviewKind::GetASj;
        // The file name lies between the tag and GetASjImageBase, and the image is everything
        // after that.
        frame.fileName = fromGbk(payload.mid(ReviewTagLength, GetASjImageBase - ReviewTagLength)).trimmed();
        frame.data = payload.mid(GetASjImageBase);
    } else if (tag == QStringLiteral("ishead")) {
        frame.kind = ReviewKind::IsHead;
    } else if (tag == QStringLiteral("is_end")) {
        frame.kind = ReviewKind::IsEnd;
    } else if (tag == QLatin1String(IsOverWord)) {
        frame.kind = ReviewKind::IsOver;
        // The missed text runs from the end of the tag to MessageHeaderLength.
        frame.missed = fromGbk(payload.mid(ReviewTagLength, MessageHeaderLength - ReviewTagLength)).trimmed();
    } else {
        if (payload.size() < ReviewImageBase) {
            frame.error = QStringLiteral("review paper shorter than its header");
            return frame;
        }
        const QString header = fromGbk(payload.left(ReviewAnnotationLengthAt));
        const QString lengthText
            = fromGbk(payload.mid(ReviewAnnotationLengthAt, ReviewAnnotationLengthWidth)).trimmed();
        bool ok = false;
        const int k = lengthText.toInt(&ok);
        // k may take at most the bytes that follow ReviewImageBase, so the annotation and image
        // slices below stay inside the payload. On failure the frame keeps its default kind, with
        // error set.
        if (!ok || k < 0 || k > payload.size() - ReviewImageBase) {
            frame.error
                = QStringLiteral("annotation length '%1' is not a number within the frame").arg(lengthText);
            return frame;
        }
        frame.kind = ReviewKind::Paper;
        frame.score = firstTagged(header, QStringLiteral("score")).value_or(QString());
        frame.count = firstTagged(header, QStringLiteral("ypcount")).value_or(QString());
        frame.position = firstTagged(header, QStringLiteral("back_pos")).value_or(QString());
        frame.annotations = fromGbk(payload.mid(ReviewImageBase, k));
        // The image is whatever follows the k annotation bytes, possibly nothing.
        frame.data = payload.mid(ReviewImageBase + k);
    }
    return frame;
}

QList<Annotation> parseAnnotations(const QString &text)
{
    // "<tick;-3;40;ok>" gives "tick", -3, 40 and "ok". The name may not hold ";", while the last
    // field may hold ";" but not angle brackets. A number too large for int becomes 0, as
    // QString::toInt gives on failure.
    static const QRegularExpression record(QStringLiteral("<([^<>;]*);(-?\\d+);(-?\\d+);([^<>]*)>"));
    QList<Annotation> records;
    for (auto it = record.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        records.append(
            {match.captured(1), match.captured(2).toInt(), match.captured(3).toInt(), match.captured(4)});
    }
    return records;
}

} // namespace moheng::marking
