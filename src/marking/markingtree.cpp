/*
 * Parses the group-selection reply into projects, subjects and question groups with regular
 * expressions rather than an XML parser, then answers lookups by name for the selection dialog.
 * Parsing fills m_projects once, and each lookup walks the lists in order. The name lists follow
 * the first project and subject with a given name, while groupKey and groupOptions scan every
 * subject with that name and keep the last match.
 */
#include "marking/markingtree.h"

#include <QRegularExpression>

namespace moheng::marking {

MarkingTree MarkingTree::parse(const QString &text)
{
    // Dot-matches-all lets bodies span lines, and the lazy .*? ends each match at the first
    // closing tag, so a nested tag of the same name would cut a body short.
    static const auto dotAll = QRegularExpression::DotMatchesEverythingOption;
    static const QRegularExpression projectPattern(QStringLiteral("<xm name=\"(.*?)\">(.*?)</xm>"), dotAll);
    static const QRegularExpression subjectPattern(
        QStringLiteral("<subject name=([^>]*)>(.*?)</subject>"), dotAll);
    // A group's key and its options come from separate tags in the subject body and are joined
    // only by group name, so a group may have one without the other.
    static const QRegularExpression keyPattern(
        QStringLiteral("<tizu name=([^>]*)><max_score page=([^>]*)>(.*?)</max_score></tizu>"), dotAll);
    // The options pattern closes with </yjxx>, not </tizu>; text in any other shape yields no
    // options.
    static const QRegularExpression optionsPattern(
        QStringLiteral("<tizu yjxx=([^>]*)><bc>(.*?)</bc><zntj>(.*?)</zntj></yjxx>"), dotAll);
    MarkingTree tree;
    for (auto p = projectPattern.globalMatch(text); p.hasNext();) {
        const auto projectMatch = p.next();
        // Subject and group names are captured as written after name=, with any quotes included;
        // only the project name is taken from between quotes.
        TreeProject project{projectMatch.captured(1), {}};
        const QString projectBody = projectMatch.captured(2);
        for (auto s = subjectPattern.globalMatch(projectBody); s.hasNext();) {
            const auto subjectMatch = s.next();
            TreeSubject subject{subjectMatch.captured(1), {}, {}};
            const QString body = subjectMatch.captured(2);
            for (auto k = keyPattern.globalMatch(body); k.hasNext();) {
                const auto m = k.next();
                // Keys keep document order, and that is the order groupNames returns.
                subject.keys.append({m.captured(1), m.captured(2), m.captured(3)});
            }
            for (auto o = optionsPattern.globalMatch(body); o.hasNext();) {
                const auto m = o.next();
                subject.options.append({m.captured(1), m.captured(2), m.captured(3)});
            }
            project.subjects.append(subject);
        }
        tree.m_projects.append(project);
    }
    return tree;
}

QStringList MarkingTree::projectNames() const
{
    QStringList names;
    for (const TreeProject &project : m_projects)
        names << project.name;
    return names;
}

// The pointer points into m_projects and stays valid only while this tree is not reassigned.
const TreeProject *MarkingTree::project(const QString &name) const
{
    for (const TreeProject &project : m_projects) {
        if (project.name == name)
            return &project;
    }
    return nullptr;
}

QStringList MarkingTree::subjectNames(const QString &projectName) const
{
    QStringList names;
    if (const TreeProject *p = project(projectName)) {
        for (const TreeSubject &subject : p->subjects)
            names << subject.name;
    }
    return names;
}

QStringList MarkingTree::groupNames(const QString &projectName, const QString &subjectName) const
{
    QStringList names;
    if (const TreeProject *p = project(projectName)) {
        for (const TreeSubject &subject : p->subjects) {
            if (subject.name != subjectName)
                continue;
            for (const TreeGroupKey &key : subject.keys)
                names << key.name;
            // Stops at the first subject of that name, unlike groupKey, which scans them all.
            break;
        }
    }
    return names;
}

std::optional<TreeGroupKey> MarkingTree::groupKey(
    const QString &projectName, const QString &subjectName, const QString &group) const
{
    std::optional<TreeGroupKey> found;
    if (const TreeProject *p = project(projectName)) {
        for (const TreeSubject &subject : p->subjects) {
            if (subject.name != subjectName)
                continue;
            for (const TreeGroupKey &key : subject.keys) {
                // No break: a later key with the same name replaces an earlier one.
                if (key.name == group)
                    found = key;
            }
        }
    }
    return found;
}

std::optional<TreeGroupOptions> MarkingTree::groupOptions(
    const QString &projectName, const QString &subjectName, const QString &group) const
{
    std::optional<TreeGroupOptions> found;
    if (const TreeProject *p = project(projectName)) {
        for (const TreeSubject &subject : p->subjects) {
            if (subject.name != subjectName)
                continue;
            for (const TreeGroupOptions &options : subject.options) {
                if (options.name == group)
                    found = options;
            }
        }
    }
    return found;
}

} // namespace moheng::marking
