// Marking in the SQLite store: groups, handing out papers, marks, review walks.
#include "server/storage/sqlitestorage.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>

namespace moheng::server {

namespace {

// The column order here is the index order readGroup reads, 0 to 12, and a query using it must
// alias mk_groups as g.
const QString GroupColumns = QStringLiteral(
    "g.id, g.project, g.subject, g.name, g.page_key, g.max_score, g.step, g.smart_submit, g.sub_questions,"
    " g.block_heights, g.double_marking, g.arbitration_gap, g.marking_stopped");

MarkingGroup readGroup(const QSqlQuery &query)
{
    MarkingGroup group;
    group.id = query.value(0).toLongLong();
    group.project = query.value(1).toString();
    group.subject = query.value(2).toString();
    group.name = query.value(3).toString();
    group.pageKey = query.value(4).toString();
    group.maxScore = query.value(5).toString();
    group.step = query.value(6).toString();
    group.smartSubmit = query.value(7).toString();
    group.subQuestions = query.value(8).toString();
    group.blockHeights = query.value(9).toString();
    group.doubleMarking = query.value(10).toInt() != 0;
    group.arbitrationGap = query.value(11).toDouble();
    group.stopped = query.value(12).toInt() != 0;
    return group;
}

// A null QString binds as NULL; the columns hold empty text instead.
QString text(const QString &value)
{
    return value.isNull() ? QStringLiteral("") : value;
}

QString now()
{
    // UTC with milliseconds; the stamp stored on marks, rescored marks and exceptions.
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

} // namespace

std::optional<QList<MarkingGroup>> SqliteStorage::markingGroupsFor(const QString &marker)
{
    // Groups where the marker has any assignment, as marker or arbitrator; assignments are unique
    // per group and marker, so each group appears once.
    auto query = run(QStringLiteral("SELECT ") + GroupColumns
            + QStringLiteral(" FROM mk_groups g JOIN mk_assignments a ON a.group_id = g.id"
                             " WHERE a.marker = ? ORDER BY g.id"),
        {marker});
    if (!query)
        return std::nullopt;
    QList<MarkingGroup> groups;
    while (query->next())
        groups.append(readGroup(*query));
    return groups;
}

std::optional<QList<MarkingGroup>> SqliteStorage::allMarkingGroups()
{
    auto query = run(QStringLiteral("SELECT ") + GroupColumns + QStringLiteral(" FROM mk_groups g ORDER BY g.id"));
    if (!query)
        return std::nullopt;
    QList<MarkingGroup> groups;
    while (query->next())
        groups.append(readGroup(*query));
    return groups;
}

std::optional<bool> SqliteStorage::quotaReached(const MarkingGroup &group, const QString &marker)
{
    // quotaExpression is pasted with ? for the marker and uses it twice, so the first two bound
    // values feed it; the next two feed the marks count and the held count, then comes the group
    // id. Unreported holds count with marks made, so papers in hand count against the quota.
    // Example: quota 20, 18 marked and 2 held gives 20 >= 20, reached. A quota of 0 is never
    // reached.
    auto query = run(QStringLiteral("SELECT ") + quotaExpression(QStringLiteral("g"), QStringLiteral("?"))
            + QStringLiteral(", coalesce((SELECT marks FROM mk_marker_totals t WHERE t.group_id = g.id"
                             " AND t.marker = ?), 0)"
                             " + (SELECT count(*) FROM mk_holds h WHERE h.group_id = g.id AND h.marker = ?"
                             " AND h.reported = 0)"
                             " FROM mk_groups g WHERE g.id = ?"),
        {marker, marker, marker, marker, group.id});
    if (!query || !query->next())
        return std::nullopt;
    const int quota = query->value(0).toInt();
    return quota > 0 && query->value(1).toInt() >= quota;
}

std::optional<MarkingGroup> SqliteStorage::assignedGroup(
    const QString &marker, const QString &project, const QString &subject, const QString &pageKey)
{
    // A group from the marker's assignments matching the project, subject and page key; no match
    // and a failed query both give std::nullopt.
    auto query = run(QStringLiteral("SELECT ") + GroupColumns
            + QStringLiteral(" FROM mk_groups g JOIN mk_assignments a ON a.group_id = g.id"
                             " WHERE a.marker = ? AND g.project = ? AND g.subject = ? AND g.page_key = ?"),
        {marker, project, subject, pageKey});
    if (!query || !query->next())
        return std::nullopt;
    return readGroup(*query);
}

bool SqliteStorage::returnHolds(const QString &where, const QVariantList &values)
{
    // A second-pass paper goes back with its first marker, who may not take it.
    return run(QStringLiteral("INSERT OR IGNORE INTO mk_queue (group_id, pass, number, paper_id, first_marker)"
                              " SELECT mk_holds.group_id, mk_holds.pass, p.number, p.id,"
                              " CASE mk_holds.pass WHEN 2 THEN coalesce((SELECT f.marker FROM mk_marks f"
                              " WHERE f.paper_id = p.id AND f.pass = 1), '') ELSE '' END"
                              " FROM mk_holds JOIN mk_papers p ON p.id = mk_holds.paper_id"
                              " WHERE mk_holds.reported = 0 AND ")
                   + where,
               values)
        && run(QStringLiteral("DELETE FROM mk_holds WHERE ") + where, values);
}

bool SqliteStorage::queueArbitration(const MarkingGroup &group, qint64 paperId)
{
    // Queues a paper for arbitration when its first and second marks both exist and differ by more
    // than the group's arbitrationGap, and no arbitration mark or hold exists yet. Example: with
    // gap 3, marks 7 and 11 differ by 4 and are queued; 7 and 10 differ by 3 and are not. INSERT
    // OR IGNORE keeps repeated calls to one entry.
    return bool(run(QStringLiteral("INSERT OR IGNORE INTO mk_queue (group_id, pass, number, paper_id)"
                                   " SELECT p.group_id, 3, p.number, p.id FROM mk_papers p"
                                   " JOIN mk_marks a ON a.paper_id = p.id AND a.pass = 1"
                                   " JOIN mk_marks b ON b.paper_id = p.id AND b.pass = 2"
                                   " WHERE p.id = ? AND abs(a.score_value - b.score_value) > ?"
                                   " AND NOT EXISTS (SELECT 1 FROM mk_marks m WHERE m.paper_id = p.id AND m.pass = 3)"
                                   " AND NOT EXISTS (SELECT 1 FROM mk_holds h WHERE h.paper_id = p.id"
                                   " AND h.pass = 3)"),
        {paperId, group.arbitrationGap}));
}

// An outer std::nullopt means failure; an empty inner value means there is nothing to hand out
// now, because the quota is reached or the queues are empty. The steps run in order: expired holds
// go back to the queue, then comes the paper this connection already holds, then one left waiting
// for this marker, then the lowest queue entry of the first pass that has one.
std::optional<std::optional<PaperHandout>> SqliteStorage::nextPaper(
    const MarkingGroup &group, const QString &marker, quint64 connection)
{
    if (m_dialect == SqlDialect::Postgres)
        return nextPaperPostgres(group, marker, connection);
    std::optional<PaperHandout> handout;
    const qint64 connectionId = qint64(connection);
    const bool ok = inTransaction([&] {
        // Papers whose grace has run out go back to the pool first.
        if (!returnHolds(QStringLiteral("connection IS NULL AND grace_until <= ?"),
                {QDateTime::currentMSecsSinceEpoch()}))
            return false;
        qint64 paperId = 0;
        int pass = 0;
        // The paper this connection was shown and has not marked comes again;
        // one it reported as exceptional ends the report here.
        auto own = run(QStringLiteral("SELECT paper_id, pass, reported FROM mk_holds"
                                      " WHERE connection = ? AND group_id = ? AND marker = ?"),
            {connectionId, group.id, marker});
        if (!own)
            return false;
        if (own->next()) {
            // With reported 0 the same paper and pass are shown again; otherwise paperId stays 0
            // and the steps below look for another paper.
            if (own->value(2).toInt() == 0) {
                paperId = own->value(0).toLongLong();
                pass = own->value(1).toInt();
            } else if (!run(QStringLiteral("DELETE FROM mk_holds WHERE paper_id = ? AND pass = ?"),
                           {own->value(0), own->value(1)})) {
                return false;
            }
        }
        if (paperId == 0) {
            // A paper that waits for this marker (his connection closed or the
            // server restarted) is his again.
            auto waiting = run(QStringLiteral("SELECT paper_id, pass FROM mk_holds WHERE connection IS NULL"
                                              " AND marker = ? AND group_id = ? AND reported = 0 LIMIT 1"),
                {marker, group.id});
            if (!waiting)
                return false;
            if (waiting->next()) {
                paperId = waiting->value(0).toLongLong();
                pass = waiting->value(1).toInt();
                // Reattaching clears grace_until so the expiry step no longer returns this paper.
                if (!run(QStringLiteral("UPDATE mk_holds SET connection = ?, grace_until = NULL"
                                        " WHERE paper_id = ? AND pass = ?"),
                        {connectionId, paperId, pass}))
                    return false;
            }
        }
        if (paperId == 0) {
            auto role = run(
                QStringLiteral("SELECT arbitrator FROM mk_assignments WHERE group_id = ? AND marker = ?"),
                {group.id, marker});
            // A marker with no assignment in the group gets a failure, not an empty handout.
            if (!role || !role->next())
                return false;
            const bool arbitrator = role->value(0).toInt() != 0;
            // A marker who has marked (or holds) his quota gets no more.
            const auto reached = quotaReached(group, marker);
            if (!reached)
                return false;
            // Commits the expiry work and hands out nothing.
            if (*reached)
                return true;
            // Each pass takes the lowest paper number of its queue.
            for (int candidate : passesToHandOut(arbitrator, group.doubleMarking)) {
                // Servers sharing a PostgreSQL database take different
                // papers: one another's chosen entry is skipped, not waited
                // for, and never handed out twice.
                auto queued = run(QStringLiteral("SELECT paper_id, number FROM mk_queue WHERE group_id = ?"
                                                 " AND pass = ? AND first_marker <> ? ORDER BY number LIMIT 1")
                        + (m_dialect == SqlDialect::Postgres ? QStringLiteral(" FOR UPDATE SKIP LOCKED") : QString()),
                    {group.id, candidate, marker});
                if (!queued)
                    return false;
                // An empty queue for this pass moves on to the next; passesToHandOut lists pass 1
                // before pass 2, so first marks go out first.
                if (!queued->next())
                    continue;
                paperId = queued->value(0).toLongLong();
                pass = candidate;
                if (!run(QStringLiteral("DELETE FROM mk_queue WHERE group_id = ? AND pass = ? AND number = ?"),
                        {group.id, candidate, queued->value(1)}))
                    return false;
                break;
            }
            if (paperId == 0)
                return true;
            // The new hold ties the paper to this connection, which is how a repeated call and
            // saveMark find it.
            if (!run(QStringLiteral("INSERT INTO mk_holds (paper_id, pass, group_id, marker, connection)"
                                    " VALUES (?, ?, ?, ?, ?)"),
                    {paperId, pass, group.id, marker, connectionId}))
                return false;
        }
        auto paper = run(QStringLiteral("SELECT image FROM mk_papers WHERE id = ?"), {paperId});
        if (!paper || !paper->next())
            return false;
        PaperHandout result;
        result.paperId = paperId;
        result.pass = pass;
        result.image = paper->value(0).toByteArray();
        // An arbitration handout also carries the first and second markers and their scores.
        if (pass == 3 && !arbitrationMarks(result))
            return false;
        handout = result;
        return true;
    }, Commit::Lazy); // a crash puts a handed-out paper back in the queue: no harm
    if (!ok)
        return std::nullopt;
    return handout;
}

// Saves the mark for the paper this connection holds in the group; with no hold the result is
// NoPaper. The hold is deleted first, so one hold yields at most one mark. The mark adds one to
// the marker's totals and its value to the score sum, creating the totals row on the first mark.
// In double marking a first mark queues the second pass with first_marker set to this marker, and
// a second mark may queue arbitration.
SaveMarkResult SqliteStorage::saveMark(const MarkingGroup &group, const QString &marker, quint64 connection,
    const QString &score, double scoreValue, const QString &annotations)
{
    if (m_dialect == SqlDialect::Postgres)
        return saveMarkPostgres(group, marker, connection, score, scoreValue, annotations);
    SaveMarkResult result = SaveMarkResult::Saved;
    const bool ok = inTransaction([&] {
        auto held = run(QStringLiteral("SELECT h.paper_id, h.pass, h.reported, p.number FROM mk_holds h"
                                       " JOIN mk_papers p ON p.id = h.paper_id"
                                       " WHERE h.connection = ? AND h.group_id = ? AND h.marker = ?"),
            {qint64(connection), group.id, marker});
        if (!held)
            return false;
        if (!held->next()) {
            result = SaveMarkResult::NoPaper;
            return true;
        }
        const qint64 paperId = held->value(0).toLongLong();
        const int pass = held->value(1).toInt();
        if (!run(QStringLiteral("DELETE FROM mk_holds WHERE paper_id = ? AND pass = ?"), {paperId, pass}))
            return false;
        if (held->value(2).toInt() != 0) {
            // The score that follows an exceptional report closes it; the
            // paper waits for the exceptional-paper handling, not in the pool.
            result = SaveMarkResult::Exceptional;
            return true;
        }
        if (!run(QStringLiteral("INSERT INTO mk_marks (paper_id, pass, marker, score, score_value, "
                                "annotations, marked_at)"
                                " VALUES (?, ?, ?, ?, ?, ?, ?)"),
                {paperId, pass, marker, score, scoreValue, text(annotations), now()})
            || !run(QStringLiteral("INSERT INTO mk_marker_totals (group_id, marker, marks, score_sum)"
                                   " VALUES (?, ?, 1, ?) ON CONFLICT (group_id, marker) DO UPDATE"
                                   " SET marks = mk_marker_totals.marks + 1,"
                                   " score_sum = mk_marker_totals.score_sum + excluded.score_sum"),
                {group.id, marker, scoreValue}))
            return false;
        if (!group.doubleMarking)
            return true;
        // first_marker keeps this marker from ever being handed the second pass of his own paper.
        if (pass == 1)
            return bool(run(QStringLiteral("INSERT OR IGNORE INTO mk_queue (group_id, pass, number, paper_id,"
                                           " first_marker) VALUES (?, 2, ?, ?, ?)"),
                {group.id, held->value(3), paperId, marker}));
        // An arbitration mark passes the pass != 2 test and queues nothing.
        return pass != 2 || queueArbitration(group, paperId);
    });
    return ok ? result : SaveMarkResult::Failed;
}

std::optional<MarkingCounters> SqliteStorage::markingCounters(
    const MarkingGroup &group, const QString &marker)
{
    // own repeats all, the group's paper count. average is the score sum over the marks: 3 marks
    // summing 21 give 7, and with none it is 0. The LEFT JOIN gives zeros when the marker has no
    // totals row.
    auto query = run(QStringLiteral("SELECT g.paper_count, coalesce(t.marks, 0), coalesce(t.score_sum, 0)"
                                    " FROM mk_groups g LEFT JOIN mk_marker_totals t"
                                    " ON t.group_id = g.id AND t.marker = ? WHERE g.id = ?"),
        {marker, group.id});
    if (!query || !query->next())
        return std::nullopt;
    MarkingCounters counters;
    counters.all = query->value(0).toInt();
    counters.own = counters.all;
    counters.marked = query->value(1).toInt();
    counters.average = counters.marked > 0 ? query->value(2).toDouble() / counters.marked : 0;
    return counters;
}

// Walks the marker's own marks in the group by id, optionally within a score range, and remembers
// the last mark shown per marker and group. The stored position is a mark id that may lie outside
// the filtered walk, and index is the last walk entry at or below it. Example: walk [4, 9, 15] at
// position 9: Next gives 15, Previous 4, Current 9. At position 10: Previous gives 9, Current and
// Next give 15. With no position (0), index is -1: First, Current and Next give 4, and Previous
// gives Head.
std::optional<ReviewStep> SqliteStorage::review(
    const MarkingGroup &group, const QString &marker, ReviewMove move, const std::optional<ScoreRange> &range)
{
    std::optional<ReviewStep> step;
    const bool ok = inTransaction([&] {
        const QString filter = range ? QStringLiteral(" AND m.score_value BETWEEN ? AND ?") : QString();
        QVariantList values{group.id, marker};
        // low and high follow the group id and marker, matching the placeholder order in filter.
        if (range)
            values << range->low << range->high;
        auto list = run(QStringLiteral("SELECT m.id FROM mk_marks m JOIN mk_papers p ON p.id = m.paper_id"
                                       " WHERE p.group_id = ? AND m.marker = ?")
                + filter + QStringLiteral(" ORDER BY m.id"),
            values);
        if (!list)
            return false;
        QList<qint64> ids;
        while (list->next())
            ids.append(list->value(0).toLongLong());
        auto position
            = run(QStringLiteral("SELECT mark_id FROM mk_review_positions WHERE marker = ? AND group_id = ?"),
                {marker, group.id});
        if (!position)
            return false;
        const qint64 current = position->next() ? position->value(0).toLongLong() : 0;
        // Index of the current mark, or of where it would stand in this walk.
        int index = -1;
        for (int i = 0; i < ids.size(); ++i) {
            if (ids[i] <= current)
                index = i;
        }
        const bool onCurrent = index >= 0 && ids[index] == current;
        int target = 0;
        switch (move) {
        case ReviewMove::First:
            target = 0;
            break;
        case ReviewMove::Last:
            target = int(ids.size()) - 1;
            break;
        case ReviewMove::Previous:
            target = onCurrent ? index - 1 : index;
            break;
        case ReviewMove::Next:
            target = index + 1;
            break;
        case ReviewMove::Current:
            target = onCurrent ? index : index + 1;
            break;
        }
        ReviewStep result;
        // An empty walk reports Head for every move, Last and Next included. Head and End leave
        // the stored position unchanged.
        if (ids.isEmpty() || target < 0) {
            result.edge = ReviewEdge::Head;
            step = result;
            return true;
        }
        if (target >= ids.size()) {
            result.edge = ReviewEdge::End;
            step = result;
            return true;
        }
        auto mark = run(QStringLiteral("SELECT m.id, m.score, m.annotations, p.image FROM mk_marks m"
                                       " JOIN mk_papers p ON p.id = m.paper_id WHERE m.id = ?"),
            {ids[target]});
        if (!mark || !mark->next())
            return false;
        result.mark.markId = mark->value(0).toLongLong();
        result.mark.score = mark->value(1).toString();
        result.mark.annotations = mark->value(2).toString();
        result.mark.image = mark->value(3).toByteArray();
        result.mark.count = int(ids.size());
        // position is 1-based: the third of five marks shows as 3 of 5.
        result.mark.position = target + 1;
        if (!run(QStringLiteral("INSERT INTO mk_review_positions (marker, group_id, mark_id) VALUES (?, ?, ?)"
                                " ON CONFLICT (marker, group_id) DO UPDATE SET mark_id = excluded.mark_id"),
                {marker, group.id, result.mark.markId}))
            return false;
        step = result;
        return true;
    });
    if (!ok)
        return std::nullopt;
    return step;
}

// Changes the mark at the marker's review position, which must be his own; with no such mark the
// result is NoPaper, and range is not used. The totals keep their count and take the difference of
// the values: 6 rescored as 8 adds 2 to score_sum. The old and new score texts are recorded as a
// review change.
SaveMarkResult SqliteStorage::rescore(const MarkingGroup &group, const QString &marker, const QString &score,
    double scoreValue, const QString &annotations, const std::optional<ScoreRange> &range)
{
    Q_UNUSED(range);
    bool found = false;
    const bool ok = inTransaction([&] {
        auto mark = run(QStringLiteral("SELECT id, score_value, pass, paper_id, score FROM mk_marks"
                                       " WHERE id = (SELECT mark_id FROM mk_review_positions"
                                       " WHERE marker = ? AND group_id = ?) AND marker = ?"),
            {marker, group.id, marker});
        if (!mark)
            return false;
        if (!mark->next())
            return true;
        found = true;
        const qint64 paperId = mark->value(3).toLongLong();
        const int pass = mark->value(2).toInt();
        if (!run(QStringLiteral("UPDATE mk_marks SET score = ?, score_value = ?, annotations = ?, marked_at = ?"
                                " WHERE id = ?"),
                {score, scoreValue, text(annotations), now(), mark->value(0)})
            || !run(QStringLiteral("UPDATE mk_marker_totals SET score_sum = score_sum + ?"
                                   " WHERE group_id = ? AND marker = ?"),
                {scoreValue - mark->value(1).toDouble(), group.id, marker})
            || !recordScoreChange(
                {paperId, pass, marker, marker, mark->value(4).toString(), score, ScoreChangeReason::ReviewChange}))
            return false;
        // An arbitration mark does not enter the gap test, so nothing is requeued for it.
        if (!group.doubleMarking || pass == 3)
            return true;
        // A changed first or second mark may bring the paper into
        // arbitration or take it out of the queue for it.
        return run(QStringLiteral("DELETE FROM mk_queue WHERE group_id = ? AND pass = 3"
                                  " AND number = (SELECT number FROM mk_papers WHERE id = ?)"),
                   {group.id, paperId})
            && queueArbitration(group, paperId);
    });
    if (!ok)
        return SaveMarkResult::Failed;
    return found ? SaveMarkResult::Saved : SaveMarkResult::NoPaper;
}

// Flags the connection's most recent hold, by rowid, in that project and subject. An exception row
// is written, with INSERT OR IGNORE leaving an existing one in place, and the hold is set
// reported. The next saveMark then ends it as Exceptional, or the next nextPaper drops it. With no
// hold the result is NoPaper.
SaveMarkResult SqliteStorage::recordException(
    const QString &marker, quint64 connection, const QString &project, const QString &subject)
{
    bool held = false;
    const bool ok = inTransaction([&] {
        // The paper this connection was shown last in that subject.
        auto paper = run(
            QStringLiteral("SELECT h.paper_id, h.pass, h.group_id FROM mk_holds h JOIN mk_groups g ON g.id = h.group_id"
                           " WHERE h.connection = ? AND h.marker = ? AND g.project = ? AND g.subject = ?"
                           " ORDER BY h.rowid DESC LIMIT 1"),
            {qint64(connection), marker, project, subject});
        if (!paper)
            return false;
        if (!paper->next())
            return true;
        held = true;
        return run(QStringLiteral("INSERT OR IGNORE INTO mk_exceptions (paper_id, marker, pass, group_id,"
                                  " reported_at) VALUES (?, ?, ?, ?, ?)"),
                   {paper->value(0), marker, paper->value(1), paper->value(2), now()})
            && run(QStringLiteral("UPDATE mk_holds SET reported = 1 WHERE paper_id = ? AND pass = ?"),
                {paper->value(0), paper->value(1)});
    });
    if (!ok)
        return SaveMarkResult::Failed;
    return held ? SaveMarkResult::Saved : SaveMarkResult::NoPaper;
}

std::optional<QList<ExceptionalPaper>> SqliteStorage::exceptionalPapers(
    const QString &project, const QString &subject)
{
    auto query = run(QStringLiteral("SELECT g.name, g.page_key, p.number, e.pass, e.marker, e.reported_at"
                                    " FROM mk_exceptions e JOIN mk_groups g ON g.id = e.group_id"
                                    " JOIN mk_papers p ON p.id = e.paper_id"
                                    " WHERE g.project = ? AND g.subject = ? ORDER BY g.id, p.number, e.marker"),
        {project, subject});
    if (!query)
        return std::nullopt;
    QList<ExceptionalPaper> papers;
    while (query->next()) {
        papers.append({query->value(0).toString(), query->value(1).toString(), query->value(2).toInt(),
            query->value(3).toInt(), query->value(4).toString(), query->value(5).toString()});
    }
    return papers;
}

// The final score is the arbitration mark when there is one, else the average of the first and
// second marks, or the only one of them that exists. A paper with none of these has a NULL final,
// which fails >= and is left out. Example: marks 7 and 9 give 8, which is listed when lowest is 8.
std::optional<QList<GoodPaper>> SqliteStorage::goodPapers(
    const QString &project, const QString &subject, double lowest)
{
    auto query = run(
        QStringLiteral(
            "SELECT name, number, image FROM ("
            " SELECT g.name AS name, g.id AS gid, p.number AS number, p.image AS image,"
            " coalesce((SELECT score_value FROM mk_marks WHERE paper_id = p.id AND pass = 3),"
            "          (SELECT avg(score_value) FROM mk_marks WHERE paper_id = p.id AND pass IN (1, 2))) AS "
            "final"
            " FROM mk_papers p JOIN mk_groups g ON g.id = p.group_id WHERE g.project = ? AND g.subject = ?)"
            " WHERE final >= ? ORDER BY gid, number"),
        {project, subject, lowest});
    if (!query)
        return std::nullopt;
    QList<GoodPaper> papers;
    while (query->next())
        papers.append({query->value(0).toString(), query->value(1).toInt(), query->value(2).toByteArray()});
    return papers;
}

bool SqliteStorage::addMarkingGroup(MarkingGroup &group, const QList<QByteArray> &paperImages,
    const QStringList &markers, const QStringList &arbitrators)
{
    // One group and its papers commit together or not at all.
    return inTransaction([&] { return insertMarkingGroup(group, paperImages, markers, arbitrators); });
}

bool SqliteStorage::addMarkingGroups(QList<MarkingGroupSeed> &seeds)
{
    // All seeds share one transaction, so a failing seed rolls back every group inserted before
    // it.
    return inTransaction([&] {
        for (MarkingGroupSeed &seed : seeds) {
            if (!insertMarkingGroup(seed.group, seed.paperImages, seed.markers, seed.arbitrators))
                return false;
        }
        return true;
    });
}

// Runs inside the caller's transaction. The new id is written back into group before the papers
// are added. Papers are numbered from 1 in image order, paper_count is set to the image count, and
// every paper enters the pass 1 queue. markers and arbitrators become assignments directly, not
// through the lists that refreshAssignments reads.
bool SqliteStorage::insertMarkingGroup(MarkingGroup &group, const QList<QByteArray> &paperImages,
    const QStringList &markers, const QStringList &arbitrators)
{
    const auto inserted
        = insertReturningId(QStringLiteral("INSERT INTO mk_groups (project, subject, name, page_key, max_score, step,"
                             " smart_submit, sub_questions, block_heights, double_marking, arbitration_gap)"
                             " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {text(group.project), text(group.subject), text(group.name), text(group.pageKey),
                text(group.maxScore), text(group.step), text(group.smartSubmit), text(group.subQuestions),
                text(group.blockHeights), int(group.doubleMarking), group.arbitrationGap});
    if (!inserted)
        return false;
    group.id = *inserted;
    // One prepared statement for all papers: a demo group has hundreds.
    QSqlQuery paper(QSqlDatabase::database(m_connectionName, false));
    if (!paper.prepare(sql(QStringLiteral("INSERT INTO mk_papers (group_id, number, image) VALUES (?, ?, ?)")))) {
        fail(QStringLiteral("cannot prepare a statement"), paper.lastError().text());
        return false;
    }
    for (int i = 0; i < paperImages.size(); ++i) {
        paper.bindValue(0, group.id);
        paper.bindValue(1, i + 1);
        paper.bindValue(2, paperImages[i]);
        if (!paper.exec()) {
            fail(QStringLiteral("a statement failed"), paper.lastError().text());
            return false;
        }
    }
    if (!run(QStringLiteral("UPDATE mk_groups SET paper_count = ? WHERE id = ?"), {paperImages.size(), group.id})
        || !run(QStringLiteral("INSERT INTO mk_queue (group_id, pass, number, paper_id)"
                               " SELECT group_id, 1, number, id FROM mk_papers WHERE group_id = ?"),
            {group.id}))
        return false;
    for (const QString &marker : markers) {
        if (!run(QStringLiteral("INSERT INTO mk_assignments (group_id, marker, arbitrator) VALUES (?, ?, 0)"),
                {group.id, marker}))
            return false;
    }
    for (const QString &marker : arbitrators) {
        if (!run(QStringLiteral("INSERT INTO mk_assignments (group_id, marker, arbitrator) VALUES (?, ?, 1)"),
                {group.id, marker}))
            return false;
    }
    return true;
}

// Counts the papers, of the passes this marker could be handed, that other markers hold now or
// that wait for one whose grace has not run out. The count is 0 when he has no assignment, is at
// his quota, or is an arbitrator in single marking. A pass 2 paper he marked first is left out,
// since it can never come to him.
std::optional<int> SqliteStorage::papersHeldByOthers(const MarkingGroup &group, const QString &marker)
{
    auto role = run(QStringLiteral("SELECT arbitrator FROM mk_assignments WHERE group_id = ? AND marker = ?"),
        {group.id, marker});
    if (!role)
        return std::nullopt;
    if (!role->next())
        return 0;
    const bool arbitrator = role->value(0).toInt() != 0;
    // At his quota nothing more comes to him, whoever holds what.
    const auto reached = quotaReached(group, marker);
    if (!reached)
        return std::nullopt;
    if (*reached)
        return 0;
    // The passes this marker could give, as nextPaper hands them out: an
    // arbitrator only arbitrates; a marker gives first marks and, in double
    // marking, second marks on papers someone else marked first.
    QString passes;
    QVariantList values{group.id, marker};
    if (arbitrator) {
        if (!group.doubleMarking)
            return 0;
        passes = QStringLiteral("h.pass = 3");
    } else if (group.doubleMarking) {
        passes = QStringLiteral("(h.pass = 1 OR (h.pass = 2 AND NOT EXISTS (SELECT 1 FROM mk_marks f"
                                " WHERE f.paper_id = h.paper_id AND f.pass = 1 AND f.marker = ?)))");
        // The bound values follow the placeholders: group id, marker, marker again only for this
        // double-marking test, then the current time.
        values << marker;
    } else {
        passes = QStringLiteral("h.pass = 1");
    }
    // Held now, or waiting for a marker whose grace has not run out.
    values << QDateTime::currentMSecsSinceEpoch();
    auto query = run(QStringLiteral("SELECT count(DISTINCT h.paper_id) FROM mk_holds h"
                                    " WHERE h.group_id = ? AND h.marker <> ? AND ")
            + passes
            + QStringLiteral(" AND h.reported = 0 AND (h.connection IS NOT NULL OR h.grace_until > ?)"),
        values);
    if (!query || !query->next())
        return std::nullopt;
    return query->value(0).toInt();
}

bool SqliteStorage::holdsWait(quint64 connection, int graceSeconds)
{
    // Lazy: after a crash every hold waits again from the restart.
    return inTransaction(
        [&] {
            // Example: a grace of 60 s sets grace_until to now plus 60000 ms; unless the marker
            // comes back first, nextPaper's expiry step then returns the papers to the queue.
            return bool(run(QStringLiteral("UPDATE mk_holds SET connection = NULL, grace_until = ? WHERE connection = ?"),
                {QDateTime::currentMSecsSinceEpoch() + qint64(graceSeconds) * 1000, qint64(connection)}));
        },
        Commit::Lazy);
}

bool SqliteStorage::allHoldsWait(int graceSeconds)
{
    const qint64 graceUntil = QDateTime::currentMSecsSinceEpoch() + qint64(graceSeconds) * 1000;
    // With SQLite one process owns every hold, so all holds wait at once.
    if (m_dialect == SqlDialect::Sqlite)
        return bool(run(QStringLiteral("UPDATE mk_holds SET connection = NULL, grace_until = ?"), {graceUntil}));
    // Several processes may share a PostgreSQL database: each holds an
    // advisory lock on its token while it runs (openPostgres), so a token
    // whose lock can be taken is of a process that has stopped or crashed.
    auto tokens = textColumn(
        QStringLiteral("SELECT DISTINCT connection >> 32 FROM mk_holds WHERE connection IS NOT NULL"));
    if (!tokens)
        return false;
    // On PostgreSQL the high 32 bits of a connection id are the process token. This process's own
    // holds always wait. Another token's holds wait only when its advisory lock can be taken, and
    // that lock is released at once; a lock that is still held leaves that process's holds alone.
    for (const QString &token : *tokens) {
        if (token.toLongLong() != processToken()) {
            auto free = run(QStringLiteral("SELECT pg_try_advisory_lock(?, ?)"), {ProcessLockClass, token.toInt()});
            if (!free || !free->next())
                return false;
            if (!free->value(0).toBool())
                continue;
            run(QStringLiteral("SELECT pg_advisory_unlock(?, ?)"), {ProcessLockClass, token.toInt()});
        }
        if (!run(QStringLiteral("UPDATE mk_holds SET connection = NULL, grace_until = ? WHERE connection >> 32 = ?"),
                {graceUntil, token.toLongLong()}))
            return false;
    }
    return true;
}

bool SqliteStorage::releaseHolds(const QString &marker)
{
    // All of the marker's holds, in every group, go back to the queue in one transaction.
    return inTransaction([&] { return returnHolds(QStringLiteral("marker = ?"), {marker}); });
}

bool SqliteStorage::arbitrationMarks(PaperHandout &handout)
{
    auto marks
        = run(QStringLiteral("SELECT pass, marker, score FROM mk_marks WHERE paper_id = ? AND pass IN (1, 2)"
                             " ORDER BY pass"),
            {handout.paperId});
    if (!marks)
        return false;
    // A missing first or second mark leaves that part of the handout as it was.
    while (marks->next()) {
        if (marks->value(0).toInt() == 1) {
            handout.firstMarker = marks->value(1).toString();
            handout.firstScore = marks->value(2).toString();
        } else {
            handout.secondMarker = marks->value(1).toString();
            handout.secondScore = marks->value(2).toString();
        }
    }
    return true;
}

QList<int> SqliteStorage::passesToHandOut(bool arbitrator, bool doubleMarking)
{
    // An arbitrator only arbitrates; a marker gives first marks and, in
    // double marking, second marks on papers someone else marked first.
    if (arbitrator)
        return doubleMarking ? QList<int>{3} : QList<int>{};
    // The order is nextPaper's handout order: pass 1 before pass 2. An arbitrator in single
    // marking gets an empty list, so nextPaper finds nothing for him.
    return doubleMarking ? QList<int>{1, 2} : QList<int>{1};
}

} // namespace moheng::server
