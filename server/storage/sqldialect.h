#pragma once
// The store's SQL is written once, in the form SQLite takes; on PostgreSQL
// each statement is translated by these few rules before it is prepared, so
// both databases run one code path. What the rules cannot express (triggers,
// case-insensitive keys) a migration gives in both forms (migrations.h).

#include <QString>
#include <QVariant>

namespace moheng::server {

enum class SqlDialect { Sqlite, Postgres };

// The statement as PostgreSQL takes it:
// - INSERT OR IGNORE becomes INSERT ... ON CONFLICT DO NOTHING;
// - INTEGER becomes BIGINT (SQLite's integers are 64-bit), REAL double
//   precision, BLOB bytea, INTEGER PRIMARY KEY AUTOINCREMENT an identity;
// - a table created without "WITHOUT ROWID" and without its own identity gets
//   a rowid identity column, as the order saved is read by rowid;
// - instr(a, b) becomes strpos(a, b), total(x) coalesce(sum(x), 0), and
//   "abs(random()) % n" a random whole number below n, and "+s.column" (which
//   keeps SQLite off an index) the plain column;
// - a subquery in FROM or JOIN without a name gets one.
QString postgresSql(const QString &sqliteSql);

// A bound value as PostgreSQL takes it: SQLite keeps booleans as 0 and 1 in
// integer columns, which PostgreSQL does not convert by itself.
QVariant postgresValue(const QVariant &value);

// A database location: a PostgreSQL URL (postgresql://user[:password]@host
// [:port]/dbname, or postgres://) or else an SQLite file path.
bool isPostgresUrl(const QString &location);
// The location as the log may show it: a URL without its password.
QString shownLocation(const QString &location);

} // namespace moheng::server
