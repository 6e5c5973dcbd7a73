/*
 * Brings one marking server up in a fixed order. start opens the store named by the options,
 * prepares the default and admin passwords, loads the demo steps when asked, and sets aside the
 * papers held by earlier connections. On PostgreSQL it also links to the other server processes.
 * It then builds the commit batch, the login service, the recutter, the rescorer and the score
 * jobs, gathers them into the shared ServerServices, and only then opens the marking listener and
 * the web listener. Any failing step stops start with a message in m_error and a false return; the
 * objects built before it stay in their members.
 */
#include "server/app/markingserver.h"

#include "server/accounts/accounts.h"
#include "server/accounts/loginservice.h"
#include "server/demo/demodata.h"
#include "server/exam/objectiverescorer.h"
#include "server/exam/regionrecutter.h"
#include "server/handlers/handlers.h"
#include "server/handlers/requestcontext.h"
#include "server/http/httpserver.h"
#include "server/http/webroutes.h"
#include "server/http/websessions.h"
#include "server/scores/scorefilejobs.h"
#include "server/scores/scoreresults.h"
#include "server/storage/passwordhash.h"
#include "server/storage/sqlitestorage.h"
#include "server/tcp/commitbatch.h"
#include "server/tcp/processlink.h"
#include "server/tcp/tcplistener.h"

#include <QDir>
#include <QFileInfo>

