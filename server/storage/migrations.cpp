#include "server/storage/migrations.h"

namespace moheng::server {

const QList<Migration> &sqliteMigrations()
{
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
    };
    return migrations;
}

} // namespace moheng::server
