/*
 * Converts the server switches between a map of option numbers to on/off and the
 * "<op>N;yes|no</op>" records. initialServerOptions is the base that formatServerOptions lays
 * stored values over.
 */
#include "server/protocol/servercfgtext.h"

#include "core/taggedtext.h"

namespace moheng::server {

ServerOptionValues initialServerOptions()
{
    return {{1, true}, {2, false}, {3, true}, {4, false}, {5, false}, {6, true}, {7, true}};
}

QString formatServerOptions(const ServerOptionValues &stored)
{
    ServerOptionValues values = initialServerOptions();
    // Stored keys outside the initial ones are skipped, so only options 1 to 7 are written.
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        if (values.contains(it.key()))
            values[it.key()] = it.value();
    }
    QString text;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        text += QStringLiteral("<op>%1;%2</op>").arg(it.key()).arg(it.value() ? QLatin1String("yes") : QLatin1String("no"));
    return text;
}

std::optional<ServerOptionValues> parseServerOptions(const QString &records)
{
    const QStringList items = moheng::taggedValues(records, QStringLiteral("op"));
    if (items.isEmpty())
        return std::nullopt;
    ServerOptionValues values;
    // Any bad record fails the whole parse. A repeated option keeps its last value, options not
    // sent are absent from the result, and "yes" and "no" must match exactly after trimming.
    for (const QString &item : items) {
        const QStringList parts = item.split(QLatin1Char(';'));
        if (parts.size() != 2)
            return std::nullopt;
        bool ok = false;
        const int option = parts[0].trimmed().toInt(&ok);
        if (!ok || option < 1 || option > ServerOptionCount)
            return std::nullopt;
        const QString value = parts[1].trimmed();
        if (value == QLatin1String("yes"))
            values[option] = true;
        else if (value == QLatin1String("no"))
            values[option] = false;
        else
            return std::nullopt;
    }
    return values;
}

} // namespace moheng::server
