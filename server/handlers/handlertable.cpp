/*
 * Stores each handler under a key built from its family and optional operation, and finds a
 * request's handler from the first two fields of the request line, falling back from
 * family-and-operation to the family alone.
 */
#include "server/handlers/handlertable.h"

#include <QtGlobal>

namespace moheng::server {

QString HandlerTable::key(const QString &family, const QString &operation)
{
    // A field never contains "&", so it separates the two parts unambiguously.
    return operation.isEmpty() ? family : family + QLatin1Char('&') + operation;
}

void HandlerTable::add(const QString &family, const QString &operation, Access access, LineHandler handler,
                       const QString &refusal)
{
    const QString k = key(family, operation);
    // A duplicate key stops the server at registration time, so two files can never silently share
    // one request.
    if (m_entries.contains(k))
        qFatal("two handlers registered for the request %s", qPrintable(k));
    m_entries.insert(k, {access, std::move(handler),
                         refusal.isEmpty() ? family + QStringLiteral("&refused") : refusal, k});
}

const HandlerEntry *HandlerTable::find(const QStringList &fields) const
{
    if (fields.isEmpty())
        return nullptr;
    // An empty second field skips the operation lookup. For example "setting&yuming&YuMingList"
    // tries "setting&yuming" first and only then "setting".
    if (fields.size() > 1 && !fields[1].isEmpty()) {
        auto it = m_entries.constFind(key(fields[0], fields[1]));
        if (it != m_entries.cend())
            return &it.value();
    }
    // This family-only entry also catches a family whose operation has no entry of its own.
    auto it = m_entries.constFind(fields[0]);
    return it == m_entries.cend() ? nullptr : &it.value();
}

} // namespace moheng::server
