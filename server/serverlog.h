#pragma once
// The server's log category and its level. The log never carries a password:
// handlers log command words and account names only.

#include <QLoggingCategory>
#include <QString>

#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcServer)

namespace moheng::server {

// From the most to the least said; each level keeps the ones after it.
enum class LogLevel { Debug, Info, Warning, Error };

// "debug", "info", "warning" or "error"; empty for anything else.
std::optional<LogLevel> parseLogLevel(const QString &text);
QString logLevelName(LogLevel level);

// Lets through messages of level and above, from the server and from Qt.
void applyLogLevel(LogLevel level);

} // namespace moheng::server
