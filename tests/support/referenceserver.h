#pragma once
// Starts the real moheng-server as a process for end-to-end tests: a fresh
// database in a temporary folder, any free ports, demo data by default.
// The program's path comes from the environment variable MOHENG_SERVER.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// ReferenceServer::Options. Declared outside the class so that "= {}" can be
// its constructor's default argument.
struct ReferenceServerOptions
{
    bool demo = true;
    QString adminPassword = QStringLiteral("admin-test-pw");
    QString publicHost = QStringLiteral("127.0.0.1");
    QStringList extraArgs; // appended to the command line
    // Examinees of the demo exam: a few, so that a test's server starts at
    // once (the full demo has 300).
    int demoExaminees = 1;
    // A database to share with another server (its databasePath()) instead
    // of a fresh one.
    QString database;
};

class ReferenceServer
{
public:
    using Options = ReferenceServerOptions;

    explicit ReferenceServer(Options options = {}); // nothing started yet
    ~ReferenceServer(); // kills the process, removes the temp dir
    ReferenceServer(const ReferenceServer &) = delete;
    ReferenceServer &operator=(const ReferenceServer &) = delete;

    bool start(); // fresh temp DB (on PostgreSQL when the test run asks for it), --tcp-port 0 --http-port 0, waits (<=10 s, 60 s on PostgreSQL) for the listening line
    void kill(); // SIGKILL, as a crash would
    bool stop(); // SIGTERM, as a service manager stops it; true once it ended within 10 s
    bool restart(); // same DB and, if possible, same ports (pass them explicitly)

    quint16 tcpPort() const { return m_tcpPort; }
    // The server process's id, 0 when it is not running.
    qint64 processId() const { return m_process ? m_process->processId() : 0; }
    quint16 httpPort() const { return m_httpPort; }
    QString databasePath() const; // the file, or a PostgreSQL URL (support/testdatabase.h)
    QString webBaseUrl() const; // "http://127.0.0.1:<httpPort>"
    QString errorText() const; // stderr/stdout tail when start failed
    QString logPath() const; // the server's standard error (its log), kept across restarts

private:
    bool launch(quint16 tcpPort, quint16 httpPort);
    QString outputTail(const QString &path) const;

    Options m_options;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_database; // a PostgreSQL database's URL, empty for the file in m_dir
    std::unique_ptr<QProcess> m_process;
    quint16 m_tcpPort = 0;
    quint16 m_httpPort = 0;
    QString m_error;
};
