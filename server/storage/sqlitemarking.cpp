// Marking in the SQLite store: groups, handing out papers, marks, review walks.
#include "server/storage/sqlitestorage.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>

namespace moheng::server {

namespace {

const QString GroupColumns = QStringLiteral(
    "g.id, g.project, g.subject, g.name, g.page_key, g.max_score, g.step, g.smart_submit, g.sub_questions,"
    " g.block_heights, g.double_marking, g.arbitration_gap");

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
    return group;
}

// A null QString binds as NULL; the columns hold empty text instead.
QString text(const QString &value)
{
    return value.isNull() ? QStringLiteral("") : value;
}

QString now()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

} // namespace

std::optional<QList<MarkingGroup>> SqliteStorage::markingGroupsFor(const QString &marker)
{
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

std::optional<MarkingGroup> SqliteStorage::assignedGroup(
    const QString &marker, const QString &project, const QString &subject, const QString &pageKey)
{
    auto query = run(QStringLiteral("SELECT ") + GroupColumns
            + QStringLiteral(" FROM mk_groups g JOIN mk_assignments a ON a.group_id = g.id"
                             " WHERE a.marker = ? AND g.project = ? AND g.subject = ? AND g.page_key = ?"),
        {marker, project, subject, pageKey});
    if (!query || !query->next())
        return std::nullopt;
    return readGroup(*query);
}

std::optional<std::optional<PaperHandout>> SqliteStorage::nextPaper(
    const MarkingGroup &group, const QString &marker)
{
    std::optional<PaperHandout> handout;
    const bool ok = inTransaction([&] {
        // A paper already handed to this marker and not marked yet comes again.
        auto held = run(
            QStringLiteral("SELECT h.paper_id, h.pass FROM mk_holds h WHERE h.marker = ? AND h.group_id = ?"
                           " AND NOT EXISTS (SELECT 1 FROM mk_marks m WHERE m.paper_id = h.paper_id"
                           " AND m.pass = h.pass)"),
            {marker, group.id});
        if (!held)
            return false;
        qint64 paperId = 0;
        int pass = 0;
        if (held->next()) {
            paperId = held->value(0).toLongLong();
            pass = held->value(1).toInt();
        } else {
            if (!run(QStringLiteral("DELETE FROM mk_holds WHERE marker = ? AND group_id = ?"),
                    {marker, group.id}))
                return false;
            auto role = run(
                QStringLiteral("SELECT arbitrator FROM mk_assignments WHERE group_id = ? AND marker = ?"),
                {group.id, marker});
            if (!role || !role->next())
                return false;
            const bool arbitrator = role->value(0).toInt() != 0;
            struct Candidate
            {
                int pass;
                QString sql;
                QVariantList values;
            };
            QList<Candidate> candidates;
            if (arbitrator && group.doubleMarking) {
                candidates.append({3,
                    QStringLiteral(
                        "SELECT p.id FROM mk_papers p"
                        " JOIN mk_marks a ON a.paper_id = p.id AND a.pass = 1"
                        " JOIN mk_marks b ON b.paper_id = p.id AND b.pass = 2"
                        " WHERE p.group_id = ? AND abs(a.score_value - b.score_value) > ?"
                        " AND NOT EXISTS (SELECT 1 FROM mk_marks m WHERE m.paper_id = p.id AND m.pass = 3)"
                        " AND NOT EXISTS (SELECT 1 FROM mk_holds h WHERE h.paper_id = p.id AND h.pass = 3)"
                        " ORDER BY p.number LIMIT 1"),
                    {group.id, group.arbitrationGap}});
            } else if (!arbitrator) {
                candidates.append({1,
                    QStringLiteral(
                        "SELECT p.id FROM mk_papers p WHERE p.group_id = ?"
                        " AND NOT EXISTS (SELECT 1 FROM mk_marks m WHERE m.paper_id = p.id AND m.pass = 1)"
                        " AND NOT EXISTS (SELECT 1 FROM mk_holds h WHERE h.paper_id = p.id AND h.pass = 1)"
                        " ORDER BY p.number LIMIT 1"),
                    {group.id}});
                if (group.doubleMarking)
                    candidates.append({2,
                        QStringLiteral(
                            "SELECT p.id FROM mk_papers p JOIN mk_marks a ON a.paper_id = p.id AND a.pass = 1"
                            " WHERE p.group_id = ? AND a.marker <> ?"
                            " AND NOT EXISTS (SELECT 1 FROM mk_marks m WHERE m.paper_id = p.id AND m.pass = "
                            "2)"
                            " AND NOT EXISTS (SELECT 1 FROM mk_holds h WHERE h.paper_id = p.id AND h.pass = "
                            "2)"
                            " ORDER BY p.number LIMIT 1"),
                        {group.id, marker}});
            }
            for (const Candidate &candidate : candidates) {
                auto query = run(candidate.sql, candidate.values);
                if (!query)
                    return false;
                if (query->next()) {
                    paperId = query->value(0).toLongLong();
                    pass = candidate.pass;
                    break;
                }
            }
            if (paperId == 0)
                return true;
            if (!run(QStringLiteral(
                         "INSERT INTO mk_holds (marker, group_id, paper_id, pass) VALUES (?, ?, ?, ?)"),
                    {marker, group.id, paperId, pass}))
                return false;
        }
        auto paper = run(QStringLiteral("SELECT image FROM mk_papers WHERE id = ?"), {paperId});
        if (!paper || !paper->next())
            return false;
        PaperHandout result;
        result.paperId = paperId;
        result.pass = pass;
        result.image = paper->value(0).toByteArray();
        if (pass == 3) {
            auto marks
                = run(QStringLiteral(
                          "SELECT pass, marker, score FROM mk_marks WHERE paper_id = ? AND pass IN (1, 2)"
                          " ORDER BY pass"),
                    {paperId});
            if (!marks)
                return false;
            while (marks->next()) {
                if (marks->value(0).toInt() == 1) {
                    result.firstMarker = marks->value(1).toString();
                    result.firstScore = marks->value(2).toString();
                } else {
                    result.secondMarker = marks->value(1).toString();
                    result.secondScore = marks->value(2).toString();
                }
            }
        }
        handout = result;
        return true;
    });
    if (!ok)
        return std::nullopt;
    return handout;
}

SaveMarkResult SqliteStorage::saveMark(const MarkingGroup &group, const QString &marker, const QString &score,
    double scoreValue, const QString &annotations)
{
    bool noPaper = false;
    const bool ok = inTransaction([&] {
        auto held
            = run(QStringLiteral("SELECT paper_id, pass FROM mk_holds WHERE marker = ? AND group_id = ?"),
                {marker, group.id});
        if (!held)
            return false;
        if (!held->next()) {
            noPaper = true;
            return false;
        }
        const qint64 paperId = held->value(0).toLongLong();
        const int pass = held->value(1).toInt();
        return run(QStringLiteral("INSERT INTO mk_marks (paper_id, pass, marker, score, score_value, "
                                  "annotations, marked_at)"
                                  " VALUES (?, ?, ?, ?, ?, ?, ?)"),
                   {paperId, pass, marker, score, scoreValue, text(annotations), now()})
            && run(
                QStringLiteral("DELETE FROM mk_holds WHERE marker = ? AND group_id = ?"), {marker, group.id});
    });
    return ok ? SaveMarkResult::Saved : noPaper ? SaveMarkResult::NoPaper : SaveMarkResult::Failed;
}

std::optional<MarkingCounters> SqliteStorage::markingCounters(
    const MarkingGroup &group, const QString &marker)
{
    auto all = run(QStringLiteral("SELECT count(*) FROM mk_papers WHERE group_id = ?"), {group.id});
    auto own
        = run(QStringLiteral("SELECT count(*), coalesce(avg(m.score_value), 0) FROM mk_marks m"
                             " JOIN mk_papers p ON p.id = m.paper_id WHERE p.group_id = ? AND m.marker = ?"),
            {group.id, marker});
    if (!all || !all->next() || !own || !own->next())
        return std::nullopt;
    MarkingCounters counters;
    counters.all = all->value(0).toInt();
    counters.own = counters.all;
    counters.marked = own->value(0).toInt();
    counters.average = own->value(1).toDouble();
    return counters;
}

std::optional<ReviewStep> SqliteStorage::review(
    const MarkingGroup &group, const QString &marker, ReviewMove move, const std::optional<ScoreRange> &range)
{
    std::optional<ReviewStep> step;
    const bool ok = inTransaction([&] {
        const QString filter = range ? QStringLiteral(" AND m.score_value BETWEEN ? AND ?") : QString();
        QVariantList values{group.id, marker};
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

SaveMarkResult SqliteStorage::rescore(const MarkingGroup &group, const QString &marker, const QString &score,
    double scoreValue, const QString &annotations, const std::optional<ScoreRange> &range)
{
    Q_UNUSED(range);
    auto query
        = run(QStringLiteral(
                  "UPDATE mk_marks SET score = ?, score_value = ?, annotations = ?, marked_at = ?"
                  " WHERE id = (SELECT mark_id FROM mk_review_positions WHERE marker = ? AND group_id = ?)"
                  " AND marker = ?"),
            {score, scoreValue, text(annotations), now(), marker, group.id, marker});
    if (!query)
        return SaveMarkResult::Failed;
    return query->numRowsAffected() == 1 ? SaveMarkResult::Saved : SaveMarkResult::NoPaper;
}

SaveMarkResult SqliteStorage::recordException(
    const QString &marker, const QString &project, const QString &subject)
{
    auto held = run(
        QStringLiteral("SELECT h.paper_id FROM mk_holds h JOIN mk_groups g ON g.id = h.group_id"
                       " WHERE h.marker = ? AND g.project = ? AND g.subject = ? ORDER BY h.rowid LIMIT 1"),
        {marker, project, subject});
    if (!held)
        return SaveMarkResult::Failed;
    if (!held->next())
        return SaveMarkResult::NoPaper;
    return run(QStringLiteral("INSERT INTO mk_exceptions (paper_id, marker, reported_at) VALUES (?, ?, ?)"),
               {held->value(0).toLongLong(), marker, now()})
        ? SaveMarkResult::Saved
        : SaveMarkResult::Failed;
}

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
    return inTransaction([&] { return insertMarkingGroup(group, paperImages, markers, arbitrators); });
}

bool SqliteStorage::addMarkingGroups(QList<MarkingGroupSeed> &seeds)
{
    return inTransaction([&] {
        for (MarkingGroupSeed &seed : seeds) {
            if (!insertMarkingGroup(seed.group, seed.paperImages, seed.markers, seed.arbitrators))
                return false;
        }
        return true;
    });
}

bool SqliteStorage::insertMarkingGroup(MarkingGroup &group, const QList<QByteArray> &paperImages,
    const QStringList &markers, const QStringList &arbitrators)
{
    auto insert
        = run(QStringLiteral("INSERT INTO mk_groups (project, subject, name, page_key, max_score, step,"
                             " smart_submit, sub_questions, block_heights, double_marking, arbitration_gap)"
                             " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {text(group.project), text(group.subject), text(group.name), text(group.pageKey),
                text(group.maxScore), text(group.step), text(group.smartSubmit), text(group.subQuestions),
                text(group.blockHeights), int(group.doubleMarking), group.arbitrationGap});
    if (!insert)
        return false;
    group.id = insert->lastInsertId().toLongLong();
    // One prepared statement for all papers: a demo group has hundreds.
    QSqlQuery paper(QSqlDatabase::database(m_connectionName, false));
    if (!paper.prepare(QStringLiteral("INSERT INTO mk_papers (group_id, number, image) VALUES (?, ?, ?)"))) {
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

std::optional<int> SqliteStorage::papersHeldByOthers(const MarkingGroup &group, const QString &marker)
{
    auto role = run(QStringLiteral("SELECT arbitrator FROM mk_assignments WHERE group_id = ? AND marker = ?"),
        {group.id, marker});
    if (!role)
        return std::nullopt;
    if (!role->next())
        return 0;
    const bool arbitrator = role->value(0).toInt() != 0;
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
        values << marker;
    } else {
        passes = QStringLiteral("h.pass = 1");
    }
    auto query = run(QStringLiteral("SELECT count(DISTINCT h.paper_id) FROM mk_holds h"
                                    " WHERE h.group_id = ? AND h.marker <> ? AND ")
            + passes
            + QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM mk_marks m WHERE m.paper_id = h.paper_id"
                             " AND m.pass = h.pass)"),
        values);
    if (!query || !query->next())
        return std::nullopt;
    return query->value(0).toInt();
}

bool SqliteStorage::releaseHolds(const QString &marker)
{
    return bool(run(QStringLiteral("DELETE FROM mk_holds WHERE marker = ?"), {marker}));
}

bool SqliteStorage::releaseAllHolds()
{
    return bool(run(QStringLiteral("DELETE FROM mk_holds")));
}

} // namespace moheng::server
