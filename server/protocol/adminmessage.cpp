#include "server/protocol/adminmessage.h"

namespace moheng::server {

BodyResult<AdminMessageRequest> decodeAdminMessage(const QStringList &fields)
{
    using Result = BodyResult<AdminMessageRequest>;
    if (fields.size() < 7)
        return Result::refused(QStringLiteral("%1 fields instead of at least 7").arg(fields.size()));
    const AdminMessageRequest request{fields.at(5), fields.mid(6).join(QLatin1Char('&')).trimmed()};
    if (request.recipient.isEmpty())
        return Result::refused(QStringLiteral("no recipient"));
    if (request.text.isEmpty() || request.text.size() > MaxAdminMessageLength)
        return Result::refused(QStringLiteral("the text is empty or longer than %1").arg(MaxAdminMessageLength));
    return {request, {}};
}

} // namespace moheng::server
