#pragma once
// The tree of "getyuejuaninfosuccess": projects, their subjects and the
// question groups of each subject, with each group's page key, maximum score,
// score step and smart-submit permission. Pure.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace moheng::marking {

struct TreeGroupKey
{
    QString name, page, maxScore;
};
struct TreeGroupOptions
{
    QString name, step, smartSubmit;
};
struct TreeSubject
{
    QString name;
    QList<TreeGroupKey> keys;
    QList<TreeGroupOptions> options;
};
struct TreeProject
{
    QString name;
    QList<TreeSubject> subjects;
};

class MarkingTree
{
public:
    static MarkingTree parse(const QString &text);

    const QList<TreeProject> &projects() const { return m_projects; }
    QStringList projectNames() const;
    // Subjects of the first project with that name.
    QStringList subjectNames(const QString &project) const;
    // Groups of the first subject with that name in that project.
    QStringList groupNames(const QString &project, const QString &subject) const;
    // Over every subject of that name in the project; the last match wins.
    std::optional<TreeGroupKey> groupKey(
        const QString &project, const QString &subject, const QString &group) const;
    std::optional<TreeGroupOptions> groupOptions(
        const QString &project, const QString &subject, const QString &group) const;

private:
    const TreeProject *project(const QString &name) const;
    QList<TreeProject> m_projects;
};

} // namespace moheng::marking
