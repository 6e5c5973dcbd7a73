#include "server/handlers/requestcontext.h"

#include "server/storage/storage.h"

namespace moheng::server {

// The only place that sees the whole store: it is cut into its areas here.
ServerServices::ServerServices(Storage &storage, OnlineRegistry &online, QString publicHost, LoginService *logins)
    : accounts(storage), settings(storage), serverConfig(storage), lists(storage), marking(storage), tasks(storage),
      sheets(storage), rosters(storage), monitoring(storage), scores(storage), online(online), publicHost(std::move(publicHost)),
      logins(logins)
{ }

} // namespace moheng::server
