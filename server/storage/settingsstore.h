#pragma once
// Server settings: short texts under a key, read by several areas (the
// default password's hash for accounts, a subject's excellent-paper level for
// marking, which demo steps were loaded). Never holds a password in clear.

#include "server/storage/storearea.h"

#include <QString>

#include <optional>

namespace moheng::server {

class SettingsStore : public virtual StoreArea
{
public:
    // Empty when the key was never set or the store failed.
    virtual std::optional<QString> setting(const QString &key) = 0;
    virtual bool setSetting(const QString &key, const QString &value) = 0;
};

} // namespace moheng::server
