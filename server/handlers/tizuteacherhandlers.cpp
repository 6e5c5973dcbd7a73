// The teacher lists of the question-group dialog (题组设定): every marker
// account or those of a subject ("getTeacherUserList"), a group's markers
// ("getTizuUserList"), the schools, grades and subjects of the marker
// accounts ("getSchoolSubjectList"), the markers of one of those
// ("getSchoolSubjectUserList"), and the group's marker list cleared or
// replaced ("clearTizuUserList", "saveTizuUserList"). Managers and the
// administrator only.
//
// The lists are headed replies: the word padded to 40 bytes, then the names
// separated by "&" (an empty list is the padded word alone). The teachers of
// a school, grade and subject come under the all-teachers word, so the
// dialog fills its left list with them and runs its chain again.
//
// A save names only marker accounts; one naming anything else is refused
// whole, "saveTizuUserList&failure&" and the names, and the stored list is
// kept.
#include "core/gbk.h"
#include "core/request.h"
#include "server/handlers/handlers.h"
#include "server/handlers/handlertable.h"
#include "server/handlers/requestcontext.h"
#include "server/protocol/tizuteacherfields.h"
#include "server/serverlog.h"
#include "server/storage/taskstore.h"

namespace moheng::server {

namespace {

const QString TeachersWord = QStringLiteral("getTeacherUserListsuccess");

void replyHeaded(RequestContext &context, const QString &word, const QString &body)
{
    context.replyBytes(headedPayload(word, toGbk(body)));
}

void replyNames(RequestContext &context, const QString &word, const std::optional<QStringList> &names)
{
    if (!names) {
        qCWarning(lcServer) << "reading the teacher list failed:" << context.tasks().lastError();
        context.reply(context.field(1) + QStringLiteral("&failure"));
        return;
    }
    replyHeaded(context, word, names->join(QLatin1Char('&')));
}

void refuse(RequestContext &context, const QString &why)
{
    qCInfo(lcServer) << context.field(1) << "refused:" << why;
    context.reply(context.field(1) + QStringLiteral("&failure"));
}

void allTeachers(RequestContext &context)
{
    const auto subject = decodeTeacherListRequest(context.fields());
    if (!subject)
        return refuse(context, subject.error);
    replyNames(context, TeachersWord, context.tasks().markerNames({QString(), QString(), *subject.value}));
}

void groupTeachers(RequestContext &context)
{
    const auto ref = decodeTizuGroupRequest(context.fields());
    if (!ref)
        return refuse(context, ref.error);
    // A group not named yet (a box just drawn) has no markers.
    const std::optional<QStringList> names = ref.value->group.isEmpty()
        ? std::optional<QStringList>(QStringList())
        : context.tasks().groupMarkers(ref.value->project, ref.value->subject, ref.value->group);
    replyNames(context, QStringLiteral("getTizuUserListsuccess"), names);
}

QString schoolMenu(const QList<MarkerPlace> &places)
{
    QString body;
    for (qsizetype i = 0; i < places.size();) {
        const QString school = places.at(i).school;
        body += QStringLiteral("<school name=") + school + QLatin1Char('>');
        while (i < places.size() && places.at(i).school == school) {
            const QString grade = places.at(i).grade;
            body += QStringLiteral("<grade name=") + grade + QLatin1Char('>');
            for (; i < places.size() && places.at(i).school == school && places.at(i).grade == grade; ++i)
                body += QStringLiteral("<subject>") + places.at(i).subject + QStringLiteral("</subject>");
            body += QStringLiteral("</grade>");
        }
        body += QStringLiteral("</school>");
    }
    return body;
}

void schoolList(RequestContext &context)
{
    const auto ref = decodeTizuGroupRequest(context.fields());
    if (!ref)
        return refuse(context, ref.error);
    const auto places = context.tasks().markerPlaces();
    if (!places) {
        qCWarning(lcServer) << "reading the schools failed:" << context.tasks().lastError();
        return context.reply(QStringLiteral("getSchoolSubjectList&failure"));
    }
    replyHeaded(context, QStringLiteral("getSchoolSubjectListsuccess"), schoolMenu(*places));
}

void schoolTeachers(RequestContext &context)
{
    const auto filter = decodeSchoolTeachersRequest(context.fields());
    if (!filter)
        return refuse(context, filter.error);
    const TeacherFilter &f = *filter.value;
    replyNames(context, TeachersWord, context.tasks().markerNames({f.school, f.grade, f.subject}));
}

void saveMarkers(RequestContext &context, bool clear)
{
    const auto save = decodeTizuMarkerSave(context.fields(), clear);
    if (!save)
        return refuse(context, save.error);
    const TizuGroupRef &group = save.value->group;
    const MarkerListChange change
        = context.tasks().replaceGroupMarkers(group.project, group.subject, group.group, save.value->markers);
    const QString operation = context.field(1);
    switch (change.result) {
    case MarkerListChange::Result::Replaced:
        context.reply(operation + QStringLiteral("success"));
        return;
    case MarkerListChange::Result::UnknownMarkers:
        qCInfo(lcServer) << operation << "refused:" << change.unknown.size()
                         << "names are not marker accounts";
        context.reply(operation + QStringLiteral("&failure&") + QStringLiteral("不是阅卷账号:")
            + change.unknown.join(QStringLiteral("、")));
        return;
    case MarkerListChange::Result::Failed:
        qCWarning(lcServer) << "saving the group's markers failed:" << context.tasks().lastError();
        context.reply(operation + QStringLiteral("&failure"));
        return;
    }
}

} // namespace

void registerTizuTeacherHandlers(HandlerTable &table)
{
    const QString setting = QStringLiteral("setting");
    const QString refused = QStringLiteral("setting&refused");
    table.add(setting, QStringLiteral("getTeacherUserList"), Access::Manager, allTeachers, refused);
    table.add(setting, QStringLiteral("getTizuUserList"), Access::Manager, groupTeachers, refused);
    table.add(setting, QStringLiteral("getSchoolSubjectList"), Access::Manager, schoolList, refused);
    table.add(setting, QStringLiteral("getSchoolSubjectUserList"), Access::Manager, schoolTeachers, refused);
    table.add(
        setting, QStringLiteral("clearTizuUserList"), Access::Manager,
        [](RequestContext &c) { saveMarkers(c, true); }, refused);
    table.add(
        setting, QStringLiteral("saveTizuUserList"), Access::Manager,
        [](RequestContext &c) { saveMarkers(c, false); }, refused);
}

} // namespace moheng::server
