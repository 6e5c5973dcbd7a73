/*
 * Forwards to testdb::query, which picks sqlite3 or psql by the database string.
 */
#include "support/sqlitequery.h"

#include "support/testdatabase.h"

QString sqliteQuery(const QString &database, const QString &sql)
{
    return testdb::query(database, sql);
}
