// The teacher roster import: "setting&InsertTeacherlist&aaa&bbb&ccc"
// announces it, the block "setting&saving_tea_pwd" carries the accounts.
// Managers and the administrator only. The block "setting&saving_teacher"
// after the same announce is 增加阅卷账号's (handlers/taskhandlers.cpp).
//
// Every row becomes a marker account, all of them or none: "admin", a login
// already taken (an administrator's included) or repeated in the list is
// refused and named in the reply. A row's own password (6 to 10 bytes) is
// hashed at full strength on the worker threads of the login service, so a
// list of hundreds never holds up the event thread; the other rows get the
// server's default password, whose hash is already stored.
#include "core/gbk.h"
#include "server/accounts/loginservice.h"
#include "server/handlers/handlers.h"
#include "server/handlers/handlertable.h"
#include "server/handlers/requestcontext.h"
#include "server/handlers/taskhandlers.h"
#include "server/protocol/rosterfields.h"
#include "server/serverlog.h"
#include "server/storage/accountstore.h"
#include "server/storage/passwordhash.h"
#include "server/storage/settingsstore.h"

#include <QHash>

#include <memory>

namespace moheng::server {

namespace {

const QString Failure = QStringLiteral("InsertTeacherlistfailure&");

// The accounts of one import while their passwords are hashed.
struct PendingImport
{
    QList<QPair<TeacherRecord, QString>> accounts; // hash filled in as it comes
    int waiting = 0;
    std::shared_ptr<DeferredReply> reply;
    AccountStore *store = nullptr;
    QString user;

    void finish()
    {
        QString taken;
        switch (store->addTeachers(accounts, &taken)) {
        case AddResult::Added:
            qCInfo(lcServer) << user << "imported" << accounts.size() << "accounts";
            reply->reply(QStringLiteral("InsertTeacherlistsuccess&%1").arg(accounts.size()));
            break;
        case AddResult::Duplicate:
            reply->reply(Failure + QStringLiteral("登录名") + taken + QStringLiteral("已经存在,名单未导入"));
            break;
        case AddResult::Failed:
            qCWarning(lcServer) << "storing imported accounts failed:" << store->lastError();
            reply->reply(Failure + QStringLiteral("保存失败,名单未导入"));
            break;
        }
    }
};

void storeTeachers(RequestContext &context, const ReceivedBlock &block)
{
    // The same announce opens 增加阅卷账号's save.
    if (block.command == QLatin1String("setting&saving_teacher"))
        return storeGroupAccounts(context, block);
    if (block.command != QLatin1String("setting&saving_tea_pwd")) {
        context.reply(Failure + QStringLiteral("名单请求错误"));
        return;
    }
    const auto rows = decodeTeacherBody(fromGbk(block.body));
    if (!rows) {
        qCInfo(lcServer) << "teacher roster refused:" << rows.error;
        context.reply(Failure + rows.error);
        return;
    }
    // Taken and repeated logins are named before any hashing is spent.
    AccountStore &store = context.accounts();
    QHash<QString, int> seen;
    for (int i = 0; i < rows.value->size(); ++i) {
        const QString &login = rows.value->at(i).login;
        if (seen.contains(login)) {
            context.reply(Failure
                + QStringLiteral("第%1行 登录名%2与第%3行重复")
                      .arg(i + 1)
                      .arg(login)
                      .arg(seen.value(login) + 1));
            return;
        }
        seen.insert(login, i);
        if (store.findAccount(login)) {
            context.reply(Failure + QStringLiteral("第%1行 登录名%2已经存在").arg(i + 1).arg(login));
            return;
        }
    }
    const auto defaultHash = context.settings().setting(QStringLiteral("default_password_hash"));
    if (!defaultHash) {
        context.reply(Failure + QStringLiteral("没有默认密码"));
        return;
    }
    auto pending = std::make_shared<PendingImport>();
    pending->store = &store;
    pending->user = context.session().user;
    pending->reply = context.deferReply();
    for (const TeacherRow &row : *rows.value) {
        TeacherRecord teacher;
        teacher.name = row.login;
        teacher.fullName = row.fullName;
        teacher.subject = row.subject;
        teacher.school = row.school;
        teacher.grade = row.grade;
        teacher.title = QStringLiteral("普通教师");
        teacher.role = Role::Marker;
        pending->accounts.append({teacher, row.password.isEmpty() ? *defaultHash : QString()});
    }
    LoginService *logins = context.services().logins;
    for (int i = 0; i < rows.value->size(); ++i) {
        const QString &password = rows.value->at(i).password;
        if (password.isEmpty())
            continue;
        if (!logins) {
            pending->accounts[i].second = hashPassword(password);
            continue;
        }
        ++pending->waiting;
        logins->hash(password, [pending, i](const QString &hash) {
            pending->accounts[i].second = hash;
            if (--pending->waiting == 0)
                pending->finish();
        });
    }
    if (pending->waiting == 0)
        pending->finish();
}

void announceTeachers(RequestContext &context)
{
    // The window ignores replies of one field, so the answer carries one more.
    context.expectBlock(AnnouncedSave{QStringLiteral("saving_teacher"), {}, {}},
        QStringLiteral("saving_teacher_login_success&ok"), storeTeachers);
}

} // namespace

void registerTeacherImportHandlers(HandlerTable &table)
{
    table.add(QStringLiteral("setting"), QStringLiteral("InsertTeacherlist"), Access::Manager,
        announceTeachers, QStringLiteral("setting&refused"));
}

} // namespace moheng::server
