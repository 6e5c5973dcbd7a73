#pragma once
// The rules of the progress-by-school windows without widgets: the replies
// read into records, the school rows with their quotas, the unfinished
// lists, the remaining-papers summary and the per-marker report rows, and
// one school's marker list. Tested by tables.

#include <QList>
#include <QString>
#include <QStringList>

namespace moheng::monitor {

struct ProjectSubjects
{
    QString project;
    QStringList subjects;
    bool operator==(const ProjectSubjects &) const = default;
};
// "<xm name="P"><subject name=S>X</subject>...</xm>..." in order.
QList<ProjectSubjects> parseProjectSubjects(const QString &payload);

struct GroupCount
{
    QString name;
    qint64 marked = 0;
    qint64 left = 0;
    QString progress; // "0%" or "00.00%", no 99.99% cap
    bool operator==(const GroupCount &) const = default;
};

struct SchoolRow
{
    QString school;
    QString group;
    qint64 marked = 0;
    qint64 quota = 0;
    bool done = true; // "完成任务" unless marked < quota
    bool operator==(const SchoolRow &) const = default;
};

struct SchoolProgress
{
    QList<GroupCount> groups;
    QList<SchoolRow> schools;
    QStringList unfinishedGroups; // groups whose progress is not "100.00%"
    QList<std::pair<QString, QString>> unfinishedSchools; // (group, school) below quota
};
// The getYjProgress reply of the progress-by-school query (field 3).
SchoolProgress parseSchoolProgress(const QString &payload);

// A group of the summary: its remaining papers and the schools below quota
// with what they still owe, most first.
struct SummaryEntry
{
    QString group;
    qint64 remaining = 0;
    QList<std::pair<QString, qint64>> schools;
    bool operator==(const SummaryEntry &) const = default;
};
QList<SummaryEntry> summaryEntries(const QList<GroupCount> &groups, const QList<SchoolRow> &schools);
// Column 3 of a summary row: "school:amount " for each school.
QString summarySchools(const SummaryEntry &entry);

// A row of the per-marker report of unfinished quotas.
struct UnfinishedRow
{
    QString school;
    QString name; // masked
    QString subject;
    QString group;
    qint64 quota = 0;
    QString left; // the number still to mark, or "未开始"
    bool notStarted = false;
    bool operator==(const UnfinishedRow &) const = default;
};
// From the getDankeNotAll reply (field 3) and the last query's lists.
QList<UnfinishedRow> unfinishedRows(const QString &payload, const QString &subject,
    const QStringList &unfinishedGroups, const QList<std::pair<QString, QString>> &unfinishedSchools);

// One school's markers of a group (the whole reply): name, marked, quota,
// and whether the quota is met; markers with a quota but no marks come last.
struct MarkerQuota
{
    QString name;
    qint64 marked = 0;
    qint64 quota = 0;
    bool done = true;
    bool operator==(const MarkerQuota &) const = default;
};
QList<MarkerQuota> markerQuotas(const QString &reply);

} // namespace moheng::monitor
