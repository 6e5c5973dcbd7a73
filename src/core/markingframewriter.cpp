// The writing half of core/markingframes.h: what the server answers with.
#include "core/gbk.h"
#include "core/markingframes.h"

#include <QRegularExpression>

namespace moheng::marking {

// Shortens the text one code point at a time and encodes it again after each cut, until the GBK
// bytes fit. Example: width 10 and six two-byte characters (12 bytes) lose one character, giving
// 10 bytes and no padding. Text that already fits is padded up to exactly width bytes.
QByteArray paddedGbk(const QString &text, int width)
{
    QString kept = text;
    QByteArray bytes = toGbk(kept);
    while (bytes.size() > width && !kept.isEmpty()) {
        // A whole code point at a time: half a surrogate pair would travel as "?".
        const bool pair
            = kept.size() >= 2 && kept.back().isLowSurrogate() && kept[kept.size() - 2].isHighSurrogate();
        kept.chop(pair ? 2 : 1);
        bytes = toGbk(kept);
    }
    return bytes + QByteArray(width - bytes.size(), ' ');
}

QString countersText(int all, int own, int marked, double average)
{
    // The average is printed with two decimals, then a trailing run of zeros is stripped together
    // with a dot before it: 87.50 becomes "87.5" and 100.00 becomes "100". Zeros before the dot
    // stay, because the pattern must reach the end of the string.
    return QStringLiteral("<allsj>%1</allsj><allsjown>%2</allsjown><yiyue>%3</yiyue><avgscore>%4</avgscore>")
        .arg(all)
        .arg(own)
        .arg(marked)
        .arg(QString::number(average, 'f', 2).remove(QRegularExpression(QStringLiteral("\\.?0+$"))));
}

QByteArray paperFrame(const PaperFrameInput &input)
{
    // Whole records only: the block heights and arbitration marks come after
    // the sub-questions, and a slot that would overflow loses its last items
    // rather than carrying half a record.
    QString second = input.subQuestions;
    // Heights are tried first and arbitration second, each against what was kept so far. So the
    // heights can be kept while the arbitration is dropped, or, when the heights are dropped, a
    // short arbitration can still fit. The sub-question text itself is only cut by paddedGbk.
    for (const QString &extra : {input.blockHeights, input.arbitration}) {
        if (toGbk(second + extra).size() <= SubQuestionSlotLength)
            second += extra;
    }
    return paddedGbk(input.passTag + input.counters, PaperHeaderLength)
        + paddedGbk(second, SubQuestionSlotLength) + input.image;
}

QByteArray isOverFrame(int missed, const QString &subQuestions)
{
    const QByteArray tail = toGbk(subQuestions);
    // The tail is all or nothing. If the sub-question text exceeds 60 GBK bytes, none of it is
    // sent, which keeps the frame at 100 bytes or fewer so the reader still sees a message frame.
    return paddedGbk(QLatin1String(IsOverWord) + QString::number(missed), MessageHeaderLength)
        + (tail.size() <= IsOverTailMaxLength ? tail : QByteArray());
}

QByteArray reviewPaperFrame(
    const QString &score, int count, int position, const QString &annotations, const QByteArray &image)
{
    const QByteArray text = toGbk(annotations);
    const QString header = QStringLiteral("<score>%1</score><ypcount>%2</ypcount><back_pos>%3</back_pos>")
                               .arg(score)
                               .arg(count)
                               .arg(position);
    // The length field counts GBK bytes, not characters. For example, "<a;1;2;批>" is 10 bytes,
    // because the Chinese character takes two.
    return paddedGbk(header, ReviewAnnotationLengthAt)
        + paddedGbk(QString::number(text.size()), ReviewAnnotationLengthWidth) + text + image;
}

// Only DownOk uses data. The other three words ignore it.
QByteArray reviewWordFrame(ReviewKind kind, const QByteArray &data)
{
    switch (kind) {
    case ReviewKind::DownOk:
        return QByteArrayLiteral("downok") + data;
    case ReviewKind::DownNo:
        return QByteArrayLiteral("downno");
    case ReviewKind::IsHead:
        return QByteArrayLiteral("ishead");
    case ReviewKind::IsEnd:
        return QByteArrayLiteral("is_end");
    case ReviewKind::GetASj:
    case ReviewKind::IsOver:
    case ReviewKind::Paper:
    case ReviewKind::Bad:
        break;
    }
    return {};
}

QList<QByteArray> adminMessageFrames(const QString &text)
{
    const QByteArray prefix(AdminMessageWord);
    // MaxAdminMessageFrame is 39 and "MsgAdmin&" takes 9, which leaves 30 text bytes per frame.
    // Example: 25 two-byte characters give one frame with 15 characters (39 bytes) and one with 10
    // (29 bytes).
    const int room = MaxAdminMessageFrame - int(prefix.size());
    QList<QByteArray> frames;
    QByteArray chunk;
    // Walk by code point so a surrogate pair is never cut in half.
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype width = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray encoded = toGbk(text.mid(i, width));
        i += width;
        if (encoded.size() > room)
            continue; // cannot travel in any frame
        // Packing is greedy. The current chunk is closed as soon as the next character would
        // overflow it, so characters keep their order and are never split.
        if (chunk.size() + encoded.size() > room) {
            frames.append(prefix + chunk);
            chunk.clear();
        }
        chunk += encoded;
    }
    if (!chunk.isEmpty())
        frames.append(prefix + chunk);
    return frames;
}

QString formatAnnotations(const QList<Annotation> &records)
{
    QString text;
    // Fields are inserted as they are, with no escaping, so a ";" or ">" in the text ends up
    // inside the record.
    for (const Annotation &record : records)
        text += QStringLiteral("<%1;%2;%3;%4>")
                    .arg(record.type)
                    .arg(record.top)
                    .arg(record.left)
                    .arg(record.text);
    return text;
}

} // namespace moheng::marking
