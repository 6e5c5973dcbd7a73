#pragma once
// The server switches as they travel: seven records "<op>N;yes</op>" or
// "<op>N;no</op>", options 1 to 7 in order.

#include "server/storage/serverconfigstore.h"

#include <QString>

#include <optional>

namespace moheng::server {

constexpr int ServerOptionCount = 7;

// The values a target has before anything was saved for it: options 1, 3, 6
// and 7 on, 2, 4 and 5 off.
ServerOptionValues initialServerOptions();

// All seven records, stored values over the initial ones.
QString formatServerOptions(const ServerOptionValues &stored);

// The records of a save request. Empty when there is no record or any record
// is malformed (option outside 1 to 7, value other than yes or no), so a bad
// request changes nothing.
std::optional<ServerOptionValues> parseServerOptions(const QString &records);

} // namespace moheng::server
