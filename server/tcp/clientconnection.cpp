#include "server/tcp/clientconnection.h"

#include "core/gbk.h"
#include "core/request.h"
#include "core/splitfields.h"
#include "server/handlers/handlertable.h"
#include "server/serverlog.h"
#include "server/storage/accountstore.h"
#include "server/tcp/commitbatch.h"
#include "server/tcp/onlineregistry.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <utility>

namespace moheng::server {

namespace {

quint64 nextConnectionId()
{
    static quint64 counter = 0;
    return ++counter;
}

bool allowed(Access access, const Session &session)
{
    switch (access) {
    case Access::Anyone:
        return true;
    case Access::LoggedIn:
        return session.loggedIn();
    case Access::Manager:
        return session.loggedIn() && session.role != Role::Marker;
    case Access::Administrator:
        return session.loggedIn() && session.role == Role::Administrator;
    }
    return false;
}

QString addressText(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address.toString();
}

} // namespace

ClientConnection::ClientConnection(QTcpSocket *socket, ServerServices &services, const HandlerTable &handlers,
                                   QObject *parent)
    : QObject(parent), m_socket(socket), m_services(services), m_handlers(handlers), m_id(nextConnectionId()),
      m_peerAddress(addressText(socket->peerAddress()))
{
    m_socket->setParent(this);
    m_session.address = m_peerAddress;
    connect(m_socket, &QTcpSocket::readyRead, this, &ClientConnection::readInput);
    connect(m_socket, &QTcpSocket::disconnected, this, &ClientConnection::onDisconnected);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error != QAbstractSocket::RemoteHostClosedError)
            qCInfo(lcServer) << "connection" << m_id << "error:" << m_socket->errorString();
        onDisconnected();
    });
    // Bytes may already be waiting when the listener hands the socket over.
    if (m_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &ClientConnection::readInput, Qt::QueuedConnection);
}

ClientConnection::~ClientConnection()
{
    m_services.online.remove(this);
}

QString ClientConnection::notLoggedInReply()
{
    return QStringLiteral("请先登录后再操作");
}

