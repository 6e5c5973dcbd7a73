/*
 * Drives one marker through a request and answer cycle. The constructor builds the score and next
 * lines once and wires the socket and timer. connectTo logs in when the socket connects, and start
 * sends the first next. Each paper frame then leads to a score, sent at once or after the think
 * timer, until stop or fail. Frames are cut from m_pending by a four-byte little-endian length.
 * The m_first, m_stopped and m_failed flags decide what each answer counts and whether anything
 * more goes out.
 */
#include "simulatedmarker.h"

#include "core/request.h"

#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>

#include <unistd.h>

#include <algorithm>

SimulatedMarker::SimulatedMarker(
    const QString &name, const MarkerTarget &target, std::pair<int, int> thinkMs, Hooks hooks)
    : m_name(name), m_target(target), m_thinkMs(thinkMs), m_hooks(std::move(hooks))
{
    // Built once, because every score this marker gives carries the same score and page key.
    m_score = moheng::buildRequestLine(
        {"yuejuan", "score", target.project, target.subject, target.score, target.pageKey, ""})
                  .bytes;
    m_next = moheng::buildRequestLine(
        {"yuejuan", "next", target.project, target.subject, target.groupName, target.pageKey})
                 .bytes;
    QObject::connect(&m_socket, &QTcpSocket::connected, [this] {
        m_socket.write(moheng::buildRequestLine({"teacherlogin", m_name, m_target.password}).bytes);
    });
    QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] { read(); });
    QObject::connect(&m_socket, &QTcpSocket::errorOccurred, [this] {
        if (!m_stopped)
            fail(m_name + QStringLiteral(": ") + m_socket.errorString());
    });
    m_think.setSingleShot(true);
    QObject::connect(&m_think, &QTimer::timeout, [this] { send(m_score); });
}

void SimulatedMarker::connectTo(quint16 port)
{
    m_connecting.start();
    m_socket.connectToHost(QHostAddress::LocalHost, port);
}

void SimulatedMarker::start(int firstDelayMs)
{
    m_first = true;
    // A marker stopped before the delay ran out still reports idle, because it has nothing
    // outstanding. A failed marker reports nothing.
    QTimer::singleShot(firstDelayMs, [this] {
        if (!m_failed && !m_stopped)
            send(m_next);
        else if (m_stopped && !m_failed)
            m_hooks.idle();
    });
}

void SimulatedMarker::stop()
{
    m_stopped = true;
    // Only a running think timer means no request is in flight. Otherwise handle reports idle when
    // the answer to the pending request arrives.
    if (m_think.isActive()) {
        m_think.stop();
        m_hooks.idle();
    }
}

void SimulatedMarker::fail(const QString &why)
{
    if (m_failed)
        return;
    m_failed = true;
    m_think.stop();
    m_hooks.failed(why);
}

void SimulatedMarker::send(const QByteArray &request)
{
    m_sent.start();
    m_socket.write(request);
}

void SimulatedMarker::read()
{
    m_pending += m_socket.readAll();
    while (m_pending.size() >= 4) {
        const quint32 length = quint32(uchar(m_pending[0])) | quint32(uchar(m_pending[1])) << 8
            | quint32(uchar(m_pending[2])) << 16 | quint32(uchar(m_pending[3])) << 24;
        // The frame is incomplete, so its bytes stay in m_pending until the next readyRead.
        if (m_pending.size() < 4 + qsizetype(length))
            return;
        const QByteArray frame = m_pending.mid(4, length);
        m_pending.remove(0, 4 + length);
        handle(frame);
    }
}

void SimulatedMarker::handle(const QByteArray &frame)
{
    if (m_failed)
        return;
    // The first frame after connecting is taken as the login answer.
    if (!m_loggedIn) {
        m_loggedIn = true;
        if (!frame.startsWith("loginsuccess"))
            fail(m_name + QStringLiteral(" could not log in"));
        else if (m_hooks.loggedIn)
            m_hooks.loggedIn(m_connecting.nsecsElapsed() / 1e6);
        return;
    }
    // Frames of at most 100 bytes are treated as messages, not papers.
    if (frame.size() <= 100) {
        // A score answered with "no more papers" ("isover") is stored all
        // the same; "yuejuan&failure" says it is not.
        if (!m_first && frame.startsWith("isover"))
            ++m_scoresAnswered;
        if (frame.startsWith("isover") && m_hooks.finished) {
            m_failed = true; // nothing more is sent
            m_hooks.finished();
            return;
        }
        fail(m_name + QStringLiteral(" got no paper: ") + QString::fromLatin1(frame.left(40)).trimmed());
        return;
    }
    // Latency runs from the last send, which was the score this paper answers. The first paper
    // answers only the opening next request, so its latency is -1.
    const double latency = m_first ? -1 : m_sent.nsecsElapsed() / 1e6;
    if (!m_first)
        ++m_scoresAnswered;
    m_first = false;
    m_hooks.paper(latency);
    if (m_stopped) {
        m_hooks.idle();
        return;
    }
    if (m_thinkMs.second == 0)
        send(m_score);
    else
        m_think.start(int(QRandomGenerator::global()->bounded(m_thinkMs.first, m_thinkMs.second + 1)));
}

bool spin(const std::function<bool()> &done, qint64 timeoutMs)
{
    // A condition already met returns at once, without entering the event loop.
    if (done())
        return true;
    QElapsedTimer wait;
    wait.start();
    QEventLoop loop;
    QTimer check;
    check.setInterval(5);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done() || wait.elapsed() >= timeoutMs)
            loop.quit();
    });
    check.start();
    loop.exec();
    return done();
}

double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    // The index is floor(p * n), clamped to the last element. With 10 values, p = 0.95 gives index
    // 9, and p = 1 gives 10, clamped to 9.
    return values[std::min(qsizetype(values.size() - 1), qsizetype(p * values.size()))];
}

double processCpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // Fields after the command name in parentheses; utime and stime are the
    // 14th and 15th fields of the line.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // Clock ticks are divided by ticks per second. A missing field reads as 0.
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}