namespace moheng::server {

namespace {
const QString AdminName = QStringLiteral("admin");
}

// Only the store object and the score results exist after construction; the store is opened in
// start, and every other service is built there once it is open.
MarkingServer::MarkingServer(StartOptions options, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_storage(std::make_unique<SqliteStorage>()),
      m_scoreResults(std::make_unique<ScoreResults>())
{
    // The handler table is filled here, before start, so the marking listener that start creates
    // with it finds every handler registered.
    registerAllHandlers(m_handlers);
}

MarkingServer::~MarkingServer() = default;

quint16 MarkingServer::tcpPort() const
{
    // Zero until start has created the marking listener, as when opening the store or preparing
    // the accounts failed first.
    return m_tcp ? m_tcp->port() : 0;
}

quint16 MarkingServer::httpPort() const
{
    return m_http ? m_http->port() : 0;
}

bool MarkingServer::prepareAccounts(QString *notices)
{
    // A default password in the options replaces the stored one on every start. Without one, the
    // factory default is written only when the database has none, so a default changed earlier
    // survives restarts.
    if (m_options.defaultPassword) {
        if (!m_accounts->setDefaultPassword(*m_options.defaultPassword))
            return false;
    } else if (!m_accounts->hasDefaultPassword()
               && !m_accounts->setDefaultPassword(QString::fromLatin1(FactoryDefaultPassword))) {
        return false;
    }
    // An admin password in the options is applied through ensureAccount on every start. Otherwise
    // an existing admin account is left as it is, and only a missing one gets a generated
    // password.
    if (m_options.adminPassword)
        return m_accounts->ensureAccount(AdminName, Role::Administrator, *m_options.adminPassword);
    if (m_storage->findAccount(AdminName))
        return true;
    // No built-in administrator password: a new database gets a random one,
    // shown once to whoever started the server.
    const QString generated = generatePassword();
    if (!m_accounts->ensureAccount(AdminName, Role::Administrator, generated))
        return false;
    // The generated password is reported only through notices; when notices is null it is still
    // set but never shown.
    if (notices)
        *notices += QStringLiteral("moheng-server generated the password of the account admin: %1\n").arg(generated);
    return true;
}

bool MarkingServer::start(QString *notices)
{
    // A SQLite path is made absolute against the current folder, and its folder is created. A
    // PostgreSQL URL passes through unchanged.
    QString location = m_options.databasePath;
    if (!isPostgresUrl(location)) {
        const QFileInfo file(location);
        if (!QDir().mkpath(file.absolutePath())) {
            m_error = QStringLiteral("cannot create the folder %1").arg(file.absolutePath());
            return false;
        }
        location = file.absoluteFilePath();
    }
    if (!m_storage->open(location)) {
        m_error = m_storage->lastError();
        return false;
    }
    // Accounts needs the open store, so it is built only after open succeeds; prepareAccounts and
    // the demo load both use it.
    m_accounts = std::make_unique<Accounts>(*m_storage);
    if (!prepareAccounts(notices)) {
        m_error = QStringLiteral("cannot prepare the accounts: %1").arg(m_storage->lastError());
        return false;
    }
    // The demo steps run after the passwords are prepared, so the demo accounts get the default
    // just set. loadDemoData writes its own message into m_error.
    if (m_options.demo
        && !loadDemoData(*m_storage, *m_accounts,
            DemoOptions{m_options.demoExaminees, {m_options.demoLoadMarkers, m_options.demoLoadPapers, m_options.demoLoadDoublePapers}}, &m_error))
        return false;
    // Holds belong to connections, and there are none yet: the papers wait
    // for their markers to reconnect, as after a dropped line.
    if (!m_storage->allHoldsWait(m_options.holdGraceSeconds)) {
        m_error = QStringLiteral("cannot set the held papers aside: %1").arg(m_storage->lastError());
        return false;
    }

    // Other server processes may share a PostgreSQL database: the online
    // list, messages and forced log-offs reach across them, and the papers
    // of one that dies go back without waiting for a restart.
    if (m_storage->dialect() == SqlDialect::Postgres) {
        // A second storage object gives the link its own connection, apart from the one that the
        // handlers use through m_storage.
        auto link = std::make_unique<SqliteStorage>();
        if (!link->openLink(location)) {
            m_error = QStringLiteral("cannot open the link to the other processes: %1").arg(link->lastError());
            return false;
        }
        m_link = std::make_unique<ProcessLink>(std::move(link), *m_storage, *m_storage, m_online,
            m_options.holdGraceSeconds, m_options.processSweepMs);
        if (!m_link->start(&m_error))
            return false;
    }

    // The login service takes the link's shared state, so it is built after the link. On SQLite
    // m_link stays null and the login service works without shared state.
    m_commits = std::make_unique<CommitBatch>(*m_storage);
    m_logins = std::make_unique<LoginService>(*m_storage, m_options.loginThrottle);
    if (m_link)
        m_logins->setShared(&m_link->shared());
    m_services = std::make_unique<ServerServices>(*m_storage, m_online, m_options.publicHost, m_logins.get());
    m_services->holdGraceSeconds = m_options.holdGraceSeconds;
    m_services->commits = m_commits.get();
    m_recutter = std::make_unique<RegionRecutter>(*m_storage);
    m_services->recutter = m_recutter.get();
    // Cuts a stopped server left unfinished go on once it listens.
    m_recutter->resumePending();
    m_rescorer = std::make_unique<ObjectiveRescorer>(*m_storage);
    m_rescorer->setSliceSheets(m_options.rescoreSliceSheets);
    m_services->rescorer = m_rescorer.get();
    // The rescorer resumes its unfinished work the same way, after its slice size is set and
    // before any listener opens.
    m_rescorer->resumePending();
    // The score file jobs get the resolved location: the absolute SQLite path or the unchanged
    // URL.
    m_scoreJobs = std::make_unique<ScoreFileJobs>(location);
    m_services->scoreJobs = m_scoreJobs.get();
    m_services->scoreResults = m_scoreResults.get();
    // The marking listener is created only after every ServerServices field above is filled, since
    // it is handed the finished services.
    m_tcp = std::make_unique<TcpListener>(*m_services, m_handlers);
    m_tcp->setLimits(m_options.connectionLimits);
    if (!m_tcp->listen(m_options.listenAddress, m_options.tcpPort)) {
        m_error = QStringLiteral("cannot listen on %1 port %2: %3")
                      .arg(m_options.listenAddress.toString())
                      .arg(m_options.tcpPort)
                      .arg(m_tcp->errorString());
        return false;
    }
    // The web listener is set up only after the marking listener listens. If the web port fails,
    // the marking listener stays in m_tcp and start still returns false.
    m_http = std::make_unique<HttpServer>();
    m_http->setLimits(m_options.webLimits);
    m_webSessions = std::make_unique<WebSessions>();
    registerWebRoutes(*m_http,
        WebContext{*m_logins, m_options.publicHost, m_webSessions.get(), m_storage.get(), m_storage.get(),
            m_scoreResults.get()});
    if (!m_http->listen(m_options.listenAddress, m_options.httpPort)) {
        m_error = QStringLiteral("cannot listen on %1 web port %2: %3")
                      .arg(m_options.listenAddress.toString())
                      .arg(m_options.httpPort)
                      .arg(m_http->errorString());
        return false;
    }
    return true;
}

} // namespace moheng::server
