// Scores in the SQLite store: marking control, uploaded sheets by school and
// their deletion, the material of the score computation, subject settings and
// splits, score files and pass-line settings.
#include "server/storage/sqlitestorage.h"

#include <QDateTime>

namespace moheng::server {

namespace {

// Gives an empty, non-null string in place of a null one and passes any other value through. The
// settings and arrangement saves bind their texts through it, so a value that was never set is
// stored as empty text instead of a null binding.
QString nonNull(const QString &value)
{
    return value.isNull() ? QStringLiteral("") : value;
}

// Six values kept as one text, "<a><b>...": values never hold "<" or ">"
// (the request decoder refuses them).
QString joinSix(const QStringList &values)
{
    // Writes exactly six bracketed slots whatever the list's length, since values.value(i) yields
    // an empty string past the end. For example, {"10", "20"} becomes "<10><20><><><><>", and a
    // seventh value would be dropped.
    QString text;
    for (int i = 0; i < 6; ++i)
        text += QLatin1Char('<') + values.value(i) + QLatin1Char('>');
    return text;
}

// Reverses joinSix. It reads bracketed values from left to right and always returns six entries,
// so callers can index 0 to 5 without checking. For example, "<a><b>" gives {"a", "b", "", "", "",
// ""}, and an empty or null text gives six null strings.
QStringList splitSix(const QString &text)
{
    QStringList values;
    qsizetype at = 0;
    while (values.size() < 6) {
        // The search for each '<' starts after the previous '>', so any text between pairs is
        // skipped.
        const qsizetype open = text.indexOf(QLatin1Char('<'), at);
        const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char('>'), open);
        // Stops at the first '<' that has no '>' after it, or when no '<' is left. Whatever was
        // read so far is kept.
        if (close < 0)
            break;
        // Takes what lies between the brackets. For "<12>" at position 0, open is 0 and close is
        // 3, so mid(1, 2) gives "12".
        values << text.mid(open + 1, close - open - 1);
        at = close + 1;
    }
    // Pads a short or malformed text so the result still has six entries.
    while (values.size() < 6)
        values << QString();
    return values;
}

} // namespace

// Lists one state per marking group of the subject, in group id order, with any nonzero
// marking_stopped read as stopped. The result is an empty list when the subject has no groups and
// nullopt only when the query fails.
std::optional<QList<GroupMarkingState>> SqliteStorage::markingStates(
    const QString &project, const QString &subject)
{
    auto query
        = run(QStringLiteral("SELECT name, marking_stopped FROM mk_groups WHERE project = ? AND subject = ?"
                             " ORDER BY id"),
            {project, subject});
    if (!query)
        return std::nullopt;
    QList<GroupMarkingState> states;
    while (query->next())
        states << GroupMarkingState{query->value(0).toString(), query->value(1).toInt() != 0};
    return states;
}

// An empty group name stops or resumes every group of the subject at once. The flag is stored as 0
// or 1. The result is the number of rows changed, which is 0 when no group matched.
std::optional<int> SqliteStorage::setMarkingStopped(
    const QString &project, const QString &subject, const QString &group, bool stopped)
{
    auto query = group.isEmpty()
        ? run(QStringLiteral("UPDATE mk_groups SET marking_stopped = ? WHERE project = ? AND subject = ?"),
            {int(stopped), project, subject})
        : run(QStringLiteral("UPDATE mk_groups SET marking_stopped = ? WHERE project = ? AND subject = ?"
                             " AND name = ?"),
            {int(stopped), project, subject, group});
    if (!query)
        return std::nullopt;
    return query->numRowsAffected();
}

