/*
 * Checks configuration text in KEY=VALUE form against a list of allowed keys, and turns the
 * checked entries back into option words. readConfigFile opens the file, caps its size and passes
 * the bytes to parseConfigText. parseConfigText stops at the first bad line and returns an error
 * naming that line. configArguments turns the entries of a file that read without error into
 * "--key" words.
 */
#include "server/app/configfile.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <optional>

namespace moheng::server {

namespace {

ConfigFile failure(int line, const QString &message)
{
    return {{}, QStringLiteral("line %1: %2").arg(line).arg(message)};
}

// Only these six lowercase spellings are accepted; "True", "on" or an empty value give nullopt,
// which the caller reports as an error.
std::optional<bool> parseSwitch(const QString &text)
{
    if (text == QLatin1String("true") || text == QLatin1String("yes") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("no") || text == QLatin1String("0"))
        return false;
    return std::nullopt;
}

} // namespace

ConfigFile parseConfigText(const QByteArray &text, const QList<ConfigKey> &keys)
{
    // The whole text is decoded in one call, so a single invalid byte anywhere refuses the file,
    // with no line number.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(text);
    if (decoder.hasError())
        return {{}, QStringLiteral("not UTF-8 text")};
    // A leading byte-order mark is dropped, or it would become part of the first key and make it
    // unknown.
    if (decoded.startsWith(QChar(0xFEFF)))
        decoded.remove(0, 1);
    ConfigFile file;
    // Lines are split on '\n' only; the '\r' of CRLF endings is removed by trimmed() below.
    const QStringList lines = decoded.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const int number = i + 1;
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // Only the first "=" splits, so "admin-password=a=b" gives the value "a=b".
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // The line itself is not repeated: it may be a mistyped password.
        if (equals < 0)
            return failure(number, QStringLiteral("not a KEY=VALUE line"));
        QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        // "--tcp-port=6666" and "tcp-port=6666" name the same key.
        if (key.startsWith(QLatin1String("--")))
            key.remove(0, 2);
        if (key.isEmpty())
            return failure(number, QStringLiteral("no key before \"=\""));
        const auto known = std::find_if(
            keys.cbegin(), keys.cend(), [&key](const ConfigKey &candidate) { return candidate.name == key; });
        if (known == keys.cend())
            return failure(number,
                QStringLiteral("unknown key \"%1\" (the keys are the long options of moheng-server --help)")
                    .arg(key));
        // A key set twice is refused, naming the line of its first setting.
        for (const ConfigEntry &earlier : std::as_const(file.entries)) {
            if (earlier.key == key)
                return failure(
                    number, QStringLiteral("%1 is set already on line %2").arg(key).arg(earlier.line));
        }
        // Whether an entry is a switch comes from its key, not its value; a switch's value is
        // stored as "true" or "false", so "demo=yes" becomes "true".
        ConfigEntry entry{key, value, number, !known->takesValue};
        if (entry.isSwitch) {
            const auto on = parseSwitch(value);
            if (!on)
                return failure(number, QStringLiteral("%1 is true or false").arg(key));
            entry.value = *on ? QStringLiteral("true") : QStringLiteral("false");
        }
        file.entries.append(entry);
    }
    return file;
}

ConfigFile readConfigFile(const QString &path, const QList<ConfigKey> &keys)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, QStringLiteral("cannot read the configuration %1: %2").arg(path, file.errorString())};
    // Far above any real configuration; a wrong path to a large file is refused.
    constexpr qint64 MaxBytes = 1024 * 1024;
    // Reading one byte past the limit tells a file of exactly the limit from a larger one without
    // reading all of it.
    const QByteArray text = file.read(MaxBytes + 1);
    if (text.size() > MaxBytes)
        return {{}, QStringLiteral("%1: larger than a configuration can be").arg(path)};
    ConfigFile config = parseConfigText(text, keys);
    // Parse errors get the path in front, giving "PATH, line N: ...".
    if (!config.error.isEmpty())
        config.error = QStringLiteral("%1, %2").arg(path, config.error);
    return config;
}

QStringList configArguments(const QList<ConfigEntry> &entries)
{
    QStringList arguments;
    for (const ConfigEntry &entry : entries) {
        // A switch set to false adds no word at all.
        if (!entry.isSwitch)
            arguments.append(QStringLiteral("--%1=%2").arg(entry.key, entry.value));
        else if (entry.value == QLatin1String("true"))
            arguments.append(QStringLiteral("--%1").arg(entry.key));
    }
    return arguments;
}

} // namespace moheng::server
