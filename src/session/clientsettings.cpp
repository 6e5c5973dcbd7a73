/*
 * Reads and writes the client's settings file through IniFile. Each getter loads the file afresh
 * through read() and returns a fallback for a missing key. Each writer goes through writeWith,
 * which loads the file, applies one change and saves the whole file, keeping any failure text in
 * m_error for errorText(). Marking choices and paper contrast levels are stored under
 * percent-encoded keys, so a user or group name of any text becomes one plain key.
 */
#include "session/clientsettings.h"

#include <QStringList>
#include <QUrl>

#include <QCoreApplication>
#include <QDir>

namespace {
const QString Yuejuan = QStringLiteral("yuejuan");
const QString Proxy = QStringLiteral("proxy");
const QString Web = QStringLiteral("web");
} // namespace

// An empty path selects defaultPath(); any other path is moved into m_path as given.
ClientSettings::ClientSettings(QString path) : m_path(path.isEmpty() ? defaultPath() : std::move(path))
{ }

QString ClientSettings::defaultPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("client_setting.ini"));
}

// The result of load() is ignored here, so an unreadable file reads like an empty one and each
// getter then returns its fallback.
IniFile ClientSettings::read() const
{
    IniFile file(m_path);
    file.load();
    return file;
}

QString ClientSettings::serverIp() const
{
    return read().readString(Yuejuan, QStringLiteral("server_ip"), QStringLiteral("127.0.0.1"));
}

QString ClientSettings::serverPort() const
{
    return read().readString(Yuejuan, QStringLiteral("server_port"), QStringLiteral("6666"));
}

QString ClientSettings::user() const
{
    return read().readString(Yuejuan, QStringLiteral("user"), QStringLiteral("user"));
}

QString ClientSettings::webPort() const
{
    return read().readString(Web, QStringLiteral("port"), QStringLiteral("80"));
}

QString ClientSettings::webLoginUrl() const
{
    return read().readString(Web, QStringLiteral("login_url"), defaultWebLoginUrl()).trimmed();
}

ProxySettings ClientSettings::proxy() const
{
    const IniFile file = read();
    ProxySettings proxy;
    proxy.useProxy = file.readBool(Proxy, QStringLiteral("use_proxy"), false);
    proxy.address = file.readString(Proxy, QStringLiteral("proxy_ip"), QString());
    proxy.portText = file.readString(Proxy, QStringLiteral("proxy_port"), QStringLiteral("1080"));
    return proxy;
}

// The file is loaded before the change so that every other section and key already in it survives
// the save. A failed load returns false without saving, so an unreadable file is not replaced by
// one holding only the new keys.
bool ClientSettings::writeWith(const std::function<void(IniFile &)> &change)
{
    IniFile file(m_path);
    if (!file.load()) {
        m_error = file.errorText();
        return false;
    }
    change(file);
    if (!file.save()) {
        m_error = file.errorText();
        return false;
    }
    return true;
}

bool ClientSettings::writeLogin(
    const QString &serverIp, const QString &serverPort, const QString &user, const QString &webPort)
{
    return writeWith([&](IniFile &file) {
        file.writeString(Web, QStringLiteral("port"), webPort);
        file.writeString(Yuejuan, QStringLiteral("server_ip"), serverIp);
        file.writeString(Yuejuan, QStringLiteral("server_port"), serverPort);
        file.writeString(Yuejuan, QStringLiteral("user"), user.trimmed());
    });
}

bool ClientSettings::writeProxy(bool useProxy, const QString &address, const QString &port)
{
    return writeWith([&](IniFile &file) {
        file.writeBool(Proxy, QStringLiteral("use_proxy"), useProxy);
        file.writeString(Proxy, QStringLiteral("proxy_ip"), address.trimmed());
        file.writeString(Proxy, QStringLiteral("proxy_port"), port.trimmed());
    });
}

namespace {

const QString MarkingSection = QStringLiteral("marking_choice");

// Keys and values are percent-encoded UTF-8: a name holding "=", "[" or a
// line break can neither break the file nor reach another key.
QString encoded(const QString &text)
{
    // toPercentEncoding leaves letters, digits and "-._~" as they are and writes every other UTF-8
    // byte as %XX, so the result is pure ASCII and fromLatin1 loses nothing.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString decoded(const QString &text)
{
    return QUrl::fromPercentEncoding(text.toLatin1());
}

} // namespace

MarkingChoice ClientSettings::markingChoice(const QString &user) const
{
    const IniFile file = read();
    const QString key = encoded(user.trimmed());
    // The value is three encoded parts joined by "/"; encoding turns any "/" inside a name into
    // "%2F", so a value written by writeMarkingChoice always splits into exactly three parts. A
    // missing key splits into one empty part, and any other count gives an empty choice.
    const QStringList parts = file.readString(MarkingSection, key, QString()).split(QLatin1Char('/'));
    if (parts.size() != 3)
        return {};
    return {decoded(parts[0]), decoded(parts[1]), decoded(parts[2])};
}

bool ClientSettings::writeMarkingChoice(const QString &user, const MarkingChoice &choice)
{
    return writeWith([&](IniFile &file) {
        file.writeString(MarkingSection, encoded(user.trimmed()),
            encoded(choice.project) + QLatin1Char('/') + encoded(choice.subject) + QLatin1Char('/')
                + encoded(choice.group));
    });
}

int ClientSettings::paperContrast(const QString &group) const
{
    bool ok = false;
    // A missing, non-numeric, zero or negative value gives 0; for example "3" gives 3 and "-2"
    // gives 0.
    const int level
        = read().readString(QStringLiteral("paper_contrast"), encoded(group), QString()).toInt(&ok);
    return ok && level > 0 ? level : 0;
}

bool ClientSettings::writePaperContrast(const QString &group, int level)
{
    return writeWith([&](IniFile &file) {
        file.writeString(QStringLiteral("paper_contrast"), encoded(group), QString::number(level));
    });
}