std::optional<QList<SchoolUploads>> SqliteStorage::uploadsBySchool(
    const QString &project, const QString &grade, const QString &subject)
{
    // Counts uploaded sheets per school through an inner join with the grade's roster, so sheets
    // whose exam number is not on that roster are not counted. Schools with no uploaded sheet do
    // not appear. SQLite's total() returns a floating-point sum, which is why those two columns
    // are read as doubles.
    auto query = run(
        QStringLiteral("SELECT e.school, count(*), total(CASE WHEN e.track = 2 THEN 1 ELSE 0 END),"
                       " total(CASE WHEN e.track = 1 THEN 1 ELSE 0 END)"
                       " FROM exam_sheets s JOIN examinees e ON e.grade = ? AND e.exam_number = s.exam_number"
                       " WHERE s.project = ? AND s.subject = ? AND s.state = 'uploaded'"
                       " GROUP BY e.school ORDER BY e.school"),
        {grade, project, subject});
    if (!query)
        return std::nullopt;
    QList<SchoolUploads> schools;
    while (query->next()) {
        // Column order: the school, all its uploaded sheets, those of track 2, then those of track
        // 1.
        schools << SchoolUploads{query->value(0).toString(), query->value(1).toInt(),
            int(query->value(2).toDouble()), int(query->value(3).toDouble())};
    }
    return schools;
}

