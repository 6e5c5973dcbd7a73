// Progress by school of the 进度查询 window of the progress menu (its
// project tree comes from "getxmsubject&main&form", markingcontrolhandlers.cpp;
// a project is named in either wire form, with or without its grade):
// "setting&getAllProgressDetail&XM&SUBJECT" (each group's marked and left,
// and the papers each school marked in each group),
// "setting&getDankeNotAll&XM&SUBJECT" (each marker's marks per group with
// his school) and "setting&getSchoolTizuDetail&XM&SUBJECT&GROUP&SCHOOL" (the
// markers of one school in one group). Managers only.
//
// Quotas per school and marker come with the marking tasks; until they are
// kept, the replies carry the figures marking keeps and no quota records.
#include "server/handlers/handlers.h"
#include "server/handlers/handlertable.h"
#include "server/handlers/requestcontext.h"
#include "server/protocol/templatefields.h"
#include "server/serverlog.h"
#include "server/storage/monitoringstore.h"

#include <QRegularExpression>

#include <map>

namespace moheng::server {

namespace {

// The payloads are tagged text without escaping: names that would break
// them are left out.
bool breaks(const QString &text)
{
    static const QRegularExpression bad(QStringLiteral("[&<>=\"\\r\\n]"));
    return text.contains(bad);
}

// count fields, those from 2 up to required (exclusive) given; the refusal
// sent otherwise. A school may be empty (a marker account without one).
bool subjectFields(RequestContext &context, int count, const QString &refusal, int required = -1)
{
    const QStringList &fields = context.fields();
    bool ok = fields.size() == count;
    for (int i = 2; ok && i < (required < 0 ? count : required); ++i)
        ok = !fields[i].trimmed().isEmpty();
    if (!ok)
        context.reply(refusal);
    return ok;
}

void allProgress(RequestContext &context)
{
    const QString word = QStringLiteral("getYjProgress");
    if (!subjectFields(context, 4, word + QStringLiteral("&refused")))
        return;
    const QString project = bareProjectName(context.field(2));
    const QString subject = context.field(3);
    const auto progress = context.monitoring().projectProgress(project, subject);
    const auto marks = context.monitoring().schoolMarks(project, subject);
    if (!progress || !marks) {
        qCWarning(lcServer) << "reading the progress by school failed:" << context.monitoring().lastError();
        context.reply(word + QStringLiteral("&failure"));
        return;
    }
    QString payload;
    for (const GroupProgress &group : progress->groups) {
        if (!breaks(group.name))
            payload += QStringLiteral("<tizu name=%1><yj_count>%2</yj_count><no_count>%3</no_count></tizu>")
                           .arg(group.name)
                           .arg(group.marked)
                           .arg(group.left);
    }
    // Each school's marks in each group, in group order.
    std::map<std::pair<QString, QString>, qint64> schools;
    QList<std::pair<QString, QString>> order;
    for (const SchoolMarks &mark : *marks) {
        const auto key = std::make_pair(mark.groupName, mark.school);
        if (!schools.count(key))
            order << key;
        schools[key] += mark.marks;
    }
    for (const auto &key : order) {
        if (!breaks(key.first) && !breaks(key.second))
            payload += QStringLiteral("<school name=%1><tz>%2</tz><yj_count>%3</yj_count></school>")
                           .arg(key.second, key.first)
                           .arg(schools[key]);
    }
    context.reply(word + QStringLiteral("&success&") + payload);
}

void markersNotDone(RequestContext &context)
{
    const QString word = QStringLiteral("getDankeNotAll");
    if (!subjectFields(context, 4, word + QStringLiteral("&refused")))
        return;
    const auto marks = context.monitoring().schoolMarks(bareProjectName(context.field(2)), context.field(3));
    if (!marks) {
        context.reply(word + QStringLiteral("&failure"));
        return;
    }
    QString payload;
    for (const SchoolMarks &mark : *marks) {
        if (!breaks(mark.marker) && !breaks(mark.school) && !breaks(mark.groupName))
            payload
                += QStringLiteral("<yjer name=%1><sc>%2</sc><tizu>%3</tizu><yj_count>%4</yj_count></yjer>")
                       .arg(mark.marker, mark.school, mark.groupName)
                       .arg(mark.marks);
    }
    context.reply(word + QStringLiteral("&success&") + payload);
}

void schoolMarkers(RequestContext &context)
{
    if (!subjectFields(context, 6, QStringLiteral("getSchoolTizuDetail&refused"), 5))
        return;
    const auto marks = context.monitoring().schoolMarks(bareProjectName(context.field(2)), context.field(3));
    if (!marks) {
        context.reply(QStringLiteral("getSchoolTizuDetail&failure"));
        return;
    }
    QString payload;
    for (const SchoolMarks &mark : *marks) {
        if (mark.groupName == context.field(4) && mark.school == context.field(5) && !breaks(mark.marker))
            payload += QStringLiteral("<yjer name=%1><er>%1</er><yj_count>%2</yj_count></yjer>")
                           .arg(mark.marker)
                           .arg(mark.marks);
    }
    context.reply(payload);
}

} // namespace

void registerSchoolProgressHandlers(HandlerTable &table)
{
    table.add(QStringLiteral("setting"), QStringLiteral("getAllProgressDetail"), Access::Manager, allProgress,
        QStringLiteral("getYjProgress&refused"));
    table.add(QStringLiteral("setting"), QStringLiteral("getDankeNotAll"), Access::Manager, markersNotDone,
        QStringLiteral("getDankeNotAll&refused"));
    table.add(QStringLiteral("setting"), QStringLiteral("getSchoolTizuDetail"), Access::Manager,
        schoolMarkers, QStringLiteral("getSchoolTizuDetail&refused"));
}

} // namespace moheng::server
