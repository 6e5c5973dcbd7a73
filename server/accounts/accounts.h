#pragma once
// Account rules shared by the marking-server login, the web login and the
// start-up options: password checks, changes and the default password.

#include "server/protocol/loginfields.h"
#include "server/storage/accountstore.h"
#include "server/storage/settingsstore.h"

#include <QString>

#include <optional>

namespace moheng::server {

class Storage;

class Accounts
{
public:
    // The default password lives in the settings, everything else with the
    // accounts.
    Accounts(AccountStore &accounts, SettingsStore &settings) : m_accounts(accounts), m_settings(settings) {}
    explicit Accounts(Storage &storage);

    // The account when name and password match; empty otherwise. An unknown
    // name costs as much time as a wrong password. A hash made with fewer
    // iterations than today's default is replaced on success.
    std::optional<Account> authenticate(const QString &name, const QString &password);

    enum class ChangeResult { Changed, WrongPassword, Refused, Failed };
    // Refused: the new password is unusable (see isUsablePassword).
    ChangeResult changePassword(const QString &name, const QString &oldPassword, const QString &newPassword);

    // Passwords travel as request fields, so "&", CR and LF cannot be part of
    // one; shorter than 3 characters is refused as the client does.
    static bool isUsablePassword(const QString &password);

    // Creates the account, or sets its password when it exists (its role is
    // left as it is).
    bool ensureAccount(const QString &name, Role role, const QString &password);
    // Creates the account with the server's default password (kept only as a
    // hash). Duplicate when the name is taken.
    AddResult addWithDefaultPassword(const QString &name, Role role);

    // The default password of new accounts, stored as a hash in the settings
    // (key "default_password_hash"); set only when it differs.
    bool setDefaultPassword(const QString &password);
    bool hasDefaultPassword();

    static constexpr int MaxPasswordLength = MaxPasswordChars;

private:
    AccountStore &m_accounts;
    SettingsStore &m_settings;
};

} // namespace moheng::server
