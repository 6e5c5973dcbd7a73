/*
 * Wires the web routes into the HTTP server. POST /yj runs the web login through the login service
 * and answers later with a JSON object, and GET /img returns a fixed page. GET /score is added
 * only when the context carries sessions, config and results. When the password is accepted and a
 * session store exists, the login callback looks up the account's school and opens a web session
 * holding it, so the score lookup can narrow rows to that school.
 */
#include "server/http/webroutes.h"

#include "server/accounts/loginservice.h"
#include "server/http/httpserver.h"
#include "server/http/webscores.h"
#include "server/http/websessions.h"
#include "server/serverlog.h"
#include "server/storage/accountstore.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace moheng::server {

namespace {

// Serializes the object as compact JSON with the JSON content type; the status is left at
// HttpResponse's default.
HttpResponse json(const QJsonObject &object)
{
    HttpResponse response;
    response.contentType = "application/json; charset=utf-8";
    response.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return response;
}

// The account's school as the account list has it (empty when none).
QString schoolOf(AccountStore &accounts, const QString &user)
{
    // A failed query gives no school. Otherwise the answer is searched for an exact name match,
    // and a teacher whose name differs from user is skipped.
    const auto found = accounts.teachers(user, 0, 1000);
    if (!found)
        return {};
    for (const TeacherRecord &teacher : *found) {
        if (teacher.name == user)
            return teacher.school;
    }
    return {};
}

} // namespace

void webLogin(WebContext &context, const HttpRequest &request, const QString &peerAddress,
    std::function<void(const HttpResponse &)> respond)
{
    const auto query = decodeForm(request.query);
    // Any op other than PcloginCheck gets 404 before the body is read.
    if (formValue(query, QStringLiteral("op")) != QLatin1String("PcloginCheck")) {
        respond(HttpResponse::text(404, QStringLiteral("Not Found")));
        return;
    }
    // The form is UTF-8, percent-encoded; "+" is a space as in any form.
    const auto form = decodeForm(request.body);
    const QString user = formValue(form, QStringLiteral("userName")).trimmed();
    const QString password = formValue(form, QStringLiteral("userPw"));
    // Copied out of context because the callback below captures values, not context, and it runs
    // once the password check answers, which can be after webLogin has returned.
    const QString publicHost = context.publicHost;
    WebSessions *sessions = context.sessions;
    AccountStore *accounts = context.accounts;
    context.logins.check(user, password, peerAddress,
        [respond = std::move(respond), publicHost, peerAddress, sessions, accounts](
            const std::optional<Account> &account) {
            if (account)
                qCInfo(lcServer) << account->name << "logged in on the web from" << peerAddress;
            // A wrong password gets the same JSON shape with an empty user_yuming; only an
            // accepted one names publicHost.
            HttpResponse response = json({{QStringLiteral("user_yuming"), account ? publicHost : QString()}});
            // The answer stays what the login page reads; the session rides
            // in a cookie beside it.
            if (account && sessions) {
                // The school is fixed into the session at login; without an account store it stays
                // empty, and the score lookup then refuses teachers below manager.
                const QString school = accounts ? schoolOf(*accounts, account->name) : QString();
                response.extraHeaders.append(qMakePair(QByteArray("Set-Cookie"),
                    sessions->open(WebSession{account->name, account->role, school, {}})));
            }
            respond(response);
        });
}

HttpResponse imagePage(const HttpRequest &)
{
    HttpResponse response;
    response.contentType = "text/html; charset=utf-8";
    response.body = QStringLiteral("<!DOCTYPE html>\n"
                                   "<html lang=\"zh-CN\">\n"
                                   "<head><meta charset=\"utf-8\"><title>试卷图像查询</title></head>\n"
                                   "<body>\n"
                                   "<h1>试卷图像查询</h1>\n"
                                   "<p>在此按考号查询答题卡图像。</p>\n"
                                   "</body>\n"
                                   "</html>\n")
                        .toUtf8();
    return response;
}

void registerWebRoutes(HttpServer &server, WebContext context)
{
    // The login is an async route because the password check answers through a callback. The
    // context is captured by copy, so the objects its pointers and reference name must outlive the
    // routes.
    server.addAsyncRoute("POST", "/yj",
        [context](
            const HttpRequest &request, const QString &peerAddress, HttpServer::Respond respond) mutable {
            webLogin(context, request, peerAddress, std::move(respond));
        });
    server.addRoute("GET", "/img", imagePage);
    // Without any one of the three, /score is not registered at all.
    if (context.sessions && context.config && context.results) {
        ScoreLookupContext lookup{*context.config, *context.sessions, *context.results};
        server.addRoute("GET", "/score",
            [lookup](const HttpRequest &request) mutable { return scoreLookupPage(lookup, request); });
    }
}

} // namespace moheng::server
