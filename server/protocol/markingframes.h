#pragma once
// The reply frames of marking as the server builds them: paper frames (a
// 100-byte header, a 100-byte slot of sub-questions, arbitration marks and
// block heights, then the TIFF), message frames of 40 bytes and more, and
// review frames. Pure functions.

#include <QByteArray>
#include <QString>

namespace moheng::server {

struct PaperFrameInput
{
    QString passTag; // "<sp>1</sp>", "<is_zhongcai>" or empty
    QString counters; // "<allsj>..</avgscore>"
    QString subQuestions; // "<NAME:MAX>..."
    QString blockHeights; // "(300)(200)"
    QString arbitration; // "<1p er=..>..</1p><2p er=..>..</2p>" or empty
    QByteArray image;
};
QByteArray paperFrame(const PaperFrameInput &input);

QString countersText(int all, int own, int marked, double average);

// "isover" N in a 40-byte header, then the group's sub-question records so a
// window that saw no paper still learns the group's sub-questions.
QByteArray isOverFrame(int missed, const QString &subQuestions);

QByteArray reviewPaperFrame(
    const QString &score, int count, int position, const QString &annotations, const QByteArray &image);

// Pads GBK text with spaces to width bytes; longer text is cut at a
// character boundary.
QByteArray paddedGbk(const QString &text, int width);

} // namespace moheng::server
