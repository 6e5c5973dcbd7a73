#pragma once
// The server's web pages: the web login that names the marking server to use
// ("/yj?op=PcloginCheck") and the sheet-image page ("/img").

#include <QString>

namespace moheng::server {

class Accounts;
class HttpServer;
struct HttpRequest;
struct HttpResponse;

struct WebContext
{
    Accounts &accounts;
    // Given to a user whose password is right as the marking server's name.
    QString publicHost;
};

void registerWebRoutes(HttpServer &server, WebContext context);

// Exposed for tests that check the answers without a socket.
HttpResponse webLogin(WebContext &context, const HttpRequest &request);
HttpResponse imagePage(const HttpRequest &request);

} // namespace moheng::server
