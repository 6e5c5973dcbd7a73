// Marking tasks (任务分配 and its import), the teachers of a whole subject
// (单科阅卷任务分配), the per-group quantities (阅卷数量) and the accounts
// added to a group (增加阅卷账号). Managers and the administrator only.
//
// Every change goes through the task store, which rebuilds the assignments
// marking reads in the same transaction (server/docs/exam-model.md, "Who
// marks what"). A change the server cannot take is answered with the
// operation's word, "failure" and the reason, which the windows show; a
// listing that fails is answered "<word>&failure&" so that no window reads it
// as an empty list.
#include "server/handlers/taskhandlers.h"

#include "core/gbk.h"
#include "core/request.h"
#include "server/handlers/handlers.h"
#include "server/handlers/handlertable.h"
#include "server/handlers/requestcontext.h"
#include "server/protocol/taskfields.h"
#include "server/serverlog.h"
#include "server/storage/accountstore.h"
#include "server/storage/settingsstore.h"
#include "server/storage/taskstore.h"

namespace moheng::server {

namespace {

// Logged at info level because the request, not the server, is at fault. The reason goes back
// verbatim as the third field.
void refuse(RequestContext &context, const QString &word, const QString &why)
{
    qCInfo(lcServer) << word << "refused:" << why;
    context.reply(word + QStringLiteral("&failure&") + why);
}

// Reads tasks().lastError, so it fits only after a task-store call. The client gets a fixed reason
// while the store's error stays in the log.
void storeFailed(RequestContext &context, const QString &word)
{
    qCWarning(lcServer) << word << "failed:" << context.tasks().lastError();
    context.reply(word + QStringLiteral("&failure&保存失败"));
}

// --- 任务分配 ---

void taskList(RequestContext &context)
{
    const QString word = QStringLiteral("getRenwuList");
    // The number passed matches how far into project, subject and group each caller reads
    // afterwards: 1 here for the project alone.
    const auto ref = decodeTaskRef(context.fields(), 1);
    if (!ref)
        return refuse(context, word, ref.error);
    const auto list = context.tasks().tasks(ref.value->project);
    if (!list)
        return storeFailed(context, word);
    context.reply(word + QStringLiteral("&success&") + encodeTaskList(*list));
}

// Runs when the block announced by announceTasks arrives. Its command must be exactly
// "setting&saving_renwu", and the body is decoded from GBK. The project comes from the
// announcement, not from the block.
void storeTasks(RequestContext &context, const ReceivedBlock &block)
{
    const QString word = QStringLiteral("InsertRenwulist");
    if (block.command != QLatin1String("setting&saving_renwu"))
        return refuse(context, word, QStringLiteral("任务请求错误"));
    const auto tasks = decodeTaskItems(fromGbk(block.body));
    if (!tasks)
        return refuse(context, word, tasks.error);
    // An empty list would change nothing; it is refused so that no window
    // takes it for a save.
    if (tasks.value->isEmpty())
        return refuse(context, word, QStringLiteral("没有任务"));
    const TaskChange change = context.tasks().saveTasks(block.announced.project, *tasks.value);
    switch (change.result) {
    case TaskChange::Result::Done:
        qCInfo(lcServer) << context.session().user << "saved" << change.count << "tasks";
        // Success joins the word and "success" without "&", then adds the count. Example: 12 saved
        // tasks give "InsertRenwulistsuccess&12".
        context.reply(QStringLiteral("InsertRenwulistsuccess&%1").arg(change.count));
        return;
    case TaskChange::Result::Refused:
        return refuse(context, word, change.reason);
    case TaskChange::Result::Failed:
        return storeFailed(context, word);
    }
}

void announceTasks(RequestContext &context)
{
    // "InsertRenwulist&P&": the line ends with "&", an empty last field.
    const auto ref = decodeTaskRef(context.fields(), 1, 1);
    // Field 3 is the empty trailing field. If the reference decodes but field 3 holds text, the
    // reason is the fixed field-count message; otherwise it is the decoder's own error.
    if (!ref || !context.field(3).isEmpty())
        return refuse(
            context, QStringLiteral("InsertRenwulist"), ref ? QStringLiteral("请求字段数不对") : ref.error);
    // The windows ignore replies of one field, so the answer carries one more.
    context.expectBlock(AnnouncedSave{QStringLiteral("saving_renwu"), ref.value->project, {}},
        QStringLiteral("saving_renwu_login_success&ok"), storeTasks);
}

void resetTasks(RequestContext &context, bool oneSubject)
{
    const QString word = oneSubject ? QStringLiteral("resetRenwuDanke") : QStringLiteral("resetRenwuList");
    // resetRenwuDanke decodes project and subject. resetRenwuList decodes only the project, and
    // the subject passed on is whatever decodeTaskRef leaves unset.
    const auto ref = decodeTaskRef(context.fields(), oneSubject ? 2 : 1);
    if (!ref)
        return refuse(context, word, ref.error);
    const TaskChange change = context.tasks().resetTasks(ref.value->project, ref.value->subject);
    // Any result but Done, Refused included, is answered as a store failure with the fixed reason.
    if (change.result != TaskChange::Result::Done)
        return storeFailed(context, word);
    qCInfo(lcServer) << context.session().user << "reset" << change.count << "tasks";
    // Three fields: the window ignores a shorter reply.
    context.reply(word + QStringLiteral("&success&%1").arg(change.count));
}

void taskCheck(RequestContext &context)
{
    const QString word = QStringLiteral("getJiaoyanRenwuList");
    const auto ref = decodeTaskRef(context.fields(), 1);
    if (!ref)
        return refuse(context, word, ref.error);
    const auto figures = context.tasks().taskCheck(ref.value->project);
    if (!figures)
        return storeFailed(context, word);
    context.reply(word + QStringLiteral("&success&") + encodeTaskCheck(*figures));
}

void groupMarkerDetails(RequestContext &context)
{
    const QString word = QStringLiteral("getYjTeacherDetail");
    const auto ref = decodeTaskRef(context.fields(), 3);
    if (!ref)
        return refuse(context, word, ref.error);
    const auto details
        = context.tasks().groupMarkerDetails(ref.value->project, ref.value->subject, ref.value->group);
    if (!details)
        return storeFailed(context, word);
    // The group is the third decoded part, after project and subject.
    context.reply(word + QStringLiteral("&success&") + encodeMarkerDetails(*details));
}

// --- 单科阅卷任务分配 ---

void subjectMarkers(RequestContext &context)
{
    const QString word = QStringLiteral("getSubjectUserList");
    const auto ref = decodeTaskRef(context.fields(), 2);
    if (!ref)
        return refuse(context, word, ref.error);
    const auto names = context.tasks().subjectMarkers(ref.value->project, ref.value->subject);
    if (!names)
        return storeFailed(context, word);
    // The names are joined with "&" and GBK-encoded behind the headed success word. Unlike most
    // replies here, this one is raw bytes.
    context.replyBytes(
        headedPayload(QStringLiteral("getSubjectUserListsuccess"), toGbk(names->join(QLatin1Char('&')))));
}

void saveSubjectMarkers(RequestContext &context)
{
    const QString word = QStringLiteral("saveSubjectUserList");
    const auto save = decodeSubjectMarkerSave(context.fields());
    if (!save)
        return refuse(context, word, save.error);
    // The subject's whole marker list is replaced. Unknown logins are listed back, joined with
    // "、", and the reply word for them is saveSubjectUserList.
    const MarkerListChange change = context.tasks().replaceSubjectMarkers(
        save.value->subject.project, save.value->subject.subject, save.value->markers);
    switch (change.result) {
    case MarkerListChange::Result::Replaced:
        context.reply(QStringLiteral("saveSubjectUserListSuccess"));
        return;
    case MarkerListChange::Result::UnknownMarkers:
        return refuse(
            context, word, QStringLiteral("不是阅卷账号:") + change.unknown.join(QStringLiteral("、")));
    case MarkerListChange::Result::Failed:
        return storeFailed(context, word);
    }
}

// --- 阅卷数量 ---

void groupQuantities(RequestContext &context)
{
    const QString word = QStringLiteral("getSingleSubjectCount");
    const auto ref = decodeTaskRef(context.fields(), 2);
    if (!ref)
        return refuse(context, word, ref.error);
    const auto list = context.tasks().groupQuantities(ref.value->project, ref.value->subject);
    if (!list)
        return storeFailed(context, word);
    // The window reads every <tizu> element of a reply that is not one of
    // its two save words; the word in front keeps a subject without groups
    // from being an empty frame.
    context.reply(word + QStringLiteral("success&") + encodeQuantities(*list));
}

// Reached only through announceQuantities' expectBlock. The command check keeps a block from
// another save from being stored as quantities.
void storeQuantities(RequestContext &context, const ReceivedBlock &block)
{
    const QString word = QStringLiteral("UpdateSjTzCountList");
    if (block.command != QLatin1String("setting&UpdateSjTzCount"))
        return refuse(context, word, QStringLiteral("数量请求错误"));
    const auto save = decodeQuantityBody(fromGbk(block.body));
    if (!save)
        return refuse(context, word, save.error);
    // Example: announcing subject S and then sending a body for subject T is refused before
    // anything is stored.
    if (save.value->subject != block.announced.grade)
        return refuse(context, word, QStringLiteral("科目与请求不符"));
    const TaskChange change = context.tasks().saveGroupQuantities(
        block.announced.project, save.value->subject, save.value->quantities);
    switch (change.result) {
    case TaskChange::Result::Done:
        // Example: 5 updated groups give "UpdateSjTzCountlistsuccess&5". Note the lowercase "list"
        // in this success word.
        context.reply(QStringLiteral("UpdateSjTzCountlistsuccess&%1").arg(change.count));
        return;
    case TaskChange::Result::Refused:
        return refuse(context, word, change.reason);
    case TaskChange::Result::Failed:
        return storeFailed(context, word);
    }
}

void announceQuantities(RequestContext &context)
{
    // "UpdateSjTzCountList&P&S&aa&bb": two fixed fillers.
    const auto ref = decodeTaskRef(context.fields(), 2, 2);
    if (!ref)
        return refuse(context, QStringLiteral("UpdateSjTzCountList"), ref.error);
    // The subject rides in the save's grade slot: the block names it again
    // and must agree.
    context.expectBlock(
        AnnouncedSave{QStringLiteral("UpdateSjTzCountList"), ref.value->project, ref.value->subject},
        QStringLiteral("UpdateSjTzCountList_login_success&ok"), storeQuantities);
}

} // namespace

// --- 增加阅卷账号 ---

void storeGroupAccounts(RequestContext &context, const ReceivedBlock &block)
{
    const QString word = QStringLiteral("InsertTeacherlist");
    // Unlike storeTasks and storeQuantities, block.command is not checked here.
    const auto added = decodeAddedAccounts(fromGbk(block.body));
    if (!added)
        return refuse(context, word, added.error);
    // "admin", administrators and taken logins are named before anything is
    // stored.
    for (int i = 0; i < added.value->accounts.size(); ++i) {
        const QString &login = added.value->accounts.at(i).login;
        const QString row = QStringLiteral("第%1行 登录名%2").arg(i + 1).arg(login);
        if (login.compare(QLatin1String("admin"), Qt::CaseInsensitive) == 0)
            return refuse(context, word, row + QStringLiteral("不能使用"));
        const auto existing = context.accounts().findAccount(login);
        if (existing && existing->role == Role::Administrator)
            return refuse(context, word, row + QStringLiteral("是管理员账号"));
        if (existing)
            return refuse(context, word, row + QStringLiteral("已经存在"));
    }
    // Every new account gets the same stored default hash; the request carries no passwords.
    // Without that setting nothing is added.
    const auto defaultHash = context.settings().setting(QStringLiteral("default_password_hash"));
    if (!defaultHash)
        return refuse(context, word, QStringLiteral("没有默认密码"));
    QList<QPair<TeacherRecord, QString>> accounts;
    // The login goes into name and the person's name into fullName. Each account becomes a Marker
    // with the fixed ordinary-teacher title.
    for (const AddedAccount &a : added.value->accounts) {
        TeacherRecord teacher;
        teacher.name = a.login;
        teacher.fullName = a.name;
        teacher.subject = a.subject;
        teacher.school = a.school;
        teacher.grade = a.grade;
        teacher.title = QStringLiteral("普通教师");
        teacher.role = Role::Marker;
        accounts.append({teacher, *defaultHash});
    }
    const TaskProjectRef &group = added.value->group;
    QString taken;
    // The store makes its own duplicate check and names the clashing login through taken, which
    // the loop above only checked against existing accounts.
    switch (context.tasks().addGroupAccounts(accounts, group.project, group.subject, group.group, &taken)) {
    case AddResult::Added:
        qCInfo(lcServer) << context.session().user << "added" << accounts.size() << "accounts to a group";
        // The reply count is the number of requested accounts. Example: 3 rows added give
        // "InsertTeacherlistsuccess&3".
        context.reply(QStringLiteral("InsertTeacherlistsuccess&%1").arg(accounts.size()));
        return;
    case AddResult::Duplicate:
        return refuse(context, word, QStringLiteral("登录名%1已经存在").arg(taken));
    case AddResult::Failed:
        return storeFailed(context, word);
    }
}

void registerTaskHandlers(HandlerTable &table)
{
    // Registers ten operations. storeTasks and storeQuantities are not registered and are reached
    // only through expectBlock after their announcement.
    const QString setting = QStringLiteral("setting");
    const QString refused = QStringLiteral("setting&refused");
    table.add(setting, QStringLiteral("getRenwuList"), Access::Manager, taskList, refused);
    table.add(setting, QStringLiteral("InsertRenwulist"), Access::Manager, announceTasks, refused);
    // One function serves both resets; the lambda's flag picks the whole project (false) or one
    // subject (true).
    table.add(
        setting, QStringLiteral("resetRenwuList"), Access::Manager,
        [](RequestContext &c) { resetTasks(c, false); }, refused);
    table.add(
        setting, QStringLiteral("resetRenwuDanke"), Access::Manager,
        [](RequestContext &c) { resetTasks(c, true); }, refused);
    table.add(setting, QStringLiteral("getJiaoyanRenwuList"), Access::Manager, taskCheck, refused);
    table.add(setting, QStringLiteral("getYjTeacherDetail"), Access::Manager, groupMarkerDetails, refused);
    table.add(setting, QStringLiteral("getSubjectUserList"), Access::Manager, subjectMarkers, refused);
    table.add(setting, QStringLiteral("saveSubjectUserList"), Access::Manager, saveSubjectMarkers, refused);
    table.add(setting, QStringLiteral("getSingleSubjectCount"), Access::Manager, groupQuantities, refused);
    table.add(setting, QStringLiteral("UpdateSjTzCountList"), Access::Manager, announceQuantities, refused);
}

} // namespace moheng::server
