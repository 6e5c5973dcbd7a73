/*
 * Turns the text frames the data processing window receives into plain values: a project tree from
 * a two-field "&" reply, the code in a project name's last bracket pair, and the kind and payload
 * of control and upload frames. Each parser scans the whole frame with non-greedy regular
 * expressions. Instead of failing, each returns an empty or Ignored result, so callers only switch
 * on the kind. failureOf is shared by both frame handlers, so a "word&failure&reason" frame is
 * treated as a failure before any list parsing.
 */
#include "scores/jymanrules.h"

#include "core/gbk.h"

#include <QRegularExpression>

namespace moheng::scores {

QList<QPair<QString, QStringList>> projectTree(const QString &reply)
{
    QList<QPair<QString, QStringList>> projects;
    const QStringList fields = reply.split(QLatin1Char('&'));
    // The word is compared without case. A frame with an "&" inside its payload splits into more
    // than two fields and gives an empty tree.
    if (fields.size() != 2
        || fields.at(0).compare(QLatin1String("getxmsubjectsuccess"), Qt::CaseInsensitive) != 0)
        return projects;
    static const QRegularExpression xm(QStringLiteral("<xm name=\"(.*?)\">(.*?)</xm>"));
    static const QRegularExpression subject(QStringLiteral("<subject name=(.*?)>"));
    // Each project ends at its first "</xm>". Its subjects come from the unquoted name attribute
    // up to the first ">", so "<subject name=S>" yields "S".
    for (auto it = xm.globalMatch(fields.at(1)); it.hasNext();) {
        const auto match = it.next();
        QStringList subjects;
        for (auto s = subject.globalMatch(match.captured(2)); s.hasNext();)
            subjects << s.next().captured(1);
        projects.append({match.captured(1), subjects});
    }
    return projects;
}

QString projectCode(const QString &projectName)
{
    const qsizetype close = projectName.lastIndexOf(QLatin1Char(')'));
    // The search for "(" runs backward from the ")". For example, "Mock (A1)" has close 8 and open
    // 5, so mid(6, 2) gives "A1". A ")" with no "(" before it gives an empty code.
    const qsizetype open = close < 0 ? -1 : projectName.lastIndexOf(QLatin1Char('('), close);
    return open < 0 ? QString() : projectName.mid(open + 1, close - open - 1);
}

QString failureOf(const QString &frame)
{
    const QStringList fields = frame.split(QLatin1Char('&'));
    // Everything after the second field is rejoined, so "x&failure&a&b" gives the reason "a&b".
    return fields.size() >= 3 && fields.at(1) == QLatin1String("failure")
        ? fields.mid(2).join(QLatin1Char('&'))
        : QString();
}

ControlReply controlReply(const QString &frame)
{
    ControlReply reply;
    // Frames under 20 by moheng::gbkLength are Ignored, with no kind, reason or groups set.
    if (moheng::gbkLength(frame) < 20)
        return reply;
    if (frame.startsWith(QStringLiteral("yjControlXoP&success"))) {
        reply.kind = ControlReply::Kind::Success;
        return reply;
    }
    // A failure is said; it is not a list that empties the grid.
    if (frame.startsWith(QStringLiteral("yjControl")) && !failureOf(frame).isEmpty()) {
        reply.kind = ControlReply::Kind::Failure;
        reply.reason = failureOf(frame);
        return reply;
    }
    // Every other frame counts as a List, so a frame without any tizu element yields an empty
    // group list.
    reply.kind = ControlReply::Kind::List;
    static const QRegularExpression tizu(QStringLiteral("<tizu name=(.*?)>(.*?)</tizu>"));
    for (auto it = tizu.globalMatch(frame); it.hasNext();) {
        const auto match = it.next();
        reply.groups.append({match.captured(1), match.captured(2)});
    }
    return reply;
}

UploadReply uploadReply(const QString &frame, const QString &wanted)
{
    UploadReply reply;
    // Upload frames need at least 23 by the same measure.
    if (moheng::gbkLength(frame) < 23)
        return reply;
    if (frame.startsWith(QStringLiteral("deleteSjUploadX&success"))) {
        reply.kind = UploadReply::Kind::Deleted;
        return reply;
    }
    const QString why = failureOf(frame);
    if (!why.isEmpty() || frame.startsWith(QStringLiteral("GetStudentListFailure"))) {
        reply.kind = UploadReply::Kind::Failure;
        // With no failure field, the reason is everything after the first "&". For example,
        // "GetStudentListFailure&none" gives "none"; a frame without "&" gives an empty reason.
        reply.reason = why.isEmpty() ? frame.section(QLatin1Char('&'), 1) : why;
        return reply;
    }
    // An "</end>" frame is a lookup. The first examinee whose number equals wanted is taken, or
    // simply the first one when wanted is empty. found stays false when none matches.
    if (frame.contains(QStringLiteral("</end>"))) {
        reply.kind = UploadReply::Kind::Lookup;
        static const QRegularExpression examinee(
            QStringLiteral("<kh>(.*?)</kh><st>(.*?)</st><sc>(.*?)</sc>"));
        for (auto it = examinee.globalMatch(frame); it.hasNext();) {
            const auto match = it.next();
            if (!wanted.isEmpty() && match.captured(1) != wanted)
                continue;
            reply.found = true;
            reply.examNumber = match.captured(1);
            reply.name = match.captured(2);
            reply.school = match.captured(3);
            break;
        }
        return reply;
    }
    reply.kind = UploadReply::Kind::List;
    static const QRegularExpression school(
        QStringLiteral("<school name=(.*?)><lb><name>全部</name><haveupload>(.*?)</haveupload></lb>"
                       "<lb><name>文科</name><haveupload>(.*?)</haveupload></lb>"
                       "<lb><name>理科</name><haveupload>(.*?)</haveupload></lb></school>"));
    for (auto it = school.globalMatch(frame); it.hasNext();) {
        const auto match = it.next();
        // The captures fill school, all, arts and science in the order the three lb blocks must
        // appear.
        reply.schools << SchoolRow{
            match.captured(1), match.captured(2), match.captured(3), match.captured(4)};
    }
    return reply;
}

QString streamOfColumn(int column)
{
    switch (column) {
    case 1:
        return QStringLiteral("全体");
    case 2:
        return QStringLiteral("文科");
    case 3:
        return QStringLiteral("理科");
    default:
        // Column 0 (the school) and any column past 3 give an empty stream.
        return {};
    }
}

} // namespace moheng::scores
