#pragma once
// The server's web pages: the web login that names the marking server to use
// ("/yj?op=PcloginCheck") and opens a web session, the sheet-image page
// ("/img") and the score lookup ("/score", http/webscores.h).

#include <QString>

#include <functional>

namespace moheng::server {

class AccountStore;
class LoginService;
class HttpServer;
class ScoreResults;
class ServerConfigStore;
class WebSessions;
struct HttpRequest;
struct HttpResponse;

struct WebContext
{
    // Checks passwords off the event thread, with the login throttle.
    LoginService &logins;
    // Given to a user whose password is right as the marking server's name.
    QString publicHost;
    // The web sessions and the score lookup; without them the login opens
    // no session and there is no "/score".
    WebSessions *sessions = nullptr;
    AccountStore *accounts = nullptr;
    ServerConfigStore *config = nullptr;
    const ScoreResults *results = nullptr;
};

void registerWebRoutes(HttpServer &server, WebContext context);

// Exposed for tests that check the answers without a socket. The login
// answers through respond once the password has been checked.
void webLogin(WebContext &context, const HttpRequest &request, const QString &peerAddress,
    std::function<void(const HttpResponse &)> respond);
HttpResponse imagePage(const HttpRequest &request);

} // namespace moheng::server
