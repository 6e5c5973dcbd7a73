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
    };
    return migrations;
}

} // namespace moheng::server
