#pragma once
// What a handler sees of the server while it answers one request. The store
// areas are only declared here: a handler file includes the area headers it
// uses (storage/<area>store.h) and none other.

#include "server/tcp/session.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace moheng::server {

class ClientConnection;
class LoginService;
class CommitBatch;
class OnlineRegistry;
class Storage;
class AccountStore;
class SettingsStore;
class ServerConfigStore;
class ListStore;
class MarkingStore;
class TaskStore;
class SheetStore;
class RegionRecutter;
class ObjectiveRescorer;
class ScoreFileJobs;
class ScoreResults;
class RosterStore;
class MonitoringStore;
class ScoreStore;
class SheetAdminStore;

// Shared by every connection of one running server. The store is kept only
// as its areas, so a handler reaches the part of the data its requests are
// about and nothing else.
struct ServerServices
{
    ServerServices(Storage &storage, OnlineRegistry &online, QString publicHost, LoginService *logins = nullptr);

    AccountStore &accounts;
    SettingsStore &settings;
    ServerConfigStore &serverConfig;
    ListStore &lists;
    MarkingStore &marking;
    TaskStore &tasks;
    SheetStore &sheets;
    RosterStore &rosters;
    MonitoringStore &monitoring;
    ScoreStore &scores;
    SheetAdminStore &sheetAdmin;
    OnlineRegistry &online;
    // The host name given to web logins as the marking server to use.
    QString publicHost;
    // How long a paper whose connection closed waits for its marker.
    int holdGraceSeconds = 120;
    // Group commit of the marking port; none: every change commits alone
    // and replies go out at once.
    CommitBatch *commits = nullptr;
    // Password checks off the event thread, with the login throttle.
    LoginService *logins;
    // Cuts the sheets again after a template save, off the event thread.
    RegionRecutter *recutter = nullptr;
    // Re-scores objective answers in slices; none: at once, in the request.
    ObjectiveRescorer *rescorer = nullptr;
    // Generates score files on a worker thread; none: in the request.
    ScoreFileJobs *scoreJobs = nullptr;
    // The scores last computed per project, for the web score lookup.
    ScoreResults *scoreResults = nullptr;
};

// A reply sent after the handler has returned: a login waits for its
// password check on a worker thread and for the throttle's delay. The
// connection reads nothing more until it is sent, so replies stay in the
// order of the requests. A connection closed meanwhile simply gets nothing;
// a deferred reply dropped unanswered sends the refusal, so no client waits
// for ever.
class DeferredReply
{
public:
    explicit DeferredReply(ClientConnection &connection);
    ~DeferredReply();
    DeferredReply(const DeferredReply &) = delete;
    DeferredReply &operator=(const DeferredReply &) = delete;

    // Null once the connection has closed.
    ClientConnection *connection() const;
    void reply(const QString &text);
    void replyBytes(const QByteArray &payload);

private:
    void finish();

    QPointer<QObject> m_guard;
    ClientConnection *m_connection;
    bool m_done = false;
};

// A block request delivered to the handler that asked for it.
struct ReceivedBlock
{
    QString command; // the padded command, spaces removed
    QByteArray body; // as sent (GBK text or binary)
    AnnouncedSave announced; // what the announce said (Session::announcedSave)
};

class RequestContext;
using BlockHandler = std::function<void(RequestContext &context, const ReceivedBlock &block)>;

class RequestContext
{
public:
    RequestContext(ServerServices &services, ClientConnection &connection, QStringList fields)
        : m_services(services), m_connection(connection), m_fields(std::move(fields))
    { }

    // The request's fields; field(i) is empty when the request has fewer.
    const QStringList &fields() const { return m_fields; }
    QString field(int index) const { return m_fields.value(index); }

    // The areas of the store (storage/storage.h).
    AccountStore &accounts() { return m_services.accounts; }
    SettingsStore &settings() { return m_services.settings; }
    ServerConfigStore &serverConfig() { return m_services.serverConfig; }
    ListStore &lists() { return m_services.lists; }
    MarkingStore &marking() { return m_services.marking; }
    TaskStore &tasks() { return m_services.tasks; }
    SheetStore &sheets() { return m_services.sheets; }
    RosterStore &rosters() { return m_services.rosters; }
    MonitoringStore &monitoring() { return m_services.monitoring; }
    ScoreStore &scores() { return m_services.scores; }
    SheetAdminStore &sheetAdmin() { return m_services.sheetAdmin; }
    OnlineRegistry &online() { return m_services.online; }
    const ServerServices &services() const { return m_services; }
    ClientConnection &connection() { return m_connection; }
    Session &session();

    // One reply frame with the text in GBK.
    void reply(const QString &text);
    void replyBytes(const QByteArray &payload);
    // Answers an announce: sends the word (ending in "_login_success") and
    // hands the block request that follows to handler. A request line sent
    // instead cancels the wait and is handled as usual.
    void expectBlock(const QString &word, BlockHandler handler);
    // The same for a save recorded in the session: the word sent is
    // save.word + "_login_success", and the block handler gets save back.
    void expectBlock(const AnnouncedSave &save, BlockHandler handler);
    // The same with the answer given whole: windows that ignore replies of
    // one field are answered save.word + "_login_success&" + detail.
    void expectBlock(const AnnouncedSave &save, const QString &answer, BlockHandler handler);
    // The reply comes later; see DeferredReply. A handler that returns
    // without replying, expecting a block or deferring gets the refusal
    // (ClientConnection::malformedReply) sent for it.
    std::shared_ptr<DeferredReply> deferReply();

private:
    ServerServices &m_services;
    ClientConnection &m_connection;
    QStringList m_fields;
};

} // namespace moheng::server
