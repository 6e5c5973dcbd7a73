/*
 * Runs the dante daemon as a child process. start writes a config into the temporary folder,
 * launches the daemon, and polls until its port accepts connections. The destructor kills a daemon
 * still running.
 */
#include "uisupport/socksproxy.h"

#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {
const QString Daemon = QStringLiteral("/usr/sbin/danted");
}

SocksProxy::~SocksProxy()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

bool SocksProxy::available()
{
    return QFileInfo(Daemon).isExecutable();
}

bool SocksProxy::start()
{
    {
        // A throwaway listener binds port 0 to get a free port and releases it when the block
        // ends, leaving the port for the daemon.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        m_port = probe.serverPort();
    }
    const QString config = m_dir.filePath(QStringLiteral("danted.conf"));
    QFile file(config);
    file.open(QIODevice::WriteOnly);
    file.write(QStringLiteral("logoutput: stderr\n"
                              "internal: 127.0.0.1 port = %1\n"
                              "external: lo\n"
                              "clientmethod: none\n"
                              "socksmethod: none\n"
                              "user.privileged: root\n"
                              "user.unprivileged: nobody\n"
                              "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
                              "socks pass {\n  from: 127.0.0.0/8 to: 0.0.0.0/0\n  protocol: tcp\n  log: connect\n}\n")
                   .arg(m_port)
                   .toUtf8());
    file.close();
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(Daemon, {QStringLiteral("-f"), config, QStringLiteral("-N"), QStringLiteral("1"),
                             QStringLiteral("-p"), m_dir.filePath(QStringLiteral("danted.pid"))});
    if (!m_process.waitForStarted(5000)) {
        m_error = m_process.errorString();
        return false;
    }
    // Each probe waits up to 200 ms to connect, and qWaitFor repeats probes for up to 10 seconds.
    const bool listening = QTest::qWaitFor(
        [this] {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, m_port);
            return socket.waitForConnected(200);
        },
        10000);
    if (!listening)
        m_error = QString::fromLocal8Bit(m_process.readAll());
    return listening;
}

QString SocksProxy::output()
{
    // readAll removes what it returns from the process buffer, so the text is kept in m_output and
    // each call returns everything logged so far.
    m_output += QString::fromLocal8Bit(m_process.readAll());
    return m_output;
}
