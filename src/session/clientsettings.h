#pragma once
// client_setting.ini beside the executable: the marking server's address and
// port, the last user name, the SOCKS proxy, the port of the server's web
// pages and the address of the web login service.

#include "session/inifile.h"

#include <QString>

#include <functional>

struct ProxySettings
{
    bool useProxy = false;
    QString address;
    QString portText = QStringLiteral("1080");
};

// What a marker last chose in 阅卷选择.
struct MarkingChoice
{
    QString project, subject, group;
    bool operator==(const MarkingChoice &other) const = default;
};

class ClientSettings
{
public:
    // path: the file to use; empty means client_setting.ini beside the executable.
    explicit ClientSettings(QString path = {});

    static QString defaultPath();
    QString path() const { return m_path; }

    // Each call reads the file afresh: the file is the only store.
    QString serverIp() const;
    QString serverPort() const;
    QString user() const;
    QString webPort() const;
    QString webLoginUrl() const;
    ProxySettings proxy() const;

    // The login's write: server address and port untrimmed, user trimmed, and
    // the web port just read written back. Returns false with errorText().
    bool writeLogin(
        const QString &serverIp, const QString &serverPort, const QString &user, const QString &webPort);
    bool writeProxy(bool useProxy, const QString &address, const QString &port);
    // The last project, subject and group a user opened for marking (empty
    // when none); kept per user, names encoded so that any text is safe in
    // the file.
    MarkingChoice markingChoice(const QString &user) const;
    bool writeMarkingChoice(const QString &user, const MarkingChoice &choice);
    // The paper contrast level a question group was last marked with (0
    // when none); group: any text naming the group.
    int paperContrast(const QString &group) const;
    bool writePaperContrast(const QString &group, int level);

    QString errorText() const { return m_error; }

    static QString defaultWebLoginUrl() { return QStringLiteral("http://127.0.0.1:8080"); }

private:
    IniFile read() const;
    bool writeWith(const std::function<void(IniFile &)> &change);

    QString m_path;
    QString m_error;
};
