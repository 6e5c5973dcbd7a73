// The online list ("setting&getOnlineStatus&all") and forcing a user off
// ("KickTeacherOffline&USER"). Managers only.
//
// The list has one record per logged-in connection: account, login time,
// state (0 空闲, 1 阅卷, 2 回评, as the workstation's last requests show
// it), marks given, own marks changed in review, address, the project and
// subject of the group being marked, school. Forcing a user off closes every
// connection of his and gives the papers he held back to the pool at once.
// With several server processes on one database both cover every process
// (tcp/processlink.h).
#include "server/handlers/handlers.h"
#include "server/handlers/handlertable.h"
#include "server/handlers/requestcontext.h"
#include "server/protocol/qualityrequests.h"
#include "server/serverlog.h"
#include "server/storage/markingstore.h"
#include "server/storage/monitoringstore.h"
#include "server/tcp/clientconnection.h"
#include "server/tcp/onlineregistry.h"

#include "core/markingframes.h"

#include <QRegularExpression>

namespace moheng::server {

namespace {

// The records are item runs without escaping.
QString clean(QString text)
{
    static const QRegularExpression bad(QStringLiteral("[&<>;\\r\\n]"));
    return text.remove(bad);
}

void onlineStatus(RequestContext &context)
{
    if (!decodeOnlineStatus(context.fields())) {
        context.reply(QStringLiteral("getOnlineStatus&refused"));
        return;
    }
    QString records;
    QHash<QString, UserActivity> activity;
    for (const OnlineRegistry::Entry &entry : context.online().entries()) {
        const Session &session = entry.session;
        if (!session.loggedIn())
            continue;
        if (!activity.contains(session.user))
            activity.insert(
                session.user, context.monitoring().markingActivity(session.user).value_or(UserActivity()));
        const UserActivity figures = activity.value(session.user);
        records
            += QStringLiteral("<%1;%2;%3;%4;%5;%6;%7;%8;%9>")
                   .arg(clean(session.user),
                       session.loginTime.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                       QString::number(int(session.activity)), QString::number(figures.marks),
                       QString::number(figures.reviewChanges), clean(session.address),
                       clean(session.activityProject), clean(session.activitySubject), clean(figures.school));
    }
    // The window reads a 30-character header, then the records.
    context.reply(QStringLiteral("getOnlineStatus&success").leftJustified(30, u' ') + records);
}

void kick(RequestContext &context)
{
    const auto user = decodeKick(context.fields());
    if (!user) {
        context.reply(QStringLiteral("KickTeacherOffline&refused"));
        return;
    }
    const QString &name = *user.value;
    if (name == context.session().user) {
        context.reply(QStringLiteral("KickTeacherOffline&failure"));
        return;
    }
    // Here and on every other server process sharing the database.
    const int connections = context.online().forceOff(name);
    // Not the grace a dropped connection gets: he is not coming back for it.
    if (!context.marking().releaseHolds(name))
        qCWarning(lcServer) << "giving back the papers held by" << name
                            << "failed:" << context.marking().lastError();
    qCInfo(lcServer) << context.session().user << "forced" << name << "off" << connections
                     << "connections";
    context.reply(QStringLiteral("KickTeacherOffline&success&%1").arg(connections));
}

} // namespace

void registerOnlineHandlers(HandlerTable &table)
{
    table.add(QStringLiteral("setting"), QStringLiteral("getOnlineStatus"), Access::Manager, onlineStatus,
        QStringLiteral("getOnlineStatus&refused"));
    table.add(QStringLiteral("KickTeacherOffline"), QString(), Access::Manager, kick,
        QStringLiteral("KickTeacherOffline&refused"));
}

} // namespace moheng::server
