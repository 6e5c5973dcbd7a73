#pragma once
// Reads a database the way an outside tool would: the sqlite3 program,
// read-only, or psql for a PostgreSQL URL (support/testdatabase.h), so tests
// check what the server stored and not what it says.

#include <QString>

// The program's output, trimmed; "<sqlite3 failed: …>" (or psql) when it could not run
// the query, so a comparison fails with the reason in view.
QString sqliteQuery(const QString &database, const QString &sql);
