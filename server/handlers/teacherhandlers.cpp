// The account list of the account window ("setting&GetTeacherList..."),
// single adds, role changes, deletes, password settings and the account
// spreadsheet ("setting&downTeacherXls"). Managers and the administrator only.
//
// The position in the list is kept in the session (one cursor per connection),
// as the window pages with bare "next"/"previous" requests. The account "admin" and every account with
// administrator rights are never deleted, demoted or given a new password
// here, whatever the client sends.
//
// Password settings (a typed one, random ones, the reset to the default) apply
// to marker accounts. Random passwords are kept only in the memory of the
// connection that asked for them until it closes, and reach the administrator
// through the exported spreadsheet; they are never logged or stored in clear.
#include "formats/workbook/xlsworkbook.h"
#include "server/accounts/accounts.h"
#include "server/handlers/handlers.h"
#include "server/handlers/handlertable.h"
#include "server/handlers/requestcontext.h"
#include "server/protocol/accountfields.h"
#include "server/serverlog.h"
#include "server/storage/passwordhash.h"
#include "server/storage/accountstore.h"
#include "server/storage/markingstore.h"
#include "server/storage/settingsstore.h"
#include "server/tcp/clientconnection.h"
#include "server/tcp/onlineregistry.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>

namespace moheng::server {

namespace {

constexpr int PageSize = 100;
constexpr int RandomPasswordLength = 10;
// Random passwords carry about 58 bits each; stretching adds nothing there,
// and hashing hundreds of them at full strength would stall the one server
// thread for seconds. A login with one stores a full-strength hash.
constexpr int RandomPasswordIterations = 1000;

const QString AdminName = QStringLiteral("admin");
const QString ManagerTitle = accountTitles().constFirst();

enum class Move { First, Previous, Next, Last };

void sendPage(RequestContext &context, Move move)
{
    ListCursor &state = context.session().cursor(PagedList::Accounts);
    AccountStore &storage = context.accounts();
    const auto total = storage.teacherCount(state.search);
    if (!total) {
        qCWarning(lcServer) << "reading the accounts failed:" << storage.lastError();
        context.reply(QStringLiteral("GetTeacherList&failure"));
        return;
    }
    const int pages = qMax(1, (*total + PageSize - 1) / PageSize);
    switch (move) {
    case Move::First:
        state.page = 1;
        break;
    case Move::Previous:
        state.page = qMax(1, state.page - 1);
        break;
    case Move::Next:
        state.page = state.page + 1;
        break;
    case Move::Last:
        state.page = pages;
        break;
    }
    state.page = qBound(1, state.page, pages);
    const auto teachers = storage.teachers(state.search, (state.page - 1) * PageSize, PageSize);
    if (!teachers) {
        qCWarning(lcServer) << "reading the accounts failed:" << storage.lastError();
        context.reply(QStringLiteral("GetTeacherList&failure"));
        return;
    }
    // The last page (also the only one) says "is_end", so the client disables
    // every button that would leave it; the first of several says "is_head".
    const QString position = state.page == pages ? QStringLiteral("is_end")
        : state.page == 1                        ? QStringLiteral("is_head")
                                                 : QStringLiteral("no_end");
    QString text
        = QStringLiteral("<a_c>%1</a_c><c_p>%2</c_p><end>%3</end>").arg(*total).arg(state.page).arg(position);
    for (const TeacherRecord &t : *teachers) {
        text += QStringLiteral("<teacher><nm>%1</nm><rlnm>%2</rlnm><js>%3</js><kemu>%4</kemu><sc>%5</sc>"
                               "<gd>%6</gd></teacher>")
                    .arg(t.name, t.fullName, t.title, t.subject, t.school, t.grade);
    }
    context.reply(text);
}

void insertTeacher(RequestContext &context)
{
    const auto decoded = decodeNewAccount(context.fields());
    if (!decoded) {
        qCInfo(lcServer) << "account add refused:" << decoded.error;
        context.reply(QStringLiteral("InOneTeacher&invalid"));
        return;
    }
    const NewAccount &entry = *decoded.value;
    TeacherRecord teacher;
    teacher.name = entry.login;
    teacher.fullName = entry.fullName;
    teacher.subject = entry.subject;
    teacher.school = entry.school;
    teacher.grade = entry.grade;
    teacher.title = QStringLiteral("普通教师");
    teacher.role = Role::Marker;
    const auto hash = context.settings().setting(QStringLiteral("default_password_hash"));
    if (!hash) {
        context.reply(QStringLiteral("InOneTeacher&error"));
        return;
    }
    switch (context.accounts().addTeacher(teacher, *hash)) {
    case AddResult::Added:
        context.reply(QStringLiteral("InOneTeacher&success"));
        break;
    case AddResult::Duplicate:
        context.reply(QStringLiteral("InOneTeacher&failure"));
        break;
    case AddResult::Failed:
        qCWarning(lcServer) << "adding an account failed:" << context.accounts().lastError();
        context.reply(QStringLiteral("InOneTeacher&error"));
        break;
    }
}

// Accounts the window may change: not "admin", not an administrator, not the
// requester's own account (a manager cannot lock himself out by mistake).
std::optional<Account> changeableAccount(RequestContext &context, const QString &name)
{
    if (name.isEmpty() || name.compare(AdminName, Qt::CaseInsensitive) == 0 || name == context.session().user)
        return std::nullopt;
    std::optional<Account> account = context.accounts().findAccount(name);
    if (!account || account->role == Role::Administrator)
        return std::nullopt;
    return account;
}

void saveTeacher(RequestContext &context)
{
    const auto change = decodeRoleChange(context.fields());
    const bool ok = change && changeableAccount(context, change.value->login)
        && context.accounts().setTeacherTitle(change.value->login, change.value->title,
            change.value->title == ManagerTitle ? Role::Manager : Role::Marker);
    context.reply(
        QStringLiteral("SaveTeacher&") + (ok ? QStringLiteral("success") : QStringLiteral("failure")));
}

// A deleted account's connections end at once, so nothing more it sends is
// stored, and the papers it held go back to the pool without a grace.
void disconnectDeleted(RequestContext &context, const QStringList &names)
{
    for (const QString &name : names) {
        context.online().forceOff(name);
        if (!context.marking().releaseHolds(name))
            qCWarning(lcServer) << "giving back the papers held by" << name
                                << "failed:" << context.marking().lastError();
    }
}

void deleteTeacher(RequestContext &context)
{
    const auto login = decodeAccountDelete(context.fields());
    const bool ok
        = login && changeableAccount(context, *login.value) && context.accounts().deleteAccount(*login.value);
    if (ok)
        disconnectDeleted(context, {*login.value});
    // "succes" is the word the client looks for.
    context.reply(
        QStringLiteral("deleteTeacher&") + (ok ? QStringLiteral("succes") : QStringLiteral("failure")));
}

void batchDeleteTeachers(RequestContext &context)
{
    const auto names = context.accounts().accountNamesWithRole(Role::Marker);
    const auto removed = names ? context.accounts().deleteAccountsWithRole(Role::Marker) : std::nullopt;
    if (removed) {
        qCInfo(lcServer) << context.session().user << "deleted" << *removed << "marker accounts";
        disconnectDeleted(context, *names);
    }
    context.reply(QStringLiteral("batchDeleteTeacher&")
        + (removed ? QStringLiteral("succes") : QStringLiteral("failure")));
}

void replyPwSetting(RequestContext &context, bool ok)
{
    context.reply(
        QStringLiteral("PwSetting&") + (ok ? QStringLiteral("success") : QStringLiteral("failure")));
}

void setTeacherPasswords(RequestContext &context)
{
    AccountStore &storage = context.accounts();
    const auto decoded = decodePasswordRequest(context.fields());
    if (!decoded) {
        replyPwSetting(context, false);
        return;
    }
    const PasswordRequest &request = *decoded.value;
    QHash<QString, QString> &randomPasswords = context.session().randomPasswords;
    if (request.kind == PasswordRequest::Kind::Reset) {
        const auto account = changeableAccount(context, request.login);
        const auto hash = context.settings().setting(QStringLiteral("default_password_hash"));
        const bool ok = account && account->role == Role::Marker && hash
            && storage.setPasswordHash(account->name, *hash);
        if (ok)
            randomPasswords.remove(account->name);
        replyPwSetting(context, ok);
        return;
    }
    const auto markers = storage.accountNamesWithRole(Role::Marker);
    if (!markers) {
        replyPwSetting(context, false);
        return;
    }
    QList<QPair<QString, QString>> hashes;
    if (request.kind == PasswordRequest::Kind::Custom) {
        if (!Accounts::isUsablePassword(request.password)) {
            replyPwSetting(context, false);
            return;
        }
        // One hash for all: they share the password anyway.
        const QString hash = hashPassword(request.password);
        for (const QString &name : *markers)
            hashes.append({name, hash});
        const bool ok = storage.setPasswordHashes(hashes);
        if (ok) {
            for (const QString &name : *markers)
                randomPasswords.remove(name);
        }
        replyPwSetting(context, ok);
        return;
    }
    QHash<QString, QString> passwords;
    for (const QString &name : *markers) {
        const QString password = generatePassword(RandomPasswordLength);
        passwords.insert(name, password);
        hashes.append({name, hashPassword(password, RandomPasswordIterations)});
    }
    const bool ok = storage.setPasswordHashes(hashes);
    if (ok)
        randomPasswords.insert(passwords);
    qCInfo(lcServer) << context.session().user << "gave" << (ok ? hashes.size() : 0)
                     << "accounts random passwords";
    replyPwSetting(context, ok);
}

std::optional<QByteArray> teacherWorkbook(RequestContext &context, const QString &grade)
{
    AccountStore &storage = context.accounts();
    const auto total = storage.teacherCount(QString());
    if (!total)
        return std::nullopt;
    const auto teachers = storage.teachers(QString(), 0, *total);
    if (!teachers)
        return std::nullopt;
    const QHash<QString, QString> &randomPasswords = context.session().randomPasswords;
    workbook::XlsWorkbook book;
    workbook::XlsWorksheet *sheet = book.addSheet(QStringLiteral("用户"));
    const QStringList headers = {QStringLiteral("登录名"), QStringLiteral("姓名"), QStringLiteral("角色"),
        QStringLiteral("科目"), QStringLiteral("学校"), QStringLiteral("年级"), QStringLiteral("密码")};
    for (int c = 0; c < headers.size(); ++c)
        sheet->setCellText(1, c + 1, headers.at(c));
    int row = 2;
    for (const TeacherRecord &t : *teachers) {
        if (!grade.isEmpty() && t.grade != grade)
            continue;
        const QStringList values = {
            t.name, t.fullName, t.title, t.subject, t.school, t.grade, randomPasswords.value(t.name)};
        for (int c = 0; c < values.size(); ++c)
            sheet->setCellText(row, c + 1, values.at(c));
        ++row;
    }
    workbook::CellFormat bold;
    bold.bold = true;
    sheet->format(1, 1, 1, headers.size(), bold);
    // Fixed widths: fitting measures fonts, which a server without a
    // graphical application cannot do.
    const double widths[] = {16, 12, 10, 10, 24, 10, 14};
    for (int c = 0; c < headers.size(); ++c)
        sheet->setColumnWidth(c + 1, widths[c]);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("accounts.xls"));
    if (!dir.isValid() || !book.SaveAs(path)) {
        qCWarning(lcServer) << "writing the account workbook failed:" << book.errorString();
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

void downloadTeachers(RequestContext &context)
{
    const auto grade = decodeAccountFilter(context.fields());
    const auto bytes = grade ? teacherWorkbook(context, *grade.value) : std::nullopt;
    if (!bytes) {
        context.reply(QStringLiteral("downTeacherXls&failure"));
        return;
    }
    context.replyBytes(QByteArrayLiteral("downTeacherXlsSuccess") + *bytes);
}

} // namespace

void registerTeacherHandlers(HandlerTable &table)
{
    const QString setting = QStringLiteral("setting");
    const QString refused = QStringLiteral("setting&refused");
    const auto page = [](Move move) { return [move](RequestContext &c) { sendPage(c, move); }; };
    table.add(
        setting, QStringLiteral("GetTeacherList"), Access::Manager,
        [](RequestContext &c) {
            c.session().cursor(PagedList::Accounts).search.clear();
            sendPage(c, Move::First);
        },
        refused);
    table.add(setting, QStringLiteral("GetTeacherListPre"), Access::Manager, page(Move::Previous), refused);
    table.add(setting, QStringLiteral("GetTeacherListNext"), Access::Manager, page(Move::Next), refused);
    table.add(setting, QStringLiteral("GetTeacherListLast"), Access::Manager, page(Move::Last), refused);
    table.add(
        setting, QStringLiteral("GetTeacherListSearch"), Access::Manager,
        [](RequestContext &c) {
            const auto search = decodeAccountFilter(c.fields());
            if (!search) {
                c.reply(QStringLiteral("GetTeacherList&failure"));
                return;
            }
            c.session().cursor(PagedList::Accounts).search = *search.value;
            sendPage(c, Move::First);
        },
        refused);
    table.add(setting, QStringLiteral("InsertOneTeacher"), Access::Manager, insertTeacher, refused);
    table.add(setting, QStringLiteral("SaveTeacher"), Access::Manager, saveTeacher, refused);
    table.add(setting, QStringLiteral("deleteTeacher"), Access::Manager, deleteTeacher, refused);
    table.add(setting, QStringLiteral("batchDeleteTeacher"), Access::Manager, batchDeleteTeachers, refused);
    table.add(setting, QStringLiteral("SetTeacher"), Access::Manager, setTeacherPasswords, refused);
    table.add(setting, QStringLiteral("downTeacherXls"), Access::Manager, downloadTeachers, refused);
}

} // namespace moheng::server
