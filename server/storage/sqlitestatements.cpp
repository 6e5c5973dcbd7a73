/*
 * Lends prepared queries from a cache keyed by SQL text, or hands out a query the caller owns.
 * prepare marks a cached entry lent and points the returned statement at it. On move-assignment or
 * destruction, release() finishes that query and clears the flag, so the next prepare of the same
 * text reuses it. A text that is already lent, or new once the cache is full, gets a fresh query
 * that is dropped with the statement.
 */
#include "server/storage/sqlitestatements.h"

#include <QSqlDatabase>
#include <QSqlError>

namespace moheng::server {

SqliteStatement::SqliteStatement(SqliteStatement &&other) noexcept
    : m_query(std::exchange(other.m_query, nullptr)), m_kept(std::exchange(other.m_kept, nullptr)),
      m_own(std::move(other.m_own))
{ }

SqliteStatement &SqliteStatement::operator=(SqliteStatement &&other) noexcept
{
    if (this != &other) {
        // Released first, so a cached query this statement held goes back to the cache instead of
        // staying lent.
        release();
        m_query = std::exchange(other.m_query, nullptr);
        m_kept = std::exchange(other.m_kept, nullptr);
        m_own = std::move(other.m_own);
    }
    return *this;
}

SqliteStatement::~SqliteStatement()
{
    release();
}

void SqliteStatement::release()
{
    if (m_kept) {
        // Reset: a read left unfinished must not keep its snapshot (and the
        // write-ahead log with it) until the statement runs again.
        m_kept->query.finish();
        m_kept->lent = false;
    }
    m_kept = nullptr;
    m_own.reset();
    m_query = nullptr;
}

SqliteStatement SqliteStatements::prepare(const QString &sql)
{
    SqliteStatement statement;
    const auto found = m_kept.find(sql);
    // A lent entry is skipped: two callers sharing one query would overwrite each other's bound
    // values and results.
    if (found != m_kept.end() && !found->second->lent) {
        found->second->lent = true;
        statement.m_kept = found->second.get();
        statement.m_query = &found->second->query;
        return statement;
    }
    auto query = std::make_unique<QSqlQuery>(QSqlDatabase::database(m_connectionName, false));
    // Rows are read once, front to back: nothing is copied aside for going
    // back.
    query->setForwardOnly(true);
    if (!query->prepare(sql)) {
        m_lastError = query->lastError().text();
        // m_query stays null, so the returned statement tests false.
        return statement;
    }
    // A text that is found here is cached but lent; that case, or a full cache, falls through to
    // an owned query instead of a second entry.
    if (found == m_kept.end() && m_kept.size() < Capacity) {
        auto kept = std::make_unique<SqliteStatement::Kept>(std::move(*query));
        kept->lent = true;
        statement.m_kept = kept.get();
        statement.m_query = &kept->query;
        m_kept.emplace(sql, std::move(kept));
        return statement;
    }
    statement.m_own = std::move(query);
    statement.m_query = statement.m_own.get();
    return statement;
}

SqliteStatement SqliteStatements::unprepared()
{
    SqliteStatement statement;
    statement.m_own = std::make_unique<QSqlQuery>(QSqlDatabase::database(m_connectionName, false));
    statement.m_own->setForwardOnly(true);
    statement.m_query = statement.m_own.get();
    return statement;
}

} // namespace moheng::server
