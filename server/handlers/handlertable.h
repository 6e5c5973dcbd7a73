#pragma once
// The table that maps a request to its handler. A request line is found by
// its first field (the command family) and, where the family is split by
// operation, its second field ("setting&servercfg&..." -> setting/servercfg).
// Each family registers its handlers from its own file; see handlers.h.

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

namespace moheng::server {

class RequestContext;

// Who may run a request. Every request except the login needs a logged-in
// connection; the server checks rights itself and never trusts the client's
// menu to hide what a user may not do.
enum class Access { Anyone, LoggedIn, Manager, Administrator };

using LineHandler = std::function<void(RequestContext &context)>;

struct HandlerEntry
{
    Access access = Access::LoggedIn;
    LineHandler handle;
    // Sent when the connection's user lacks the rights.
    QString refusal;
    // The words it was registered under ("family" or "family&operation"):
    // what the log names, as the request's other fields may hold passwords.
    QString name;
};

class HandlerTable
{
public:
    // operation empty: every request of the family. A request matching both a
    // family/operation entry and a family entry goes to the first. Registering
    // the same key twice is a programming error and stops the server.
    // refusal defaults to FAMILY "&refused".
    void add(const QString &family, const QString &operation, Access access, LineHandler handler,
             const QString &refusal = QString());

    const HandlerEntry *find(const QStringList &fields) const;

private:
    static QString key(const QString &family, const QString &operation);
    QHash<QString, HandlerEntry> m_entries;
};

} // namespace moheng::server
