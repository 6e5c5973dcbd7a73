#pragma once
// Numbered schema migrations of the store, one list for SQLite and
// PostgreSQL. The server applies, in order and each in its own transaction,
// every migration not yet recorded in the database's schema_migrations
// table. To change the schema, append a migration with the next number;
// never edit one that has shipped. Write its SQL so that the dialect's rules
// (sqldialect.h) carry it to PostgreSQL, or give a statement in both forms.

#include <QList>
#include <QStringList>

namespace moheng::server {

struct MigrationStatement
{
    // The same text for both, translated for PostgreSQL by the dialect.
    MigrationStatement(const QString &both) : sqlite(both) {}
    // A statement PostgreSQL writes differently (a trigger, a collation):
    // there it runs the given statements instead, untranslated.
    MigrationStatement(const QString &sqlite, const QStringList &postgres) : sqlite(sqlite), postgres(postgres) {}

    // Read as SQLite's text where a statement is taken as plain text.
    operator const QString &() const { return sqlite; }

    QString sqlite;
    QStringList postgres;
};

struct Migration
{
    int version = 0;
    QString description;
    QList<MigrationStatement> statements; // run one after another, no parameters
};

const QList<Migration> &sqliteMigrations();

} // namespace moheng::server
