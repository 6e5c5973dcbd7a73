/*
 * Keeps web login sessions in memory, in a hash from token to WebSession. open() makes room when
 * MaxSessions is reached, draws 32 random bytes from the system generator, hex-encodes them as the
 * key and returns the Set-Cookie value. find() takes the token out of the Cookie header with
 * tokenOf and returns the session unless it has expired, in which case the session is removed.
 * Otherwise expired entries are cleared only when open() finds the table full.
 */
#include "server/http/websessions.h"

#include "server/http/httpparser.h"

#include <QRandomGenerator>

namespace moheng::server {

namespace {

constexpr int TokenBytes = 32;

bool isToken(QByteArrayView text)
{
    // Exactly 64 lower-case hex digits, the form toHex gives 32 bytes; upper-case digits are
    // refused.
    if (text.size() != 2 * TokenBytes)
        return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

} // namespace

void WebSessions::dropExpired()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        if (it->expires <= now)
            it = m_sessions.erase(it);
        else
            ++it;
    }
}

QByteArray WebSessions::open(WebSession session)
{
    // Expired sessions are swept only at the limit. If the table is still full of live sessions,
    // the one expiring soonest is evicted, which is the one opened earliest, since every session
    // gets the same lifetime.
    if (m_sessions.size() >= MaxSessions)
        dropExpired();
    if (m_sessions.size() >= MaxSessions) {
        // Still full: the session closest to its end gives way.
        auto oldest = m_sessions.begin();
        for (auto it = m_sessions.begin(); it != m_sessions.end(); ++it) {
            if (it->expires < oldest->expires)
                oldest = it;
        }
        m_sessions.erase(oldest);
    }
    quint32 random[TokenBytes / 4];
    QRandomGenerator::system()->fillRange(random);
    const QByteArray token = QByteArray(reinterpret_cast<const char *>(random), TokenBytes).toHex();
    session.expires = QDateTime::currentDateTimeUtc().addSecs(LifetimeSeconds);
    m_sessions.insert(token, session);
    return cookieName() + '=' + token + "; Path=/; Max-Age=" + QByteArray::number(LifetimeSeconds)
        + "; HttpOnly; SameSite=Strict";
}

std::optional<QByteArray> WebSessions::tokenOf(const QByteArray &cookieHeader)
{
    // Cookie: a=b; moheng_web=<token>; ...
    for (const QByteArray &cookie : cookieHeader.split(';')) {
        const QByteArray pair = cookie.trimmed();
        const qsizetype at = pair.indexOf('=');
        // at <= 0 skips pairs with no '=' or an empty name. The first pair with the cookie's name
        // decides, so a malformed first one yields nothing even if a later one is well formed.
        if (at <= 0 || pair.left(at) != cookieName())
            continue;
        const QByteArray token = pair.mid(at + 1);
        return isToken(token) ? std::optional<QByteArray>(token) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<WebSession> WebSessions::find(const HttpRequest &request)
{
    const std::optional<QByteArray> token = tokenOf(request.header("Cookie"));
    if (!token)
        return std::nullopt;
    const auto it = m_sessions.constFind(*token);
    if (it == m_sessions.constEnd())
        return std::nullopt;
    // Expiry is checked here too, since the sweep in open() runs only when the table is full.
    if (it->expires <= QDateTime::currentDateTimeUtc()) {
        m_sessions.remove(*token);
        return std::nullopt;
    }
    return *it;
}

} // namespace moheng::server
