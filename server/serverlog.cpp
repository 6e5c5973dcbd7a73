#include "server/serverlog.h"

Q_LOGGING_CATEGORY(lcServer, "moheng.server")

namespace moheng::server {

namespace {

struct LevelName
{
    LogLevel level;
    const char *name;
};

constexpr LevelName LevelNames[] = {
    {LogLevel::Debug, "debug"},
    {LogLevel::Info, "info"},
    {LogLevel::Warning, "warning"},
    {LogLevel::Error, "error"},
};

} // namespace

std::optional<LogLevel> parseLogLevel(const QString &text)
{
    for (const LevelName &entry : LevelNames) {
        if (text == QLatin1String(entry.name))
            return entry.level;
    }
    return std::nullopt;
}

QString logLevelName(LogLevel level)
{
    for (const LevelName &entry : LevelNames) {
        if (entry.level == level)
            return QString::fromLatin1(entry.name);
    }
    return {};
}

void applyLogLevel(LogLevel level)
{
    // Debug opens only the server's own categories: Qt's internal ones
    // would bury the server's lines. Higher levels close every category
    // below them, Qt's included, so "error" means errors only.
    QString rules;
    switch (level) {
    case LogLevel::Debug:
        rules = QStringLiteral("moheng.*.debug=true");
        break;
    case LogLevel::Info:
        rules = QStringLiteral("*.debug=false");
        break;
    case LogLevel::Warning:
        rules = QStringLiteral("*.debug=false\n*.info=false");
        break;
    case LogLevel::Error:
        rules = QStringLiteral("*.debug=false\n*.info=false\n*.warning=false");
        break;
    }
    QLoggingCategory::setFilterRules(rules);
}

} // namespace moheng::server