// Deletes a set of answer sheets together with everything marking keeps about them, in one
// transaction. A non-empty exam number picks that examinee's sheets of the subject, and grade,
// school and stream are then ignored. Otherwise it picks the school's sheets through the grade's
// roster, narrowed by stream. The chosen ids are held in two temp tables so that every later
// statement works on the same set.
std::optional<int> SqliteStorage::deleteSheets(const QString &project, const QString &grade,
    const QString &subject, const QString &school, SheetStream stream, const QString &examNumber)
{
    int deleted = 0;
    const bool ok = inTransaction([&] {
        // Temp tables outlive a single call on the same connection, so they are created only if
        // needed and then emptied of anything a previous call left behind.
        if (!run(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS deleting_sheets (id INTEGER PRIMARY KEY)"))
            || !run(
                QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS deleting_papers (id INTEGER PRIMARY KEY)"))
            || !run(QStringLiteral("DELETE FROM deleting_sheets"))
            || !run(QStringLiteral("DELETE FROM deleting_papers")))
            return false;
        SqliteStatement chosen;
        if (!examNumber.isEmpty()) {
            chosen = run(QStringLiteral("INSERT INTO deleting_sheets (id) SELECT id FROM exam_sheets"
                                        " WHERE project = ? AND subject = ? AND exam_number = ?"),
                {project, subject, examNumber});
        } else {
            // Science keeps track 1 and Arts keeps track 2. Any other stream adds no condition, so
            // both tracks are chosen.
            const QString track = stream == SheetStream::Science ? QStringLiteral(" AND e.track = 1")
                : stream == SheetStream::Arts                    ? QStringLiteral(" AND e.track = 2")
                                                                 : QString();
            chosen = run(QStringLiteral("INSERT INTO deleting_sheets (id) SELECT s.id FROM exam_sheets s"
                                        " JOIN examinees e ON e.grade = ? AND e.exam_number = s.exam_number"
                                        " WHERE s.project = ? AND s.subject = ? AND e.school = ?")
                    + track,
                {grade, project, subject, school});
        }
        if (!chosen)
            return false;
        // The result counts sheets, taken from the rows this INSERT added. Three chosen sheets
        // return 3 even if none of them had marking papers.
        deleted = chosen->numRowsAffected();
        // Papers must be collected before any row is deleted, because the deletes below find their
        // rows through these ids.
        if (!run(QStringLiteral("INSERT INTO deleting_papers (id) SELECT id FROM mk_papers"
                                " WHERE sheet_id IN (SELECT id FROM deleting_sheets)")))
            return false;
        // Rows that name a paper are removed before the papers themselves.
        static const char *const byPaper[] = {"mk_queue", "mk_holds", "mk_exceptions", "mk_handouts"};
        for (const char *table : byPaper) {
            if (!run(QStringLiteral("DELETE FROM %1 WHERE paper_id IN (SELECT id FROM deleting_papers)")
                         .arg(QLatin1String(table))))
                return false;
        }
        // The subquery is pasted in twice below, so each statement that uses it binds project and
        // subject again.
        const QString groupsOfSubject
            = QStringLiteral("(SELECT id FROM mk_groups WHERE project = ? AND subject = ?)");
        // Review positions are found through mk_marks, so they must go before the marks. Marks go
        // before papers, and objective scores before sheets. After that, paper_count is recounted
        // for every group of the subject and marker totals are rebuilt from the marks that remain.
        // Last, the temp tables are emptied.
        return run(QStringLiteral("DELETE FROM mk_review_positions WHERE mark_id IN (SELECT id FROM mk_marks"
                                  " WHERE paper_id IN (SELECT id FROM deleting_papers))"))
            && run(QStringLiteral("DELETE FROM mk_marks WHERE paper_id IN (SELECT id FROM deleting_papers)"))
            && run(QStringLiteral("DELETE FROM mk_papers WHERE id IN (SELECT id FROM deleting_papers)"))
            && run(QStringLiteral(
                "DELETE FROM exam_objective_scores WHERE sheet_id IN (SELECT id FROM deleting_sheets)"))
            && run(QStringLiteral("DELETE FROM exam_sheets WHERE id IN (SELECT id FROM deleting_sheets)"))
            // The kept counters of marking follow what is left.
            && run(QStringLiteral("UPDATE mk_groups SET paper_count = (SELECT count(*) FROM mk_papers p"
                                  " WHERE p.group_id = mk_groups.id) WHERE project = ? AND subject = ?"),
                {project, subject})
            && run(QStringLiteral("DELETE FROM mk_marker_totals WHERE group_id IN ") + groupsOfSubject,
                {project, subject})
            && run(
                QStringLiteral("INSERT INTO mk_marker_totals (group_id, marker, marks, score_sum)"
                               " SELECT p.group_id, m.marker, count(*), total(m.score_value) FROM mk_marks m"
                               " JOIN mk_papers p ON p.id = m.paper_id WHERE p.group_id IN ")
                    + groupsOfSubject + QStringLiteral(" GROUP BY p.group_id, m.marker"),
                {project, subject})
            && run(QStringLiteral("DELETE FROM deleting_sheets"))
            && run(QStringLiteral("DELETE FROM deleting_papers"));
    });
    // If any statement failed, the lambda returned false and no count is reported.
    if (!ok)
        return std::nullopt;
    return deleted;
}

std::optional<QList<ScoreSheet>> SqliteStorage::scoreSheets(const QString &project, const QString &subject)
{
    // The LEFT JOIN keeps sheets that have no objective score row. Rows come back in sheet id
    // order.
    auto query
        = run(QStringLiteral("SELECT s.id, s.exam_number, s.state, s.choices, s.optional_mark, o.score"
                             " FROM exam_sheets s LEFT JOIN exam_objective_scores o ON o.sheet_id = s.id"
                             " WHERE s.project = ? AND s.subject = ? ORDER BY s.id"),
            {project, subject});
    if (!query)
        return std::nullopt;
    QList<ScoreSheet> sheets;
    while (query->next()) {
        ScoreSheet sheet;
        sheet.sheetId = query->value(0).toLongLong();
        sheet.examNumber = query->value(1).toString();
        // Only the state text "absent" counts as absent. Uploaded and exceptional sheets both read
        // as present.
        sheet.absent = query->value(2).toString() == QLatin1String("absent");
        sheet.choices = query->value(3).toString();
        sheet.optionalMark = query->value(4).toString();
        // The objective value is assigned only when a score row was joined.
        if (!query->value(5).isNull())
            sheet.objective = query->value(5).toDouble();
        sheets << sheet;
    }
    return sheets;
}

std::optional<QList<ScoreGroup>> SqliteStorage::scoreGroups(const QString &project, const QString &subject)
{
    // Groups are ordered by side descending, then by id within a side.
    auto query
        = run(QStringLiteral("SELECT id, name, max_score FROM mk_groups WHERE project = ? AND subject = ?"
                             " ORDER BY side DESC, id"),
            {project, subject});
    if (!query)
        return std::nullopt;
    QList<ScoreGroup> groups;
    while (query->next())
        groups << ScoreGroup{
            query->value(0).toLongLong(), query->value(1).toString(), query->value(2).toDouble()};
    return groups;
}

std::optional<QList<ScoreMark>> SqliteStorage::scoreMarks(const QString &project, const QString &subject)
{
    // Papers with no sheet are left out. Every pass's mark is returned, with its pass number, so
    // the caller can decide between passes.
    auto query
        = run(QStringLiteral("SELECT p.sheet_id, p.group_id, m.pass, m.score_value FROM mk_marks m"
                             " JOIN mk_papers p ON p.id = m.paper_id JOIN mk_groups g ON g.id = p.group_id"
                             " WHERE g.project = ? AND g.subject = ? AND p.sheet_id IS NOT NULL"),
            {project, subject});
    if (!query)
        return std::nullopt;
    QList<ScoreMark> marks;
    while (query->next()) {
        marks << ScoreMark{query->value(0).toLongLong(), query->value(1).toLongLong(),
            query->value(2).toInt(), query->value(3).toDouble()};
    }
    return marks;
}

std::optional<SubjectSettings> SqliteStorage::subjectSettings(const QString &project, const QString &subject)
{
    // A subject with no saved row gets default-constructed settings. nullopt means only that the
    // query failed.
    auto query = run(QStringLiteral("SELECT full_marks, excellent, pass, weight FROM score_subject_settings"
                                    " WHERE project = ? AND subject = ?"),
        {project, subject});
    if (!query)
        return std::nullopt;
    SubjectSettings settings;
    if (query->next()) {
        settings.fullMarks = query->value(0).toString();
        settings.excellent = query->value(1).toString();
        settings.pass = query->value(2).toString();
        settings.weight = query->value(3).toString();
    }
    return settings;
}

bool SqliteStorage::saveSubjectSettings(
    const QString &project, const QString &subject, const SubjectSettings &settings)
{
    // Upserts on (project, subject), replacing all four values together.
    return bool(run(
        QStringLiteral("INSERT INTO score_subject_settings"
                       " (project, subject, full_marks, excellent, pass, weight) VALUES (?, ?, ?, ?, ?, ?)"
                       " ON CONFLICT (project, subject) DO UPDATE SET full_marks = excluded.full_marks,"
                       " excellent = excluded.excellent, pass = excluded.pass, weight = excluded.weight"),
        {project, subject, nonNull(settings.fullMarks), nonNull(settings.excellent), nonNull(settings.pass),
            nonNull(settings.weight)}));
}

std::optional<QList<SubjectSplit>> SqliteStorage::subjectSplits(const QString &project)
{
    // Rows arrive sorted by subject and then position, and adjacent rows are folded into a nested
    // list. For example, (math, A, x), (math, A, y), (math, B, z) gives one math split with parts
    // A [x, y] and B [z]. A part name reappears as a new part if another part sits between its
    // rows.
    auto query = run(QStringLiteral("SELECT subject, part, item FROM score_splits WHERE project = ?"
                                    " ORDER BY subject, position"),
        {project});
    if (!query)
        return std::nullopt;
    QList<SubjectSplit> splits;
    while (query->next()) {
        const QString subject = query->value(0).toString();
        const QString part = query->value(1).toString();
        // A new split starts whenever the subject differs from the previous row.
        if (splits.isEmpty() || splits.constLast().subject != subject)
            splits << SubjectSplit{subject, {}};
        QList<SplitPart> &parts = splits.last().parts;
        if (parts.isEmpty() || parts.constLast().name != part)
            parts << SplitPart{part, {}};
        parts.last().items << query->value(2).toString();
    }
    return splits;
}

bool SqliteStorage::saveSubjectSplit(const QString &project, const SubjectSplit &split)
{
    // The subject's old rows are deleted and the new ones inserted in one transaction, so a reader
    // never sees a mix of the two. A split with no items leaves the subject with no rows.
    return inTransaction([&] {
        if (!run(QStringLiteral("DELETE FROM score_splits WHERE project = ? AND subject = ?"),
                {project, split.subject}))
            return false;
        // The position runs from 0 across all parts, so reading back by position restores both the
        // part order and the item order.
        int position = 0;
        for (const SplitPart &part : split.parts) {
            for (const QString &item : part.items) {
                if (!run(QStringLiteral("INSERT INTO score_splits (project, subject, position, part, item)"
                                        " VALUES (?, ?, ?, ?, ?)"),
                        {project, split.subject, position++, part.name, item}))
                    return false;
            }
        }
        return true;
    });
}

std::optional<QString> SqliteStorage::arrangement(const QString &project)
{
    auto query
        = run(QStringLiteral("SELECT arrangement FROM score_arrangements WHERE project = ?"), {project});
    // The result is nullopt on a failed query and empty text when the project has no saved
    // arrangement.
    if (!query)
        return std::nullopt;
    return query->next() ? query->value(0).toString() : QStringLiteral("");
}

bool SqliteStorage::saveArrangement(const QString &project, const QString &arrangement)
{
    // Upserts on project.
    return bool(
        run(QStringLiteral("INSERT INTO score_arrangements (project, arrangement) VALUES (?, ?)"
                           " ON CONFLICT (project) DO UPDATE SET arrangement = excluded.arrangement"),
            {project, nonNull(arrangement)}));
}

std::optional<QStringList> SqliteStorage::scoreFileNames(const QString &project)
{
    // Files saved in one call share a timestamp, so within a batch they are ordered by name.
    return textColumn(
        QStringLiteral("SELECT name FROM score_files WHERE project = ? ORDER BY created_at, name"),
        {project});
}

// The outer nullopt means the query failed. An inner empty value means there is no file of that
// name.
std::optional<std::optional<QByteArray>> SqliteStorage::scoreFile(const QString &project, const QString &name)
{
    auto query
        = run(QStringLiteral("SELECT data FROM score_files WHERE project = ? AND name = ?"), {project, name});
    if (!query)
        return std::nullopt;
    if (!query->next())
        return std::optional<QByteArray>();
    return std::optional<QByteArray>(query->value(0).toByteArray());
}

bool SqliteStorage::saveScoreFiles(const QString &project, const QList<QPair<QString, QByteArray>> &files)
{
    // One timestamp is taken for the whole batch. A name that already exists gets the new data and
    // the new time.
    const QString at = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    return inTransaction([&] {
        for (const auto &[name, data] : files) {
            if (!run(QStringLiteral("INSERT INTO score_files (project, name, data, created_at)"
                                    " VALUES (?, ?, ?, ?) ON CONFLICT (project, name) DO UPDATE"
                                    " SET data = excluded.data, created_at = excluded.created_at"),
                    {project, name, data, at}))
                return false;
        }
        return true;
    });
}

// An empty list of names deletes every score file of the project. Otherwise the count adds up the
// rows each name removed, so unknown names add 0 and a repeated name is counted once.
std::optional<int> SqliteStorage::deleteScoreFiles(const QString &project, const QStringList &names)
{
    int deleted = 0;
    const bool ok = inTransaction([&] {
        if (names.isEmpty()) {
            auto query = run(QStringLiteral("DELETE FROM score_files WHERE project = ?"), {project});
            if (!query)
                return false;
            deleted = query->numRowsAffected();
            return true;
        }
        for (const QString &name : names) {
            auto query = run(
                QStringLiteral("DELETE FROM score_files WHERE project = ? AND name = ?"), {project, name});
            if (!query)
                return false;
            deleted += query->numRowsAffected();
        }
        return true;
    });
    if (!ok)
        return std::nullopt;
    return deleted;
}

// Without a saved row, both lists come back as six null entries. The two columns are split
// independently.
std::optional<PassLineSettings> SqliteStorage::passLineSettings(const QString &project)
{
    auto query
        = run(QStringLiteral("SELECT counts, scores FROM pass_line_settings WHERE project = ?"), {project});
    if (!query)
        return std::nullopt;
    PassLineSettings settings;
    const bool found = query->next();
    settings.counts = splitSix(found ? query->value(0).toString() : QString());
    settings.scores = splitSix(found ? query->value(1).toString() : QString());
    return settings;
}

bool SqliteStorage::savePassLineSettings(const QString &project, bool byScore, const QStringList &values)
{
    // Only one of the two columns is written. On conflict, only that column changes and the other
    // keeps its value. The column word is one of two fixed names, so .arg fills all three %1
    // places with it.
    const QString column = byScore ? QStringLiteral("scores") : QStringLiteral("counts");
    return bool(run(QStringLiteral("INSERT INTO pass_line_settings (project, %1) VALUES (?, ?)"
                                   " ON CONFLICT (project) DO UPDATE SET %1 = excluded.%1")
                        .arg(column),
        {project, joinSix(values)}));
}

} // namespace moheng::server
