#include "server/http/webroutes.h"

#include "server/accounts/loginservice.h"
#include "server/http/httpserver.h"
#include "server/serverlog.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace moheng::server {

namespace {

HttpResponse json(const QJsonObject &object)
{
    HttpResponse response;
    response.contentType = "application/json; charset=utf-8";
    response.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return response;
}

} // namespace

void webLogin(WebContext &context, const HttpRequest &request, const QString &peerAddress,
    std::function<void(const HttpResponse &)> respond)
{
    const auto query = decodeForm(request.query);
    if (formValue(query, QStringLiteral("op")) != QLatin1String("PcloginCheck")) {
        respond(HttpResponse::text(404, QStringLiteral("Not Found")));
        return;
    }
    // The form is UTF-8, percent-encoded; "+" is a space as in any form.
    const auto form = decodeForm(request.body);
    const QString user = formValue(form, QStringLiteral("userName")).trimmed();
    const QString password = formValue(form, QStringLiteral("userPw"));
    const QString publicHost = context.publicHost;
    context.logins.check(user, password, peerAddress,
        [respond = std::move(respond), publicHost, peerAddress](const std::optional<Account> &account) {
            if (account)
                qCInfo(lcServer) << account->name << "logged in on the web from" << peerAddress;
            respond(json({{QStringLiteral("user_yuming"), account ? publicHost : QString()}}));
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
    server.addAsyncRoute("POST", "/yj",
        [context](
            const HttpRequest &request, const QString &peerAddress, HttpServer::Respond respond) mutable {
            webLogin(context, request, peerAddress, std::move(respond));
        });
    server.addRoute("GET", "/img", imagePage);
}

} // namespace moheng::server
