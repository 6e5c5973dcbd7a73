/*
 * Writes the marking frames as fixed-width GBK slots, each text cut back a character at a time
 * until it fits and padded with spaces, with annotations and images following unpadded.
 */
#include "server/protocol/markingframes.h"

#include "core/gbk.h"

#include <QRegularExpression>

namespace moheng::server {

QByteArray paddedGbk(const QString &text, int width)
{
    QString kept = text;
    QByteArray bytes = toGbk(kept);
    while (bytes.size() > width && !kept.isEmpty()) {
        kept.chop(1);
        bytes = toGbk(kept);
    }
    return bytes + QByteArray(width - bytes.size(), ' ');
}

QString countersText(int all, int own, int marked, double average)
{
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
    for (const QString &extra : {input.blockHeights, input.arbitration}) {
        // Each extra is added only if the slot stays within 100 bytes with it, so the arbitration
        // marks may still fit when the block heights did not.
        if (toGbk(second + extra).size() <= 100)
            second += extra;
    }
    return paddedGbk(input.passTag + input.counters, 100) + paddedGbk(second, 100) + input.image;
}

QByteArray isOverFrame(int missed, const QString &subQuestions)
{
    const QByteArray tail = toGbk(subQuestions);
    // The tail is appended only if the frame stays within 100 bytes; otherwise it is left off
    // whole.
    return paddedGbk(QStringLiteral("isover%1").arg(missed), 40) + (tail.size() <= 60 ? tail : QByteArray());
}

QByteArray reviewPaperFrame(
    const QString &score, int count, int position, const QString &annotations, const QByteArray &image)
{
    const QByteArray text = toGbk(annotations);
    const QString header = QStringLiteral("<score>%1</score><ypcount>%2</ypcount><back_pos>%3</back_pos>")
                               .arg(score)
                               .arg(count)
                               .arg(position);
    // The 50-byte slot gives the annotations' GBK byte count, marking where the image begins.
    return paddedGbk(header, 100) + paddedGbk(QString::number(text.size()), 50) + text + image;
}

} // namespace moheng::server
