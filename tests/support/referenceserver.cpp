/*
 * Runs the server program named by MOHENG_SERVER as a child process and learns its ports from the
 * listening line it prints. start() makes a new temporary folder and settles the database: the
 * file in that folder, a fresh PostgreSQL database, or one given in the options. launch() then
 * builds the command line, sends output to files that are appended to across launches, and reads
 * the output file from where this launch began. It stops when the line appears, when the process
 * ends, or when the deadline passes. restart() keeps the folder and database and tries the old
 * ports first; the destructor kills the process.
 */
#include "support/referenceserver.h"

#include "support/testdatabase.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

namespace {

// Loading the demo into a PostgreSQL database takes a round trip a
// statement, so it gets longer.
int startTimeoutMs()
{
    return testdb::usesPostgres() ? 60000 : 10000;
}

QString serverProgram()
{
    return qEnvironmentVariable("MOHENG_SERVER");
}

// Returns empty when the file cannot be opened or sought, so launch() simply keeps polling until
// the server has written something.
QByteArray readFrom(const QString &path, qint64 offset)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return {};
    return file.readAll();
}

} // namespace

ReferenceServer::ReferenceServer(Options options) : m_options(std::move(options))
{ }

ReferenceServer::~ReferenceServer()
{
    kill();
}

QString ReferenceServer::databasePath() const
{
    // A database from the options or PostgreSQL wins; otherwise moheng.db in the temporary folder,
    // and empty before any start().
    if (!m_database.isEmpty())
        return m_database;
    return m_dir ? m_dir->filePath(QStringLiteral("moheng.db")) : QString();
}

QString ReferenceServer::webBaseUrl() const
{
    // Always the loopback address, whatever publicHost says; the port is 0 until a launch has read
    // the listening line.
    return QStringLiteral("http://127.0.0.1:%1").arg(m_httpPort);
}

QString ReferenceServer::logPath() const
{
    return m_dir ? m_dir->filePath(QStringLiteral("server.err")) : QString();
}

QString ReferenceServer::errorText() const
{
    // Before a folder exists there are no logs to add, only the message.
    if (!m_dir)
        return m_error;
    return QStringLiteral("%1\n--- stderr\n%2\n--- stdout\n%3")
        .arg(m_error, outputTail(m_dir->filePath(QStringLiteral("server.err"))),
            outputTail(m_dir->filePath(QStringLiteral("server.out"))));
}

QString ReferenceServer::outputTail(const QString &path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Only the last 4000 bytes of each log, so a long log cannot swamp a failure message.
    const qint64 tail = 4000;
    if (file.size() > tail)
        file.seek(file.size() - tail);
    return QString::fromUtf8(file.readAll());
}

bool ReferenceServer::start()
{
    // A second start() first ends any running server; replacing m_dir then drops the old folder.
    kill();
    m_dir = std::make_unique<QTemporaryDir>();
    if (!m_dir->isValid()) {
        m_error = QStringLiteral("cannot create a temporary folder");
        return false;
    }
    // A PostgreSQL run gets a new database of the test cluster instead.
    m_database = m_options.database;
    if (m_database.isEmpty() && testdb::usesPostgres()) {
        m_database = testdb::freshDatabase(m_dir->path());
        if (m_database.isEmpty()) {
            m_error = QStringLiteral("cannot create a PostgreSQL test database");
            return false;
        }
    }
    // Port 0 lets the server pick free ports, which launch() reads back from the listening line.
    return launch(0, 0);
}

bool ReferenceServer::restart()
{
    if (!m_dir)
        return start();
    kill();
    // Copied first because a successful launch overwrites the members with what the server
    // reports.
    const quint16 tcp = m_tcpPort, http = m_httpPort;
    if (launch(tcp, http))
        return true;
    // The old ports may have been taken meanwhile: any free ones will do.
    return launch(0, 0);
}

void ReferenceServer::kill()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        // Waiting lets the process be reaped before the QProcess is destroyed.
        m_process->waitForFinished(5000);
    }
    m_process.reset();
}

bool ReferenceServer::stop()
{
    if (!m_process)
        return true;
    m_process->terminate();
    // Whether the process ended by itself within 10 s; kill() then forces it and drops the
    // QProcess either way.
    const bool ended = m_process->waitForFinished(10000);
    kill();
    return ended;
}

bool ReferenceServer::launch(quint16 tcpPort, quint16 httpPort)
{
    const QString program = serverProgram();
    if (program.isEmpty()) {
        m_error = QStringLiteral("MOHENG_SERVER is not set");
        return false;
    }
    // Output goes to files, not pipes: a test that does not spin an event
    // loop would otherwise let a full pipe stop the server.
    const QString outPath = m_dir->filePath(QStringLiteral("server.out"));
    const QString errPath = m_dir->filePath(QStringLiteral("server.err"));
    // The output file is appended across restarts, so only bytes written after this offset count;
    // an older listening line would otherwise report the previous ports.
    const qint64 outStart = QFile(outPath).exists() ? QFile(outPath).size() : 0;

    QStringList args{QStringLiteral("--db"), databasePath(), QStringLiteral("--tcp-port"),
        QString::number(tcpPort), QStringLiteral("--http-port"), QString::number(httpPort),
        QStringLiteral("--public-host"), m_options.publicHost};
    if (!m_options.adminPassword.isEmpty())
        args << QStringLiteral("--admin-password") << m_options.adminPassword;
    if (m_options.demo)
        args << QStringLiteral("--demo") << QStringLiteral("--demo-examinees")
             << QString::number(m_options.demoExaminees);
    args << m_options.extraArgs;

    m_process = std::make_unique<QProcess>();
    m_process->setStandardOutputFile(outPath, QIODevice::Append);
    m_process->setStandardErrorFile(errPath, QIODevice::Append);
    m_process->setStandardInputFile(QProcess::nullDevice());
    m_process->start(program, args);
    if (!m_process->waitForStarted(startTimeoutMs())) {
        m_error = QStringLiteral("cannot run %1: %2").arg(program, m_process->errorString());
        m_process.reset();
        return false;
    }
    static const QRegularExpression listening(
        QStringLiteral("moheng-server listening tcp=(\\d+) http=(\\d+)"));
    const QDeadlineTimer deadline(startTimeoutMs());
    while (!deadline.hasExpired()) {
        const QString out = QString::fromUtf8(readFrom(outPath, outStart));
        const auto match = listening.match(out);
        if (match.hasMatch()) {
            m_tcpPort = quint16(match.captured(1).toUInt());
            m_httpPort = quint16(match.captured(2).toUInt());
            m_error.clear();
            return true;
        }
        // The 20 ms wait also spaces out the reads of the output file.
        if (m_process->state() == QProcess::NotRunning || m_process->waitForFinished(20)) {
            m_error
                = QStringLiteral("the server ended with code %1 before listening").arg(m_process->exitCode());
            m_process.reset();
            return false;
        }
    }
    m_error = QStringLiteral("no listening line within %1 ms").arg(startTimeoutMs());
    kill();
    return false;
}
