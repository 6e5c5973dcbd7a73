// The data processing window's requests (数据处理): the project-and-subject
// tree ("getxmsubject&main&form"), marking switched on and off per group
// ("setting&yjControlX&P&S", "setting&yjControlXoP&P&S&G&open|close|openAll|
// closeAll"), the uploaded sheets per school and stream
// ("setting&getSjUploadProgressX&P&S") and their deletion
// ("setting&deleteSjUploadX&P&S&SCHOOL&全体|文科|理科", or
// "setting&deleteSjUploadX&P&S&EXAMNUMBER" for one examinee). Managers only.
//
// A stopped group hands out no papers: the marking workstation gets the end
// frame (markinghandlers.cpp). Deleting sheets removes their regions,
// marks, holds and objective scores in one transaction. Failures are
// answered "<word>&failure&<reason>", which the window shows.
#include "server/handlers/handlers.h"
#include "server/handlers/handlertable.h"
#include "server/handlers/requestcontext.h"
#include "server/protocol/templatefields.h"
#include "server/scores/scorematerial.h"
#include "server/serverlog.h"
#include "server/storage/liststore.h"
#include "server/storage/scorestore.h"

namespace moheng::server {

namespace {

// Serves both as the operation name in the table and as the first word of every reply of the
// control and delete handlers.
const QString ControlWord = QStringLiteral("yjControlXoP");
const QString DeleteWord = QStringLiteral("deleteSjUploadX");

// Replies "<word>&failure&<reason>"; the reason is the text the window shows.
void failure(RequestContext &context, const QString &word, const QString &reason)
{
    context.reply(word + QStringLiteral("&failure&") + reason);
}

// The project named by field 2 (either wire form) with the subject of field 3.
std::optional<ProjectRecord> projectAndSubject(RequestContext &context, const QString &word)
{
    // Gives three distinct refusals: the fields name no project or subject, the project list
    // cannot be read, or the project is missing or does not hold that subject.
    const auto ref = decodeSubjectRef(context.fields());
    if (!ref) {
        failure(context, word, QStringLiteral("没有选择项目和科目"));
        return std::nullopt;
    }
    const auto project = findProject(context.lists(), ref.value->project);
    if (!project) {
        qCWarning(lcServer) << "reading the projects failed:" << context.lists().lastError();
        failure(context, word, QStringLiteral("读取项目失败"));
        return std::nullopt;
    }
    if (!*project || !projectSubjects(**project).contains(ref.value->subject)) {
        failure(context, word, QStringLiteral("项目或科目不存在"));
        return std::nullopt;
    }
    return *project;
}

// Answers "getxmsubjectsuccess&" followed by one <xm> element per project, named by its listed
// name and holding one <subject> element per subject. Unlike the other handlers here, a storage
// failure answers "getxmsubject&failure" with no reason.
void projectTree(RequestContext &context)
{
    const auto projects = context.lists().projects();
    if (!projects) {
        qCWarning(lcServer) << "reading the projects failed:" << context.lists().lastError();
        context.reply(QStringLiteral("getxmsubject&failure"));
        return;
    }
    QString payload;
    for (const ProjectRecord &project : *projects) {
        payload += QStringLiteral("<xm name=\"%1\">").arg(listedProjectName(project.name, project.grade));
        for (const QString &subject : projectSubjects(project))
            payload += QStringLiteral("<subject name=%1>%1</subject>").arg(subject);
        payload += QStringLiteral("</xm>");
    }
    context.reply(QStringLiteral("getxmsubjectsuccess&") + payload);
}

// Answers one <tizu> element per group of the subject, giving its name and whether its marking is
// stopped or running.
void controlStates(RequestContext &context)
{
    const auto project = projectAndSubject(context, QStringLiteral("yjControlX"));
    if (!project)
        return;
    const auto states = context.scores().markingStates(project->name, context.field(3).trimmed());
    if (!states) {
        qCWarning(lcServer) << "reading marking states failed:" << context.scores().lastError();
        failure(context, QStringLiteral("yjControlX"), QStringLiteral("读取题组失败"));
        return;
    }
    QString payload = QStringLiteral("yjControlXsuccess&");
    for (const GroupMarkingState &state : *states) {
        payload
            += QStringLiteral("<tizu name=%1>%2</tizu>")
                   .arg(state.name, state.stopped ? QStringLiteral("停止状态") : QStringLiteral("进行状态"));
    }
    context.reply(payload);
}

void control(RequestContext &context)
{
    const auto project = projectAndSubject(context, ControlWord);
    if (!project)
        return;
    const QString subject = context.field(3).trimmed();
    const QString group = context.field(4).trimmed();
    const QString operation = context.field(5);
    // all and stop are worked out before the check but used only once it passes. For example
    // "closeAll" makes both true and "open" makes both false.
    const bool all = operation == QLatin1String("openAll") || operation == QLatin1String("closeAll");
    const bool stop = operation == QLatin1String("close") || operation == QLatin1String("closeAll");
    // The request must have exactly six fields and one of the four operation words. Anything else
    // is refused before the store is touched.
    if (context.fields().size() != 6
        || !(all || operation == QLatin1String("open") || operation == QLatin1String("close"))) {
        failure(context, ControlWord, QStringLiteral("无法识别的操作"));
        return;
    }
    if (!all && group.isEmpty()) {
        failure(context, ControlWord, QStringLiteral("请先选择题组"));
        return;
    }
    // An empty group asks the store to switch every group of the subject.
    const auto changed
        = context.scores().setMarkingStopped(project->name, subject, all ? QString() : group, stop);
    if (!changed) {
        qCWarning(lcServer) << "switching marking failed:" << context.scores().lastError();
        failure(context, ControlWord, QStringLiteral("保存失败"));
        return;
    }
    // A zero count for one named group is read as the group not existing. When switching all
    // groups, zero still counts as success.
    if (*changed == 0 && !all) {
        failure(context, ControlWord, QStringLiteral("题组“%1”不存在").arg(group));
        return;
    }
    qCInfo(lcServer).noquote() << context.session().user << (stop ? "stopped" : "started") << "marking of"
                               << (all ? QStringLiteral("every group") : group) << "in" << project->name
                               << subject;
    context.reply(ControlWord + QStringLiteral("&success"));
}

// Answers one <school> element per school, with its uploaded-sheet counts for all examinees, arts
// and science.
void uploads(RequestContext &context)
{
    const auto project = projectAndSubject(context, QStringLiteral("getSjUploadProgressX"));
    if (!project)
        return;
    const auto schools
        = context.scores().uploadsBySchool(project->name, project->grade, context.field(3).trimmed());
    if (!schools) {
        qCWarning(lcServer) << "counting uploads failed:" << context.scores().lastError();
        failure(context, QStringLiteral("getSjUploadProgressX"), QStringLiteral("读取上传统计失败"));
        return;
    }
    QString payload = QStringLiteral("getSjUploadProgressXsuccess&");
    for (const SchoolUploads &school : *schools) {
        payload += QStringLiteral("<school name=%1><lb><name>全部</name><haveupload>%2</haveupload></lb>"
                                  "<lb><name>文科</name><haveupload>%3</haveupload></lb>"
                                  "<lb><name>理科</name><haveupload>%4</haveupload></lb></school>")
                       .arg(school.school)
                       .arg(school.all)
                       .arg(school.arts)
                       .arg(school.science);
    }
    context.reply(payload);
}

// The field count picks the form. Five fields delete one examinee's sheets in every stream, and
// six delete a school's sheets for one stream; any other count is refused. On success the reply
// carries how many sheets were deleted.
void deleteUploads(RequestContext &context)
{
    const auto project = projectAndSubject(context, DeleteWord);
    if (!project)
        return;
    const QString subject = context.field(3).trimmed();
    std::optional<int> deleted;
    QString what;
    if (context.fields().size() == 5) {
        const QString examNumber = context.field(4).trimmed();
        if (examNumber.isEmpty()) {
            failure(context, DeleteWord, QStringLiteral("没有考号"));
            return;
        }
        deleted = context.scores().deleteSheets(
            project->name, project->grade, subject, {}, SheetStream::All, examNumber);
        what = QStringLiteral("examinee ") + examNumber;
    } else if (context.fields().size() == 6) {
        const QString school = context.field(4).trimmed();
        const QString stream = context.field(5).trimmed();
        // Unknown stream text maps to All, and the check below refuses it unless it is literally
        // "全体". For example "理科" gives Science, while "abc" gives All and is refused.
        const SheetStream which = stream == QStringLiteral("文科") ? SheetStream::Arts
            : stream == QStringLiteral("理科")                     ? SheetStream::Science
                                                                   : SheetStream::All;
        if (school.isEmpty() || (which == SheetStream::All && stream != QStringLiteral("全体"))) {
            failure(context, DeleteWord, QStringLiteral("请先选择学校和类别"));
            return;
        }
        deleted = context.scores().deleteSheets(project->name, project->grade, subject, school, which, {});
        what = QStringLiteral("school %1 (%2)").arg(school, stream);
    } else {
        failure(context, DeleteWord, QStringLiteral("无法识别的请求"));
        return;
    }
    if (!deleted) {
        qCWarning(lcServer) << "deleting sheets failed:" << context.scores().lastError();
        failure(context, DeleteWord, QStringLiteral("删除失败，试卷没有改变"));
        return;
    }
    qCInfo(lcServer).noquote() << context.session().user << "deleted" << *deleted << "sheets of" << what
                               << "in" << project->name << subject;
    context.reply(DeleteWord + QStringLiteral("&success&") + QString::number(*deleted));
}

} // namespace

// Each refusal here takes the "&failure&<reason>" form, so a user without rights sees a reason in
// the window. Only the project tree keeps "getxmsubject&refused".
void registerMarkingControlHandlers(HandlerTable &table)
{
    const QString setting = QStringLiteral("setting");
    table.add(QStringLiteral("getxmsubject"), QStringLiteral("main"), Access::Manager, projectTree,
        QStringLiteral("getxmsubject&refused"));
    table.add(setting, QStringLiteral("yjControlX"), Access::Manager, controlStates,
        QStringLiteral("yjControlX&failure&没有权限"));
    table.add(
        setting, ControlWord, Access::Manager, control, ControlWord + QStringLiteral("&failure&没有权限"));
    table.add(setting, QStringLiteral("getSjUploadProgressX"), Access::Manager, uploads,
        QStringLiteral("getSjUploadProgressX&failure&没有权限"));
    table.add(setting, DeleteWord, Access::Manager, deleteUploads,
        DeleteWord + QStringLiteral("&failure&没有权限"));
}

} // namespace moheng::server
