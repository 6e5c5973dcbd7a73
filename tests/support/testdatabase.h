#pragma once
// The database a storage or server test runs on. With MOHENG_TEST_BACKEND=
// postgresql each fresh database is a new, empty one in the PostgreSQL
// cluster at MOHENG_TEST_POSTGRES_URL (scripts/test starts a throwaway
// cluster and sets it); otherwise an SQLite file. CTest runs the storage
// tests once per back end (the PostgreSQL runs are named *_postgresql).

#include <QString>

namespace testdb {

// True when this run is to use PostgreSQL.
bool usesPostgres();

// Why this run cannot use the database it was asked for, empty when it can.
// A PostgreSQL run without a cluster is skipped with this message, which
// CTest reports as skipped (never as passed).
QString unavailableReason();

// A fresh, empty database: a new file in folder, or a new PostgreSQL
// database (its URL). Empty, with a warning, when it could not be created.
QString freshDatabase(const QString &folder);

// Runs sql on database as an outside tool would (the sqlite3 program
// read-only, or psql), rows on lines and columns joined by "|".
// "<... failed: ...>" when it could not run, so a comparison shows why.
QString query(const QString &database, const QString &sql);

} // namespace testdb
