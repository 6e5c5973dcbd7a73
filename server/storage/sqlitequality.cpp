// Quality sampling in the SQLite store: random marks of a group or a marker,
// score changes and papers sent back, a marker's data cleared, and the audit
// of every change (mk_score_changes). Marker figures (mk_marker_totals)
// follow each change in the same transaction, so the progress figures stay
// equal to the stored marks.
#include "server/storage/sqlitestorage.h"

#include <QDateTime>

#include <algorithm>

namespace moheng::server {

namespace {

QString now()
{
    // UTC with milliseconds. recordScoreChange uses it as the changed_at stamp.
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// A null QString binds as NULL; the columns hold empty text instead.
QString text(const QString &value)
{
    return value.isNull() ? QStringLiteral("") : value;
}

// The SQL condition on m.score_value and its value. Equality allows for the
// rounding of decimal scores such as 2.5 stored as doubles.
std::pair<QString, QVariantList> conditionSql(const ScoreCondition &condition)
{
    // The 1e-9 shift moves each bound past rounding noise. For value 2.5, Above needs >
    // 2.500000001, Below needs < 2.499999999, and Equal accepts 2.499999999 through 2.500000001.
    switch (condition.compare) {
    case ScoreCondition::Compare::Above:
        return {QStringLiteral(" AND m.score_value > ?"), {condition.value + 1e-9}};
    case ScoreCondition::Compare::Below:
        return {QStringLiteral(" AND m.score_value < ?"), {condition.value - 1e-9}};
    case ScoreCondition::Compare::Equal:
        break;
    }
    // Equal falls through to here, and so does any other compare value.
    return {QStringLiteral(" AND m.score_value BETWEEN ? AND ?"),
        {condition.value - 1e-9, condition.value + 1e-9}};
}

// The order of these columns is the order of the positions that readSampled reads, 0 through 6.
const QString SampledColumns
    = QStringLiteral("m.id, m.paper_id, m.pass, m.marker, m.score, m.score_value, p.image");

// Reads by position, so it must change together with SampledColumns.
SampledMark readSampled(const QSqlQuery &query)
{
    SampledMark mark;
    mark.markId = query.value(0).toLongLong();
    mark.paperId = query.value(1).toLongLong();
    mark.pass = query.value(2).toInt();
    mark.marker = query.value(3).toString();
    mark.score = query.value(4).toString();
    mark.scoreValue = query.value(5).toDouble();
    mark.image = query.value(6).toByteArray();
    return mark;
}

} // namespace

// Outer nullopt means the query failed, and an empty inner optional means no group has this key.
// If several rows match, only the first is read.
std::optional<std::optional<MarkingGroup>> SqliteStorage::groupByKey(
    const QString &project, const QString &subject, const QString &pageKey)
{
    auto query
        = run(QStringLiteral("SELECT id, project, subject, name, page_key, max_score, step, smart_submit,"
                             " sub_questions, block_heights, double_marking, arbitration_gap"
                             " FROM mk_groups WHERE project = ? AND subject = ? AND page_key = ?"),
            {project, subject, pageKey});
    if (!query)
        return std::nullopt;
    if (!query->next())
        return std::optional<MarkingGroup>();
    MarkingGroup group;
    group.id = query->value(0).toLongLong();
    group.project = query->value(1).toString();
    group.subject = query->value(2).toString();
    group.name = query->value(3).toString();
    group.pageKey = query->value(4).toString();
    group.maxScore = query->value(5).toString();
    group.step = query->value(6).toString();
    group.smartSubmit = query->value(7).toString();
    group.subQuestions = query->value(8).toString();
    group.blockHeights = query->value(9).toString();
    group.doubleMarking = query->value(10).toInt() != 0;
    group.arbitrationGap = query->value(11).toDouble();
    return std::optional<MarkingGroup>(group);
}

bool SqliteStorage::recordScoreChange(const ScoreChange &change)
{
    // Opens no transaction of its own. In this file it runs inside the caller's transaction, so
    // the audit row commits or rolls back with the change it records.
    return bool(
        run(QStringLiteral("INSERT INTO mk_score_changes (paper_id, pass, marker, changed_by, changed_at,"
                           " old_score, new_score, reason) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
            {change.paperId, change.pass, text(change.marker), text(change.changedBy), now(),
                text(change.oldScore), text(change.newScore), text(change.reason)}));
}

// The marker filter is added only when marker is non-empty, so an empty marker samples the whole
// group. The condition's SQL and bound values are appended in the same order as its placeholders.
std::optional<std::optional<SampledMark>> SqliteStorage::sampleMark(
    qint64 groupId, const QString &marker, const std::optional<ScoreCondition> &condition)
{
    QString where = QStringLiteral(" WHERE p.group_id = ?");
    QVariantList values{groupId};
    if (!marker.isEmpty()) {
        where += QStringLiteral(" AND m.marker = ?");
        values << marker;
    }
    if (condition) {
        const auto [sql, bound] = conditionSql(*condition);
        where += sql;
        values << bound;
    }
    // Counting first and stepping to a random offset reads the matching ids
    // once without sorting them all by random().
    auto count
        = run(QStringLiteral("SELECT count(*) FROM mk_marks m JOIN mk_papers p ON p.id = m.paper_id") + where,
            values);
    if (!count || !count->next())
        return std::nullopt;
    const qint64 matching = count->value(0).toLongLong();
    // With no match, the random pick is never run and an empty inner optional is returned.
    if (matching == 0)
        return std::optional<SampledMark>();
    // matching is appended as the last bound value for the OFFSET modulus. For example, 5 matches
    // give an offset from 0 to 4. If rows vanish between the count and the pick, the offset can
    // overshoot, no row comes back, and the result is empty.
    auto pick = run(QStringLiteral("SELECT m.id FROM mk_marks m JOIN mk_papers p ON p.id = m.paper_id")
            + where + QStringLiteral(" ORDER BY m.id LIMIT 1 OFFSET abs(random()) % ?"),
        values << matching);
    if (!pick)
        return std::nullopt;
    if (!pick->next())
        return std::optional<SampledMark>();
    // The pick reads only the id. The full columns, image included, come from markInGroup, which
    // checks the group again.
    return markInGroup(groupId, pick->value(0).toLongLong());
}

std::optional<std::optional<SampledMark>> SqliteStorage::markInGroup(qint64 groupId, qint64 markId)
{
    // Returns the mark only when its paper belongs to groupId. A mark from another group gives an
    // empty inner optional.
    auto query = run(QStringLiteral("SELECT ") + SampledColumns
            + QStringLiteral(" FROM mk_marks m JOIN mk_papers p ON p.id = m.paper_id"
                             " WHERE m.id = ? AND p.group_id = ?"),
        {markId, groupId});
    if (!query)
        return std::nullopt;
    if (!query->next())
        return std::optional<SampledMark>();
    return std::optional<SampledMark>(readSampled(*query));
}

std::optional<SamplingFigures> SqliteStorage::samplingFigures(qint64 groupId, const QString &marker)
{
    // CASE has no ELSE, so other markers' rows become NULL, sum skips them, and coalesce turns an
    // empty result into 0.
    auto query = run(QStringLiteral("SELECT coalesce(sum(marks), 0), coalesce(sum(score_sum), 0),"
                                    " coalesce(sum(CASE WHEN marker = ? THEN marks END), 0),"
                                    " coalesce(sum(CASE WHEN marker = ? THEN score_sum END), 0)"
                                    " FROM mk_marker_totals WHERE group_id = ?"),
        {marker, marker, groupId});
    if (!query || !query->next())
        return std::nullopt;
    SamplingFigures figures;
    figures.groupMarks = query->value(0).toLongLong();
    // The average is score_sum divided by marks, e.g. sum 10 over 4 marks gives 2.5; with no marks
    // it is 0.
    figures.groupAverage = figures.groupMarks > 0 ? query->value(1).toDouble() / figures.groupMarks : 0;
    figures.markerMarks = query->value(2).toLongLong();
    figures.markerAverage = figures.markerMarks > 0 ? query->value(3).toDouble() / figures.markerMarks : 0;
    return figures;
}

std::optional<QList<double>> SqliteStorage::scoreValues(qint64 groupId)
{
    // Each distinct score once, in ascending order.
    auto query = run(QStringLiteral("SELECT DISTINCT m.score_value FROM mk_marks m JOIN mk_papers p"
                                    " ON p.id = m.paper_id WHERE p.group_id = ? ORDER BY 1"),
        {groupId});
    if (!query)
        return std::nullopt;
    QList<double> values;
    while (query->next())
        values << query->value(0).toDouble();
    return values;
}

std::optional<QList<MarkRef>> SqliteStorage::marksWithScore(qint64 groupId, double scoreValue)
{
    // Uses the Equal tolerance of conditionSql, so stored doubles that differ only by rounding
    // still match.
    const auto [sql, bound] = conditionSql({ScoreCondition::Compare::Equal, scoreValue});
    auto query
        = run(QStringLiteral("SELECT m.id, m.marker FROM mk_marks m JOIN mk_papers p ON p.id = m.paper_id"
                             " WHERE p.group_id = ?")
                + sql + QStringLiteral(" ORDER BY m.marker, m.id"),
            QVariantList{groupId} << bound);
    if (!query)
        return std::nullopt;
    QList<MarkRef> marks;
    while (query->next())
        marks << MarkRef{query->value(0).toLongLong(), query->value(1).toString()};
    return marks;
}

std::optional<bool> SqliteStorage::changeMarkScore(
    qint64 groupId, qint64 markId, const QString &score, double scoreValue, const QString &changedBy)
{
    bool found = false;
    // found stays false when the mark is missing or belongs to another group. The transaction then
    // succeeds with no change, and the caller gets false rather than nullopt.
    const bool ok = inTransaction([&] {
        auto mark = run(
            QStringLiteral("SELECT m.paper_id, m.pass, m.marker, m.score, m.score_value,"
                           " g.double_marking, g.arbitration_gap FROM mk_marks m"
                           " JOIN mk_papers p ON p.id = m.paper_id JOIN mk_groups g ON g.id = p.group_id"
                           " WHERE m.id = ? AND g.id = ?"),
            {markId, groupId});
        if (!mark)
            return false;
        if (!mark->next())
            return true;
        found = true;
        const qint64 paperId = mark->value(0).toLongLong();
        const int pass = mark->value(1).toInt();
        const QString marker = mark->value(2).toString();
        // The mark keeps the time it was given; the audit says when it changed.
        if (!run(QStringLiteral("UPDATE mk_marks SET score = ?, score_value = ? WHERE id = ?"),
                {score, scoreValue, markId})
            || !run(QStringLiteral("UPDATE mk_marker_totals SET score_sum = score_sum + ?"
                                   " WHERE group_id = ? AND marker = ?"),
                {scoreValue - mark->value(4).toDouble(), groupId, marker})
            || !recordScoreChange({paperId, pass, marker, changedBy, mark->value(3).toString(), score,
                ScoreChangeReason::SampledChange}))
            return false;
        // Groups without double marking, and changes to a pass-3 mark, skip the arbitration check.
        if (mark->value(5).toInt() == 0 || pass == 3)
            return true;
        // A changed first or second mark may bring the paper into
        // arbitration or take it out of the queue for it.
        MarkingGroup group;
        group.id = groupId;
        group.arbitrationGap = mark->value(6).toDouble();
        // Any pass-3 queue entry for the paper is removed first, so queueArbitration decides
        // afresh from the changed scores.
        return run(QStringLiteral("DELETE FROM mk_queue WHERE group_id = ? AND pass = 3"
                                  " AND number = (SELECT number FROM mk_papers WHERE id = ?)"),
                   {groupId, paperId})
            && queueArbitration(group, paperId);
    });
    if (!ok)
        return std::nullopt;
    return found;
}

bool SqliteStorage::sendPaperBack(qint64 paperId, const QString &changedBy, const QString &reason)
{
    // Opens no transaction of its own, so callers wrap it. Each mark is taken out of its marker's
    // count and score sum, and an audit row with an empty new score is written before anything is
    // deleted.
    auto marks = run(QStringLiteral("SELECT m.pass, m.marker, m.score, m.score_value, p.group_id, p.number"
                                    " FROM mk_marks m JOIN mk_papers p ON p.id = m.paper_id"
                                    " WHERE m.paper_id = ? ORDER BY m.pass"),
        {paperId});
    if (!marks)
        return false;
    qint64 groupId = 0;
    qint64 number = 0;
    while (marks->next()) {
        groupId = marks->value(4).toLongLong();
        number = marks->value(5).toLongLong();
        const QString marker = marks->value(1).toString();
        if (!run(QStringLiteral("UPDATE mk_marker_totals SET marks = marks - 1, score_sum = score_sum - ?"
                                " WHERE group_id = ? AND marker = ?"),
                {marks->value(3), groupId, marker})
            || !recordScoreChange({paperId, marks->value(0).toInt(), marker, changedBy,
                marks->value(2).toString(), QString(), reason}))
            return false;
    }
    // groupId stays 0 only when the paper had no marks, and then nothing else is touched.
    if (groupId == 0)
        return true; // nothing to take away
    // Whoever holds a later pass of the paper now scores nothing with it (his
    // score finds no paper) and is handed another one.
    return run(QStringLiteral("DELETE FROM mk_marks WHERE paper_id = ?"), {paperId})
        && run(QStringLiteral("DELETE FROM mk_holds WHERE paper_id = ?"), {paperId})
        && run(QStringLiteral("DELETE FROM mk_queue WHERE group_id = ? AND number = ?"), {groupId, number})
        && run(QStringLiteral("INSERT INTO mk_queue (group_id, pass, number, paper_id) VALUES (?, 1, ?, ?)"),
            {groupId, number, paperId});
}

std::optional<bool> SqliteStorage::sendMarkBack(qint64 groupId, qint64 markId, const QString &changedBy)
{
    bool found = false;
    // found is true only for a mark in this group. A missing mark commits nothing and returns
    // false.
    const bool ok = inTransaction([&] {
        auto mark
            = run(QStringLiteral("SELECT m.paper_id FROM mk_marks m JOIN mk_papers p ON p.id = m.paper_id"
                                 " WHERE m.id = ? AND p.group_id = ?"),
                {markId, groupId});
        if (!mark)
            return false;
        if (!mark->next())
            return true;
        found = true;
        return sendPaperBack(mark->value(0).toLongLong(), changedBy, ScoreChangeReason::SampledRemark);
    });
    if (!ok)
        return std::nullopt;
    return found;
}

std::optional<int> SqliteStorage::sendMarksBack(
    qint64 groupId, const QString &marker, const ScoreCondition &condition, const QString &changedBy)
{
    int count = 0;
    const bool ok = inTransaction([&] {
        const auto [sql, bound] = conditionSql(condition);
        // DISTINCT sends back a paper with several matching marks by this marker only once. All
        // ids are read before the first send back, because sendPaperBack deletes rows from the
        // tables this query reads.
        auto papers = run(QStringLiteral("SELECT DISTINCT m.paper_id FROM mk_marks m JOIN mk_papers p"
                                         " ON p.id = m.paper_id WHERE p.group_id = ? AND m.marker = ?")
                + sql,
            QVariantList{groupId, marker} << bound);
        if (!papers)
            return false;
        QList<qint64> ids;
        while (papers->next())
            ids << papers->value(0).toLongLong();
        for (qint64 id : std::as_const(ids)) {
            if (!sendPaperBack(id, changedBy, ScoreChangeReason::RangeRemark))
                return false;
        }
        // The count is the number of papers sent back.
        count = int(ids.size());
        return true;
    });
    if (!ok)
        return std::nullopt;
    return count;
}

std::optional<int> SqliteStorage::clearMarkerData(
    qint64 groupId, const QString &marker, const QString &changedBy)
{
    int count = 0;
    const bool ok = inTransaction([&] {
        // There is no DISTINCT here, so a paper with two of this marker's marks is listed twice.
        // The second sendPaperBack finds no marks and does nothing, but it is still counted.
        auto papers
            = run(QStringLiteral("SELECT m.paper_id FROM mk_marks m JOIN mk_papers p ON p.id = m.paper_id"
                                 " WHERE p.group_id = ? AND m.marker = ?"),
                {groupId, marker});
        if (!papers)
            return false;
        QList<qint64> ids;
        while (papers->next())
            ids << papers->value(0).toLongLong();
        for (qint64 id : std::as_const(ids)) {
            if (!sendPaperBack(id, changedBy, ScoreChangeReason::MarkerCleared))
                return false;
        }
        count = int(ids.size());
        // The marker's totals are deleted after sendPaperBack has already adjusted them. Holds are
        // returned through returnHolds, and review positions and speed rows for this group go as
        // well.
        return returnHolds(QStringLiteral("mk_holds.marker = ? AND mk_holds.group_id = ?"), {marker, groupId})
            && run(QStringLiteral("DELETE FROM mk_review_positions WHERE marker = ? AND group_id = ?"),
                {marker, groupId})
            && run(QStringLiteral("DELETE FROM mk_marker_totals WHERE marker = ? AND group_id = ?"),
                {marker, groupId})
            && run(QStringLiteral("DELETE FROM mk_marker_speed WHERE marker = ? AND group_id = ?"),
                {marker, groupId});
    });
    if (!ok)
        return std::nullopt;
    return count;
}

std::optional<QList<ScoreHistoryEntry>> SqliteStorage::scoreHistory(qint64 paperId)
{
    // Rows from mk_marks carry seq 0 and show each mark's present score at the time it was marked.
    // Changes carry their own id as seq. Because seq = 0 is false for changes, and false sorts
    // first, all changes come first by time and id, followed by the marks themselves.
    auto query
        = run(QStringLiteral("SELECT at, by, marker, pass, old_score, new_score, reason FROM ("
                             " SELECT marked_at AS at, marker AS by, marker, pass, '' AS old_score,"
                             " score AS new_score, '' AS reason, 0 AS seq FROM mk_marks WHERE paper_id = ?"
                             " UNION ALL"
                             " SELECT changed_at, changed_by, marker, pass, old_score, new_score, reason, id"
                             " FROM mk_score_changes WHERE paper_id = ?)"
                             " ORDER BY seq = 0, at, seq"),
            {paperId, paperId});
    if (!query)
        return std::nullopt;
    QList<ScoreHistoryEntry> entries;
    while (query->next()) {
        entries << ScoreHistoryEntry{query->value(0).toString(), query->value(1).toString(),
            query->value(2).toString(), query->value(3).toInt(), query->value(4).toString(),
            query->value(5).toString(), query->value(6).toString()};
    }
    return entries;
}

std::optional<UserActivity> SqliteStorage::markingActivity(const QString &user)
{
    // Three scalar subqueries return one row: the user's marks across all groups, the count of
    // their review changes, and their school, or empty text when the user has no account.
    auto query
        = run(QStringLiteral("SELECT (SELECT coalesce(sum(marks), 0) FROM mk_marker_totals WHERE marker = ?),"
                             " (SELECT count(*) FROM mk_score_changes WHERE changed_by = ? AND reason = ?),"
                             " coalesce((SELECT school FROM accounts WHERE name = ?), '')"),
            {user, user, ScoreChangeReason::ReviewChange, user});
    if (!query || !query->next())
        return std::nullopt;
    return UserActivity{
        query->value(0).toLongLong(), query->value(1).toLongLong(), query->value(2).toString()};
}

std::optional<QList<SchoolMarks>> SqliteStorage::schoolMarks(const QString &project, const QString &subject)
{
    // Only markers with marks above 0 are listed. The LEFT JOIN keeps a marker without an account,
    // with an empty school.
    auto query = run(
        QStringLiteral("SELECT g.name, t.marker, coalesce(a.school, ''), t.marks FROM mk_marker_totals t"
                       " JOIN mk_groups g ON g.id = t.group_id LEFT JOIN accounts a ON a.name = t.marker"
                       " WHERE g.project = ? AND g.subject = ? AND t.marks > 0 ORDER BY g.id, t.marker"),
        {project, subject});
    if (!query)
        return std::nullopt;
    QList<SchoolMarks> marks;
    while (query->next()) {
        marks << SchoolMarks{query->value(0).toString(), query->value(1).toString(),
            query->value(2).toString(), query->value(3).toLongLong()};
    }
    return marks;
}

std::optional<QList<SchoolQuota>> SqliteStorage::schoolQuotas(const QString &project, const QString &subject)
{
    // The quota comes from the SQL that quotaExpression builds for group alias g and column
    // a.marker. Filtering on quota > 0 happens in the outer query, where the alias can be used.
    auto query = run(
        QStringLiteral("SELECT name, marker, school, quota FROM (SELECT g.id AS gid, g.name AS name,"
                       " a.marker AS marker, coalesce(acc.school, '') AS school, ")
            + quotaExpression(QStringLiteral("g"), QStringLiteral("a.marker"))
            + QStringLiteral(" AS quota FROM mk_assignments a JOIN mk_groups g ON g.id = a.group_id"
                             " LEFT JOIN accounts acc ON acc.name = a.marker"
                             " WHERE g.project = ? AND g.subject = ?) WHERE quota > 0 ORDER BY gid, marker"),
        {project, subject});
    if (!query)
        return std::nullopt;
    QList<SchoolQuota> quotas;
    while (query->next()) {
        quotas << SchoolQuota{query->value(0).toString(), query->value(1).toString(),
            query->value(2).toString(), query->value(3).toLongLong()};
    }
    return quotas;
}

} // namespace moheng::server
