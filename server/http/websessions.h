#pragma once
// Sessions of the web login: a password accepted by the web login gets a
// random token in a cookie (HttpOnly, SameSite=Strict), and the pages that
// show data (the score lookup) serve only a request that carries a token
// still valid. Tokens live in memory for eight hours at most; a restart ends
// them all.

#include "server/storage/accountstore.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>

namespace moheng::server {

struct HttpRequest;

struct WebSession
{
    QString user;
    Role role = Role::Marker;
    QString school; // the account's school as the account list has it
    QDateTime expires;
};

class WebSessions
{
public:
    static constexpr int LifetimeSeconds = 8 * 3600;
    static constexpr int MaxSessions = 10000;

    // A new token for the session; the value of the Set-Cookie header.
    QByteArray open(WebSession session);
    // The session of the request's cookie, if it is valid.
    std::optional<WebSession> find(const HttpRequest &request);

    static QByteArray cookieName() { return QByteArrayLiteral("moheng_web"); }

    // The token of a Cookie header's session cookie when it has the form of
    // one (64 lower-case hexadecimal digits); empty otherwise.
    static std::optional<QByteArray> tokenOf(const QByteArray &cookieHeader);

private:
    void dropExpired();

    QHash<QByteArray, WebSession> m_sessions;
};

} // namespace moheng::server