void ClientConnection::sendFrame(const QByteArray &payload)
{
    if (m_finished || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    if (m_services.commits && m_services.commits->isOpen()) {
        if (m_heldReplies.isEmpty())
            m_services.commits->hold(this);
        m_heldReplies += encodeFrame(payload);
        return;
    }
    m_socket->write(encodeFrame(payload));
}

void ClientConnection::releaseHeldReplies(bool committed)
{
    const QByteArray replies = std::exchange(m_heldReplies, {});
    if (m_finished)
        return;
    if (!committed) {
        qCWarning(lcServer) << "connection" << m_id << "dropped: what it was to be answered is not stored";
        m_socket->abort();
        onDisconnected();
        return;
    }
    m_socket->write(replies);
    if (m_closeAfterReplies) {
        m_closeAfterReplies = false;
        m_socket->disconnectFromHost();
        if (m_socket->state() == QAbstractSocket::UnconnectedState)
            onDisconnected();
    }
}

void ClientConnection::sendText(const QString &text)
{
    sendFrame(toGbk(text));
}

void ClientConnection::expectBlock(BlockHandler handler)
{
    m_blockHandler = std::move(handler);
    m_blockEntry = m_running;
}

bool ClientConnection::mayRun(Access access)
{
    if (access == Access::Manager || access == Access::Administrator) {
        if (!m_session.loggedIn())
            return false;
        const std::optional<Account> account = m_services.accounts.findAccount(m_session.user);
        if (!account) {
            qCWarning(lcServer) << "connection" << m_id << "closed: the account" << m_session.user
                                << "is gone or cannot be read";
            close();
            return false;
        }
        m_session.role = account->role;
    }
    return allowed(access, m_session);
}

void ClientConnection::close()
{
    if (m_closing)
        return;
    m_closing = true;
    m_blockHandler = {};
    m_session.announcedSave.reset();
    m_blockEntry = nullptr;
    if (!m_heldReplies.isEmpty()) {
        // The last replies wait for the commit; the close follows them.
        m_closeAfterReplies = true;
        return;
    }
    // disconnectFromHost sends what is queued first; disconnected follows.
    m_socket->disconnectFromHost();
    if (m_socket->state() == QAbstractSocket::UnconnectedState)
        onDisconnected();
}

void ClientConnection::onDisconnected()
{
    if (m_finished)
        return;
    m_finished = true;
    m_closing = true;
    m_services.online.remove(this);
    if (m_session.loggedIn())
        qCInfo(lcServer) << "connection" << m_id << "of" << m_session.user << "closed";
    emit closed();
    deleteLater();
}

void ClientConnection::readInput()
{
    if (m_closing)
        return;
    if (m_services.commits)
        m_services.commits->enter();
    m_input.append(m_socket->readAll());
    while (!m_closing) {
        const QByteArrayView pending = QByteArrayView(m_input).sliced(m_consumed);
        const DecodeResult result = decodeRequest(pending, expectingBlock(), m_limits);
        if (result.status == DecodeResult::Status::Incomplete)
            break;
        if (result.status == DecodeResult::Status::Error) {
            qCWarning(lcServer) << "connection" << m_id << "from" << m_peerAddress << "closed:" << result.error;
            close();
            return;
        }
        m_consumed += result.size;
        handleRequest(result.request);
    }
    // Keep the buffer from growing with consumed bytes; most of the time
    // everything is consumed and it simply empties.
    if (m_consumed == m_input.size()) {
        m_input.clear();
        m_consumed = 0;
    } else if (m_consumed > 64 * 1024 && m_consumed > m_input.size() / 2) {
        m_input.remove(0, m_consumed);
        m_consumed = 0;
    }
}

void ClientConnection::handleRequest(const DecodedRequest &request)
{
    if (request.kind == DecodedRequest::Kind::Block) {
        handleBlock(request);
        return;
    }
    // A line where a block was expected: the client gave up the save.
    m_blockHandler = {};
    m_session.announcedSave.reset();
    m_blockEntry = nullptr;
    handleLine(request.text);
}

void ClientConnection::handleBlock(const DecodedRequest &request)
{
    BlockHandler handler = std::move(m_blockHandler);
    m_blockHandler = {};
    const AnnouncedSave announced = m_session.announcedSave.value_or(AnnouncedSave{});
    m_session.announcedSave.reset();
    const HandlerEntry *entry = std::exchange(m_blockEntry, nullptr);
    if (!handler || !m_session.loggedIn())
        return;
    if (entry && !mayRun(entry->access)) {
        if (!m_closing)
            sendText(entry->refusal);
        return;
    }
    const QString command = fromGbk(request.text);
    RequestContext context(m_services, *this, SplitFields(command, QLatin1Char('&')));
    handler(context, ReceivedBlock{command, request.body, announced});
}

void ClientConnection::handleLine(const QByteArray &line)
{
    const QString text = fromGbk(line);
    if (text.isEmpty())
        return;
    const QStringList fields = SplitFields(text, QLatin1Char('&'));
    const HandlerEntry *entry = m_handlers.find(fields);
    const bool open = entry && entry->access == Access::Anyone;
    if (!m_session.loggedIn() && !open) {
        sendText(notLoggedInReply());
        return;
    }
    if (!entry) {
        // Only the command words are logged: other fields may hold passwords.
        qCInfo(lcServer) << "connection" << m_id << "sent an unknown request" << fields.value(0).left(40)
                         << fields.value(1).left(40);
        return;
    }
    if (!mayRun(entry->access)) {
        if (m_closing)
            return;
        qCInfo(lcServer) << m_session.user << "may not run" << fields.value(0) << fields.value(1);
        sendText(entry->refusal);
        return;
    }
    RequestContext context(m_services, *this, fields);
    m_running = entry;
    entry->handle(context);
    m_running = nullptr;
}

Session &RequestContext::session()
{
    return m_connection.session();
}

void RequestContext::reply(const QString &text)
{
    m_connection.sendText(text);
}

void RequestContext::replyBytes(const QByteArray &payload)
{
    m_connection.sendFrame(payload);
}

void RequestContext::expectBlock(const QString &word, BlockHandler handler)
{
    static const QString suffix = QStringLiteral("_login_success");
    AnnouncedSave save;
    save.word = word.endsWith(suffix) ? word.chopped(suffix.size()) : word;
    m_connection.session().announcedSave = save;
    m_connection.expectBlock(std::move(handler));
    m_connection.sendText(word);
}

void RequestContext::expectBlock(const AnnouncedSave &save, BlockHandler handler)
{
    m_connection.session().announcedSave = save;
    m_connection.expectBlock(std::move(handler));
    m_connection.sendText(save.word + QStringLiteral("_login_success"));
}

} // namespace moheng::server
