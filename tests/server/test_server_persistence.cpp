// What the server stores: answered changes survive a crash (kill -9 and a
// restart on the same database), passwords are kept only as slow salted
// hashes, and the database file is read back with the sqlite3 program.
#include "core/gbk.h"
#include "support/referenceserver.h"
#include "support/sqlitequery.h"
#include "support/testdatabase.h"
#include "support/wireclient.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

namespace {

const QString Secret = QStringLiteral("Zebra-秘密-42");
const QString AdminPassword = QStringLiteral("admin-test-pw");

QString ask(WireClient &client, const QStringList &fields)
{
    return client.sendLine(fields) ? client.nextText() : QStringLiteral("<not sent>");
}

} // namespace

class TestServerPersistence : public QObject
{
    Q_OBJECT

private slots:
    void answeredChangesSurviveACrash()
    {
        ReferenceServer server;
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        const quint16 port = server.tcpPort();
        {
            WireClient teacher, admin;
            QVERIFY(teacher.connectTo(server.tcpPort()) && admin.connectTo(server.tcpPort()));
            QCOMPARE(teacher.login("teacher1", "907718"), QStringLiteral("loginsuccess&IsNoManager"));
            QCOMPARE(ask(teacher, {"TeacherModifyPw", "teacher1", "907718", Secret}),
                     QStringLiteral("TeacherModifyPwSuccess"));
            QCOMPARE(admin.login("admin", AdminPassword), QStringLiteral("loginsuccess&1"));
            QCOMPARE(ask(admin, {"setting", "servercfg", "YuMingSvrCfgSave", "test", "<op>2;yes</op>"}),
                     QStringLiteral("YMSvrCfgSave&success"));
            QCOMPARE(ask(admin, {"setting", "yuming", "NewYuMing", "kept.example.com", QStringLiteral("实验中学")}),
                     QStringLiteral("SaveNewYuMing&success"));
            // The crash comes right after the answers, with the clients still
            // connected.
            server.kill();
        }
        QVERIFY2(server.restart(), qPrintable(server.errorText()));
        // The same port unless another program took it meanwhile.
        if (server.tcpPort() != port)
            qInfo() << "restarted on port" << server.tcpPort() << "instead of" << port;

        WireClient teacher, admin;
        QVERIFY(teacher.connectTo(server.tcpPort()) && admin.connectTo(server.tcpPort()));
        QCOMPARE(teacher.login("teacher1", Secret), QStringLiteral("loginsuccess&IsNoManager"));
        WireClient old;
        QVERIFY(old.connectTo(server.tcpPort()));
        QCOMPARE(old.login("teacher1", "907718"), QStringLiteral("用户名或密码错误"));
        QCOMPARE(admin.login("admin", AdminPassword), QStringLiteral("loginsuccess&1"));
        QVERIFY(ask(admin, {"setting", "servercfg", "YuMingSvrCfg", "test"}).contains("<op>2;yes</op>"));
        QVERIFY(ask(admin, {"setting", "yuming", "YuMingList", "test"}).contains(QStringLiteral(";kept.example.com;实验中学;")));
        // The demo data is loaded once: the restart with --demo did not
        // give teacher1 the default password back (checked above), and the
        // accounts are not doubled.
        QCOMPARE(sqliteQuery(server.databasePath(), "SELECT COUNT(*) FROM accounts"), QStringLiteral("5"));
    }

    void passwordsAreNotStoredInClear()
    {
        ReferenceServer server;
        QVERIFY2(server.start(), qPrintable(server.errorText()));
        WireClient teacher;
        QVERIFY(teacher.connectTo(server.tcpPort()));
        QCOMPARE(teacher.login("teacher2", "907718"), QStringLiteral("loginsuccess&IsNoManager"));
        QCOMPARE(ask(teacher, {"TeacherModifyPw", "teacher2", "907718", Secret}), QStringLiteral("TeacherModifyPwSuccess"));
        server.kill();

        // The database and its write-ahead log, byte for byte (PostgreSQL's
        // database as pg_dump writes it out).
        QByteArray stored;
        if (testdb::usesPostgres()) {
            QProcess dump;
            dump.start(QStringLiteral("pg_dump"), {server.databasePath()});
            QVERIFY(dump.waitForFinished(30000));
            stored = dump.readAllStandardOutput();
        }
        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-journal")}) {
            QFile file(server.databasePath() + suffix);
            if (file.open(QIODevice::ReadOnly))
                stored += file.readAll();
        }
        QVERIFY(stored.size() > 4096);
        for (const QString &password : {Secret, AdminPassword, QStringLiteral("907718")}) {
            QVERIFY2(!stored.contains(password.toUtf8()), qPrintable(password));
            QVERIFY2(!stored.contains(moheng::toGbk(password)), qPrintable(password));
            QVERIFY2(!stored.contains(QByteArray(reinterpret_cast<const char *>(password.utf16()), password.size() * 2)),
                     qPrintable(password));
        }

        // Every stored hash is a salted PBKDF2-SHA256 of at least 100 000
        // iterations with a 16-byte salt, and no two salts are equal.
        const QString db = server.databasePath();
        if (!testdb::usesPostgres())
            QCOMPARE(sqliteQuery(db, "PRAGMA journal_mode"), QStringLiteral("wal"));
        const QStringList hashes = sqliteQuery(db, "SELECT password_hash FROM accounts WHERE name <> 'teacher1'"
                                              " AND name <> 'teacher3' AND name <> 'manager1'")
                                       .split('\n');
        QCOMPARE(hashes.size(), 2); // admin and teacher2
        QSet<QString> salts;
        for (const QString &hash : hashes) {
            const QStringList parts = hash.split('$');
            QCOMPARE(parts.size(), 4);
            QCOMPARE(parts[0], QStringLiteral("pbkdf2-sha256"));
            QVERIFY(parts[1].toInt() >= 100000);
            QCOMPARE(QByteArray::fromBase64(parts[2].toLatin1()).size(), 16);
            QCOMPARE(QByteArray::fromBase64(parts[3].toLatin1()).size(), 32);
            salts.insert(parts[2]);
        }
        QCOMPARE(salts.size(), 2);
        // The default password of new accounts is a hash as well.
        QVERIFY(sqliteQuery(db, "SELECT value FROM settings WHERE key = 'default_password_hash'")
                    .startsWith(QLatin1String("pbkdf2-sha256$")));
    }
};

QTEST_GUILESS_MAIN(TestServerPersistence)
#include "test_server_persistence.moc"
