/*
 * Turns a parsed reply frame into the two lines the marking window shows: the caption, which is
 * set only for arbitration and double-marked papers, and the counter line with totals, the average
 * and, for arbitration, both earlier marks.
 */
#include "marking/markingframes.h"

namespace moheng::marking {

QString paperWindowCaption(const PaperSlots &parsed, const QString &xm, const QString &grade,
    const QString &subject, const QString &tizu, const QString &maxscore)
{
    const QString head
        = QStringLiteral("正在评阅: ") + xm + grade + subject + QStringLiteral(" 题组:") + tizu;
    // Arbitration is checked first, so a frame with both flags gets the arbitration caption; pass
    // "1" reads "(双评)1评".
    if (parsed.arbitrationPaper)
        return head + QStringLiteral("(双评)仲裁    本题满分:") + maxscore;
    if (parsed.pass)
        return head + QStringLiteral("(双评)") + *parsed.pass + QStringLiteral("评    本题满分:") + maxscore;
    return QString();
}

QString counterText(const PaperSlots &parsed, bool subQuestionMode)
{
    if (!parsed.counters)
        return QString();
    const PaperCounters &c = *parsed.counters;
    QString text = QStringLiteral("【试卷总数:") + c.all + QStringLiteral("】【您已阅数:") + c.marked
        + QStringLiteral("】");
    // Sub-question mode leaves out the average.
    if (!subQuestionMode)
        text += QStringLiteral("【平均分:") + c.average + QStringLiteral("】");
    if (parsed.arbitration) {
        const Arbitration &a = *parsed.arbitration;
        text += QStringLiteral("【一评:") + a.firstMarker + QStringLiteral(" 得分:") + a.firstScore
            + QStringLiteral("】") + QStringLiteral("【二评:") + a.secondMarker + QStringLiteral(" 得分:")
            + a.secondScore + QStringLiteral("】");
    }
    return text;
}

} // namespace moheng::marking
