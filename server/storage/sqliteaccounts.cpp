// Accounts and server settings of the SQLite store.
#include "server/storage/sqlitestorage.h"

namespace moheng::server {

std::optional<Account> SqliteStorage::findAccount(const QString &name)
{
    auto query = run(QStringLiteral("SELECT name, role, password_hash, created_at FROM accounts WHERE name = ?"),
                     {name});
    if (!query || !query->next())
        return std::nullopt;
    Account account;
    account.name = query->value(0).toString();
    const int role = query->value(1).toInt();
    account.role = role == 2 ? Role::Administrator : role == 1 ? Role::Manager : Role::Marker;
    account.passwordHash = query->value(2).toString();
    account.createdAt = QDateTime::fromString(query->value(3).toString(), Qt::ISODate);
    return account;
}

AddResult SqliteStorage::addAccount(const Account &account)
{
    bool duplicate = false;
    const bool added = inTransaction([&] {
        auto existing = run(QStringLiteral("SELECT 1 FROM accounts WHERE name = ?"), {account.name});
        if (!existing)
            return false;
        if (existing->next()) {
            duplicate = true;
            return false;
        }
        const QDateTime created = account.createdAt.isValid() ? account.createdAt : QDateTime::currentDateTimeUtc();
        return bool(run(QStringLiteral("INSERT INTO accounts (name, role, password_hash, created_at) VALUES (?, ?, ?, ?)"),
                        {account.name, int(account.role), account.passwordHash, created.toString(Qt::ISODate)}));
    });
    return added ? AddResult::Added : duplicate ? AddResult::Duplicate : AddResult::Failed;
}

bool SqliteStorage::setPasswordHash(const QString &name, const QString &passwordHash)
{
    auto query = run(QStringLiteral("UPDATE accounts SET password_hash = ? WHERE name = ?"), {passwordHash, name});
    return query && query->numRowsAffected() == 1;
}

std::optional<QString> SqliteStorage::setting(const QString &key)
{
    auto query = run(QStringLiteral("SELECT value FROM settings WHERE key = ?"), {key});
    if (!query || !query->next())
        return std::nullopt;
    return query->value(0).toString();
}

bool SqliteStorage::setSetting(const QString &key, const QString &value)
{
    return bool(run(QStringLiteral("INSERT INTO settings (key, value) VALUES (?, ?)"
                                   " ON CONFLICT (key) DO UPDATE SET value = excluded.value"),
                    {key, value}));
}

} // namespace moheng::server
