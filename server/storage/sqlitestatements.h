#pragma once
// Prepared statements of the SQLite store, kept for reuse. Parsing and
// planning a statement cost about half of the server's work per paper
// handed out, and every request runs the same few statements again: each is
// prepared once and run again with new values.
//
// A kept statement is lent to one caller at a time and reset when the
// caller lets it go, so a finished read never holds a snapshot of the
// database open. A caller that asks for a statement already lent (the same
// text run again while its first result is still being read) gets one of its
// own, prepared afresh and dropped afterwards; so do texts past the cache's
// size (statements built with a varying number of values).

#include <QSqlQuery>
#include <QString>

#include <memory>
#include <unordered_map>

namespace moheng::server {

class SqliteStatements;

// A statement that has run, read like the QSqlQuery it holds; empty when
// preparing or running it failed. Movable, not copyable.
class SqliteStatement
{
public:
    SqliteStatement() = default;
    SqliteStatement(SqliteStatement &&other) noexcept;
    SqliteStatement &operator=(SqliteStatement &&other) noexcept;
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;
    ~SqliteStatement();

    explicit operator bool() const { return m_query != nullptr; }
    bool has_value() const { return m_query != nullptr; }
    QSqlQuery *operator->() const { return m_query; }
    QSqlQuery &operator*() const { return *m_query; }

private:
    friend class SqliteStatements;
    struct Kept;
    void release();

    QSqlQuery *m_query = nullptr;
    Kept *m_kept = nullptr; // lent from the cache
    std::unique_ptr<QSqlQuery> m_own; // or prepared for this caller alone
};

class SqliteStatements
{
public:
    // Distinct texts kept; enough for every fixed statement of the server.
    static constexpr size_t Capacity = 512;

    explicit SqliteStatements(const QString &connectionName) : m_connectionName(connectionName) { }
    SqliteStatements(const SqliteStatements &) = delete;
    SqliteStatements &operator=(const SqliteStatements &) = delete;

    // The statement for sql, prepared, its values still to bind; empty with
    // lastError() when it cannot be prepared.
    SqliteStatement prepare(const QString &sql);
    // A statement of its own to run once without preparing (PostgreSQL
    // prepares no schema changes or settings).
    SqliteStatement unprepared();
    QString lastError() const { return m_lastError; }
    // Drops every kept statement; none may be lent (before the database
    // closes).
    void clear() { m_kept.clear(); }
    size_t size() const { return m_kept.size(); }

private:
    QString m_connectionName;
    QString m_lastError;
    std::unordered_map<QString, std::unique_ptr<SqliteStatement::Kept>> m_kept;
};

struct SqliteStatement::Kept
{
    explicit Kept(QSqlQuery &&prepared) : query(std::move(prepared)) { }
    QSqlQuery query;
    bool lent = false;
};

} // namespace moheng::server
