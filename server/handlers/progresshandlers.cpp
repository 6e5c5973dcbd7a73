// Marking progress: "setting&getYjProgress&XM" (a manager's view of a whole
// project), "setting&getYjSingleProgress&XM&SUBJECT" (one subject, as the
// marking windows show it), "setting&getYjTizuDetail&XM&SUBJECT&KEY" (the
// markers of one group with count, average, seconds per paper and the
// spread of their scores) and
// "setting&getTizuUserListDetail&XM&SUBJECT&NUMBER" (assigned markers who
// have not started). Markers see only subjects they mark in, and nothing
// while the switch 禁止查看进度 is on; managers see everything.
#include "server/handlers/handlers.h"
#include "server/handlers/handlertable.h"
#include "server/handlers/requestcontext.h"
#include "server/handlers/serverswitches.h"
#include "server/protocol/progressrequests.h"
#include "server/serverlog.h"
#include "server/storage/markingstore.h"
#include "server/storage/monitoringstore.h"

#include <QRegularExpression>

#include <algorithm>

namespace moheng::server {

namespace {

bool isManager(const Session &session)
{
    return session.role == Role::Manager || session.role == Role::Administrator;
}

// The payloads have no escaping: a name that would break them is left out,
// a display text loses the characters.
bool breaksPayload(const QString &text)
{
    static const QRegularExpression bad(QStringLiteral("[&<>;=\\r\\n]"));
    return text.contains(bad);
}

QString clean(QString text)
{
    static const QRegularExpression bad(QStringLiteral("[&<>()\\r\\n]"));
    return text.remove(bad);
}

// A marker may look at the progress of a subject he marks in, unless the
// switch hides progress from markers; managers at every subject. When he
// may not, the refusal is sent.
bool maySee(RequestContext &context, const QString &word, const QString &project, const QString &subject)
{
    const Session &session = context.session();
    if (isManager(session))
        return true;
    bool allowed = !serverSwitch(context.serverConfig(), session.host, ServerSwitch::HideProgressFromMarkers);
    if (allowed) {
        const auto groups = context.marking().markingGroupsFor(session.user);
        allowed = groups && std::any_of(groups->cbegin(), groups->cend(), [&](const MarkingGroup &group) {
            return group.project == project && group.subject == subject;
        });
    }
    if (!allowed)
        context.reply(word + QStringLiteral("&refused"));
    return allowed;
}

QString progressPayload(const ProjectProgress &progress, bool withNumber)
{
    QString payload;
    QString subject;
    for (const GroupProgress &group : progress.groups) {
        if (breaksPayload(group.subject) || breaksPayload(group.name) || breaksPayload(group.pageKey))
            continue;
        if (group.subject != subject) {
            if (!subject.isEmpty())
                payload += QStringLiteral("</subject>");
            subject = group.subject;
            payload += QStringLiteral("<subject name=%1>").arg(subject);
        }
        payload
            += QStringLiteral("<tizu name=%1;enname=%2><sj_count>%3</sj_count><sj_count>%4</sj_count></tizu>")
                   .arg(group.name, group.pageKey)
                   .arg(group.marked)
                   .arg(group.left);
        if (withNumber)
            payload += QStringLiteral("<tname>%1</tname>").arg(group.id);
    }
    if (!subject.isEmpty())
        payload += QStringLiteral("</subject>");
    for (const SubjectExceptions &exceptions : progress.exceptions) {
        if (!breaksPayload(exceptions.subject))
            payload
                += QStringLiteral("<sbyc name=%1>%2</sbyc>").arg(exceptions.subject).arg(exceptions.count);
    }
    return payload;
}

void replyProgress(RequestContext &context, const QString &word, const QString &project,
    const QString &subject, bool withNumber)
{
    const auto progress = context.monitoring().projectProgress(project, subject);
    if (!progress) {
        qCWarning(lcServer) << "reading the progress of" << project
                            << "failed:" << context.monitoring().lastError();
        context.reply(word + QStringLiteral("&failure"));
        return;
    }
    context.reply(word + QStringLiteral("&success&") + progressPayload(*progress, withNumber));
}

void projectProgress(RequestContext &context)
{
    const QString word = QStringLiteral("getYjProgress");
    const auto request = decodeProjectProgress(context.fields());
    if (!request) {
        context.reply(word + QStringLiteral("&refused"));
        return;
    }
    replyProgress(context, word, *request.value, QString(), true);
}

void subjectProgress(RequestContext &context)
{
    const QString word = QStringLiteral("getYjSingleProgress");
    const auto request = decodeSubjectProgress(context.fields());
    if (!request) {
        context.reply(word + QStringLiteral("&refused"));
        return;
    }
    if (maySee(context, word, request.value->project, request.value->subject))
        replyProgress(context, word, request.value->project, request.value->subject, false);
}

// The marker text: "account(full name)" when the account has a full name.
QString markerText(const MarkerFigures &figures)
{
    const QString fullName = clean(figures.fullName);
    return fullName.isEmpty() ? figures.marker : figures.marker + u'(' + fullName + u')';
}

void groupDetail(RequestContext &context)
{
    const QString word = QStringLiteral("getYjTizuDetail");
    const auto request = decodeGroupDetail(context.fields());
    if (!request) {
        context.reply(word + QStringLiteral("&refused"));
        return;
    }
    const GroupRef &ref = *request.value;
    if (!maySee(context, word, ref.project, ref.subject))
        return;
    MonitoringStore &store = context.monitoring();
    const auto id = store.groupId(ref.project, ref.subject, ref.pageKey);
    const auto figures
        = id && *id ? store.markerFigures(**id) : std::optional<QList<MarkerFigures>>(QList<MarkerFigures>());
    if (!id || !figures) {
        qCWarning(lcServer) << "reading the markers of" << ref.pageKey << "failed:" << store.lastError();
        context.reply(word + QStringLiteral("&failure"));
        return;
    }
    QString payload;
    for (const MarkerFigures &marker : *figures) {
        if (breaksPayload(marker.marker))
            continue;
        // The spread follows the five figures every reader knows, as an
        // element of its own that a reader without it passes over.
        payload
            += QStringLiteral("<yjer>%1</yjer><yjcount>%2</yjcount><avg_score>%3</avg_score>"
                              "<avg_speed>%4</avg_speed><yjer_school>%5</yjer_school><score_sd>%6</score_sd>")
                   .arg(markerText(marker))
                   .arg(marker.marks)
                   .arg(QString::number(marker.average, 'f', 2),
                       QString::number(marker.secondsPerPaper, 'f', 1), clean(marker.school),
                       QString::number(marker.spread, 'f', 2));
    }
    context.reply(word + QStringLiteral("&success&") + payload);
}

void notStarted(RequestContext &context)
{
    const QString word = QStringLiteral("getTizuUserListDetail");
    const auto request = decodeNotStartedRequest(context.fields());
    if (!request) {
        context.reply(word + QStringLiteral("&refused"));
        return;
    }
    MonitoringStore &store = context.monitoring();
    const auto progress = store.projectProgress(request.value->project, request.value->subject);
    if (!progress) {
        context.reply(word + QStringLiteral("&failure"));
        return;
    }
    // The number must name a group of that project and subject.
    const bool known = std::any_of(progress->groups.cbegin(), progress->groups.cend(),
        [&](const GroupProgress &group) { return group.id == request.value->groupNumber; });
    const auto markers = known ? store.notStartedMarkers(request.value->groupNumber)
                               : std::optional<QList<AssignedMarker>>(QList<AssignedMarker>());
    if (!markers) {
        qCWarning(lcServer) << "reading the markers not started failed:" << store.lastError();
        context.reply(word + QStringLiteral("&failure"));
        return;
    }
    QString payload;
    for (const AssignedMarker &marker : *markers) {
        if (!breaksPayload(marker.marker))
            payload += QStringLiteral("<u>%1</u><s>%2</s>").arg(marker.marker, clean(marker.school));
    }
    context.reply(word + QStringLiteral("success&") + payload);
}

} // namespace

void registerProgressHandlers(HandlerTable &table)
{
    table.add(QStringLiteral("setting"), QStringLiteral("getYjProgress"), Access::Manager, projectProgress,
        QStringLiteral("getYjProgress&refused"));
    table.add(
        QStringLiteral("setting"), QStringLiteral("getYjSingleProgress"), Access::LoggedIn, subjectProgress);
    table.add(QStringLiteral("setting"), QStringLiteral("getYjTizuDetail"), Access::LoggedIn, groupDetail);
    table.add(QStringLiteral("setting"), QStringLiteral("getTizuUserListDetail"), Access::Manager, notStarted,
        QStringLiteral("getTizuUserListDetail&refused"));
}

} // namespace moheng::server
