// Handing out papers and storing scores on PostgreSQL in few round trips.
//
// On SQLite a statement is a function call; on PostgreSQL it is a round trip
// to the database server, during which the event thread waits. The plain
// path (sqlitemarking.cpp) runs about nine statements to hand out a paper
// and four or five to store a score; here the common case takes two and one,
// with data-modifying WITH clauses that SQLite does not have. What they do
// is the plain path's, step for step; the comments name the step.
#include "server/storage/sqlitestorage.h"

#include <QDateTime>

namespace moheng::server {

namespace {

QString nowText()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

QString textOrEmpty(const QString &value)
{
    return value.isNull() ? QStringLiteral("") : value;
}

} // namespace

std::optional<std::optional<PaperHandout>> SqliteStorage::nextPaperPostgres(
    const MarkingGroup &group, const QString &marker, quint64 connection)
{
    std::optional<PaperHandout> handout;
    const qint64 connectionId = qint64(connection);
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    const bool ok = inTransaction(
        [&] {
            // One round trip: papers whose grace has run out go back to the pool
            // (as returnHolds), and this marker's state is read: the paper this
            // connection holds, one waiting for him, his role and his quota.
            // The reading part sees the database as it was before the sweep, so
            // it leaves out by itself what the sweep takes away.
            auto state
                = run(QStringLiteral(
                          "WITH gone AS (DELETE FROM mk_holds WHERE connection IS NULL AND grace_until <= ?"
                          " RETURNING group_id, pass, paper_id, reported),"
                          " back AS (INSERT INTO mk_queue (group_id, pass, number, paper_id, first_marker)"
                          " SELECT gone.group_id, gone.pass, p.number, p.id,"
                          " CASE gone.pass WHEN 2 THEN coalesce((SELECT f.marker FROM mk_marks f"
                          " WHERE f.paper_id = p.id AND f.pass = 1), '') ELSE '' END"
                          " FROM gone JOIN mk_papers p ON p.id = gone.paper_id WHERE gone.reported = 0"
                          " ON CONFLICT DO NOTHING)"
                          " SELECT o.paper_id, o.pass, o.reported, w.paper_id, w.pass, a.arbitrator, ")
                        + quotaExpression(QStringLiteral("g"), QStringLiteral("CAST(? AS TEXT)"))
                        + QStringLiteral(
                            ", coalesce((SELECT t.marks FROM mk_marker_totals t WHERE t.group_id = g.id"
                            " AND t.marker = CAST(? AS TEXT)), 0)"
                            " + (SELECT count(*) FROM mk_holds h WHERE h.group_id = g.id AND h.marker = "
                            "CAST(? AS TEXT)"
                            " AND h.reported = 0 AND (h.connection IS NOT NULL OR h.grace_until IS NULL"
                            " OR h.grace_until > CAST(? AS BIGINT)))"
                            " FROM mk_groups g"
                            " LEFT JOIN mk_assignments a ON a.group_id = g.id AND a.marker = CAST(? AS TEXT)"
                            " LEFT JOIN LATERAL (SELECT paper_id, pass, reported FROM mk_holds"
                            " WHERE connection = CAST(? AS BIGINT) AND group_id = g.id AND marker = CAST(? "
                            "AS TEXT)"
                            " LIMIT 1) o ON true"
                            " LEFT JOIN LATERAL (SELECT paper_id, pass FROM mk_holds WHERE connection IS NULL"
                            " AND marker = CAST(? AS TEXT) AND group_id = g.id AND reported = 0"
                            " AND (grace_until IS NULL OR grace_until > CAST(? AS BIGINT)) LIMIT 1) w ON true"
                            " WHERE g.id = CAST(? AS BIGINT)"),
                    {nowMs, marker, marker, marker, marker, nowMs, marker, connectionId, marker, marker,
                        nowMs, group.id},
                    Translate::No);
            if (!state)
                return false;
            if (!state->next()) {
                fail(QStringLiteral("no such marking group"), QString());
                return false;
            }
            qint64 paperId = 0;
            int pass = 0;
            // The paper this connection was shown and has not marked comes again;
            // one it reported as exceptional ends the report here.
            if (!state->value(0).isNull()) {
                if (state->value(2).toInt() == 0) {
                    paperId = state->value(0).toLongLong();
                    pass = state->value(1).toInt();
                } else if (!run(QStringLiteral("DELETE FROM mk_holds WHERE paper_id = ? AND pass = ?"),
                               {state->value(0), state->value(1)})) {
                    return false;
                }
            }
            // A paper that waits for this marker is his again.
            if (paperId == 0 && !state->value(3).isNull()) {
                paperId = state->value(3).toLongLong();
                pass = state->value(4).toInt();
                if (!run(QStringLiteral("UPDATE mk_holds SET connection = ?, grace_until = NULL"
                                        " WHERE paper_id = ? AND pass = ?"),
                        {connectionId, paperId, pass}))
                    return false;
            }
            QByteArray image;
            bool haveImage = false;
            if (paperId == 0) {
                if (state->value(5).isNull()) {
                    fail(QStringLiteral("the marker is not assigned to the group"), QString());
                    return false;
                }
                const bool arbitrator = state->value(5).toInt() != 0;
                // A marker who has marked (or holds) his quota gets no more.
                const int quota = state->value(6).toInt();
                if (quota > 0 && state->value(7).toInt() >= quota)
                    return true;
                for (int candidate : passesToHandOut(arbitrator, group.doubleMarking)) {
                    // One round trip: the lowest paper number of the pass's queue
                    // that another server has not chosen at this moment (skipped,
                    // not waited for) leaves the queue, becomes this connection's
                    // hold, and its image comes back.
                    auto taken = run(
                        QStringLiteral(
                            "WITH taken AS (DELETE FROM mk_queue q WHERE (q.group_id, q.pass, q.number) ="
                            " (SELECT group_id, pass, number FROM mk_queue WHERE group_id = CAST(? AS BIGINT)"
                            " AND pass = CAST(? AS BIGINT) AND first_marker <> CAST(? AS TEXT)"
                            " ORDER BY number LIMIT 1 FOR UPDATE SKIP LOCKED) RETURNING q.paper_id),"
                            " held AS (INSERT INTO mk_holds (paper_id, pass, group_id, marker, connection)"
                            " SELECT taken.paper_id, CAST(? AS BIGINT), CAST(? AS BIGINT), CAST(? AS TEXT),"
                            " CAST(? AS BIGINT) FROM taken)"
                            " SELECT taken.paper_id, p.image FROM taken JOIN mk_papers p ON p.id = "
                            "taken.paper_id"),
                        {group.id, candidate, marker, candidate, group.id, marker, connectionId},
                        Translate::No);
                    if (!taken)
                        return false;
                    if (!taken->next())
                        continue;
                    paperId = taken->value(0).toLongLong();
                    pass = candidate;
                    image = taken->value(1).toByteArray();
                    haveImage = true;
                    break;
                }
                if (paperId == 0)
                    return true;
            }
            if (!haveImage) {
                auto paper = run(QStringLiteral("SELECT image FROM mk_papers WHERE id = ?"), {paperId});
                if (!paper || !paper->next())
                    return false;
                image = paper->value(0).toByteArray();
            }
            PaperHandout result;
            result.paperId = paperId;
            result.pass = pass;
            result.image = image;
            if (pass == 3 && !arbitrationMarks(result))
                return false;
            handout = result;
            return true;
        },
        Commit::Lazy);
    if (!ok)
        return std::nullopt;
    return handout;
}

SaveMarkResult SqliteStorage::saveMarkPostgres(const MarkingGroup &group, const QString &marker,
    quint64 connection, const QString &score, double scoreValue, const QString &annotations)
{
    SaveMarkResult result = SaveMarkResult::Saved;
    const bool ok = inTransaction([&] {
        // One round trip: the hold of this connection ends; unless the paper
        // was reported exceptional its mark is stored, the marker's totals
        // grow, and a first mark of a double-marked group queues the paper
        // for its second.
        const QString second = group.doubleMarking
            ? QStringLiteral(
                ", second AS (INSERT INTO mk_queue (group_id, pass, number, paper_id, first_marker)"
                " SELECT CAST(? AS BIGINT), 2, p.number, p.id, CAST(? AS TEXT) FROM mark"
                " JOIN mk_papers p ON p.id = mark.paper_id WHERE mark.pass = 1 ON CONFLICT DO NOTHING)")
            : QString();
        QVariantList values{qint64(connection), group.id, marker, marker, score, scoreValue,
            textOrEmpty(annotations), nowText(), group.id, marker, scoreValue};
        if (group.doubleMarking)
            values << group.id << marker;
        auto held = run(
            QStringLiteral(
                "WITH held AS (DELETE FROM mk_holds WHERE (paper_id, pass) = (SELECT h.paper_id, h.pass"
                " FROM mk_holds h WHERE h.connection = CAST(? AS BIGINT) AND h.group_id = CAST(? AS BIGINT)"
                " AND h.marker = CAST(? AS TEXT) LIMIT 1) RETURNING paper_id, pass, reported),"
                " mark AS (INSERT INTO mk_marks (paper_id, pass, marker, score, score_value, annotations,"
                " marked_at) SELECT held.paper_id, held.pass, CAST(? AS TEXT), CAST(? AS TEXT),"
                " CAST(? AS DOUBLE PRECISION), CAST(? AS TEXT), CAST(? AS TEXT) FROM held"
                " WHERE held.reported = 0 RETURNING paper_id, pass),"
                " totals AS (INSERT INTO mk_marker_totals (group_id, marker, marks, score_sum)"
                " SELECT CAST(? AS BIGINT), CAST(? AS TEXT), 1, CAST(? AS DOUBLE PRECISION) FROM mark"
                " ON CONFLICT (group_id, marker) DO UPDATE SET marks = mk_marker_totals.marks + 1,"
                " score_sum = mk_marker_totals.score_sum + excluded.score_sum)")
                + second + QStringLiteral(" SELECT held.paper_id, held.pass, held.reported FROM held"),
            values, Translate::No);
        if (!held)
            return false;
        if (!held->next()) {
            result = SaveMarkResult::NoPaper;
            return true;
        }
        if (held->value(2).toInt() != 0) {
            // The score that follows an exceptional report closes it; the
            // paper waits for the exceptional-paper handling, not in the pool.
            result = SaveMarkResult::Exceptional;
            return true;
        }
        // A second mark may send the paper to arbitration: read after the
        // statement above, so the mark it stored is seen.
        if (group.doubleMarking && held->value(1).toInt() == 2)
            return queueArbitration(group, held->value(0).toLongLong());
        return true;
    });
    return ok ? result : SaveMarkResult::Failed;
}

} // namespace moheng::server
