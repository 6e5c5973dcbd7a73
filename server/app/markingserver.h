#pragma once
// One running server: the store, the accounts, the marking listener with its
// request handlers and the web listener.

#include "server/app/commandline.h"
#include "server/handlers/handlertable.h"
#include "server/tcp/onlineregistry.h"

#include <QObject>
#include <QString>

#include <memory>

namespace moheng::server {

class Accounts;
class CommitBatch;
class HttpServer;
class RegionRecutter;
class ObjectiveRescorer;
class ScoreFileJobs;
class ScoreResults;
class WebSessions;
class LoginService;
class ProcessLink;
class SqliteStorage;
class TcpListener;
struct ServerServices;

class MarkingServer : public QObject
{
    Q_OBJECT

public:
    explicit MarkingServer(StartOptions options, QObject *parent = nullptr);
    ~MarkingServer() override;

    // Opens and migrates the database, applies the password options, loads
    // the demo data when asked, and starts both listeners. A generated admin
    // password is written to notices (once, when the account is created).
    // False with errorString() on any failure.
    bool start(QString *notices = nullptr);
    QString errorString() const { return m_error; }

    quint16 tcpPort() const;
    quint16 httpPort() const;

private:
    bool prepareAccounts(QString *notices);

    StartOptions m_options;
    QString m_error;
    // Declared in the order they are needed; destroyed in reverse, so the
    // connections go before the registry and the store they use.
    std::unique_ptr<SqliteStorage> m_storage;
    std::unique_ptr<ScoreResults> m_scoreResults;
    // The other processes on a PostgreSQL database; none on SQLite. Before
    // the registry, which tells it of the connections that close.
    std::unique_ptr<ProcessLink> m_link;
    OnlineRegistry m_online;
    HandlerTable m_handlers;
    std::unique_ptr<CommitBatch> m_commits;
    std::unique_ptr<RegionRecutter> m_recutter;
    std::unique_ptr<ObjectiveRescorer> m_rescorer;
    std::unique_ptr<ScoreFileJobs> m_scoreJobs;
    std::unique_ptr<ServerServices> m_services;
    std::unique_ptr<Accounts> m_accounts;
    std::unique_ptr<LoginService> m_logins;
    std::unique_ptr<TcpListener> m_tcp;
    std::unique_ptr<WebSessions> m_webSessions;
    std::unique_ptr<HttpServer> m_http;
};

} // namespace moheng::server
