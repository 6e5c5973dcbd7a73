/*
 * Lists the SQLite schema steps for the server's store, each a version number, a caption and SQL
 * statements meant to run in sequence. Versions rise from 1 to 16, and later steps depend on
 * tables that earlier steps made: version 6 copies mk_holds and mk_exceptions into new shapes,
 * then drops and renames them, and version 11 adds a column to that rebuilt mk_holds. Several
 * steps fill new tables or counters from rows already present, so the order of statements inside a
 * step matters as much as the order of the steps. Triggers from versions 11 and 16 keep the speed
 * and spread sums current as marks change.
 */
#include "server/storage/migrations.h"

namespace moheng::server {

// Builds the list on the first call and returns a const reference to it from then on. C++
// initialises a function-local static once, even if several threads make the first call together.
// In the version 11 triggers, julianday('now') - 2440587.5 is the number of days since 1970, so
// multiplying by 86400000 gives milliseconds and multiplying by 86400 gives seconds. For example,
// a paper handed out at 1,000,000 ms and marked at 1,045.5 s adds 45.5 seconds to seconds_sum.
// max(0, …) keeps a clock that stepped back from adding negative time.
const QList<Migration> &sqliteMigrations()
{
    // Inside version 6 the order matters. The old holds that still lack a mark are copied first;
    // then the old table is dropped and the new one renamed, and only after that are the indexes
    // built on the final name. The queue inserts come after that rebuild because they skip papers
    // that are held. A pass-3 entry needs both earlier scores to differ by more than
    // arbitration_gap: scores 8 and 5 with a gap of 2 differ by 3 and are queued, while the same
    // scores with a gap of 3 are not. Old exceptions collapse to one row per paper and marker,
    // keeping the earliest reported_at and that marker's lowest pass, or 1 if there is none.
    static const QList<Migration> migrations = {
        {1,
         QStringLiteral("accounts and server settings"),
         {
             QStringLiteral("CREATE TABLE accounts ("
                            " name TEXT PRIMARY KEY NOT NULL,"
                            " role INTEGER NOT NULL CHECK (role IN (0, 1, 2)),"
                            " password_hash TEXT NOT NULL,"
                            " created_at TEXT NOT NULL)"),
             QStringLiteral("CREATE TABLE settings ("
                            " key TEXT PRIMARY KEY NOT NULL,"
                            " value TEXT NOT NULL)"),
         }},
        {2,
         QStringLiteral("server parameters per target and hosted servers"),
         {
             QStringLiteral("CREATE TABLE server_options ("
                            " target TEXT NOT NULL,"
                            " option INTEGER NOT NULL CHECK (option BETWEEN 1 AND 7),"
                            " enabled INTEGER NOT NULL CHECK (enabled IN (0, 1)),"
                            " PRIMARY KEY (target, option))"),
             QStringLiteral("CREATE TABLE hosted_servers ("
                            " number INTEGER PRIMARY KEY AUTOINCREMENT,"
                            " domain TEXT NOT NULL UNIQUE COLLATE NOCASE,"
                            " school TEXT NOT NULL,"
                            " created_on TEXT NOT NULL)"),
         }},
        {3,
         QStringLiteral("marking: question groups, papers, assignments, holds, marks, review positions, exceptions"),
         {
             QStringLiteral("CREATE TABLE mk_groups ("
                            " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                            " project TEXT NOT NULL, subject TEXT NOT NULL, name TEXT NOT NULL,"
                            " page_key TEXT NOT NULL UNIQUE,"
                            " max_score TEXT NOT NULL, step TEXT NOT NULL, smart_submit TEXT NOT NULL,"
                            " sub_questions TEXT NOT NULL, block_heights TEXT NOT NULL,"
                            " double_marking INTEGER NOT NULL CHECK (double_marking IN (0, 1)),"
                            " arbitration_gap REAL NOT NULL)"),
             QStringLiteral("CREATE TABLE mk_papers ("
                            " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                            " group_id INTEGER NOT NULL REFERENCES mk_groups (id),"
                            " number INTEGER NOT NULL,"
                            " image BLOB NOT NULL,"
                            " UNIQUE (group_id, number))"),
             QStringLiteral("CREATE TABLE mk_assignments ("
                            " group_id INTEGER NOT NULL REFERENCES mk_groups (id),"
                            " marker TEXT NOT NULL,"
                            " arbitrator INTEGER NOT NULL CHECK (arbitrator IN (0, 1)),"
                            " PRIMARY KEY (group_id, marker))"),
             QStringLiteral("CREATE TABLE mk_holds ("
                            " marker TEXT NOT NULL,"
                            " group_id INTEGER NOT NULL REFERENCES mk_groups (id),"
                            " paper_id INTEGER NOT NULL REFERENCES mk_papers (id),"
                            " pass INTEGER NOT NULL CHECK (pass IN (1, 2, 3)),"
                            " PRIMARY KEY (marker, group_id),"
                            " UNIQUE (paper_id, pass))"),
             QStringLiteral("CREATE TABLE mk_marks ("
                            " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                            " paper_id INTEGER NOT NULL REFERENCES mk_papers (id),"
                            " pass INTEGER NOT NULL CHECK (pass IN (1, 2, 3)),"
                            " marker TEXT NOT NULL,"
                            " score TEXT NOT NULL, score_value REAL NOT NULL,"
                            " annotations TEXT NOT NULL,"
                            " marked_at TEXT NOT NULL,"
                            " UNIQUE (paper_id, pass))"),
             QStringLiteral("CREATE TABLE mk_review_positions ("
                            " marker TEXT NOT NULL,"
                            " group_id INTEGER NOT NULL REFERENCES mk_groups (id),"
                            " mark_id INTEGER NOT NULL,"
                            " PRIMARY KEY (marker, group_id))"),
             QStringLiteral("CREATE TABLE mk_exceptions ("
                            " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                            " paper_id INTEGER NOT NULL REFERENCES mk_papers (id),"
                            " marker TEXT NOT NULL,"
                            " reported_at TEXT NOT NULL)"),
         }},
        {4,
         QStringLiteral("grades, subjects, streams and projects"),
         {
             QStringLiteral("CREATE TABLE grades ("
                            " position INTEGER PRIMARY KEY NOT NULL,"
                            " name TEXT NOT NULL)"),
             QStringLiteral("CREATE TABLE subjects ("
                            " position INTEGER PRIMARY KEY NOT NULL,"
                            " name TEXT NOT NULL)"),
             QStringLiteral("CREATE TABLE streams ("
                            " position INTEGER PRIMARY KEY NOT NULL,"
                            " name TEXT NOT NULL)"),
             QStringLiteral("CREATE TABLE subject_streams ("
                            " subject TEXT NOT NULL,"
                            " position INTEGER NOT NULL,"
                            " stream TEXT NOT NULL,"
                            " PRIMARY KEY (subject, position))"),
             QStringLiteral("CREATE TABLE projects ("
                            " position INTEGER PRIMARY KEY NOT NULL,"
                            " id TEXT NOT NULL UNIQUE,"
                            " name TEXT NOT NULL,"
                            " grade TEXT NOT NULL,"
                            " subjects TEXT NOT NULL,"
                            " state TEXT NOT NULL)"),
         }},
        {5,
         QStringLiteral("account profiles: full name, shown role, subject, school, grade"),
         {
             QStringLiteral("ALTER TABLE accounts ADD COLUMN full_name TEXT NOT NULL DEFAULT ''"),
             QStringLiteral("ALTER TABLE accounts ADD COLUMN title TEXT NOT NULL DEFAULT ''"),
             QStringLiteral("ALTER TABLE accounts ADD COLUMN subject TEXT NOT NULL DEFAULT ''"),
             QStringLiteral("ALTER TABLE accounts ADD COLUMN school TEXT NOT NULL DEFAULT ''"),
             QStringLiteral("ALTER TABLE accounts ADD COLUMN grade TEXT NOT NULL DEFAULT ''"),
         }},
        {6,
         QStringLiteral("marking that does not slow down: holds per connection with a grace period, a queue of"
                        " papers not yet marked per group and pass, marker totals, exceptional papers once per"
                        " paper and marker"),
         {
             // A hold belongs to the connection that was shown the paper; once
             // that connection closes (or the server stops) connection is NULL
             // and the paper waits for its marker until grace_until
             // (milliseconds since 1970, UTC). reported: the marker reported it
             // as exceptional, so the score that follows is not a mark.
             QStringLiteral("CREATE TABLE mk_holds_v6 ("
                            " paper_id INTEGER NOT NULL REFERENCES mk_papers (id),"
                            " pass INTEGER NOT NULL CHECK (pass IN (1, 2, 3)),"
                            " group_id INTEGER NOT NULL REFERENCES mk_groups (id),"
                            " marker TEXT NOT NULL,"
                            " connection INTEGER,"
                            " grace_until INTEGER,"
                            " reported INTEGER NOT NULL DEFAULT 0 CHECK (reported IN (0, 1)),"
                            " PRIMARY KEY (paper_id, pass))"),
             QStringLiteral("INSERT INTO mk_holds_v6 (paper_id, pass, group_id, marker)"
                            " SELECT h.paper_id, h.pass, h.group_id, h.marker FROM mk_holds h"
                            " WHERE NOT EXISTS (SELECT 1 FROM mk_marks m WHERE m.paper_id = h.paper_id"
                            " AND m.pass = h.pass)"),
             QStringLiteral("DROP TABLE mk_holds"),
             QStringLiteral("ALTER TABLE mk_holds_v6 RENAME TO mk_holds"),
             QStringLiteral("CREATE INDEX mk_holds_connection ON mk_holds (connection, group_id)"),
             QStringLiteral("CREATE INDEX mk_holds_waiting ON mk_holds (marker, group_id) WHERE connection IS NULL"),
             QStringLiteral("CREATE INDEX mk_holds_grace ON mk_holds (grace_until) WHERE connection IS NULL"),
             QStringLiteral("CREATE INDEX mk_holds_group ON mk_holds (group_id)"),
             // Papers that still need a mark in a pass and are not held, in
             // paper order. A second-pass entry names the first marker, who
             // may not give the second mark.
             QStringLiteral("CREATE TABLE mk_queue ("
                            " group_id INTEGER NOT NULL REFERENCES mk_groups (id),"
                            " pass INTEGER NOT NULL CHECK (pass IN (1, 2, 3)),"
                            " number INTEGER NOT NULL,"
                            " paper_id INTEGER NOT NULL REFERENCES mk_papers (id),"
                            " first_marker TEXT NOT NULL DEFAULT '',"
                            " PRIMARY KEY (group_id, pass, number)) WITHOUT ROWID"),
             QStringLiteral("INSERT INTO mk_queue (group_id, pass, number, paper_id)"
                            " SELECT p.group_id, 1, p.number, p.id FROM mk_papers p"
                            " WHERE NOT EXISTS (SELECT 1 FROM mk_marks m WHERE m.paper_id = p.id AND m.pass = 1)"
                            " AND NOT EXISTS (SELECT 1 FROM mk_holds h WHERE h.paper_id = p.id AND h.pass = 1)"),
             QStringLiteral("INSERT INTO mk_queue (group_id, pass, number, paper_id, first_marker)"
                            " SELECT p.group_id, 2, p.number, p.id, a.marker FROM mk_papers p"
                            " JOIN mk_groups g ON g.id = p.group_id AND g.double_marking = 1"
                            " JOIN mk_marks a ON a.paper_id = p.id AND a.pass = 1"
                            " WHERE NOT EXISTS (SELECT 1 FROM mk_marks m WHERE m.paper_id = p.id AND m.pass = 2)"
                            " AND NOT EXISTS (SELECT 1 FROM mk_holds h WHERE h.paper_id = p.id AND h.pass = 2)"),
             QStringLiteral("INSERT INTO mk_queue (group_id, pass, number, paper_id)"
                            " SELECT p.group_id, 3, p.number, p.id FROM mk_papers p"
                            " JOIN mk_groups g ON g.id = p.group_id AND g.double_marking = 1"
                            " JOIN mk_marks a ON a.paper_id = p.id AND a.pass = 1"
                            " JOIN mk_marks b ON b.paper_id = p.id AND b.pass = 2"
                            " WHERE abs(a.score_value - b.score_value) > g.arbitration_gap"
                            " AND NOT EXISTS (SELECT 1 FROM mk_marks m WHERE m.paper_id = p.id AND m.pass = 3)"
                            " AND NOT EXISTS (SELECT 1 FROM mk_holds h WHERE h.paper_id = p.id AND h.pass = 3)"),
             // The caption counters: papers per group, marks and their sum
             // per marker and group, kept as marks are given and changed.
             QStringLiteral("ALTER TABLE mk_groups ADD COLUMN paper_count INTEGER NOT NULL DEFAULT 0"),
             QStringLiteral("UPDATE mk_groups SET paper_count ="
                            " (SELECT count(*) FROM mk_papers p WHERE p.group_id = mk_groups.id)"),
             QStringLiteral("CREATE TABLE mk_marker_totals ("
                            " group_id INTEGER NOT NULL REFERENCES mk_groups (id),"
                            " marker TEXT NOT NULL,"
                            " marks INTEGER NOT NULL,"
                            " score_sum REAL NOT NULL,"
                            " PRIMARY KEY (group_id, marker)) WITHOUT ROWID"),
             QStringLiteral("INSERT INTO mk_marker_totals (group_id, marker, marks, score_sum)"
                            " SELECT p.group_id, m.marker, count(*), total(m.score_value) FROM mk_marks m"
                            " JOIN mk_papers p ON p.id = m.paper_id GROUP BY p.group_id, m.marker"),
             QStringLiteral("CREATE INDEX mk_marks_marker ON mk_marks (marker, id)"),
             // An exceptional paper once per paper and marker, with the pass
             // and group it was reported in, for the exceptional-paper list.
             QStringLiteral("CREATE TABLE mk_exceptions_v6 ("
                            " paper_id INTEGER NOT NULL REFERENCES mk_papers (id),"
                            " marker TEXT NOT NULL,"
                            " pass INTEGER NOT NULL CHECK (pass IN (1, 2, 3)),"
                            " group_id INTEGER NOT NULL REFERENCES mk_groups (id),"
                            " reported_at TEXT NOT NULL,"
                            " PRIMARY KEY (paper_id, marker))"),
             QStringLiteral("INSERT INTO mk_exceptions_v6 (paper_id, marker, pass, group_id, reported_at)"
                            " SELECT e.paper_id, e.marker,"
                            " coalesce((SELECT min(m.pass) FROM mk_marks m WHERE m.paper_id = e.paper_id"
                            " AND m.marker = e.marker), 1), p.group_id, min(e.reported_at)"
                            " FROM mk_exceptions e JOIN mk_papers p ON p.id = e.paper_id"
                            " GROUP BY e.paper_id, e.marker"),
             QStringLiteral("DROP TABLE mk_exceptions"),
             QStringLiteral("ALTER TABLE mk_exceptions_v6 RENAME TO mk_exceptions"),
             QStringLiteral("CREATE INDEX mk_exceptions_group ON mk_exceptions (group_id)"),
         }},
        {7,
         QStringLiteral("examinees of each grade"),
         {
             QStringLiteral("CREATE TABLE examinees ("
                            " grade TEXT NOT NULL,"
                            " exam_number TEXT NOT NULL,"
                            " name TEXT NOT NULL,"
                            " school TEXT NOT NULL,"
                            " class_name TEXT NOT NULL,"
                            " track INTEGER NOT NULL DEFAULT 0,"
                            " room TEXT NOT NULL DEFAULT '',"
                            " seat TEXT NOT NULL DEFAULT '',"
                            " electives TEXT NOT NULL DEFAULT '',"
                            " PRIMARY KEY (grade, exam_number)) WITHOUT ROWID"),
             QStringLiteral("CREATE INDEX examinees_school ON examinees (grade, school, class_name)"),
         }},
        {8,
         QStringLiteral("exam model: template pages, answer sheets, groups placed on a template side, papers cut from sheets"),
         {
             QStringLiteral("CREATE TABLE exam_templates ("
                            " project TEXT NOT NULL,"
                            " subject TEXT NOT NULL,"
                            " side TEXT NOT NULL CHECK (side IN ('front', 'back')),"
                            " page BLOB NOT NULL,"
                            " saved_at TEXT NOT NULL,"
                            " PRIMARY KEY (project, subject, side))"),
             QStringLiteral("CREATE TABLE exam_sheets ("
                            " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                            " project TEXT NOT NULL,"
                            " subject TEXT NOT NULL,"
                            " exam_number TEXT NOT NULL,"
                            " front BLOB NOT NULL,"
                            " back BLOB NOT NULL,"
                            " choices TEXT NOT NULL DEFAULT '',"
                            " optional_mark TEXT NOT NULL DEFAULT '',"
                            " state TEXT NOT NULL CHECK (state IN ('uploaded', 'absent', 'exceptional')),"
                            " UNIQUE (project, subject, exam_number))"),
             // A group drawn on a template: its side and rectangles ("" for
             // groups set up without a template) and its record as saved.
             QStringLiteral("ALTER TABLE mk_groups ADD COLUMN side TEXT NOT NULL DEFAULT ''"),
             QStringLiteral("ALTER TABLE mk_groups ADD COLUMN geometry TEXT NOT NULL DEFAULT ''"),
             QStringLiteral("ALTER TABLE mk_groups ADD COLUMN record BLOB"),
             // Set when a save placed or moved the group, cleared once every
             // sheet is cut for it: a server stopped in between cuts again.
             QStringLiteral("ALTER TABLE mk_groups ADD COLUMN cut_pending INTEGER NOT NULL DEFAULT 0"),
             QStringLiteral("CREATE INDEX mk_groups_subject ON mk_groups (project, subject, name)"),
             // The sheet a paper was cut from (none for papers set up whole).
             QStringLiteral("ALTER TABLE mk_papers ADD COLUMN sheet_id INTEGER REFERENCES exam_sheets (id)"),
             QStringLiteral("CREATE UNIQUE INDEX mk_papers_sheet ON mk_papers (group_id, sheet_id)"
                            " WHERE sheet_id IS NOT NULL"),
         }},
        {9,
         QStringLiteral("markers of each question group, kept by project, subject and group name"),
         {
             // Not WITHOUT ROWID: the rowid keeps the order the list was saved in.
             QStringLiteral("CREATE TABLE group_markers ("
                            " project TEXT NOT NULL,"
                            " subject TEXT NOT NULL,"
                            " group_name TEXT NOT NULL,"
                            " marker TEXT NOT NULL,"
                            " PRIMARY KEY (project, subject, group_name, marker))"),
         }},
        {10,
         QStringLiteral("objective scores of each sheet and the audit of answer-key changes"),
         {
             QStringLiteral("CREATE TABLE exam_objective_scores ("
                            " sheet_id INTEGER PRIMARY KEY REFERENCES exam_sheets (id),"
                            " score REAL NOT NULL)"),
             QStringLiteral("CREATE TABLE objective_key_changes ("
                            " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                            " project TEXT NOT NULL,"
                            " subject TEXT NOT NULL,"
                            " changed_by TEXT NOT NULL,"
                            " changed_at TEXT NOT NULL,"
                            " keys TEXT NOT NULL,"
                            " examinees_changed INTEGER NOT NULL)"),
             QStringLiteral("CREATE INDEX objective_key_changes_subject ON objective_key_changes (project, subject, id)"),
         }},
        {11,
         QStringLiteral("marking speed: hand-out times and seconds per marker and group"),
         {
             // The speed the progress window shows is measured by the server
             // from hand-out to score. Triggers keep it beside the marking
             // code: a hold notes when it was made; a hold that ends leaves
             // its hand-out time in mk_handouts (one row per paper and pass,
             // so the table stays as large as the papers, not the marks); a
             // mark then adds the seconds to its marker's totals.
             QStringLiteral("ALTER TABLE mk_holds ADD COLUMN handed_at INTEGER"),
             QStringLiteral("CREATE TABLE mk_handouts ("
                            " paper_id INTEGER NOT NULL,"
                            " pass INTEGER NOT NULL,"
                            " marker TEXT NOT NULL,"
                            " handed_at INTEGER NOT NULL,"
                            " PRIMARY KEY (paper_id, pass)) WITHOUT ROWID"),
             QStringLiteral("CREATE TABLE mk_marker_speed ("
                            " group_id INTEGER NOT NULL REFERENCES mk_groups (id),"
                            " marker TEXT NOT NULL,"
                            " timed_marks INTEGER NOT NULL,"
                            " seconds_sum REAL NOT NULL,"
                            " PRIMARY KEY (group_id, marker)) WITHOUT ROWID"),
             QStringLiteral("CREATE TRIGGER mk_holds_handed AFTER INSERT ON mk_holds BEGIN"
                            " UPDATE mk_holds SET handed_at = CAST((julianday('now') - 2440587.5) * 86400000 AS INTEGER)"
                            " WHERE paper_id = NEW.paper_id AND pass = NEW.pass; END"),
             QStringLiteral("CREATE TRIGGER mk_holds_ended AFTER DELETE ON mk_holds"
                            " WHEN OLD.handed_at IS NOT NULL BEGIN"
                            " INSERT OR REPLACE INTO mk_handouts (paper_id, pass, marker, handed_at)"
                            " VALUES (OLD.paper_id, OLD.pass, OLD.marker, OLD.handed_at); END"),
             QStringLiteral("CREATE TRIGGER mk_marks_timed AFTER INSERT ON mk_marks"
                            " WHEN EXISTS (SELECT 1 FROM mk_handouts h WHERE h.paper_id = NEW.paper_id"
                            " AND h.pass = NEW.pass AND h.marker = NEW.marker) BEGIN"
                            " INSERT INTO mk_marker_speed (group_id, marker, timed_marks, seconds_sum)"
                            " SELECT p.group_id, NEW.marker, 1,"
                            " max(0, (julianday('now') - 2440587.5) * 86400 - h.handed_at / 1000.0)"
                            " FROM mk_handouts h JOIN mk_papers p ON p.id = h.paper_id"
                            " WHERE h.paper_id = NEW.paper_id AND h.pass = NEW.pass"
                            " ON CONFLICT (group_id, marker) DO UPDATE SET timed_marks = timed_marks + 1,"
                            " seconds_sum = seconds_sum + excluded.seconds_sum;"
                            " DELETE FROM mk_handouts WHERE paper_id = NEW.paper_id AND pass = NEW.pass; END"),
         }},
        {12,
         QStringLiteral("assignment model: marking tasks with quotas and the arbitration flag, subject teachers,"
                        " per-group quantities; assignments derived from them"),
         {
             // The task list of a project: one account in one question group,
             // marking (arbitrator 0) or arbitrating (1), with its own quota
             // (0: none of its own). Kept by names, like group_markers.
             QStringLiteral("CREATE TABLE mk_tasks ("
                            " project TEXT NOT NULL,"
                            " subject TEXT NOT NULL,"
                            " group_name TEXT NOT NULL,"
                            " account TEXT NOT NULL,"
                            " arbitrator INTEGER NOT NULL CHECK (arbitrator IN (0, 1)),"
                            " quota INTEGER NOT NULL CHECK (quota >= 0),"
                            " PRIMARY KEY (project, subject, group_name, account))"),
             // The teachers of a whole subject: they mark every group of it.
             // Not WITHOUT ROWID: the rowid keeps the order saved.
             QStringLiteral("CREATE TABLE subject_markers ("
                            " project TEXT NOT NULL,"
                            " subject TEXT NOT NULL,"
                            " marker TEXT NOT NULL,"
                            " PRIMARY KEY (project, subject, marker))"),
             // Papers each marker of a group is to mark (0: no limit).
             QStringLiteral("CREATE TABLE group_quotas ("
                            " project TEXT NOT NULL,"
                            " subject TEXT NOT NULL,"
                            " group_name TEXT NOT NULL,"
                            " quantity INTEGER NOT NULL CHECK (quantity >= 0),"
                            " PRIMARY KEY (project, subject, group_name)) WITHOUT ROWID"),
             // Assignments derived from those lists (derived = 1) are rebuilt
             // whenever a list changes; the others were set up directly (demo
             // groups without a template) and stay until a list replaces them.
             QStringLiteral("ALTER TABLE mk_assignments ADD COLUMN derived INTEGER NOT NULL DEFAULT 0"),
             QStringLiteral("UPDATE mk_assignments SET derived = 1 WHERE arbitrator = 0 AND EXISTS"
                            " (SELECT 1 FROM group_markers m JOIN mk_groups g ON m.project = g.project"
                            " AND m.subject = g.subject AND m.group_name = g.name"
                            " WHERE g.id = mk_assignments.group_id AND m.marker = mk_assignments.marker)"),
             QStringLiteral("CREATE INDEX mk_assignments_marker ON mk_assignments (marker)"),
         }},
        {13,
         QStringLiteral("optional-mark repair decisions and objective re-scores still to finish"),
         {
             // Every decision is kept; the latest of a subject applies.
             QStringLiteral("CREATE TABLE optional_repairs ("
                            " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                            " project TEXT NOT NULL,"
                            " subject TEXT NOT NULL,"
                            " kind TEXT NOT NULL,"
                            " items TEXT NOT NULL,"
                            " decided_by TEXT NOT NULL,"
                            " decided_at TEXT NOT NULL)"),
             QStringLiteral("CREATE INDEX optional_repairs_subject ON optional_repairs (project, subject, id)"),
             QStringLiteral("CREATE TABLE objective_rescores_pending ("
                            " project TEXT NOT NULL,"
                            " subject TEXT NOT NULL,"
                            " generation INTEGER NOT NULL,"
                            " PRIMARY KEY (project, subject)) WITHOUT ROWID"),
         }},
        {14,
         QStringLiteral("score changes: who changed which mark, when, from what to what and why"),
         {
             // Every change of a stored mark after it was given: a score
             // changed or a paper sent back by quality sampling, a marker's
             // own change in review, a marker's data cleared. new_score is
             // empty when the mark was taken away (the paper is marked
             // again). Kept by paper, so a paper's history reads one index;
             // no reference to the paper, as the audit outlives a group that a
             // template save removes.
             QStringLiteral("CREATE TABLE mk_score_changes ("
                            " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                            " paper_id INTEGER NOT NULL,"
                            " pass INTEGER NOT NULL CHECK (pass IN (1, 2, 3)),"
                            " marker TEXT NOT NULL,"
                            " changed_by TEXT NOT NULL,"
                            " changed_at TEXT NOT NULL,"
                            " old_score TEXT NOT NULL,"
                            " new_score TEXT NOT NULL,"
                            " reason TEXT NOT NULL)"),
             QStringLiteral("CREATE INDEX mk_score_changes_paper ON mk_score_changes (paper_id, id)"),
             // The online list counts each user's own changes in review.
             QStringLiteral("CREATE INDEX mk_score_changes_by ON mk_score_changes (changed_by, reason)"),
         }},
        {15,
         QStringLiteral("scores: marking stopped per group, subject settings, subject splits, the subject"
                        " arrangement, score files and pass-line settings"),
         {
             // A stopped group hands out no papers; marks already given stay.
             QStringLiteral("ALTER TABLE mk_groups ADD COLUMN marking_stopped INTEGER NOT NULL DEFAULT 0"
                            " CHECK (marking_stopped IN (0, 1))"),
             // Texts as the score statistics window shows and sends them;
             // empty: the server's defaults (see server/docs/score-files.md).
             QStringLiteral("CREATE TABLE score_subject_settings ("
                            " project TEXT NOT NULL,"
                            " subject TEXT NOT NULL,"
                            " full_marks TEXT NOT NULL,"
                            " excellent TEXT NOT NULL,"
                            " pass TEXT NOT NULL,"
                            " weight TEXT NOT NULL,"
                            " PRIMARY KEY (project, subject))"),
             // A subject split into new subjects: each row one question of
             // one new subject, in the order the split dialog listed them.
             QStringLiteral("CREATE TABLE score_splits ("
                            " project TEXT NOT NULL,"
                            " subject TEXT NOT NULL,"
                            " position INTEGER NOT NULL,"
                            " part TEXT NOT NULL,"
                            " item TEXT NOT NULL,"
                            " PRIMARY KEY (project, subject, position))"),
             // The last arrangement of a project's subjects (streams).
             QStringLiteral("CREATE TABLE score_arrangements ("
                            " project TEXT PRIMARY KEY NOT NULL,"
                            " arrangement TEXT NOT NULL)"),
             QStringLiteral("CREATE TABLE score_files ("
                            " project TEXT NOT NULL,"
                            " name TEXT NOT NULL,"
                            " data BLOB NOT NULL,"
                            " created_at TEXT NOT NULL,"
                            " PRIMARY KEY (project, name))"),
             // Six values each, science 一本 二本 三本 then liberal arts.
             QStringLiteral("CREATE TABLE pass_line_settings ("
                            " project TEXT PRIMARY KEY NOT NULL,"
                            " counts TEXT NOT NULL DEFAULT '',"
                            " scores TEXT NOT NULL DEFAULT '')"),
         }},
        {16,
         QStringLiteral("marker spread: marks, score sum and sum of squared scores per marker and group,"
                        " kept by triggers on the marks"),
         {
             // The spread (standard deviation) of a marker's scores in a
             // group comes from these three sums, so the progress reply does
             // not walk the marks. Triggers on the marks keep them, so every
             // way a mark is given, changed or taken away keeps them right.
             // No reference to the group: a group removed by a template save
             // takes its rows with it through the last trigger.
             QStringLiteral("CREATE TABLE mk_marker_spread ("
                            " group_id INTEGER NOT NULL,"
                            " marker TEXT NOT NULL,"
                            " marks INTEGER NOT NULL,"
                            " score_sum REAL NOT NULL,"
                            " square_sum REAL NOT NULL,"
                            " PRIMARY KEY (group_id, marker)) WITHOUT ROWID"),
             QStringLiteral("INSERT INTO mk_marker_spread (group_id, marker, marks, score_sum, square_sum)"
                            " SELECT p.group_id, m.marker, count(*), total(m.score_value),"
                            " total(m.score_value * m.score_value) FROM mk_marks m"
                            " JOIN mk_papers p ON p.id = m.paper_id GROUP BY p.group_id, m.marker"),
             QStringLiteral("CREATE TRIGGER mk_marks_spread_given AFTER INSERT ON mk_marks BEGIN"
                            " INSERT INTO mk_marker_spread (group_id, marker, marks, score_sum, square_sum)"
                            " SELECT group_id, NEW.marker, 1, NEW.score_value, NEW.score_value * NEW.score_value"
                            " FROM mk_papers WHERE id = NEW.paper_id"
                            " ON CONFLICT (group_id, marker) DO UPDATE SET marks = marks + 1,"
                            " score_sum = score_sum + excluded.score_sum,"
                            " square_sum = square_sum + excluded.square_sum; END"),
             QStringLiteral("CREATE TRIGGER mk_marks_spread_taken AFTER DELETE ON mk_marks BEGIN"
                            " UPDATE mk_marker_spread SET marks = marks - 1, score_sum = score_sum - OLD.score_value,"
                            " square_sum = square_sum - OLD.score_value * OLD.score_value"
                            " WHERE marker = OLD.marker"
                            " AND group_id = (SELECT group_id FROM mk_papers WHERE id = OLD.paper_id); END"),
             QStringLiteral("CREATE TRIGGER mk_marks_spread_changed AFTER UPDATE OF paper_id, marker, score_value"
                            " ON mk_marks BEGIN"
                            " UPDATE mk_marker_spread SET marks = marks - 1, score_sum = score_sum - OLD.score_value,"
                            " square_sum = square_sum - OLD.score_value * OLD.score_value"
                            " WHERE marker = OLD.marker"
                            " AND group_id = (SELECT group_id FROM mk_papers WHERE id = OLD.paper_id);"
                            " INSERT INTO mk_marker_spread (group_id, marker, marks, score_sum, square_sum)"
                            " SELECT group_id, NEW.marker, 1, NEW.score_value, NEW.score_value * NEW.score_value"
                            " FROM mk_papers WHERE id = NEW.paper_id"
                            " ON CONFLICT (group_id, marker) DO UPDATE SET marks = marks + 1,"
                            " score_sum = score_sum + excluded.score_sum,"
                            " square_sum = square_sum + excluded.square_sum; END"),
             QStringLiteral("CREATE TRIGGER mk_groups_spread_gone AFTER DELETE ON mk_groups BEGIN"
                            " DELETE FROM mk_marker_spread WHERE group_id = OLD.id; END"),
         }},
    };
    // Every call hands back this same object. The three sums in mk_marker_spread give the spread
    // without reading the marks: the variance is square_sum/marks minus (score_sum/marks) squared.
    // For example, scores 4 and 6 give marks 2, score_sum 10 and square_sum 52, so 52/2 - 5² = 1
    // and the spread is 1. The update trigger first subtracts the old row and then adds the new
    // one, so a mark moved to another marker or paper corrects both rows. A taken mark can leave a
    // row with marks 0, which the spread must not divide by.
    return migrations;
}

} // namespace moheng::server
