/*
 * Reads and writes the subject arrangement text: the original subjects, some split into parts,
 * plus the science (li) and arts (wen) stream lists. parseArrangement builds SubjectTrees from a
 * reply, and arrangementText writes the trees back in the same tag layout. checkedSubjectList,
 * dropChecked and the may... checks act on the check marks set on nodes and parts. parseDetail
 * splits a "name--[a][b][c][d]" entry, and dropChecked uses it to keep only the name.
 */
#include "scores/subjecttrees.h"

#include <QRegularExpression>

namespace moheng::scores {

namespace {

QString section(const QString &text, const QString &open, const QString &close)
{
    const qsizetype start = text.indexOf(open);
    if (start < 0)
        return {};
    // The close tag is searched only after the open tag; either one missing gives an empty
    // section.
    const qsizetype end = text.indexOf(close, start + open.size());
    return end < 0 ? QString() : text.mid(start + open.size(), end - start - open.size());
}

QStringList plainSubjects(const QString &text)
{
    static const QRegularExpression sb(QStringLiteral("<sb>(.*?)</sb>"));
    QStringList names;
    for (auto it = sb.globalMatch(text); it.hasNext();)
        names << it.next().captured(1);
    return names;
}

QString streamSection(const QString &tag, const QStringList &names)
{
    QString text = QStringLiteral("<%1>").arg(tag);
    for (const QString &name : names)
        text += QStringLiteral("<sb>%1</sb>").arg(name);
    return text + QStringLiteral("</%1>").arg(tag);
}

} // namespace

int SubjectTrees::nodeCount() const
{
    int count = 0;
    for (const SubjectNode &node : origin)
        count += 1 + int(node.parts.size());
    return count;
}

SubjectTrees parseArrangement(const QString &rest)
{
    SubjectTrees trees;
    // Without both main tags, every "<...>" becomes a plain unchecked node, and both stream lists
    // stay empty.
    if (!rest.contains(QStringLiteral("<main>")) || !rest.contains(QStringLiteral("</main>"))) {
        static const QRegularExpression element(QStringLiteral("<(.*?)>"));
        for (auto it = element.globalMatch(rest); it.hasNext();)
            trees.origin << SubjectNode{it.next().captured(1), false, {}};
        return trees;
    }
    for (const QString &name :
        plainSubjects(section(rest, QStringLiteral("<main>"), QStringLiteral("</main>"))))
        trees.origin << SubjectNode{name, false, {}};
    static const QRegularExpression fg(QStringLiteral("<fg name=(.*?)>(.*?)</fg>"));
    static const QRegularExpression part(QStringLiteral("<(.*?)>"));
    // Split groups are appended after all plain main subjects, wherever they stand in the text.
    for (auto it = fg.globalMatch(rest); it.hasNext();) {
        const auto match = it.next();
        SubjectNode node{match.captured(1), false, {}};
        for (auto p = part.globalMatch(match.captured(2)); p.hasNext();)
            node.parts << SubjectPart{p.next().captured(1), false};
        trees.origin << node;
    }
    trees.science = plainSubjects(section(rest, QStringLiteral("<li>"), QStringLiteral("</li>")));
    trees.arts = plainSubjects(section(rest, QStringLiteral("<wen>"), QStringLiteral("</wen>")));
    return trees;
}

QString arrangementText(const SubjectTrees &trees)
{
    QString text = QStringLiteral("<main>");
    for (const SubjectNode &node : trees.origin) {
        // A node without parts is written as a plain sb; one with parts becomes an fg group
        // listing each part.
        if (node.parts.isEmpty()) {
            text += QStringLiteral("<sb>%1</sb>").arg(node.name);
            continue;
        }
        text += QStringLiteral("<fg name=%1>").arg(node.name);
        for (const SubjectPart &part : node.parts)
            text += QStringLiteral("<%1>").arg(part.name);
        text += QStringLiteral("</fg>");
    }
    text += QStringLiteral("</main>");
    return text + streamSection(QStringLiteral("li"), trees.science)
        + streamSection(QStringLiteral("wen"), trees.arts);
}

QString checkedSubjectList(const SubjectTrees &trees)
{
    QString text = QStringLiteral("<main>");
    for (const SubjectNode &node : trees.origin) {
        // Only checked top-level nodes are listed; the check marks on parts are not read.
        if (node.checked)
            text += QStringLiteral("<sb css>%1</sb>").arg(node.name);
    }
    return text + QStringLiteral("</main>");
}

std::optional<QStringList> parseDetail(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("(.*?)--\\[(.*?)\\]\\[(.*?)\\]\\[(.*?)\\]\\[(.*?)\\]"));
    // The pattern is not anchored, so the first "--" followed by four bracket groups is used. For
    // example, "物理--[a][b][c][d]" gives "物理", "a", "b", "c", "d".
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    QStringList groups;
    for (int i = 1; i <= 5; ++i)
        groups << match.captured(i);
    return groups;
}

