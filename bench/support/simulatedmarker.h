#pragma once
// One simulated marker on its own socket, for the load benchmarks: logs in,
// asks for a paper of its question group and scores each paper after its
// think time (none: at once), until told to stop. Speaks the wire as the
// client does: request lines out, length-prefixed frames back.

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <utility>

// Where a marker marks and what he gives.
struct MarkerTarget
{
    QString project;
    QString subject;
    QString groupName;
    QString pageKey;
    QString score;
    QString password;
};

class SimulatedMarker
{
public:
    struct Hooks
    {
        std::function<void(double loginMs)> loggedIn; // connect to login answer
        // A paper arrived; latencyMs is -1 for the first one (no score before).
        std::function<void(double latencyMs)> paper;
        std::function<void()> idle; // stopped with nothing outstanding
        // The marker gives up: a refused login, no paper, a lost connection.
        // Called once; nothing more is sent afterwards.
        std::function<void(const QString &)> failed;
        // The group has no paper left for him ("isover"): when set, he stops
        // there instead of failing (a database marked before the run).
        std::function<void()> finished;
    };

    SimulatedMarker(
        const QString &name, const MarkerTarget &target, std::pair<int, int> thinkMs, Hooks hooks);

    void connectTo(quint16 port);
    // The first request, after firstDelayMs.
    void start(int firstDelayMs);
    void stop();
    int scoresAnswered() const { return m_scoresAnswered; }
    bool hasFailed() const { return m_failed; }
    void close() { m_socket.abort(); }

private:
    void send(const QByteArray &request);
    void read();
    void handle(const QByteArray &frame);
    void fail(const QString &why);

    QString m_name;
    MarkerTarget m_target;
    std::pair<int, int> m_thinkMs;
    Hooks m_hooks;
    QTcpSocket m_socket;
    QTimer m_think;
    QByteArray m_pending;
    QByteArray m_score;
    QByteArray m_next;
    QElapsedTimer m_sent;
    QElapsedTimer m_connecting;
    bool m_loggedIn = false;
    bool m_first = true;
    bool m_stopped = false;
    bool m_failed = false;
    int m_scoresAnswered = 0;
};

// Runs the event loop until done() or timeoutMs have passed; true when
// done. It sleeps between events: a loop that polls would take a core from
// the server it measures.
bool spin(const std::function<bool()> &done, qint64 timeoutMs);

// The value below which a share p of values lies; -1 for none.
double percentile(QList<double> values, double p);

// CPU seconds the process has used (user + system), from /proc.
double processCpuSeconds(qint64 pid);
