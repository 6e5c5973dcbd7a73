// The connection class in process, over real loopback TCP: the block
// request that follows an announce, the online list per connection, and a
// handler table extended the way later request families extend it.
#include "core/ciabuffer.h"
#include "core/gbk.h"
#include "core/request.h"
#include "server/accounts/accounts.h"
#include "server/accounts/loginservice.h"
#include "server/handlers/handlers.h"
#include "server/handlers/handlertable.h"
#include "server/handlers/requestcontext.h"
#include "server/storage/sqlitestorage.h"
#include "server/tcp/clientconnection.h"
#include "server/tcp/onlineregistry.h"
#include "server/tcp/tcplistener.h"

#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

using namespace moheng::server;

namespace {

// A client that collects reply frames while the test spins the event loop.
class AsyncClient
{
public:
    // Frames arrive only while the event loop runs, so every check on frames below waits with
    // QTRY_COMPARE or QTest::qWait.
    explicit AsyncClient(quint16 port)
    {
        // Bytes from readyRead go into the buffer, and its callback decodes each received frame
        // from GBK and appends it, so frames holds the replies in arrival order.
        m_buffer.setOnReceived([this](TCiaBuffer *buffer) { frames << moheng::fromGbk(buffer->ReceiveStr()); });
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
            const QByteArray bytes = socket.readAll();
            m_buffer.Add(bytes.constData(), bytes.size());
        });
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        // The kernel completes the handshake; the server accepts it later in
        // the event loop.
        socket.waitForConnected(5000);
    }
    // flush() pushes the bytes out at once instead of at the next event loop turn, so the chunked
    // send below really spaces its pieces in time.
    void send(const QByteArray &bytes)
    {
        socket.write(bytes);
        socket.flush();
    }
    // Requests are GBK text ended by CRLF; toGbk gives the bytes and the line end is appended as
    // raw bytes.
    void line(const QString &text) { send(moheng::toGbk(text) + "\r\n"); }

    // Public so a test can close the connection itself, gracefully or by abort.
    QTcpSocket socket;
    QStringList frames;

private:
    TCiaBuffer m_buffer;
};

} // namespace

// One server shared by every test function: storage, accounts, handlers and listener are built
// once in initTestCase, and each function opens its own clients against it.
class TestServerConnection : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Members are destroyed in reverse order, so the listener goes before the services and handler
    // table it was given, and those before the registry and storage they reference.
    std::unique_ptr<SqliteStorage> m_storage;
    OnlineRegistry m_online;
    HandlerTable m_handlers;
    std::unique_ptr<LoginService> m_logins;
    std::unique_ptr<ServerServices> m_services;
    std::unique_ptr<TcpListener> m_listener;

    // The listener is bound to port 0, so this is the free port the system chose.
    quint16 port() const { return m_listener->port(); }

