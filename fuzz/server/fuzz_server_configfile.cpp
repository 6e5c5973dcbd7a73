// Fuzzes the configuration file's reader. An accepted file gives known keys
// only, each once, on increasing lines, switches as true or false, and
// arguments that are all "--key" forms; a refused one gives no entries.
#include "server/app/configfile.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

using namespace moheng::server;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<ConfigKey> keys{{QStringLiteral("db"), true}, {QStringLiteral("tcp-port"), true},
        {QStringLiteral("admin-password"), true}, {QStringLiteral("demo"), false}};
    const ConfigFile file = parseConfigText(text, keys);
    if (!file.error.isEmpty()) {
        if (!file.entries.isEmpty())
            std::abort();
        return 0;
    }
    int lastLine = 0;
    QStringList seen;
    for (const ConfigEntry &entry : file.entries) {
        if (entry.line <= lastLine || seen.contains(entry.key))
            std::abort();
        lastLine = entry.line;
        seen.append(entry.key);
        const bool known = std::any_of(keys.cbegin(), keys.cend(), [&entry](const ConfigKey &key) {
            return key.name == entry.key && key.takesValue != entry.isSwitch;
        });
        if (!known)
            std::abort();
        if (entry.isSwitch && entry.value != QLatin1String("true") && entry.value != QLatin1String("false"))
            std::abort();
        if (entry.value.contains(QLatin1Char('\n')))
            std::abort();
    }
    for (const QString &argument : configArguments(file.entries)) {
        if (!argument.startsWith(QLatin1String("--")))
            std::abort();
    }
    return 0;
}
