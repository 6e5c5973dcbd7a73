/*
 * Builds the reconnect message from what was kept when the connection dropped. paperKeyOf hashes a
 * paper image so the same paper can be recognised when it comes back. resumeAfterDrop compares the
 * saved own-marked counter with the new paper's counter to judge whether the last sent score was
 * stored, and then decides whether that score goes back on the paper.
 */
#include "marking/droppedscore.h"

#include <QCryptographicHash>

namespace moheng::marking {

QByteArray paperKeyOf(const QByteArray &image)
{
    return QCryptographicHash::hash(image, QCryptographicHash::Sha1);
}

Resumed resumeAfterDrop(const DroppedScore &drop, const QString &marked, const QByteArray &paperKey)
{
    Resumed r;
    // An empty saved key never matches, so a drop recorded without an image can restore a score
    // onto no paper.
    const bool samePaper = !drop.paperKey.isEmpty() && drop.paperKey == paperKey;
    // Sub-scores count only when some field holds text: two empty fields join to an empty string.
    const bool hasScore = !drop.score.isEmpty() || !drop.subScores.join(QString()).isEmpty();
    const QString shown = drop.score.isEmpty() ? drop.subScores.join(QStringLiteral(",")) : drop.score;
    // A rising counter means the server took the score: before 41 and now 42 gives Stored, 41 and
    // 41 gives NotStored, and a counter that is empty or not a number gives Unknown.
    if (drop.sent) {
        bool okBefore = false, okNow = false;
        const int before = drop.markedBefore.toInt(&okBefore);
        const int now = marked.toInt(&okNow);
        if (!okBefore || !okNow)
            r.last = LastScore::Unknown;
        else
            r.last = now > before ? LastScore::Stored : LastScore::NotStored;
    }
    // A score known to be stored is not put back; an Unknown one is still restored onto the same
    // paper.
    r.restore = hasScore && samePaper && r.last != LastScore::Stored;
    QString text = QStringLiteral("已重新连接");
    switch (r.last) {
    case LastScore::Stored:
        text += QStringLiteral(",断线前提交的分数 %1分 已保存").arg(shown);
        break;
    case LastScore::NotStored:
        text += QStringLiteral(",断线前提交的分数 %1分 未保存").arg(shown);
        break;
    case LastScore::Unknown:
        text += QStringLiteral(",无法确认断线前提交的分数 %1分 是否已保存,请在回评中查看").arg(shown);
        break;
    case LastScore::NoneSent:
        break;
    }
    if (r.restore)
        text += QStringLiteral(",同一份试卷已取回,分数 %1分 已放回,按回车提交").arg(shown);
    else if (hasScore && r.last == LastScore::NotStored)
        text += QStringLiteral(",请重新给分");
    else if (hasScore && r.last == LastScore::NoneSent)
        text += QStringLiteral(",断线前输入的分数 %1分 未提交,这是另一份试卷,请重新给分").arg(shown);
    r.text = text + QStringLiteral("。");
    return r;
}

} // namespace moheng::marking
