/*
 * Reads the text replies of the progress-by-school queries into plain records with regular
 * expressions, with no widgets involved. parseSchoolProgress yields group counts, school rows with
 * quotas and the unfinished lists. summaryEntries and unfinishedRows take those lists as input.
 * markerQuotas reads one school's marker reply on its own. Numbers that do not parse count as
 * zero, and tags that do not match the patterns are skipped without error.
 */
#include "monitor/schoolprogress.h"

#include "monitor/progressmodel.h"
#include "monitor/qualityrules.h"

#include <QRegularExpression>

#include <algorithm>

namespace moheng::monitor {

namespace {

qint64 schoolCount(const QString &text)
{
    // Returns 0 for empty or non-numeric text, since QString::toLongLong yields 0 on failure.
    return text.trimmed().toLongLong();
}

} // namespace

QList<ProjectSubjects> parseProjectSubjects(const QString &payload)
{
    // DotMatchesEverything lets one project block span line breaks. The lazy groups stop each
    // block at its first "</xm>".
    static const QRegularExpression project(
        QStringLiteral("<xm name=\"(.*?)\">(.*?)</xm>"), QRegularExpression::DotMatchesEverythingOption);
    // The capture is the raw text between "name=" and ">", kept as it stands.
    static const QRegularExpression subject(QStringLiteral("<subject name=(.*?)>"));
    QList<ProjectSubjects> projects;
    for (const auto &block : project.globalMatch(payload)) {
        ProjectSubjects entry{block.captured(1), {}};
        for (const auto &match : subject.globalMatch(block.captured(2)))
            entry.subjects << match.captured(1);
        projects << entry;
    }
    return projects;
}

SchoolProgress parseSchoolProgress(const QString &payload)
{
    static const QRegularExpression group(
        QStringLiteral("<tizu name=(.*?)><yj_count>(.*?)</yj_count><no_count>(.*?)</no_count></tizu>"));
    static const QRegularExpression school(
        QStringLiteral("<school name=(.*?)><tz>(.*?)</tz><yj_count>(.*?)</yj_count></school>"));
    static const QRegularExpression quota(
        QStringLiteral("<school_renwu name=(.*?)><tz>(.*?)</tz><yj_count>(.*?)</yj_count></school_renwu>"));
    SchoolProgress result;
    // Each group's progress is built from marked out of marked plus left. Any text other than
    // exactly "100.00%" marks the group as unfinished.
    for (const auto &m : group.globalMatch(payload)) {
        GroupCount row{m.captured(1), schoolCount(m.captured(2)), schoolCount(m.captured(3)), QString()};
        row.progress = progressText(row.marked, row.marked + row.left, false);
        if (row.progress != QStringLiteral("100.00%"))
            result.unfinishedGroups << row.name;
        result.groups << row;
    }
    // School rows start with quota 0 and done, in reply order.
    for (const auto &m : school.globalMatch(payload))
        result.schools << SchoolRow{m.captured(1), m.captured(2), schoolCount(m.captured(3)), 0, true};
    // A quota record sets the quota of every school row with the same school and group. A later
    // record for the same pair overwrites an earlier one.
    for (const auto &m : quota.globalMatch(payload)) {
        for (SchoolRow &row : result.schools) {
            if (row.school == m.captured(1) && row.group == m.captured(2))
                row.quota = schoolCount(m.captured(3));
        }
    }
    // done is set only after all quotas are read, so a school with no quota record has quota 0 and
    // counts as done. For example, marked 5 against quota 8 is not done and adds the pair (group,
    // school) in that order.
    for (SchoolRow &row : result.schools) {
        row.done = row.marked >= row.quota;
        if (!row.done)
            result.unfinishedSchools.append({row.group, row.school});
    }
    return result;
}

QList<SummaryEntry> summaryEntries(const QList<GroupCount> &groups, const QList<SchoolRow> &schools)
{
    QList<SummaryEntry> entries;
    for (const GroupCount &group : groups) {
        // Groups with nothing left are left out of the summary.
        if (group.left <= 0)
            continue;
        auto it = std::find_if(
            entries.begin(), entries.end(), [&](const SummaryEntry &e) { return e.group == group.name; });
        // A repeated group name adds its papers to the first entry. Its schools are gathered only
        // once, for that first entry.
        if (it != entries.end()) {
            it->remaining += group.left;
            continue;
        }
        SummaryEntry entry{group.name, group.left, {}};
        // The amount owed is quota minus marked, for each school of this group that is below
        // quota.
        for (const SchoolRow &row : schools) {
            if (row.group == group.name && !row.done)
                entry.schools.append({row.school, row.quota - row.marked});
        }
        // Sorting is stable and largest owed first, so ties keep the reply order. For example, A
        // owes 3 and B owes 7 gives B, A.
        std::stable_sort(entry.schools.begin(), entry.schools.end(),
            [](const auto &a, const auto &b) { return a.second > b.second; });
        entries << entry;
    }
    return entries;
}

QString summarySchools(const SummaryEntry &entry)
{
    QString text;
    // The result has a trailing space, for example "B:7 A:3 ", and is empty when no school is
    // behind.
    for (const auto &[school, amount] : entry.schools)
        text += school + u':' + QString::number(amount) + u' ';
    return text;
}

QList<UnfinishedRow> unfinishedRows(const QString &payload, const QString &subject,
    const QStringList &unfinishedGroups, const QList<std::pair<QString, QString>> &unfinishedSchools)
{
    static const QRegularExpression marking(
        QStringLiteral("<yjer name=(.*?)><sc>(.*?)</sc><tizu>(.*?)</tizu><yj_count>(.*?)</yj_count></yjer>"));
    static const QRegularExpression quota(QStringLiteral(
        "<rw_yjer name=(.*?)><sc>(.*?)</sc><tizu>(.*?)</tizu><yj_count>(.*?)</yj_count></rw_yjer>"));
    // One marking record: a marker's count for one school and group.
    struct Record
    {
        QString marker, school, group;
        qint64 count = 0;
    };
    QList<Record> marks;
    for (const auto &m : marking.globalMatch(payload))
        marks << Record{m.captured(1), m.captured(2), m.captured(3), schoolCount(m.captured(4))};
    // The pairs are looked up in (group, school) order, the order parseSchoolProgress stores them.
    const auto unfinishedPair = [&](const QString &group, const QString &school) {
        return unfinishedSchools.contains(std::make_pair(group, school));
    };
    QList<UnfinishedRow> rows;
    for (const auto &m : quota.globalMatch(payload)) {
        const QString marker = m.captured(1);
        const QString school = m.captured(2);
        const QString group = m.captured(3);
        const qint64 q = schoolCount(m.captured(4));
        bool matched = false;
        // A mark matches a quota record on marker and group, and only when the group is
        // unfinished. The school is not compared here. Each matching mark below the quota adds its
        // own row, so one quota can give several rows.
        for (const Record &mark : marks) {
            if (mark.marker != marker || mark.group != group || !unfinishedGroups.contains(group))
                continue;
            // Any match counts, even one at or above quota, so a marker who met the quota gets
            // neither a remaining row nor a "未开始" row.
            matched = true;
            // Left is quota minus count, for example quota 50 and count 30 give "20".
            if (unfinishedPair(mark.group, mark.school) && mark.count < q)
                rows << UnfinishedRow{
                    school, maskedName(marker), subject, group, q, QString::number(q - mark.count), false};
        }
        // A quota with no marks at all becomes a "未开始" row, but only for a named, unfinished group
        // whose quota pair is below target.
        if (!matched && !group.isEmpty() && unfinishedGroups.contains(group) && unfinishedPair(group, school))
            rows << UnfinishedRow{
                school, maskedName(marker), subject, group, q, QStringLiteral("未开始"), true};
    }
    return rows;
}

QList<MarkerQuota> markerQuotas(const QString &reply)
{
    static const QRegularExpression marking(
        QStringLiteral("<yjer name=(.*?)><er>(.*?)</er><yj_count>(.*?)</yj_count></yjer>"));
    static const QRegularExpression quota(
        QStringLiteral("<rw_yjer name=(.*?)><er>(.*?)</er><yj_count>(.*?)</yj_count></rw_yjer>"));
    QList<MarkerQuota> rows;
    // Markers with marks come first, in reply order, with quota 0 until a quota record names them.
    for (const auto &m : marking.globalMatch(reply))
        rows << MarkerQuota{m.captured(1), schoolCount(m.captured(3)), 0, true};
    for (const auto &m : quota.globalMatch(reply)) {
        bool found = false;
        // A quota record sets the quota on every row with the same name.
        for (MarkerQuota &row : rows) {
            if (row.name == m.captured(1)) {
                row.quota = schoolCount(m.captured(3));
                found = true;
            }
        }
        // A quota for a marker with no marks is appended, so such markers come last with marked 0.
        if (!found)
            rows << MarkerQuota{m.captured(1), 0, schoolCount(m.captured(3)), true};
    }
    // A marker without a quota has quota 0 and so counts as done.
    for (MarkerQuota &row : rows)
        row.done = row.marked >= row.quota;
    return rows;
}

} // namespace moheng::monitor