private slots:
    void initTestCase()
    {
        m_storage = std::make_unique<SqliteStorage>();
        QVERIFY(m_storage->open(m_dir.filePath("connection.db")));
        Accounts accounts(*m_storage);
        // Two accounts with different roles: admin passes Access::Manager, marker is refused by
        // it.
        QVERIFY(accounts.ensureAccount("admin", Role::Administrator, "adminpw"));
        QVERIFY(accounts.ensureAccount("marker", Role::Marker, "markerpw"));
        registerAllHandlers(m_handlers);
        // A save exchange as the whole-list saves use it: announce, the
        // word ending in "_login_success", then one block request.
        m_handlers.add("saving_probe", QString(), Access::Manager, [](RequestContext &context) {
            // The first argument is the reply sent after the announce; the lambda runs for the
            // next block. For the block command setting&saving_probe with a 13-byte body the reply
            // is saving_probeSuccess&saving_probe&setting&saving_probe&13 followed by the hex,
            // since field(1) here is read from the block's command.
            context.expectBlock(QStringLiteral("saving_probe_login_success"),
                                [](RequestContext &blockContext, const ReceivedBlock &block) {
                                    // The hex body is appended straight after the size with no
                                    // separator, so a test can compare every byte, NUL and CR LF
                                    // included.
                                    blockContext.reply(QStringLiteral("saving_probeSuccess&%1&%2&%3")
                                                           .arg(blockContext.field(1), block.command)
                                                           .arg(block.body.size())
                                                           + QString::fromLatin1(block.body.toHex()));
                                });
        });
        // A save of one project's data: the project is named in the announce
        // only and reaches the block handler through the session.
        m_handlers.add("saving_scoped", QString(), Access::Manager, [](RequestContext &context) {
            // field(2) of the announce saving_scoped&save&2026期末考试 is the project, which the block
            // command itself does not carry.
            context.expectBlock(AnnouncedSave{QStringLiteral("saving_scoped"), context.field(2), QString()},
                                [](RequestContext &blockContext, const ReceivedBlock &block) {
                                    // bool(...) is printed as 0 or 1 and shows whether the session
                                    // still holds the save while its block is handled.
                                    blockContext.reply(QStringLiteral("saving_scopedSuccess&%1&%2&%3")
                                                           .arg(block.announced.word, block.announced.project)
                                                           .arg(bool(blockContext.session().announcedSave)));
                                });
        });
        m_logins = std::make_unique<LoginService>(*m_storage);
        // The address string and login service are handed in here; the registry is the same
        // m_online the tests read.
        m_services.reset(new ServerServices{*m_storage, m_online, QStringLiteral("127.0.0.1"), m_logins.get()});
        m_listener = std::make_unique<TcpListener>(*m_services, m_handlers);
        // LocalHost with port 0 keeps the test off fixed ports.
        QVERIFY(m_listener->listen(QHostAddress::LocalHost, 0));
    }

    void cleanupTestCase()
    {
        // Destroying the listener ends every connection still open; after that no entry may be
        // left in the registry.
        m_listener.reset();
        QCOMPARE(m_online.entries().size(), 0);
    }

    void blockFollowsTheAnnounce()
    {
        // An admin login is answered with loginsuccess&1.
        AsyncClient client(port());
        client.line("teacherlogin&admin&adminpw");
        client.line("saving_probe&save");
        QTRY_COMPARE(client.frames, (QStringList{"loginsuccess&1", "saving_probe_login_success"}));
        // Binary body with line ends and NUL bytes, sent in small pieces.
        const QByteArray body("<xm>\r\n\0\xff</xm>", 13);
        const moheng::BlockRequest block = moheng::buildBlockRequest("setting&saving_probe", body);
        const QByteArray bytes = block.count + block.payload;
        // Pieces of 7 bytes with a pause between them make the server see the count and payload
        // split over several reads.
        for (qsizetype i = 0; i < bytes.size(); i += 7) {
            client.send(bytes.mid(i, 7));
            QTest::qWait(2);
        }
        QTRY_COMPARE(client.frames.size(), 3);
        QCOMPARE(client.frames[2], QStringLiteral("saving_probeSuccess&saving_probe&setting&saving_probe&13")
                                       + QString::fromLatin1(body.toHex()));
        // Afterwards lines are lines again.
        client.line("setting&servercfg&killIdleDbCon&test");
        QTRY_COMPARE(client.frames.size(), 4);
        QCOMPARE(client.frames[3], QStringLiteral("killIdleDbCon&success"));
    }

    void lineInsteadOfBlockCancelsTheWait()
    {
        AsyncClient client(port());
        client.line("teacherlogin&admin&adminpw");
        client.line("saving_probe&save");
        // This line arrives while the block is awaited and is answered as an ordinary request.
        client.line("setting&servercfg&killIdleDbCon&test");
        QTRY_COMPARE(client.frames,
                     (QStringList{"loginsuccess&1", "saving_probe_login_success", "killIdleDbCon&success"}));
        // A block now is no longer awaited: it is not delivered.
        const moheng::BlockRequest block = moheng::buildBlockRequest("setting&saving_probe", "late\r\n");
        client.send(block.count + block.payload);
        client.line("setting&servercfg&killIdleDbCon&test");
        // Still 4 frames: the late block got no reply and did not spoil the line after it, whose
        // reply is frame 3.
        QTRY_COMPARE(client.frames.size(), 4);
        QCOMPARE(client.frames[3], QStringLiteral("killIdleDbCon&success"));
    }

    // A block that comes after a line cancelled its save is cut by the count
    // it announces and dropped, even when its body holds no line end: the
    // request after it is still answered. A new announce then takes blocks
    // as before.
    void lateBlockAfterACancelKeepsInStep()
    {
        AsyncClient client(port());
        client.line("teacherlogin&admin&adminpw");
        client.line("saving_probe&save");
        client.line("setting&servercfg&killIdleDbCon&test");
        QTRY_COMPARE(client.frames.size(), 3);
        const moheng::BlockRequest late = moheng::buildBlockRequest("setting&saving_probe", "<grade>late</grade>");
        client.send(late.count + late.payload);
        client.line("setting&servercfg&killIdleDbCon&test");
        QTRY_COMPARE(client.frames.size(), 4);
        QCOMPARE(client.frames[3], QStringLiteral("killIdleDbCon&success"));

        client.line("saving_probe&save");
        QTRY_COMPARE(client.frames.size(), 5);
        QCOMPARE(client.frames[4], QStringLiteral("saving_probe_login_success"));
        const moheng::BlockRequest block = moheng::buildBlockRequest("setting&saving_probe", "ok");
        client.send(block.count + block.payload);
        QTRY_COMPARE(client.frames.size(), 6);
        QCOMPARE(client.frames[5], QStringLiteral("saving_probeSuccess&saving_probe&setting&saving_probe&2")
                                       + QString::fromLatin1(QByteArray("ok").toHex()));
        // A quiet pause shows no extra reply was queued behind the last one.
        QTest::qWait(50);
        QCOMPARE(client.frames.size(), 6);
    }

    void announcedSaveReachesItsBlock()
    {
        AsyncClient client(port());
        client.line("teacherlogin&admin&adminpw");
        client.line("saving_scoped&save&2026期末考试");
        QTRY_COMPARE(client.frames, (QStringList{"loginsuccess&1", "saving_scoped_login_success"}));
        const moheng::BlockRequest block = moheng::buildBlockRequest("setting&saving_scoped", "<xm></xm>");
        client.send(block.count + block.payload);
        // The save is taken out of the session when its block arrives.
        QTRY_COMPARE(client.frames.size(), 3);
        // The trailing 0 shows announcedSave was already empty in the session when the block
        // handler ran.
        QCOMPARE(client.frames[2], QStringLiteral("saving_scopedSuccess&saving_scoped&2026期末考试&0"));
    }

    void announceNeedsRights()
    {
        AsyncClient client(port());
        // Sent before any login, so the reply is the not-logged-in text.
        client.line("saving_probe&save");
        client.line("teacherlogin&marker&markerpw");
        client.line("saving_probe&save");
        // The marker role gets loginsuccess&IsNoManager and then fails the Manager check of the
        // announce.
        QTRY_COMPARE(client.frames, (QStringList{ClientConnection::notLoggedInReply(), "loginsuccess&IsNoManager",
                                                 "saving_probe&refused"}));
    }

    void onlineListFollowsLoginsAndCloses()
    {
        AsyncClient first(port()), second(port());
        first.line("teacherlogin&marker&markerpw");
        second.line("teacherlogin&admin&adminpw");
        QTRY_COMPARE(first.frames.size(), 1);
        QTRY_COMPARE(second.frames.size(), 1);
        // One entry per logged-in connection; the test expects the marker's entry first.
        QList<OnlineRegistry::Entry> entries = m_online.entries();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[0].session.user, QStringLiteral("marker"));
        QCOMPARE(entries[0].session.role, Role::Marker);
        QCOMPARE(entries[0].session.address, QStringLiteral("127.0.0.1"));
        // loginTime is compared with the current UTC time, allowing up to a minute of difference.
        QVERIFY(qAbs(entries[0].session.loginTime.secsTo(QDateTime::currentDateTimeUtc())) < 60);
        QCOMPARE(entries[1].session.user, QStringLiteral("admin"));
        QCOMPARE(entries[1].session.role, Role::Administrator);

        // A second login on the same connection replaces the first.
        first.line("teacherlogin&admin&adminpw");
        QTRY_COMPARE(first.frames.size(), 2);
        // Still two entries: the second login replaced the first connection's session rather than
        // adding one.
        QCOMPARE(m_online.entries().size(), 2);
        QVERIFY(!m_online.isOnline("marker"));
        QCOMPARE(m_online.connectionsOf("admin").size(), 2);

        // A graceful close and an abort both remove the connection's entry.
        first.socket.disconnectFromHost();
        QTRY_COMPARE(m_online.entries().size(), 1);
        second.socket.abort();
        QTRY_COMPARE(m_online.entries().size(), 0);
    }

    void pushReachesEveryConnectionOfTheUser()
    {
        AsyncClient a(port()), b(port()), other(port());
        a.line("teacherlogin&marker&markerpw");
        b.line("teacherlogin&marker&markerpw");
        other.line("teacherlogin&admin&adminpw");
        QTRY_COMPARE(a.frames.size() + b.frames.size() + other.frames.size(), 3);
        // push returns how many connections were reached: both marker connections here, none for
        // an unknown user.
        QCOMPARE(m_online.push("marker", {"MsgAdmin&one", "MsgAdmin&two"}), 2);
        QTRY_COMPARE(a.frames, (QStringList{"loginsuccess&IsNoManager", "MsgAdmin&one", "MsgAdmin&two"}));
        QTRY_COMPARE(b.frames, (QStringList{"loginsuccess&IsNoManager", "MsgAdmin&one", "MsgAdmin&two"}));
        // Gives a stray push time to reach other before checking it got only its login reply.
        QTest::qWait(50);
        QCOMPARE(other.frames.size(), 1);
        QCOMPARE(m_online.push("nobody", {"MsgAdmin&x"}), 0);
    }
};

QTEST_GUILESS_MAIN(TestServerConnection)
#include "test_server_connection.moc"
