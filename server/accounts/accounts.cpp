/*
 * Holds the account rules over two stores. authenticate, changePassword and ensureAccount hash and
 * verify passwords against the account store. The default password exists only as one hash in the
 * settings store, and addWithDefaultPassword copies that hash onto each account it creates.
 */
#include "server/accounts/accounts.h"

#include "server/protocol/loginfields.h"
#include "server/serverlog.h"
#include "server/storage/passwordhash.h"
#include "server/storage/storage.h"

namespace moheng::server {

namespace {
const QString DefaultPasswordKey = QStringLiteral("default_password_hash");
}

// Delegates with the one Storage serving as both the account store and the settings store.
Accounts::Accounts(Storage &storage) : Accounts(storage, storage) {}

std::optional<Account> Accounts::authenticate(const QString &name, const QString &password)
{
    // An empty name or password, or one past MaxPasswordLength, still costs a check; the
    // truncation keeps the work for a huge password bounded.
    if (name.isEmpty() || password.isEmpty() || password.size() > MaxPasswordLength) {
        verifyAgainstDummy(password.left(MaxPasswordLength));
        return std::nullopt;
    }
    std::optional<Account> account = m_accounts.findAccount(name);
    if (!account) {
        verifyAgainstDummy(password);
        return std::nullopt;
    }
    if (!verifyPassword(password, account->passwordHash))
        return std::nullopt;
    // The upgraded hash is made only after a match, and the returned account carries it only if
    // storing it succeeded.
    if (needsRehash(account->passwordHash)) {
        const QString fresh = hashPassword(password);
        if (m_accounts.setPasswordHash(name, fresh))
            account->passwordHash = fresh;
    }
    return account;
}

bool Accounts::isUsablePassword(const QString &password)
{
    // One rule with the request decoders, which refuse such a password before
    // any account is looked at.
    return usablePassword(password);
}

Accounts::ChangeResult Accounts::changePassword(const QString &name, const QString &oldPassword,
                                                const QString &newPassword)
{
    // The old password takes the full login path, so its hash may be upgraded just before the new
    // password replaces it.
    if (!authenticate(name, oldPassword))
        return ChangeResult::WrongPassword;
    if (!isUsablePassword(newPassword))
        return ChangeResult::Refused;
    if (!m_accounts.setPasswordHash(name, hashPassword(newPassword))) {
        qCWarning(lcServer) << "cannot store the new password of" << name << ":" << m_accounts.lastError();
        return ChangeResult::Failed;
    }
    return ChangeResult::Changed;
}

bool Accounts::ensureAccount(const QString &name, Role role, const QString &password)
{
    const QString hash = hashPassword(password);
    // The hash is made once and serves both the new account and, for a duplicate name, the
    // password reset.
    switch (m_accounts.addAccount({name, role, hash, {}})) {
    case AddResult::Added:
        return true;
    case AddResult::Duplicate:
        return m_accounts.setPasswordHash(name, hash);
    case AddResult::Failed:
        break;
    }
    return false;
}

AddResult Accounts::addWithDefaultPassword(const QString &name, Role role)
{
    const std::optional<QString> hash = m_settings.setting(DefaultPasswordKey);
    if (!hash)
        return AddResult::Failed;
    // Every account created with the default password gets the same hash; the
    // default is known to every administrator anyway, and the clear text never
    // has to be kept.
    return m_accounts.addAccount({name, role, *hash, {}});
}

bool Accounts::setDefaultPassword(const QString &password)
{
    // A match costs a full password check but skips both a fresh hash and a write when the default
    // is unchanged.
    if (const std::optional<QString> stored = m_settings.setting(DefaultPasswordKey);
        stored && verifyPassword(password, *stored))
        return true;
    return m_settings.setSetting(DefaultPasswordKey, hashPassword(password));
}

bool Accounts::hasDefaultPassword()
{
    return m_settings.setting(DefaultPasswordKey).has_value();
}

} // namespace moheng::server
