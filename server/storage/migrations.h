#pragma once
// Numbered schema migrations of the SQLite store. The server applies, in
// order and each in its own transaction, every migration whose number is
// above the highest one recorded in the database's schema_migrations table.
// To change the schema, append a migration with the next number; never edit
// one that has shipped.

#include <QList>
#include <QStringList>

namespace moheng::server {

struct Migration
{
    int version = 0;
    QString description;
    QStringList statements; // run one after another, no parameters
};

const QList<Migration> &sqliteMigrations();

} // namespace moheng::server
