// Progress by school of the 进度查询 window of the progress menu (its
// project tree comes from "getxmsubject&main&form", markingcontrolhandlers.cpp;
// a project is named in either wire form, with or without its grade):
// "setting&getAllProgressDetail&XM&SUBJECT" (each group's marked and left,
// and the papers each school marked in each group),
// "setting&getDankeNotAll&XM&SUBJECT" (each marker's marks per group with
// his school) and "setting&getSchoolTizuDetail&XM&SUBJECT&GROUP&SCHOOL" (the
// markers of one school in one group). Managers only.
//
// The quotas are those of the marking tasks (the one quota rule, see
// server/docs/exam-model.md): a marker's quota records carry his, a school's
// quota in a group is the sum of its markers' there. A school with a quota
// in a group gets a school record even before it has marked there, so that
// it reads as behind its quota rather than not at all.
#include "server/handlers/handlers.h"
#include "server/handlers/handlertable.h"
#include "server/handlers/requestcontext.h"
#include "server/protocol/templatefields.h"
#include "server/serverlog.h"
#include "server/storage/monitoringstore.h"

#include <QRegularExpression>

#include <algorithm>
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
    const auto quotas = context.monitoring().schoolQuotas(project, subject);
    if (!progress || !marks || !quotas) {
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
    // Each school's marks and quota in each group, in group order, then
    // schools in the order they first come.
    QStringList groupOrder;
    for (const GroupProgress &group : progress->groups)
        groupOrder << group.name;
    struct SchoolFigures
    {
        qint64 marks = 0;
        qint64 quota = 0;
    };
    std::map<std::pair<QString, QString>, SchoolFigures> schools;
    QList<std::pair<QString, QString>> order;
    const auto figuresOf = [&](const QString &group, const QString &school) -> SchoolFigures & {
        const auto key = std::make_pair(group, school);
        if (!schools.count(key))
            order << key;
        return schools[key];
    };
    for (const SchoolMarks &mark : *marks)
        figuresOf(mark.groupName, mark.school).marks += mark.marks;
    for (const SchoolQuota &quota : *quotas)
        figuresOf(quota.groupName, quota.school).quota += quota.quota;
    std::stable_sort(order.begin(), order.end(), [&](const auto &a, const auto &b) {
        return groupOrder.indexOf(a.first) < groupOrder.indexOf(b.first);
    });
    QString quotaRecords;
    for (const auto &key : order) {
        if (breaks(key.first) || breaks(key.second))
            continue;
        const SchoolFigures &figures = schools[key];
        payload += QStringLiteral("<school name=%1><tz>%2</tz><yj_count>%3</yj_count></school>")
                       .arg(key.second, key.first)
                       .arg(figures.marks);
        if (figures.quota > 0)
            quotaRecords
                += QStringLiteral("<school_renwu name=%1><tz>%2</tz><yj_count>%3</yj_count></school_renwu>")
                       .arg(key.second, key.first)
                       .arg(figures.quota);
    }
    context.reply(word + QStringLiteral("&success&") + payload + quotaRecords);
}

void markersNotDone(RequestContext &context)
{
    const QString word = QStringLiteral("getDankeNotAll");
    if (!subjectFields(context, 4, word + QStringLiteral("&refused")))
        return;
    const QString project = bareProjectName(context.field(2));
    const auto marks = context.monitoring().schoolMarks(project, context.field(3));
    const auto quotas = context.monitoring().schoolQuotas(project, context.field(3));
    if (!marks || !quotas) {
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
    for (const SchoolQuota &quota : *quotas) {
        if (!breaks(quota.marker) && !breaks(quota.school) && !breaks(quota.groupName))
            payload += QStringLiteral(
                "<rw_yjer name=%1><sc>%2</sc><tizu>%3</tizu><yj_count>%4</yj_count></rw_yjer>")
                           .arg(quota.marker, quota.school, quota.groupName)
                           .arg(quota.quota);
    }
    context.reply(word + QStringLiteral("&success&") + payload);
}

void schoolMarkers(RequestContext &context)
{
    if (!subjectFields(context, 6, QStringLiteral("getSchoolTizuDetail&refused"), 5))
        return;
    const QString project = bareProjectName(context.field(2));
    const auto marks = context.monitoring().schoolMarks(project, context.field(3));
    const auto quotas = context.monitoring().schoolQuotas(project, context.field(3));
    if (!marks || !quotas) {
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
    for (const SchoolQuota &quota : *quotas) {
        if (quota.groupName == context.field(4) && quota.school == context.field(5) && !breaks(quota.marker))
            payload += QStringLiteral("<rw_yjer name=%1><er>%1</er><yj_count>%2</yj_count></rw_yjer>")
                           .arg(quota.marker)
                           .arg(quota.quota);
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
