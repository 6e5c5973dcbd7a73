/*
 * Builds and reads the frames of answer-sheet replies, together with the annotation and detail
 * texts carried inside them. Each frame starts with an ASCII word padded to WordBytes. After the
 * word comes one of three things: a decimal annotation length, the annotation text and a JPEG; a
 * detail text padded up to DetailEnd, then a JPEG; or nothing. readSheetReply chooses the case
 * from the word. The format and parse functions are written as pairs with the same field order, so
 * text written by one is read back by the other.
 */
#include "core/sheetframes.h"

#include "core/gbk.h"

#include <QRegularExpression>

namespace moheng::sheets {

namespace {

QByteArray padded(const QByteArray &bytes, int width)
{
    // The result is always exactly width bytes. Longer input is cut at the byte count, and shorter
    // input is filled with spaces.
    QByteArray out = bytes.left(width);
    out.append(QByteArray(width - out.size(), ' '));
    return out;
}

bool startsJpeg(const QByteArray &frame, qsizetype at)
{
    // FF D8 is the JPEG start-of-image marker. The size check keeps the two reads inside the
    // frame.
    return frame.size() >= at + 2 && uchar(frame[at]) == 0xFF && uchar(frame[at + 1]) == 0xD8;
}

QString firstElement(const QString &text, const QString &tag)
{
    // The match is lazy and takes the first element only, with newlines allowed inside it. A
    // missing tag gives an empty string. The tag goes into the pattern as it is.
    const QRegularExpression pattern(
        QStringLiteral("<%1>(.*?)</%1>").arg(tag), QRegularExpression::DotMatchesEverythingOption);
    const auto match = pattern.match(text);
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace

QString sheetAnnotationText(const QList<SheetBlock> &blocks)
{
    QString text;
    for (const SheetBlock &block : blocks) {
        // The origin is written as {left;top}, but marks are written as <kind;top;left;text>.
        // parseSheetAnnotations reads both in these orders. Example:
        // "(sj){12;30}[5]<v;40;50;ok>(/sj)".
        text += QStringLiteral("(sj){%1;%2}").arg(block.left).arg(block.top);
        if (block.hasSubtotal)
            text += u'[' + block.subtotal + u']';
        for (const SheetMark &mark : block.marks)
            text
                += QStringLiteral("<%1;%2;%3;%4>").arg(mark.kind).arg(mark.top).arg(mark.left).arg(mark.text);
        text += QStringLiteral("(/sj)");
    }
    return text;
}

QList<SheetBlock> parseSheetAnnotations(const QString &text)
{
    static const QRegularExpression blockPattern(
        QStringLiteral("\\(sj\\)(.*?)\\(/sj\\)"), QRegularExpression::DotMatchesEverythingOption);
    // Numbers are limited to nine digits so toInt cannot overflow. A block without an origin keeps
    // its default left and top.
    static const QRegularExpression originPattern(QStringLiteral("\\{(-?\\d{1,9});(-?\\d{1,9})\\}"));
    static const QRegularExpression subtotalPattern(QStringLiteral("\\[([^\\]]*)\\]"));
    // Mark text cannot contain "<" or ">", and a kind cannot contain ";". Records that do not
    // match are skipped without an error.
    static const QRegularExpression markPattern(
        QStringLiteral("<([^;<>]*);(-?\\d{1,9});(-?\\d{1,9});([^<>]*)>"));
    QList<SheetBlock> blocks;
    for (auto it = blockPattern.globalMatch(text); it.hasNext();) {
        const QString body = it.next().captured(1);
        SheetBlock block;
        if (const auto origin = originPattern.match(body); origin.hasMatch()) {
            block.left = origin.captured(1).toInt();
            block.top = origin.captured(2).toInt();
        }
        if (const auto subtotal = subtotalPattern.match(body); subtotal.hasMatch()) {
            block.hasSubtotal = true;
            block.subtotal = subtotal.captured(1);
        }
        for (auto marks = markPattern.globalMatch(body); marks.hasNext();) {
            const auto mark = marks.next();
            block.marks.append(
                {mark.captured(1), mark.captured(2).toInt(), mark.captured(3).toInt(), mark.captured(4)});
        }
        blocks.append(block);
    }
    return blocks;
}

QString sheetDetailText(const SheetDetail &detail, int *dropped)
{
    QString text;
    const auto element = [&](const char *tag, const QString &value) {
        if (!value.isEmpty())
            text += QStringLiteral("<%1>%2</%1>").arg(QLatin1String(tag), value);
    };
    element("kh", detail.examNumber);
    element("zf", detail.total);
    element("kg", detail.objective);
    element("zg", detail.subjective);
    int left = 0;
    for (const auto &[question, score] : detail.questions) {
        const QString item = QStringLiteral("<ti>%1;%2;</ti>").arg(question, score);
        // A question that does not fit is skipped, but later, shorter ones are still tried.
        // dropped counts the skipped questions and may be null.
        if (gbkLength(text + item) > DetailEnd - WordBytes) {
            ++left;
            continue;
        }
        text += item;
    }
    if (dropped)
        *dropped = left;
    return text;
}

SheetDetail parseSheetDetail(const QString &text)
{
    // A third ";"-separated field inside <ti> is accepted and ignored. That is also how the
    // trailing ";" written by sheetDetailText is absorbed.
    static const QRegularExpression question(QStringLiteral("<ti>([^;<>]*);([^;<>]*)(?:;[^<>]*)?</ti>"));
    SheetDetail detail{firstElement(text, QStringLiteral("kh")), firstElement(text, QStringLiteral("zf")),
        firstElement(text, QStringLiteral("kg")), firstElement(text, QStringLiteral("zg")), {}};
    for (auto it = question.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        detail.questions.append({match.captured(1), match.captured(2)});
    }
    return detail;
}

QByteArray sheetImageFrame(const QString &annotations, const QByteArray &jpeg)
{
    const QByteArray text = toGbk(annotations);
    return padded("getsudentSjok", WordBytes) + padded(QByteArray::number(text.size()), LengthBytes) + text
        + jpeg;
}

QByteArray sheetDetailFrame(const QString &detail, const QByteArray &jpeg)
{
    // The detail is padded or cut to the slot, so the JPEG always starts at DetailEnd.
    return padded("getsudentSjHeadOk", WordBytes) + padded(toGbk(detail), DetailEnd - WordBytes) + jpeg;
}

QByteArray sheetWordFrame(const QString &word)
{
    return padded(word.toLatin1(), WordBytes);
}

SheetReply readSheetReply(const QByteArray &frame)
{
    SheetReply reply;
    // The word is compared only after trimming. An unknown word returns a reply with nothing but
    // the word set.
    reply.word = QString::fromLatin1(frame.left(WordBytes)).trimmed();
    if (reply.word == QLatin1String("getsudentSjno")) {
        reply.kind = SheetReplyKind::NoSheet;
        return reply;
    }
    if (reply.word == QLatin1String("getsudentSjrefused")) {
        reply.kind = SheetReplyKind::Refused;
        return reply;
    }
    if (reply.word == QLatin1String("getsudentSjHeadOk")) {
        if (frame.size() < DetailEnd) {
            reply.error = QStringLiteral("the detail reply is %1 bytes, shorter than its 1000-byte head")
                              .arg(frame.size());
            return reply;
        }
        reply.kind = SheetReplyKind::Detail;
        reply.detail = fromGbk(QByteArrayView(frame).sliced(WordBytes, DetailEnd - WordBytes)).trimmed();
        reply.jpeg = frame.mid(DetailEnd);
        return reply;
    }
    if (reply.word != QLatin1String("getsudentSjok"))
        return reply;
    // A JPEG marker right after the word means an image with no length field and no annotations.
    if (startsJpeg(frame, WordBytes)) {
        reply.kind = SheetReplyKind::Image;
        reply.jpeg = frame.mid(WordBytes);
        return reply;
    }
    if (frame.size() < WordBytes + LengthBytes) {
        reply.error = QStringLiteral("the image reply ends inside its length field");
        return reply;
    }
    // Between one and nine digits keeps the number non-negative and within qint64. trimmed()
    // removes the space padding first.
    static const QRegularExpression digits(QStringLiteral("^\\d{1,9}$"));
    const QString lengthText = QString::fromLatin1(frame.mid(WordBytes, LengthBytes)).trimmed();
    if (!digits.match(lengthText).hasMatch()) {
        reply.error = QStringLiteral("the annotation length is not a decimal number");
        return reply;
    }
    const qint64 length = lengthText.toLongLong();
    // The length must fit within the bytes after the length field. A length of zero gives empty
    // annotations, and the rest of the frame is taken as the JPEG.
    if (length > frame.size() - (WordBytes + LengthBytes)) {
        reply.error = QStringLiteral("the annotation length %1 runs past the frame").arg(length);
        return reply;
    }
    reply.kind = SheetReplyKind::Image;
    reply.annotations = fromGbk(QByteArrayView(frame).sliced(WordBytes + LengthBytes, length));
    reply.jpeg = frame.mid(WordBytes + LengthBytes + length);
    return reply;
}

} // namespace moheng::sheets