void dropChecked(SubjectTrees &trees, QStringList &target)
{
    const auto nameOf = [](const QString &text) {
        const auto detail = parseDetail(text);
        // The name is the text before "--", or the whole text when it has no detail.
        return detail ? detail->first() : text;
    };
    // The loops run backward, so later entries reach target first. Part names are always appended,
    // while node names are added only if not already present. Every check mark visited is cleared,
    // even when the name is empty.
    for (qsizetype n = trees.origin.size() - 1; n >= 0; --n) {
        SubjectNode &node = trees.origin[n];
        for (qsizetype p = node.parts.size() - 1; p >= 0; --p) {
            SubjectPart &part = node.parts[p];
            if (!part.checked)
                continue;
            const QString name = nameOf(part.name);
            if (!name.isEmpty())
                target << name;
            part.checked = false;
        }
        if (!node.checked)
            continue;
        const QString name = nameOf(node.name);
        if (!name.isEmpty() && !target.contains(name))
            target << name;
        node.checked = false;
    }
}

Permission mayGenerateTotal(const SubjectTrees &trees)
{
    if (trees.origin.isEmpty())
        return {false, QStringLiteral("请首先点击获取科目列表,调整理科或者文科包含科目,然后点生成成绩!")};
    return {true, {}};
}

Permission mayGenerateNineSubjects(const SubjectTrees &trees)
{
    // Exactly nine, counting both subjects and their parts.
    if (trees.nodeCount() != 9)
        return {false, QStringLiteral("不符合新高考规则,无法进行该项操作!")};
    return {true, {}};
}

Permission mayGenerateSubjects(const SubjectTrees &trees, bool byElectiveClass)
{
    // With no subjects loaded, the answer is refused without a message.
    if (trees.origin.isEmpty())
        return {false, {}};
    static const QStringList electives{QStringLiteral("物理"), QStringLiteral("化学"), QStringLiteral("生物"),
        QStringLiteral("政治"), QStringLiteral("历史"), QStringLiteral("地理")};
    bool any = false;
    for (const SubjectNode &node : trees.origin) {
        if (!node.checked)
            continue;
        any = true;
        // When generating by elective class, the first checked subject outside the six electives
        // refuses the whole request.
        if (byElectiveClass && !electives.contains(node.name))
            return {false, QStringLiteral("只有理化生政史地6课，可以生成选科班级单科成绩!")};
    }
    if (!any)
        return {false, QStringLiteral("请先勾选要生成成绩的科目!")};
    return {true, {}};
}

QStringList partsOf(const QString &splitResult)
{
    // Reads the "<N>" list that splitResult produces back into names, in order.
    static const QRegularExpression element(QStringLiteral("<(.*?)>"));
    QStringList parts;
    for (auto it = element.globalMatch(splitResult); it.hasNext();)
        parts << it.next().captured(1);
    return parts;
}

} // namespace moheng::scores
