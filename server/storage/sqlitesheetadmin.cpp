// Answer sheets as the administrators look at them, in the SQLite store:
// upload statistics against the roster, the marks on a sheet, absent
// examinees with scores, exceptional sheets, deleting uploaded sheets and
// re-marking one region. See server/docs/answer-sheets.md.
#include "server/storage/sqlitestorage.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QSqlQuery>

#include <map>

namespace moheng::server {

namespace {

// The optional filters below are bound through this, so the "? = ''" tests see empty text and
// match. A null binding would compare as unknown in SQL and filter out every row.
QString nonNull(const QString &value)
{
    return value.isNull() ? QStringLiteral("") : value;
}

QString scoreText(double value)
{
    // Ten significant digits in general format: 7.5 gives "7.5", 12.0 gives "12", and 1/3 gives
    // "0.3333333333".
    return QString::number(value, 'g', 10);
}

// The mark that decides a region's score: the arbitration mark, else the
// average of the first two (double marking), else the first.
struct FinalMark
{
    bool marked = false;
    double value = 0;
    QString annotations;
};

} // namespace

std::optional<SqliteStorage::ProjectPlace> SqliteStorage::projectPlace(const QString &project)
{
    // Takes the first project row of that name by position. Its subjects text is split on ';' with
    // empty pieces dropped, so "a;;b;" gives {"a", "b"}.
    auto query
        = run(QStringLiteral("SELECT grade, subjects FROM projects WHERE name = ? ORDER BY position LIMIT 1"),
            {project});
    // A failed query gives nullopt, while an unknown project gives a place with known left false.
    if (!query)
        return std::nullopt;
    ProjectPlace place;
    if (query->next()) {
        place.known = true;
        place.grade = query->value(0).toString();
        for (const QString &subject : query->value(1).toString().split(QLatin1Char(';'), Qt::SkipEmptyParts))
            place.subjects << subject;
    }
    return place;
}

// Counts the grade's roster against the uploaded sheets of one subject. It counts per school when
// no school is given, or per class within the given school. An unknown project gives an empty
// list.
std::optional<QList<UploadCount>> SqliteStorage::uploadCounts(const UploadFilter &filter)
{
    const auto place = projectPlace(filter.project);
    if (!place)
        return std::nullopt;
    QList<UploadCount> counts;
    if (!place->known)
        return counts;
    const bool bySchool = filter.school.isEmpty();
    const QString column = bySchool ? QStringLiteral("e.school") : QStringLiteral("e.class_name");
    // The LEFT JOIN keeps examinees without a sheet. count(*) counts roster rows and count(s.id)
    // counts only those with a sheet. For example, a class of 40 in which 35 sheets are present
    // gives 40 and 35. A track of 0 means any track. The same column word fills the select, the
    // GROUP BY and the ORDER BY.
    auto query
        = run(QStringLiteral("SELECT %1, count(*), count(s.id) FROM examinees e"
                             " LEFT JOIN exam_sheets s ON s.project = ? AND s.subject = ?"
                             " AND s.exam_number = e.exam_number"
                             " WHERE e.grade = ? AND (? = 0 OR e.track = ?) AND (? = '' OR e.school = ?)"
                             " GROUP BY %1 ORDER BY %1")
                  .arg(column),
            {filter.project, filter.subject, place->grade, filter.track, filter.track, nonNull(filter.school),
                nonNull(filter.school)});
    if (!query)
        return std::nullopt;
    while (query->next())
        counts.append({query->value(0).toString(), query->value(1).toInt(), query->value(2).toInt()});
    return counts;
}

std::optional<QList<MissingExaminee>> SqliteStorage::missingExaminees(const UploadFilter &filter)
{
    const auto place = projectPlace(filter.project);
    if (!place)
        return std::nullopt;
    QList<MissingExaminee> missing;
    if (!place->known)
        return missing;
    // An empty subject filter checks every subject of the project.
    const QStringList subjects = filter.subject.isEmpty() ? place->subjects : QStringList{filter.subject};
    auto sheets = run(
        QStringLiteral("SELECT exam_number, subject FROM exam_sheets WHERE project = ?"), {filter.project});
    if (!sheets)
        return std::nullopt;
    QSet<QString> have;
    // Keys are exam number and subject joined by the 0x1f control character, so "12" with "3" and
    // "1" with "23" give different keys. A sheet in any state counts as present.
    while (sheets->next())
        have.insert(sheets->value(0).toString() + QChar(0x1f) + sheets->value(1).toString());
    auto examinees
        = run(QStringLiteral("SELECT exam_number, name, school, class_name, room, seat FROM examinees"
                             " WHERE grade = ? AND (? = 0 OR track = ?) AND (? = '' OR school = ?)"
                             " ORDER BY school, class_name, exam_number"),
            {place->grade, filter.track, filter.track, nonNull(filter.school), nonNull(filter.school)});
    if (!examinees)
        return std::nullopt;
    while (examinees->next()) {
        MissingExaminee e{examinees->value(0).toString(), examinees->value(1).toString(),
            examinees->value(2).toString(), examinees->value(3).toString(), examinees->value(4).toString(),
            examinees->value(5).toString(), {}};
        // An examinee is reported only when at least one of the checked subjects has no sheet, and
        // the missing subjects are listed in the project's subject order.
        for (const QString &subject : subjects) {
            if (!have.contains(e.examNumber + QChar(0x1f) + subject))
                e.missingSubjects << subject;
        }
        if (!e.missingSubjects.isEmpty())
            missing << e;
    }
    return missing;
}

std::optional<UploadSummary> SqliteStorage::uploadSummary(const QString &project)
{
    const auto place = projectPlace(project);
    if (!place)
        return std::nullopt;
    UploadSummary summary;
    if (!place->known)
        return summary;
    summary.subjects = place->subjects;
    const auto schools
        = textColumn(QStringLiteral("SELECT DISTINCT school FROM examinees WHERE grade = ? ORDER BY school"),
            {place->grade});
    if (!schools)
        return std::nullopt;
    summary.schools = *schools;
    // Builds a zero-filled grid with one row per school and one column per subject, so
    // combinations without sheets read 0.
    for (int i = 0; i < summary.schools.size(); ++i)
        summary.uploaded.append(QList<int>(summary.subjects.size(), 0));
    auto query = run(QStringLiteral("SELECT e.school, s.subject, count(*) FROM exam_sheets s"
                                    " JOIN examinees e ON e.grade = ? AND e.exam_number = s.exam_number"
                                    " WHERE s.project = ? GROUP BY e.school, s.subject"),
        {place->grade, project});
    if (!query)
        return std::nullopt;
    while (query->next()) {
        // Counts for a school not in the list, or a subject not among the project's subjects, give
        // an index of -1 and are skipped.
        const int row = int(summary.schools.indexOf(query->value(0).toString()));
        const int column = int(summary.subjects.indexOf(query->value(1).toString()));
        if (row >= 0 && column >= 0)
            summary.uploaded[row][column] = query->value(2).toInt();
    }
    return summary;
}

std::optional<QList<SqliteStorage::SheetPaper>> SqliteStorage::sheetPapers(
    const QString &project, const QString &subject, const QString &examNumber, const QString &side)
{
    // An empty side means both sides. Papers come back in group id order.
    auto query = run(QStringLiteral("SELECT p.id, g.name, g.geometry, g.double_marking FROM mk_papers p"
                                    " JOIN mk_groups g ON g.id = p.group_id"
                                    " JOIN exam_sheets s ON s.id = p.sheet_id"
                                    " WHERE s.project = ? AND s.subject = ? AND s.exam_number = ?"
                                    " AND (? = '' OR g.side = ?) ORDER BY g.id"),
        {project, subject, examNumber, nonNull(side), nonNull(side)});
    if (!query)
        return std::nullopt;
    QList<SheetPaper> papers;
    while (query->next()) {
        papers.append({query->value(0).toLongLong(), query->value(1).toString(), query->value(2).toString(),
            query->value(3).toInt() != 0});
    }
    for (SheetPaper &paper : papers) {
        // This runs one marks query per paper. A failure in any of them fails the whole call.
        auto marks
            = run(QStringLiteral("SELECT pass, score_value, annotations FROM mk_marks WHERE paper_id = ?"
                                 " ORDER BY pass"),
                {paper.paperId});
        if (!marks)
            return std::nullopt;
        std::map<int, QPair<double, QString>> byPass;
        // The marks are keyed by pass, and a later row with the same pass replaces an earlier one.
        while (marks->next())
            byPass[marks->value(0).toInt()] = {marks->value(1).toDouble(), marks->value(2).toString()};
        // Pass 3 (arbitration) decides if present. Otherwise pass 1 decides, averaged with pass 2
        // when that exists: 8 and 6 give 7, and adding a pass 3 of 9 gives 9. Annotations come
        // from the deciding pass 1 or 3. A paper with only a pass 2 stays unmarked.
        if (byPass.count(3)) {
            paper.marked = true;
            paper.value = byPass[3].first;
            paper.annotations = byPass[3].second;
        } else if (byPass.count(1)) {
            paper.marked = true;
            paper.annotations = byPass[1].second;
            paper.value = byPass.count(2) ? (byPass[1].first + byPass[2].first) / 2 : byPass[1].first;
        }
    }
    return papers;
}

std::optional<QList<RegionMark>> SqliteStorage::regionMarks(
    const QString &project, const QString &subject, const QString &examNumber, PageSide side)
{
    const auto papers = sheetPapers(project, subject, examNumber, sideWord(side));
    if (!papers)
        return std::nullopt;
    QList<RegionMark> marks;
    for (const SheetPaper &paper : *papers) {
        // Unmarked regions are left out rather than shown with a zero.
        if (paper.marked)
            marks.append({paper.groupName, paper.geometry, scoreText(paper.value), paper.annotations});
    }
    return marks;
}

std::optional<SheetScores> SqliteStorage::sheetScores(
    const QString &project, const QString &subject, const QString &examNumber)
{
    // An empty side asks for the regions of both sides.
    const auto papers = sheetPapers(project, subject, examNumber, QString());
    if (!papers)
        return std::nullopt;
    SheetScores scores;
    const auto objective = objectiveScore(project, subject, examNumber);
    // A failed objective lookup fails the whole result, as a failed paper query does.
    if (!objective)
        return std::nullopt;
    scores.objective = *objective;
    for (const SheetPaper &paper : *papers) {
        if (!paper.marked)
            continue;
        // The subjective score is the sum of the marked regions' values. For example, 7 and 4.5
        // give 11.5, and unmarked regions add nothing.
        scores.subjective += paper.value;
        scores.groups.append({paper.groupName, scoreText(paper.value)});
    }
    return scores;
}

std::optional<QList<AbsentWithScore>> SqliteStorage::absentWithScores(
    const QString &project, const QString &subject)
{
    // Picks sheets recorded as absent that still carry a subjective mark or an objective score
    // above zero, in exam number order.
    const auto numbers = textColumn(
        QStringLiteral(
            "SELECT s.exam_number FROM exam_sheets s WHERE s.project = ? AND s.subject = ?"
            " AND s.state = 'absent' AND (EXISTS (SELECT 1 FROM mk_marks m JOIN mk_papers p"
            " ON p.id = m.paper_id WHERE p.sheet_id = s.id)"
            " OR EXISTS (SELECT 1 FROM exam_objective_scores o WHERE o.sheet_id = s.id AND o.score > 0))"
            " ORDER BY s.exam_number"),
        {project, subject});
    if (!numbers)
        return std::nullopt;
    QList<AbsentWithScore> rows;
    for (const QString &number : *numbers) {
        const auto scores = sheetScores(project, subject, number);
        if (!scores)
            return std::nullopt;
        // The objective column is empty text when the sheet has no objective score.
        rows.append({number, scores->objective ? scoreText(*scores->objective) : QString(),
            scoreText(scores->subjective)});
    }
    return rows;
}

std::optional<QList<ExceptionalSheet>> SqliteStorage::exceptionalSheets(
    const QString &project, const QString &subject)
{
    // Combines sheets the scanner flagged as a whole (empty group and side, group id 0) with
    // regions reported during marking. Both halves bind project, subject and subject again. UNION
    // drops identical rows. Sorting by column 4 and then column 5 (sheet id, then group id) groups
    // each sheet's rows together.
    auto query = run(
        QStringLiteral("SELECT exam_number, '', '', id, 0, subject FROM exam_sheets"
                       " WHERE project = ? AND (? = '' OR subject = ?) AND state = 'exceptional'"
                       " UNION"
                       " SELECT s.exam_number, g.name, g.side, s.id, g.id, s.subject FROM mk_exceptions e"
                       " JOIN mk_papers p ON p.id = e.paper_id JOIN mk_groups g ON g.id = p.group_id"
                       " JOIN exam_sheets s ON s.id = p.sheet_id"
                       " WHERE s.project = ? AND (? = '' OR s.subject = ?)"
                       " ORDER BY 4, 5"),
        {project, nonNull(subject), nonNull(subject), project, nonNull(subject), nonNull(subject)});
    if (!query)
        return std::nullopt;
    QList<ExceptionalSheet> sheets;
    while (query->next())
        sheets.append({query->value(5).toString(), query->value(0).toString(), query->value(1).toString(),
            query->value(2).toString()});
    return sheets;
}

// Forgets everything marking holds for each paper while keeping the paper itself. Each mark is
// first subtracted from its marker's count and score sum and its review positions are removed.
// Then the marks and the paper's holds, queue entries, exception reports and handouts are deleted.
// It opens no transaction of its own; both callers here run it inside inTransaction.
bool SqliteStorage::forgetMarks(const QList<qint64> &paperIds)
{
    for (const qint64 paperId : paperIds) {
        auto marks = run(QStringLiteral("SELECT m.marker, m.score_value, p.group_id, m.id FROM mk_marks m"
                                        " JOIN mk_papers p ON p.id = m.paper_id WHERE m.paper_id = ?"),
            {paperId});
        if (!marks)
            return false;
        while (marks->next()) {
            // The totals must be reduced while the marks can still be read, before the delete
            // below removes them.
            if (!run(QStringLiteral("UPDATE mk_marker_totals SET marks = marks - 1, score_sum = score_sum - ?"
                                    " WHERE group_id = ? AND marker = ?"),
                    {marks->value(1), marks->value(2), marks->value(0)})
                || !run(
                    QStringLiteral("DELETE FROM mk_review_positions WHERE mark_id = ?"), {marks->value(3)}))
                return false;
        }
        static const char *const statements[] = {
            "DELETE FROM mk_marks WHERE paper_id = ?",
            "DELETE FROM mk_holds WHERE paper_id = ?",
            "DELETE FROM mk_queue WHERE paper_id = ?",
            "DELETE FROM mk_exceptions WHERE paper_id = ?",
            "DELETE FROM mk_handouts WHERE paper_id = ?",
        };
        for (const char *statement : statements) {
            if (!run(QLatin1String(statement), {paperId}))
                return false;
        }
    }
    return true;
}

std::optional<int> SqliteStorage::sendBackExceptional(const QString &project, const QString &subject)
{
    int sent = 0;
    // In one transaction, this clears and re-queues every region reported as exceptional, plus
    // every region of a sheet whose state is exceptional. Those sheets are then set back to
    // uploaded.
    const bool ok = inTransaction([&] {
        // The reported regions, and every region of a sheet the scanner
        // called exceptional.
        auto papers = run(QStringLiteral("SELECT DISTINCT p.id, p.group_id, p.number FROM mk_papers p"
                                         " JOIN exam_sheets s ON s.id = p.sheet_id"
                                         " WHERE s.project = ? AND (? = '' OR s.subject = ?) AND"
                                         " (s.state = 'exceptional' OR EXISTS (SELECT 1 FROM mk_exceptions e"
                                         " WHERE e.paper_id = p.id))"),
            {project, nonNull(subject), nonNull(subject)});
        if (!papers)
            return false;
        QList<qint64> ids;
        QList<QVariantList> queued;
        // Ids and queue data are collected before forgetMarks runs, because it deletes the
        // mk_exceptions rows this selection depends on.
        while (papers->next()) {
            ids << papers->value(0).toLongLong();
            // Kept in the placeholder order of the INSERT below: group, number, paper.
            queued.append({papers->value(1), papers->value(2), papers->value(0)});
        }
        if (!forgetMarks(ids))
            return false;
        for (const QVariantList &entry : queued) {
            // Each region goes back into the queue at pass 1, so it is marked again from the
            // start.
            if (!run(QStringLiteral(
                         "INSERT INTO mk_queue (group_id, pass, number, paper_id) VALUES (?, 1, ?, ?)"),
                    entry))
                return false;
        }
        // The count is of regions sent back, not of sheets.
        sent = int(ids.size());
        return bool(
            run(QStringLiteral("UPDATE exam_sheets SET state = 'uploaded'"
                               " WHERE project = ? AND (? = '' OR subject = ?) AND state = 'exceptional'"),
                {project, nonNull(subject), nonNull(subject)}));
    });
    if (!ok)
        return std::nullopt;
    return sent;
}

std::optional<int> SqliteStorage::deleteSheetIds(const QList<qint64> &sheetIds)
{
    // Each sheet's papers have their marks forgotten, and each deleted paper lowers its group's
    // paper_count by one. The sheet's objective score and the sheet itself are then removed, all
    // in one transaction.
    const bool ok = inTransaction([&] {
        for (const qint64 sheetId : sheetIds) {
            auto papers
                = run(QStringLiteral("SELECT id, group_id FROM mk_papers WHERE sheet_id = ?"), {sheetId});
            if (!papers)
                return false;
            QList<qint64> ids;
            QList<qint64> groups;
            while (papers->next()) {
                ids << papers->value(0).toLongLong();
                groups << papers->value(1).toLongLong();
            }
            if (!forgetMarks(ids))
                return false;
            for (int i = 0; i < ids.size(); ++i) {
                if (!run(QStringLiteral("DELETE FROM mk_papers WHERE id = ?"), {ids[i]})
                    || !run(QStringLiteral("UPDATE mk_groups SET paper_count = paper_count - 1 WHERE id = ?"),
                        {groups[i]}))
                    return false;
            }
            if (!run(QStringLiteral("DELETE FROM exam_objective_scores WHERE sheet_id = ?"), {sheetId})
                || !run(QStringLiteral("DELETE FROM exam_sheets WHERE id = ?"), {sheetId}))
                return false;
        }
        return true;
    });
    if (!ok)
        return std::nullopt;
    // The result is the number of ids passed in, and an empty list gives 0.
    return int(sheetIds.size());
}

std::optional<int> SqliteStorage::deleteSheets(
    const QString &project, const QString &subject, const QString &examNumber)
{
    // Every sheet of that exam number in the subject is collected and deleted through
    // deleteSheetIds.
    auto query = run(
        QStringLiteral("SELECT id FROM exam_sheets WHERE project = ? AND subject = ? AND exam_number = ?"),
        {project, subject, examNumber});
    if (!query)
        return std::nullopt;
    QList<qint64> ids;
    while (query->next())
        ids << query->value(0).toLongLong();
    return deleteSheetIds(ids);
}

std::optional<int> SqliteStorage::deleteSchoolSheets(
    const QString &project, const QString &subject, const QString &school, int track)
{
    const auto place = projectPlace(project);
    if (!place)
        return std::nullopt;
    // An unknown project deletes nothing and reports 0.
    if (!place->known)
        return 0;
    // Sheets are matched to the school through the project grade's roster. A track of 0 means any
    // track.
    auto query = run(QStringLiteral("SELECT s.id FROM exam_sheets s JOIN examinees e ON e.grade = ?"
                                    " AND e.exam_number = s.exam_number"
                                    " WHERE s.project = ? AND s.subject = ? AND e.school = ?"
                                    " AND (? = 0 OR e.track = ?)"),
        {place->grade, project, subject, school, track, track});
    if (!query)
        return std::nullopt;
    QList<qint64> ids;
    while (query->next())
        ids << query->value(0).toLongLong();
    return deleteSheetIds(ids);
}

std::optional<std::optional<RemarkPaper>> SqliteStorage::remarkPaper(
    const QString &project, const QString &subject, const QString &pageKey, const QString &examNumber)
{
    // Finds the examinee's region for one page key. Only the first matching row is used.
    auto query = run(QStringLiteral("SELECT p.id, p.image, g.max_score, g.sub_questions, g.block_heights "
                                    "FROM mk_papers p JOIN mk_groups g ON g.id = p.group_id"
                                    " JOIN exam_sheets s ON s.id = p.sheet_id"
                                    " WHERE g.project = ? AND g.subject = ? AND g.page_key = ?"
                                    " AND s.project = ? AND s.subject = ? AND s.exam_number = ?"),
        {project, subject, pageKey, project, subject, examNumber});
    if (!query)
        return std::nullopt;
    // An inner empty value means no region matched. The outer nullopt means the query failed.
    if (!query->next())
        return std::optional<RemarkPaper>();
    return std::optional<RemarkPaper>(RemarkPaper{query->value(0).toLongLong(), query->value(1).toByteArray(),
        query->value(2).toString(), query->value(3).toString(), query->value(4).toString()});
}

// In one transaction, this overwrites the score of the region's deciding marks with the given
// score and keeps marker totals in step. It also adds marks for passes that are missing and writes
// one audit row. A missing paper commits nothing and reports NoPaper.
RemarkResult SqliteStorage::remark(qint64 paperId, const QString &score, double scoreValue,
    const QString &annotations, const QString &changedBy)
{
    bool found = false;
    const bool ok = inTransaction([&] {
        auto paper = run(QStringLiteral("SELECT p.group_id, g.double_marking FROM mk_papers p"
                                        " JOIN mk_groups g ON g.id = p.group_id WHERE p.id = ?"),
            {paperId});
        if (!paper)
            return false;
        // Returning true here lets the transaction end without error, and found stays false so the
        // result is NoPaper.
        if (!paper->next())
            return true;
        found = true;
        const qint64 groupId = paper->value(0).toLongLong();
        const bool twice = paper->value(1).toInt() != 0;
        auto marks
            = run(QStringLiteral("SELECT pass, marker, score_value, score FROM mk_marks WHERE paper_id = ?"),
                {paperId});
        if (!marks)
            return false;
        std::map<int, QPair<QString, double>> byPass;
        QString oldScore;
        while (marks->next())
            byPass[marks->value(0).toInt()] = {marks->value(1).toString(), marks->value(2).toDouble()};
        // The old score follows the rule sheetPapers uses: pass 3, else the mean of passes 1 and
        // 2, else pass 1. It stays empty when nothing was marked.
        if (byPass.count(3))
            oldScore = scoreText(byPass[3].second);
        else if (byPass.count(1))
            oldScore
                = scoreText(byPass.count(2) ? (byPass[1].second + byPass[2].second) / 2 : byPass[1].second);
        // The passes whose marks decide the score from now on.
        QList<int> passes;
        // An existing arbitration mark is the only one rewritten and passes 1 and 2 keep their
        // marks. Double marking rewrites or adds both first passes, and single marking uses pass
        // 1.
        if (byPass.count(3))
            passes = {3};
        else if (twice)
            passes = {1, 2};
        else
            passes = {1};
        // All marks written here share one timestamp.
        const QString at = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
        for (const int pass : passes) {
            // An existing mark keeps its marker and the totals move by the difference. Changing 6
            // to 8 adds 2 to that marker's score sum, and the mark count stays the same.
            if (byPass.count(pass)) {
                if (!run(QStringLiteral("UPDATE mk_marks SET score = ?, score_value = ?, annotations = ?,"
                                        " marked_at = ? WHERE paper_id = ? AND pass = ?"),
                        {score, scoreValue, nonNull(annotations), at, paperId, pass})
                    || !run(QStringLiteral("UPDATE mk_marker_totals SET score_sum = score_sum + ?"
                                           " WHERE group_id = ? AND marker = ?"),
                        {scoreValue - byPass[pass].second, groupId, byPass[pass].first}))
                    return false;
                continue;
            }
            // A missing pass is first dropped from holds and the queue so it is not handed out
            // again. It is then recorded as marked by changedBy, whose totals gain one mark and
            // the score.
            if (!run(QStringLiteral("DELETE FROM mk_holds WHERE paper_id = ? AND pass = ?"), {paperId, pass})
                || !run(
                    QStringLiteral("DELETE FROM mk_queue WHERE paper_id = ? AND pass = ?"), {paperId, pass})
                || !run(QStringLiteral("INSERT INTO mk_marks (paper_id, pass, marker, score, score_value,"
                                       " annotations, marked_at) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                    {paperId, pass, changedBy, score, scoreValue, nonNull(annotations), at})
                || !run(QStringLiteral("INSERT INTO mk_marker_totals (group_id, marker, marks, score_sum)"
                                       " VALUES (?, ?, 1, ?) ON CONFLICT (group_id, marker) DO UPDATE SET"
                                       " marks = mk_marker_totals.marks + 1,"
                                       " score_sum = mk_marker_totals.score_sum + excluded.score_sum"),
                    {groupId, changedBy, scoreValue}))
                return false;
        }
        // Both marks now agree: no arbitration is waiting for them.
        if (twice && !byPass.count(3)
            && !run(QStringLiteral("DELETE FROM mk_queue WHERE paper_id = ? AND pass = 3"), {paperId}))
            return false;
        // One audit row for the region's score, under the pass that decides it.
        const int decidingPass = passes.first();
        // The audit row names the marker of the deciding pass when that pass had a mark, and
        // changedBy when the mark was just created. A failed audit write fails the whole re-mark.
        return recordScoreChange(
            {paperId, decidingPass, byPass.count(decidingPass) ? byPass[decidingPass].first : changedBy,
                changedBy, oldScore, scoreText(scoreValue), ScoreChangeReason::NamedRemark});
    });
    if (!ok)
        return RemarkResult::Failed;
    // The result is Saved only when the paper existed and every step succeeded.
    return found ? RemarkResult::Saved : RemarkResult::NoPaper;
}

bool SqliteStorage::setSheetState(
    const QString &project, const QString &subject, const QString &examNumber, SheetState state)
{
    // Any state other than Absent or Exceptional is written as "uploaded".
    const QString word = state == SheetState::Absent ? QStringLiteral("absent")
        : state == SheetState::Exceptional           ? QStringLiteral("exceptional")
                                                     : QStringLiteral("uploaded");
    // Returns true whenever the statement ran, including when no sheet matched.
    return bool(run(QStringLiteral("UPDATE exam_sheets SET state = ? WHERE project = ? AND subject = ?"
                                   " AND exam_number = ?"),
        {word, project, subject, examNumber}));
}

} // namespace moheng::server
