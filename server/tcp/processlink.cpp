/*
 * Carries this process's part of the online registry to the other server processes through a
 * database connection of its own. Logins, activity changes and closes become rows of the shared
 * online list, and messages and forced log-offs go out as encoded notices on the channel. start
 * subscribes to the channel, loads the users with queued messages, sweeps once and starts the
 * timer, and only then hands the link to the registry as its Share. received handles the other
 * processes' notices, and m_waiting ties the shared message queue to takeMessages.
 */
#include "server/tcp/processlink.h"

#include "server/protocol/processnotice.h"
#include "server/serverlog.h"
#include "server/storage/markingstore.h"
#include "server/storage/sqlitestorage.h"
#include "server/tcp/clientconnection.h"

#include <QDateTime>
#include <QSqlError>

namespace moheng::server {

namespace {

// Flattens a session into the columns of the shared online list; the login time travels as
// milliseconds since the epoch and the activity as its integer value, which entriesElsewhere reads
// back.
OnlineRow rowOf(quint64 connectionId, const Session &session)
{
    OnlineRow row;
    row.connection = connectionId;
    row.account = session.user;
    row.role = session.role;
    row.address = session.address;
    row.loginTime = session.loginTime.toMSecsSinceEpoch();
    row.activity = int(session.activity);
    row.project = session.activityProject;
    row.subject = session.activitySubject;
    return row;
}

} // namespace

// Only stores its parts and wires the timer; nothing is read or subscribed until start.
// m_graceSeconds is how long a gone process's held papers wait in sweep.
ProcessLink::ProcessLink(std::unique_ptr<SqliteStorage> link, ProcessStore &main, MarkingStore &marking,
    OnlineRegistry &online, int graceSeconds, int sweepMs, QObject *parent)
    : QObject(parent), m_link(std::move(link)), m_main(main), m_marking(marking), m_online(online),
      m_graceSeconds(graceSeconds)
{
    m_sweep.setInterval(sweepMs);
    connect(&m_sweep, &QTimer::timeout, this, &ProcessLink::sweep);
}

// The registry goes first (MarkingServer declares it after the link), and
// tells the link of every connection that closes until then.
ProcessLink::~ProcessLink() = default;

bool ProcessLink::start(QString *error)
{
    QSqlDriver *driver = m_link->driver();
    // Without a driver, or when the subscription fails, start returns false before setShare, so
    // the registry is given no Share.
    if (!driver || !driver->subscribeToNotification(QString::fromLatin1(ProcessStore::Channel))) {
        if (error)
            *error = QStringLiteral("cannot listen on the channel %1: %2")
                         .arg(QString::fromLatin1(ProcessStore::Channel),
                             driver ? driver->lastError().text() : QString());
        return false;
    }
    // Notices arrive through the driver's signal; received filters them by channel and by sending
    // process.
    connect(driver, &QSqlDriver::notification, this, &ProcessLink::received);
    // Messages queued before this process started wait for their users.
    if (const auto users = m_link->accountsWithMessages())
        m_waiting = QSet<QString>(users->cbegin(), users->cend());
    else
        warn("reading the waiting messages");
    // One sweep at once, so processes that went away before this one started are handled before
    // the first timer tick.
    sweep();
    m_sweep.start();
    // Set last: from here on the registry sends its logins, closes and messages through this link.
    m_online.setShare(this);
    return true;
}

ProcessStore &ProcessLink::shared()
{
    return *m_link;
}

void ProcessLink::warn(const char *what)
{
    // Every failure of the shared tables only logs, with the link connection's last error; callers
    // go on with what they have here.
    qCWarning(lcServer) << what << "shared with the other processes failed:" << m_link->lastError();
}

void ProcessLink::sweep()
{
    const auto gone = m_link->goneProcesses();
    if (!gone) {
        warn("looking for server processes that are gone,");
        return;
    }
    for (const quint32 token : *gone) {
        // Its markers may come back here (or to another process) within the
        // grace and find their papers; after it the papers go back to the pool.
        if (!m_main.holdsOfProcessWait(token, m_graceSeconds)) {
            qCWarning(lcServer) << "setting aside the papers of the gone process" << token
                                << "failed:" << m_main.lastError();
            // When setting the papers aside fails, the process's rows are not forgotten and no
            // info line is logged.
            continue;
        }
        // A failed forget only logs; the papers are already set aside for the grace period.
        if (!m_link->forgetProcess(token))
            warn("removing a gone process from the online list");
        qCInfo(lcServer) << "server process" << token << "is gone: its papers wait" << m_graceSeconds
                         << "seconds for their markers";
    }
}

void ProcessLink::connectionOnline(quint64 connectionId, const Session &session)
{
    if (!m_link->putOnline(rowOf(connectionId, session)))
        warn("adding a login to the online list");
}

void ProcessLink::activityChanged(quint64 connectionId, const Session &session)
{
    // Only the activity and its group are rewritten; the other columns stay as putOnline wrote
    // them.
    if (!m_link->setOnlineActivity(
            connectionId, int(session.activity), session.activityProject, session.activitySubject))
        warn("changing the online list");
}

void ProcessLink::connectionGone(quint64 connectionId)
{
    if (!m_link->removeOnline(connectionId))
        warn("removing a connection from the online list");
}

QList<OnlineRegistry::Entry> ProcessLink::entriesElsewhere()
{
    const auto rows = m_link->onlineElsewhere();
    if (!rows) {
        warn("reading the online list");
        // On failure the caller gets no connections elsewhere.
        return {};
    }
    QList<OnlineRegistry::Entry> entries;
    for (const OnlineRow &row : *rows) {
        OnlineRegistry::Entry entry;
        entry.connectionId = row.connection;
        entry.session.user = row.account;
        entry.session.role = row.role;
        entry.session.address = row.address;
        // Read back as UTC, as the Session's login time is kept.
        entry.session.loginTime = QDateTime::fromMSecsSinceEpoch(row.loginTime, Qt::UTC);
        // A stored activity out of range is clamped into 0..2: 5 reads as Reviewing, -1 as Idle.
        entry.session.activity = MarkingActivity(qBound(0, row.activity, 2));
        entry.session.activityProject = row.project;
        entry.session.activitySubject = row.subject;
        entries.append(entry);
    }
    return entries;
}

void ProcessLink::sendMessage(const QString &user, const QList<QByteArray> &frames, int reachedHere)
{
    ProcessNotice notice;
    notice.kind = ProcessNotice::Kind::Message;
    notice.process = processToken();
    notice.user = user;
    notice.frames = frames;
    // Reached nowhere here: it waits in the shared queue until a process
    // delivers it to a connection not in review, or hands it out before the
    // user's next paper, wherever he asks for it.
    if (reachedHere == 0) {
        // The shared queue keeps at most MaxQueuedMessageFrames per user, as the local one does;
        // on success it yields ids for the queued frames.
        const auto ids = m_link->queueMessage(user, frames, OnlineRegistry::MaxQueuedMessageFrames);
        if (!ids) {
            warn("queueing a message");
            // When the shared queue cannot take it, the frames wait in this process's own queue
            // instead, and the notice carries no ids.
            m_online.queueMessage(user, frames);
        } else {
            // The ids let whichever process delivers the message drop exactly these rows (see
            // received).
            notice.queued = *ids;
            // Marked waiting here as well, so the user's next paper on this process looks into the
            // shared queue.
            m_waiting.insert(user);
        }
    }
    // Sent whatever reachedHere is, so the user's connections elsewhere that are not in review get
    // the frames too.
    if (!m_link->notifyProcesses(encodeProcessNotice(notice)))
        warn("sending a message");
}

int ProcessLink::forceOffElsewhere(const QString &user)
{
    // Counted from the shared list before the notice goes out: what the other processes had, not
    // what they closed.
    int connections = 0;
    for (const OnlineRegistry::Entry &entry : entriesElsewhere())
        connections += entry.session.user == user ? 1 : 0;
    ProcessNotice notice;
    notice.kind = ProcessNotice::Kind::ForceOff;
    notice.process = processToken();
    notice.user = user;
    if (!m_link->notifyProcesses(encodeProcessNotice(notice)))
        warn("forcing a user off");
    return connections;
}

QList<QByteArray> ProcessLink::takeMessages(const QString &user)
{
    // A user not marked waiting costs no query; remove also clears the mark before the read.
    if (!m_waiting.remove(user))
        return {};
    const auto frames = m_link->takeMessages(user);
    if (!frames) {
        warn("taking the waiting messages");
        // On failure the mark is put back, so the next paper tries the queue again.
        m_waiting.insert(user);
        return {};
    }
    return *frames;
}

void ProcessLink::received(const QString &name, QSqlDriver::NotificationSource, const QVariant &payload)
{
    if (name != QLatin1String(ProcessStore::Channel))
        return;
    const auto notice = decodeProcessNotice(payload.toString());
    if (!notice) {
        qCWarning(lcServer) << "a notice on" << name << "that is not a server's was ignored";
        return;
    }
    // A notice this process sent itself is ignored.
    if (notice->process == processToken())
        return;
    if (notice->kind == ProcessNotice::Kind::ForceOff) {
        // The connections are listed into a copy before any close, so the closes cannot change the
        // list being walked.
        const QList<ClientConnection *> connections = m_online.connectionsOf(notice->user);
        for (ClientConnection *connection : connections)
            connection->close();
        // A paper handed out here after the sending process gave his back.
        if (!connections.isEmpty() && !m_marking.releaseHolds(notice->user))
            qCWarning(lcServer) << "giving back the papers held by" << notice->user
                                << "failed:" << m_marking.lastError();
        qCInfo(lcServer) << notice->user << "was forced off by another server process:" << connections.size()
                         << "connections";
        return;
    }
    // Any other notice is a message, delivered only to the user's connections here that are not in
    // review.
    const int reached = m_online.deliverHere(notice->user, notice->frames);
    // No ids: the sender reached a connection or kept the frames in its own queue, so nothing
    // shared is left to clear.
    if (notice->queued.isEmpty())
        return;
    if (reached > 0) {
        // Delivered here, so the shared rows are dropped and no process hands them out again
        // before a paper.
        if (!m_link->dropMessages(notice->queued))
            warn("removing a delivered message");
    } else {
        // Not reached here: the user is marked waiting, so his next paper on this process takes
        // the rows from the shared queue.
        m_waiting.insert(notice->user);
    }
}

} // namespace moheng::server
