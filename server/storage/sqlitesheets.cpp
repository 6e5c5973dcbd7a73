// The exam model in the SQLite store: template pages, answer sheets, the
// groups placed on a template side and the papers cut from the sheets.
#include "server/storage/sqlitestorage.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QHash>

#include <map>

namespace moheng::server {

namespace {

// Turns a sheet state into the word stored in the state column. Uploaded and any value not named
// in the switch fall through to "uploaded".
QString stateWord(SheetState state)
{
    switch (state) {
    case SheetState::Absent:
        return QStringLiteral("absent");
    case SheetState::Exceptional:
        return QStringLiteral("exceptional");
    case SheetState::Uploaded:
        break;
    }
    return QStringLiteral("uploaded");
}

// Reads a stored state word back. Any word other than "absent" or "exceptional", including an
// empty one, counts as Uploaded.
SheetState stateOf(const QString &word)
{
    if (word == QLatin1String("absent"))
        return SheetState::Absent;
    if (word == QLatin1String("exceptional"))
        return SheetState::Exceptional;
    return SheetState::Uploaded;
}

// Only the exact word "back" gives Back; every other stored word, empty included, is read as
// Front.
PageSide sideOf(const QString &word)
{
    return word == QLatin1String("back") ? PageSide::Back : PageSide::Front;
}

// Never outside input: one of two column names.
QString pageColumn(PageSide side)
{
    // The result is pasted straight into the SQL text of sheetPages, so it may only ever be one of
    // these two literals.
    return side == PageSide::Back ? QStringLiteral("back") : QStringLiteral("front");
}

// Gives an empty string in place of a null QString, so the value bound to the query is '' and not
// a null value.
QString nonNull(const QString &value)
{
    return value.isNull() ? QStringLiteral("") : value;
}

QString now()
{
    // UTC with milliseconds; used for the template's saved_at.
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// A page key that stays the group's as long as it keeps its name: derived
// from project, subject and name, so the same group drawn again gets it back.
QString derivedPageKey(const QString &project, const QString &subject, const QString &name)
{
    // The parts are joined by the 0x1f unit separator so that ("ab","c") and ("a","bc") hash
    // differently. The SHA-1 hex is cut to its first 12 digits and given the "tz" prefix, giving a
    // 14-character key. saveTemplate adds a "-n" suffix when the key is already taken.
    const QByteArray digest = QCryptographicHash::hash(
        (project + QChar(0x1f) + subject + QChar(0x1f) + name).toUtf8(), QCryptographicHash::Sha1);
    return QStringLiteral("tz") + QString::fromLatin1(digest.toHex().left(12));
}

// One stored group as saveTemplate sees it. It holds the row id, the side and geometry it was last
// saved with (either may be empty), and whether any paper of the group already carries a mark.
struct StoredGroup
{
    qint64 id = 0;
    QString side;
    QString geometry;
    bool marked = false;
};

} // namespace

// The same two words as pageColumn, but visible outside this file and used as the stored side
// value in the group and template tables.
QString sideWord(PageSide side)
{
    return side == PageSide::Back ? QStringLiteral("back") : QStringLiteral("front");
}

std::optional<std::optional<QByteArray>> SqliteStorage::templatePage(
    const QString &project, const QString &subject, PageSide side)
{
    // The outer optional is empty only when the query fails. An inner empty optional means no
    // template page has been saved for this project, subject and side.
    auto query = run(
        QStringLiteral("SELECT page FROM exam_templates WHERE project = ? AND subject = ? AND side = ?"),
        {project, subject, sideWord(side)});
    if (!query)
        return std::nullopt;
    if (!query->next())
        return std::optional<QByteArray>();
    return std::optional<QByteArray>(query->value(0).toByteArray());
}

bool SqliteStorage::dropGroup(qint64 groupId)
{
    // Rows that refer to the group are deleted first, then its papers, then the group row itself,
    // so no row is left naming a paper or group that is gone. The loop stops at the first failed
    // delete and returns false with the later deletes not done.
    static const char *const tables[] = {
        "mk_queue", "mk_holds", "mk_review_positions", "mk_exceptions", "mk_marker_totals", "mk_assignments"};
    for (const char *table : tables) {
        if (!run(QStringLiteral("DELETE FROM %1 WHERE group_id = ?").arg(QLatin1String(table)), {groupId}))
            return false;
    }
    return run(QStringLiteral("DELETE FROM mk_papers WHERE group_id = ?"), {groupId})
        && run(QStringLiteral("DELETE FROM mk_groups WHERE id = ?"), {groupId});
}

std::optional<TemplateSaveResult> SqliteStorage::saveTemplate(const QString &project, const QString &subject,
    PageSide side, const QByteArray &page, const QList<DerivedGroup> &groups)
{
    TemplateSaveResult result;
    const QString thisSide = sideWord(side);
    // Everything below runs in one transaction, and any false return from the lambda leaves the
    // template unsaved. A refusal is also a false return, told apart afterwards by result.refused.
    const bool ok = inTransaction([&] {
        // Reads every group of the subject, on both sides. The fifth column is 1 when any paper of
        // the group has a row in mk_marks.
        auto stored
            = run(QStringLiteral("SELECT g.id, g.name, g.side, g.geometry, EXISTS (SELECT 1 FROM mk_marks m"
                                 " JOIN mk_papers p ON p.id = m.paper_id WHERE p.group_id = g.id)"
                                 " FROM mk_groups g WHERE g.project = ? AND g.subject = ?"),
                {project, subject});
        if (!stored)
            return false;
        // Keyed by group name, so the new groups can be matched to stored ones by name. If two
        // stored rows shared a name, the later one read would win.
        std::map<QString, StoredGroup> byName;
        while (stored->next()) {
            byName[stored->value(1).toString()] = {stored->value(0).toLongLong(), stored->value(2).toString(),
                stored->value(3).toString(), stored->value(4).toInt() != 0};
        }
        QStringList newNames;
        for (const DerivedGroup &derived : groups)
            newNames << derived.group.name;
        QStringList markedGone, markedMoved, otherSide;
        QList<qint64> drop;
        // A stored group on this side whose name is missing from the new template is removed. If
        // it has marks the save is refused; if not, it is queued for dropGroup. Groups on the
        // other side are never touched here.
        for (const auto &[name, group] : byName) {
            if (group.side != thisSide || newNames.contains(name))
                continue;
            if (group.marked)
                markedGone << name;
            else
                drop << group.id;
        }
        // A new group whose name is already placed on the other side is refused. A marked group
        // keeps its geometry: changing it is refused. An empty stored side or geometry means the
        // group was not placed yet, so it may take this side and an area freely.
        for (const DerivedGroup &derived : groups) {
            const auto found = byName.find(derived.group.name);
            if (found == byName.end())
                continue;
            const StoredGroup &group = found->second;
            if (!group.side.isEmpty() && group.side != thisSide)
                otherSide << derived.group.name;
            else if (group.marked && !group.geometry.isEmpty() && group.geometry != derived.geometry)
                markedMoved << derived.group.name;
        }
        // A refusal writes nothing. The reason lists each kind of conflict with the group names
        // joined by "、". The kinds are joined by "；" and followed by a note that the template was
        // not saved.
        if (!markedGone.isEmpty() || !markedMoved.isEmpty() || !otherSide.isEmpty()) {
            QStringList reasons;
            if (!markedGone.isEmpty())
                reasons << QStringLiteral("题组 %1 已有评分，不能删除或改名")
                               .arg(markedGone.join(QStringLiteral("、")));
            if (!markedMoved.isEmpty())
                reasons << QStringLiteral("题组 %1 已有评分，不能移动或改变子区域")
                               .arg(markedMoved.join(QStringLiteral("、")));
            if (!otherSide.isEmpty())
                reasons << QStringLiteral("题组 %1 已在另一面使用").arg(otherSide.join(QStringLiteral("、")));
            result.refused = true;
            result.reason = reasons.join(QStringLiteral("；")) + QStringLiteral("。模板没有保存。");
            return false;
        }
        // Drops run only after all checks have passed, so a refused save deletes nothing.
        for (qint64 id : drop) {
            if (!dropGroup(id))
                return false;
        }
        for (const DerivedGroup &derived : groups) {
            const MarkingGroup &g = derived.group;
            const auto found = byName.find(g.name);
            qint64 id = 0;
            // A group new to the store counts as moved, so it always gets cut.
            bool moved = true;
            if (found != byName.end()) {
                id = found->second.id;
                // The cut_pending CASE sets the flag when the geometry changed and otherwise keeps
                // the old value. A cut still outstanding from an earlier save is therefore not
                // cleared by a save that leaves the group in place.
                moved = found->second.geometry != derived.geometry;
                if (!run(QStringLiteral("UPDATE mk_groups SET max_score = ?, step = ?, smart_submit = ?,"
                                        " sub_questions = ?, block_heights = ?, double_marking = ?,"
                                        " arbitration_gap = ?, side = ?, geometry = ?, record = ?,"
                                        " cut_pending = CASE WHEN ? = 1 THEN 1 ELSE cut_pending END WHERE id = ?"),
                        {nonNull(g.maxScore), nonNull(g.step), nonNull(g.smartSubmit),
                            nonNull(g.subQuestions), nonNull(g.blockHeights), int(g.doubleMarking),
                            g.arbitrationGap, thisSide, derived.geometry, derived.record, int(moved), id}))
                    return false;
            } else {
                // The derived key is tried first, then key-2, key-3 and so on, until a page_key
                // unused by any group, in any project, is found. A group deleted and drawn again
                // under the same name gets its old key back if no other group holds it.
                QString key = derivedPageKey(project, subject, g.name);
                for (int n = 2;; ++n) {
                    auto taken = run(QStringLiteral("SELECT 1 FROM mk_groups WHERE page_key = ?"), {key});
                    if (!taken)
                        return false;
                    if (!taken->next())
                        break;
                    key = derivedPageKey(project, subject, g.name) + QStringLiteral("-%1").arg(n);
                }
                // New groups start with cut_pending = 1, so a pending-cut scan finds them even if
                // the cut returned in toCut never runs.
                const auto inserted = insertReturningId(
                    QStringLiteral("INSERT INTO mk_groups (project, subject, name, page_key, max_score,"
                                   " step, smart_submit, sub_questions, block_heights, double_marking,"
                                   " arbitration_gap, side, geometry, record, cut_pending)"
                                   " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1)"),
                    {project, subject, g.name, key, nonNull(g.maxScore), nonNull(g.step),
                        nonNull(g.smartSubmit), nonNull(g.subQuestions), nonNull(g.blockHeights),
                        int(g.doubleMarking), g.arbitrationGap, thisSide, derived.geometry, derived.record});
                if (!inserted)
                    return false;
                id = *inserted;
            }
            // Only moved or new groups are handed back for cutting. Each carries the geometry just
            // saved, which finishCut and writeRegion later compare against.
            if (moved)
                result.toCut << GroupPlacement{id, project, subject, side, derived.geometry};
        }
        // The markers, tasks and subject teachers chosen before a group was
        // on a saved template mark it now.
        if (!refreshAssignments(project, subject))
            return false;
        // One page per project, subject and side. Saving again overwrites the page and its time.
        return bool(run(QStringLiteral("INSERT INTO exam_templates (project, subject, side, page, saved_at)"
                                       " VALUES (?, ?, ?, ?, ?) ON CONFLICT (project, subject, side)"
                                       " DO UPDATE SET page = excluded.page, saved_at = excluded.saved_at"),
            {project, subject, thisSide, page, now()}));
    });
    // Refusal is checked before ok because a refused save also reports ok false. toCut is emptied
    // so that no cut is scheduled for a template that was not saved.
    if (result.refused) {
        result.toCut.clear();
        return result;
    }
    if (!ok)
        return std::nullopt;
    return result;
}

std::optional<QList<GroupPlacement>> SqliteStorage::groupPlacements(
    const QString &project, const QString &subject)
{
    // Only groups already placed, meaning those with both a side and a geometry, are listed, in id
    // order.
    auto query
        = run(QStringLiteral("SELECT id, side, geometry FROM mk_groups WHERE project = ? AND subject = ?"
                             " AND side <> '' AND geometry <> '' ORDER BY id"),
            {project, subject});
    if (!query)
        return std::nullopt;
    QList<GroupPlacement> placements;
    while (query->next())
        placements << GroupPlacement{query->value(0).toLongLong(), project, subject,
            sideOf(query->value(1).toString()), query->value(2).toString()};
    return placements;
}

std::optional<QList<GroupPlacement>> SqliteStorage::pendingCuts()
{
    // Lists the groups of every project and subject that still wait for a cut. They are the ones
    // saveTemplate flagged and finishCut has not yet cleared.
    auto query = run(QStringLiteral("SELECT id, project, subject, side, geometry FROM mk_groups"
                                    " WHERE cut_pending = 1 AND side <> '' AND geometry <> '' ORDER BY id"));
    if (!query)
        return std::nullopt;
    QList<GroupPlacement> placements;
    while (query->next())
        placements << GroupPlacement{query->value(0).toLongLong(), query->value(1).toString(),
            query->value(2).toString(), sideOf(query->value(3).toString()), query->value(4).toString()};
    return placements;
}

bool SqliteStorage::finishCut(const GroupPlacement &group)
{
    // The flag is cleared only while the group still has the geometry that was cut. If the
    // template moved the group again in the meantime, nothing matches, the flag stays set, and the
    // newer cut still runs.
    return bool(run(QStringLiteral("UPDATE mk_groups SET cut_pending = 0 WHERE id = ? AND geometry = ?"),
        {group.groupId, group.geometry}));
}

std::optional<bool> SqliteStorage::writeRegion(const CutRegion &region)
{
    // A region cut for an older geometry is ignored, so a late cut cannot overwrite papers with
    // images from a superseded layout.
    auto group = run(QStringLiteral("SELECT 1 FROM mk_groups WHERE id = ? AND geometry = ?"),
        {region.groupId, region.geometry});
    if (!group)
        return std::nullopt;
    if (!group->next())
        return false; // moved again since: a newer cut is on its way
    // There is at most one paper per group and sheet as far as this method goes: an existing paper
    // is updated rather than a second one added.
    auto paper = run(QStringLiteral("SELECT id FROM mk_papers WHERE group_id = ? AND sheet_id = ?"),
        {region.groupId, region.sheetId});
    if (!paper)
        return std::nullopt;
    if (paper->next()) {
        // A paper shown or marked keeps the image it was shown with.
        auto update
            = run(QStringLiteral("UPDATE mk_papers SET image = ? WHERE id = ?"
                                 " AND NOT EXISTS (SELECT 1 FROM mk_marks WHERE paper_id = mk_papers.id)"
                                 " AND NOT EXISTS (SELECT 1 FROM mk_holds WHERE paper_id = mk_papers.id)"),
                {region.image, paper->value(0)});
        if (!update)
            return std::nullopt;
        // false when the paper has marks or holds and so keeps its old image. The outer optional
        // is empty only when a query fails.
        return update->numRowsAffected() > 0;
    }
    // Papers are numbered per group by taking the highest number plus one. The first paper gets 1;
    // with papers 1 to 3 present, the next is 4.
    const auto inserted = insertReturningId(
        QStringLiteral("INSERT INTO mk_papers (group_id, number, image, sheet_id) VALUES (?,"
                       " (SELECT coalesce(max(number), 0) + 1 FROM mk_papers WHERE group_id = ?), ?, ?)"),
        {region.groupId, region.groupId, region.image, region.sheetId});
    if (!inserted)
        return std::nullopt;
    const qint64 paperId = *inserted;
    // Each new paper joins the queue for pass 1 under its own number, and the group's paper_count
    // grows by one. These statements run in whatever transaction the caller holds.
    if (!run(QStringLiteral("INSERT INTO mk_queue (group_id, pass, number, paper_id)"
                            " SELECT group_id, 1, number, id FROM mk_papers WHERE id = ?"),
            {paperId})
        || !run(QStringLiteral("UPDATE mk_groups SET paper_count = paper_count + 1 WHERE id = ?"),
            {region.groupId}))
        return std::nullopt;
    return true;
}

AddResult SqliteStorage::addSheets(
    const QList<Sheet> &sheets, const QList<CutRegion> &regions, QString *duplicateExamNumber)
{
    bool duplicate = false;
    // The whole batch is one transaction. One duplicate exam number or one bad region leaves none
    // of the sheets stored.
    const bool ok = inTransaction([&] {
        QList<qint64> ids;
        for (const Sheet &sheet : sheets) {
            // The check also sees sheets inserted earlier in this same batch, so a number repeated
            // within one call is reported as a duplicate as well.
            auto exists = run(QStringLiteral("SELECT 1 FROM exam_sheets WHERE project = ? AND subject = ?"
                                             " AND exam_number = ?"),
                {sheet.project, sheet.subject, sheet.examNumber});
            if (!exists)
                return false;
            if (exists->next()) {
                duplicate = true;
                if (duplicateExamNumber)
                    *duplicateExamNumber = sheet.examNumber;
                return false;
            }
            // A null front or back image is stored as an empty byte array, and null text columns
            // as ''.
            const auto inserted
                = insertReturningId(QStringLiteral("INSERT INTO exam_sheets (project, subject, exam_number, front, back,"
                                     " choices, optional_mark, state) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                    {sheet.project, sheet.subject, sheet.examNumber,
                        (sheet.front.isNull() ? QByteArray("") : sheet.front),
                        (sheet.back.isNull() ? QByteArray("") : sheet.back), nonNull(sheet.choices),
                        nonNull(sheet.optionalMark), stateWord(sheet.state)});
            if (!inserted)
                return false;
            ids << *inserted;
        }
        // A region's sheetId arrives as an index into this call's sheets list and is replaced by
        // the new row id. For example, sheetId 1 becomes the id inserted for the second sheet. An
        // index outside the list aborts the batch.
        for (CutRegion region : regions) {
            if (region.sheetId < 0 || region.sheetId >= ids.size())
                return false;
            region.sheetId = ids[region.sheetId];
            // writeRegion returns an optional, so only a failed query stops the batch here. A
            // region skipped for stale geometry returns false and does not stop it.
            if (!writeRegion(region))
                return false;
        }
        return true;
    });
    // Checked before ok, because a duplicate also makes the transaction fail.
    if (duplicate)
        return AddResult::Duplicate;
    return ok ? AddResult::Added : AddResult::Failed;
}

std::optional<int> SqliteStorage::sheetCount(const QString &project, const QString &subject)
{
    auto query = run(QStringLiteral("SELECT count(*) FROM exam_sheets WHERE project = ? AND subject = ?"),
        {project, subject});
    // count(*) always yields a row, so an empty result here means the query failed.
    if (!query || !query->next())
        return std::nullopt;
    return query->value(0).toInt();
}

std::optional<QList<SheetPage>> SqliteStorage::sheetPages(
    const QString &project, const QString &subject, PageSide side, qint64 afterId, int limit)
{
    // Slices are read by id, not by offset. Passing the last id of one slice as afterId fetches
    // the next. Only uploaded sheets are returned, so absent and exceptional ones are skipped.
    auto query = run(QStringLiteral("SELECT id, %1 FROM exam_sheets WHERE project = ? AND subject = ?"
                                    " AND state = 'uploaded' AND id > ? ORDER BY id LIMIT ?")
                         .arg(pageColumn(side)),
        {project, subject, afterId, limit});
    if (!query)
        return std::nullopt;
    QList<SheetPage> pages;
    while (query->next())
        pages << SheetPage{query->value(0).toLongLong(), query->value(1).toByteArray()};
    return pages;
}

std::optional<std::optional<Sheet>> SqliteStorage::sheet(
    const QString &project, const QString &subject, const QString &examNumber)
{
    auto query = run(QStringLiteral("SELECT front, back, choices, optional_mark, state FROM exam_sheets"
                                    " WHERE project = ? AND subject = ? AND exam_number = ?"),
        {project, subject, examNumber});
    // The outer optional is empty on query failure, and the inner one is empty when no sheet has
    // this exam number.
    if (!query)
        return std::nullopt;
    if (!query->next())
        return std::optional<Sheet>();
    Sheet sheet;
    sheet.project = project;
    sheet.subject = subject;
    sheet.examNumber = examNumber;
    sheet.front = query->value(0).toByteArray();
    sheet.back = query->value(1).toByteArray();
    sheet.choices = query->value(2).toString();
    sheet.optionalMark = query->value(3).toString();
    sheet.state = stateOf(query->value(4).toString());
    return std::optional<Sheet>(sheet);
}

std::optional<int> SqliteStorage::storeRegions(const QList<CutRegion> &regions)
{
    int written = 0;
    // Commit::Lazy is passed to inTransaction for this batch. The count covers only regions
    // actually written; stale-geometry and locked papers add nothing.
    const bool ok = inTransaction(
        [&] {
            for (const CutRegion &region : regions) {
                const auto done = writeRegion(region);
                if (!done)
                    return false;
                written += *done ? 1 : 0;
            }
            return true;
        },
        Commit::Lazy);
    if (!ok)
        return std::nullopt;
    return written;
}

std::optional<QStringList> SqliteStorage::optionalMarks(const QString &project, const QString &subject)
{
    // Distinct, non-empty marks sorted by text, for one project and subject.
    return textColumn(QStringLiteral("SELECT DISTINCT optional_mark FROM exam_sheets WHERE project = ?"
                                     " AND subject = ? AND optional_mark <> '' ORDER BY optional_mark"),
        {project, subject});
}

std::optional<QString> SqliteStorage::paperExamNumber(qint64 paperId)
{
    auto query
        = run(QStringLiteral("SELECT s.exam_number FROM mk_papers p JOIN exam_sheets s ON s.id = p.sheet_id"
                             " WHERE p.id = ?"),
            {paperId});
    if (!query)
        return std::nullopt;
    // A missing paper or sheet yields an empty string, which differs from the empty optional
    // returned on query failure.
    return query->next() ? query->value(0).toString() : QString();
}

std::optional<QList<ObjectiveSheet>> SqliteStorage::objectiveSheets(const QString &project, const QString &subject)
{
    auto query = run(QStringLiteral("SELECT id, choices, optional_mark FROM exam_sheets WHERE project = ?"
                                    " AND subject = ? AND state = 'uploaded' ORDER BY id"),
        {project, subject});
    if (!query)
        return std::nullopt;
    QList<ObjectiveSheet> sheets;
    while (query->next())
        sheets << ObjectiveSheet{query->value(0).toLongLong(), query->value(1).toString(), query->value(2).toString()};
    return sheets;
}

bool SqliteStorage::recordKeyChange(
    const QString &project, const QString &subject, const QString &changedBy, const QString &keys, int changed)
{
    // A page without objective blocks has no key text at all: stored as ''
    // (the column takes no NULL), and only once keys existed before.
    const QString text = keys.isNull() ? QStringLiteral("") : keys;
    // Only the latest recorded key text matters. A call with the same keys records nothing, so
    // repeated scorings with unchanged keys leave a single entry.
    const auto last = textColumn(QStringLiteral("SELECT keys FROM objective_key_changes WHERE project = ?"
                                                " AND subject = ? ORDER BY id DESC LIMIT 1"),
        {project, subject});
    if (!last)
        return false;
    // With no earlier entry, an empty key text is not recorded; any other text is. With an earlier
    // entry, the text is recorded only when it differs from that entry.
    if (last->isEmpty() ? text.isEmpty() : last->first() == text)
        return true;
    // The time is stored in ISO format without milliseconds. examinees_changed is the count the
    // caller passes in.
    return bool(run(QStringLiteral("INSERT INTO objective_key_changes (project, subject, changed_by, changed_at,"
                                   " keys, examinees_changed) VALUES (?, ?, ?, ?, ?, ?)"),
        {project, subject, changedBy, QDateTime::currentDateTimeUtc().toString(Qt::ISODate), text, changed}));
}

std::optional<int> SqliteStorage::storeObjectiveScores(const QString &project, const QString &subject,
    const QList<ObjectiveScore> &scores, const QString &changedBy, const QString &keys)
{
    int changed = 0;
    const bool ok = inTransaction([&] {
        // The old scores in one read, so only the changed rows are written.
        QHash<qint64, double> old;
        auto current = run(QStringLiteral("SELECT o.sheet_id, o.score FROM exam_objective_scores o"
                                          " JOIN exam_sheets s ON s.id = o.sheet_id"
                                          " WHERE s.project = ? AND s.subject = ?"),
            {project, subject});
        if (!current)
            return false;
        while (current->next())
            old.insert(current->value(0).toLongLong(), current->value(1).toDouble());
        // One prepared statement for every row: a subject has many sheets.
        QSqlQuery write(QSqlDatabase::database(m_connectionName, false));
        // Logs the prepared statement's error and makes the transaction lambda fail.
        const auto failed = [&] {
            fail(QStringLiteral("storing objective scores"), write.lastError().text());
            return false;
        };
        if (!write.prepare(sql(QStringLiteral("INSERT INTO exam_objective_scores (sheet_id, score) VALUES (?, ?)"
                                              " ON CONFLICT (sheet_id) DO UPDATE SET score = excluded.score"))))
            return failed();
        for (const ObjectiveScore &score : scores) {
            const auto it = old.constFind(score.sheetId);
            // Exact comparison of doubles: a score equal to the stored one is skipped and not
            // counted.
            if (it != old.constEnd() && *it == score.score)
                continue;
            write.bindValue(0, score.sheetId);
            write.bindValue(1, score.score);
            if (!write.exec())
                return failed();
            ++changed;
        }
        // The count of rewritten rows goes into the key-change record. A failure to record rolls
        // the scores back with it.
        return recordKeyChange(project, subject, changedBy, keys, changed);
    });
    if (!ok)
        return std::nullopt;
    return changed;
}

std::optional<std::optional<double>> SqliteStorage::objectiveScore(
    const QString &project, const QString &subject, const QString &examNumber)
{
    auto query = run(QStringLiteral("SELECT o.score FROM exam_objective_scores o JOIN exam_sheets s"
                                    " ON s.id = o.sheet_id WHERE s.project = ? AND s.subject = ? AND s.exam_number = ?"),
        {project, subject, examNumber});
    if (!query)
        return std::nullopt;
    if (!query->next())
        return std::optional<double>();
    return std::optional<double>(query->value(0).toDouble());
}

std::optional<QList<ObjectiveSheet>> SqliteStorage::objectiveSheetSlice(
    const QString &project, const QString &subject, qint64 afterId, int limit)
{
    // A LEFT JOIN, so sheets that have no score yet still appear.
    auto query = run(QStringLiteral("SELECT s.id, s.choices, s.optional_mark, o.score FROM exam_sheets s"
                                    " LEFT JOIN exam_objective_scores o ON o.sheet_id = s.id"
                                    // Walked in id order from afterId, never through the
                                    // subject's index: that would sort the whole subject
                                    // for every slice.
                                    " WHERE +s.project = ? AND +s.subject = ? AND s.state = 'uploaded' AND s.id > ?"
                                    " ORDER BY s.id LIMIT ?"),
        {project, subject, afterId, limit});
    if (!query)
        return std::nullopt;
    QList<ObjectiveSheet> sheets;
    while (query->next()) {
        ObjectiveSheet sheet{query->value(0).toLongLong(), query->value(1).toString(), query->value(2).toString(), {}};
        // stored is left empty for a sheet without a score row, so "not yet scored" stays apart
        // from a score of 0.
        if (!query->value(3).isNull())
            sheet.stored = query->value(3).toDouble();
        sheets << sheet;
    }
    return sheets;
}

bool SqliteStorage::writeObjectiveScores(const QList<ObjectiveScore> &scores)
{
    // An empty list returns success without opening a transaction.
    if (scores.isEmpty())
        return true;
    // Unlike storeObjectiveScores, every score is written with no comparison against the stored
    // one, and no key change is recorded here.
    return inTransaction([&] {
        QSqlQuery write(QSqlDatabase::database(m_connectionName, false));
        if (!write.prepare(sql(QStringLiteral("INSERT INTO exam_objective_scores (sheet_id, score) VALUES (?, ?)"
                                              " ON CONFLICT (sheet_id) DO UPDATE SET score = excluded.score")))) {
            fail(QStringLiteral("storing objective scores"), write.lastError().text());
            return false;
        }
        for (const ObjectiveScore &score : scores) {
            write.bindValue(0, score.sheetId);
            write.bindValue(1, score.score);
            if (!write.exec()) {
                fail(QStringLiteral("storing objective scores"), write.lastError().text());
                return false;
            }
        }
        return true;
        // Without waiting for the disk: a crash before the re-score's end
        // leaves it pending and it runs again; its durable end brings these
        // commits to the disk with it.
    }, Commit::Lazy);
}

std::optional<qint64> SqliteStorage::markObjectiveRescore(const QString &project, const QString &subject)
{
    // Each call raises the pending generation for the subject. The first call stores 1, and a call
    // while it is still pending makes it 2.
    if (!run(QStringLiteral("INSERT INTO objective_rescores_pending (project, subject, generation) VALUES (?, ?, 1)"
                            " ON CONFLICT (project, subject) DO UPDATE SET generation = objective_rescores_pending.generation + 1"),
            {project, subject}))
        return std::nullopt;
    // The generation is read back after the write; the caller keeps it for finishObjectiveRescore.
    return objectiveRescoreGeneration(project, subject);
}

std::optional<qint64> SqliteStorage::objectiveRescoreGeneration(const QString &project, const QString &subject)
{
    auto query = run(QStringLiteral("SELECT generation FROM objective_rescores_pending WHERE project = ? AND subject = ?"),
        {project, subject});
    if (!query)
        return std::nullopt;
    // 0 means no re-score is pending for this subject.
    return query->next() ? query->value(0).toLongLong() : 0;
}

std::optional<QList<QPair<QString, QString>>> SqliteStorage::pendingObjectiveRescores()
{
    // Lists every subject with a pending re-score, sorted by project and then subject.
    auto query = run(QStringLiteral("SELECT project, subject FROM objective_rescores_pending ORDER BY project, subject"));
    if (!query)
        return std::nullopt;
    QList<QPair<QString, QString>> out;
    while (query->next())
        out << qMakePair(query->value(0).toString(), query->value(1).toString());
    return out;
}

bool SqliteStorage::finishObjectiveRescore(const QString &project, const QString &subject, qint64 generation,
    const QString &changedBy, const QString &keys, int changed)
{
    return inTransaction([&] {
        // The pending row is removed only if its generation is still the one the re-score started
        // with. If markObjectiveRescore ran meanwhile, for example raising 2 to 3, nothing is
        // deleted and the subject stays pending for another run. The key change is recorded in
        // either case.
        if (!run(QStringLiteral("DELETE FROM objective_rescores_pending WHERE project = ? AND subject = ?"
                                " AND generation = ?"),
                {project, subject, generation}))
            return false;
        return recordKeyChange(project, subject, changedBy, keys, changed);
    });
}

bool SqliteStorage::storeOptionalRepair(const QString &project, const QString &subject, const StoredRepair &repair)
{
    // Each decision adds a new row, so earlier repairs stay stored. optionalRepair reads only the
    // newest one.
    return bool(run(QStringLiteral("INSERT INTO optional_repairs (project, subject, kind, items, decided_by, decided_at)"
                                   " VALUES (?, ?, ?, ?, ?, ?)"),
        {project, subject, repair.kind, repair.items, repair.decidedBy,
            QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}));
}

std::optional<std::optional<StoredRepair>> SqliteStorage::optionalRepair(const QString &project, const QString &subject)
{
    // The newest repair, by id, for this project and subject. The inner optional is empty when
    // none was ever stored.
    auto query = run(QStringLiteral("SELECT kind, items, decided_by FROM optional_repairs WHERE project = ?"
                                    " AND subject = ? ORDER BY id DESC LIMIT 1"),
        {project, subject});
    if (!query)
        return std::nullopt;
    if (!query->next())
        return std::optional<StoredRepair>();
    return std::optional<StoredRepair>(
        StoredRepair{query->value(0).toString(), query->value(1).toString(), query->value(2).toString()});
}

} // namespace moheng::server
