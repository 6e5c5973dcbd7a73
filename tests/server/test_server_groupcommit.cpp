// Group commit with the wait for the disk on its own thread, in process over
// real loopback TCP: the disk is held back by a gate in the store's sync, so
// the test sees what goes out before and after the log is on disk.
#include "core/ciabuffer.h"
#include "core/gbk.h"
#include "server/accounts/accounts.h"
#include "server/accounts/loginservice.h"
#include "server/handlers/handlers.h"
#include "server/handlers/handlertable.h"
#include "server/handlers/requestcontext.h"
#include "server/storage/sqlitestorage.h"
#include "server/tcp/commitbatch.h"
#include "server/tcp/onlineregistry.h"
#include "server/tcp/tcplistener.h"

#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <condition_variable>
#include <mutex>

using namespace moheng::server;

namespace {

// The real store whose wait for the disk passes a gate the test opens, and
// can be made to fail.
class GatedStorage : public SqliteStorage
{
public:
    bool waitForDisk() override
    {
        std::unique_lock lock(m_mutex);
        ++m_calls;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
        return m_succeeds && SqliteStorage::waitForDisk();
    }
    void setGate(bool open, bool succeeds = true)
    {
        std::lock_guard lock(m_mutex);
        m_open = open;
        m_succeeds = succeeds;
        m_changed.notify_all();
    }
    int calls()
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = true;
    bool m_succeeds = true;
    int m_calls = 0;
};

class Client
{
public:
    explicit Client(quint16 port)
    {
        m_buffer.setOnReceived(
            [this](TCiaBuffer *buffer) { frames << moheng::fromGbk(buffer->ReceiveStr()); });
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
            const QByteArray bytes = socket.readAll();
            m_buffer.Add(bytes.constData(), bytes.size());
        });
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        socket.waitForConnected(5000);
    }
    void line(const QString &text)
    {
        socket.write(moheng::toGbk(text) + "\r\n");
        socket.flush();
    }

    QTcpSocket socket;
    QStringList frames;

private:
    TCiaBuffer m_buffer;
};

} // namespace

class TestServerGroupCommit : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<GatedStorage> m_storage;
    OnlineRegistry m_online;
    HandlerTable m_handlers;
    std::unique_ptr<CommitBatch> m_commits;
    std::unique_ptr<LoginService> m_logins;
    std::unique_ptr<ServerServices> m_services;
    std::unique_ptr<TcpListener> m_listener;

    // The value as another connection to the database reads it: what is
    // committed, on disk or not.
    QString storedValue()
    {
        SqliteStorage reader;
        if (!reader.open(m_dir.filePath("commit.db")))
            return QStringLiteral("<cannot open>");
        return reader.setting(QStringLiteral("probe")).value_or(QStringLiteral("<none>"));
    }

    std::unique_ptr<Client> loggedIn()
    {
        m_storage->setGate(true);
        auto client = std::make_unique<Client>(m_listener->port());
        client->line(QStringLiteral("teacherlogin&admin&adminpw"));
        if (!QTest::qWaitFor([&] { return client->frames.size() == 1; }, 10000))
            return nullptr;
        client->frames.clear();
        return client;
    }

private slots:
    void initTestCase()
    {
        m_storage = std::make_unique<GatedStorage>();
        QVERIFY(m_storage->open(m_dir.filePath("commit.db")));
        Accounts accounts(*m_storage);
        QVERIFY(accounts.ensureAccount("admin", Role::Administrator, "adminpw"));
        registerAllHandlers(m_handlers);
        // A change that must be stored before it is answered.
        m_handlers.add("probe_write", QString(), Access::Manager, [](RequestContext &context) {
            if (context.settings().setSetting(QStringLiteral("probe"), context.field(1)))
                context.reply(QStringLiteral("written&") + context.field(1));
        });
        m_commits = std::make_unique<CommitBatch>(*m_storage);
        m_logins = std::make_unique<LoginService>(*m_storage);
        m_services.reset(
            new ServerServices{*m_storage, m_online, QStringLiteral("127.0.0.1"), m_logins.get()});
        m_services->commits = m_commits.get();
        m_listener = std::make_unique<TcpListener>(*m_services, m_handlers);
        QVERIFY(m_listener->listen(QHostAddress::LocalHost, 0));
    }

    void cleanupTestCase()
    {
        m_storage->setGate(true);
        m_listener.reset();
        m_commits.reset();
    }

    // The answer goes out only once the log is on disk; the change itself
    // is committed (another reader sees it) before that.
    void answerWaitsForTheDisk()
    {
        auto client = loggedIn();
        QVERIFY(client);
        m_storage->setGate(false);
        client->line(QStringLiteral("probe_write&1"));
        QTRY_COMPARE(storedValue(), QStringLiteral("1"));
        QTest::qWait(200);
        QCOMPARE(client->frames, QStringList());
        m_storage->setGate(true);
        QTRY_COMPARE(client->frames, QStringList{"written&1"});
    }

    // While one sync is under way, the event thread serves and commits the
    // next requests; their answers wait for the next sync and go out in the
    // order they were asked.
    void laterRequestsAreServedMeanwhile()
    {
        auto a = loggedIn();
        auto b = loggedIn();
        QVERIFY(a && b);
        m_storage->setGate(false);
        const int before = m_storage->calls();
        a->line(QStringLiteral("probe_write&2"));
        QTRY_VERIFY(m_storage->calls() > before); // the sync for it is waiting at the gate
        a->line(QStringLiteral("probe_write&3"));
        QTRY_COMPARE(storedValue(), QStringLiteral("3"));
        b->line(QStringLiteral("probe_write&4"));
        QTRY_COMPARE(storedValue(), QStringLiteral("4"));
        QTest::qWait(100);
        QCOMPARE(a->frames, QStringList());
        QCOMPARE(b->frames, QStringList());
        m_storage->setGate(true);
        QTRY_COMPARE(a->frames, (QStringList{"written&2", "written&3"}));
        QTRY_COMPARE(b->frames, QStringList{"written&4"});
    }

    // A log that may not be on disk answers nothing: the connection is
    // dropped, so the client asks again.
    void failedSyncDropsTheConnection()
    {
        auto client = loggedIn();
        QVERIFY(client);
        m_storage->setGate(true, false);
        client->line(QStringLiteral("probe_write&5"));
        QTRY_COMPARE(client->socket.state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(client->frames, QStringList());
        m_storage->setGate(true, true);
        auto again = loggedIn();
        QVERIFY(again);
        again->line(QStringLiteral("probe_write&6"));
        QTRY_COMPARE(again->frames, QStringList{"written&6"});
    }
};

QTEST_MAIN(TestServerGroupCommit)
#include "test_server_groupcommit.moc"
