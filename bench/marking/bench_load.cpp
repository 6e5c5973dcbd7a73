// The load driver: N simulated markers over raw sockets against the
// reference server as one or several processes, bounded in time and in
// papers, half of them on a double-marked question group. The markers and
// their papers are the server's load demo (--demo-load-markers), so the same
// run works on any database the server takes: an SQLite file or a
// PostgreSQL URL. Each logs in, then asks for a paper and
// scores it, thinking 2 to 4 s per paper as people do (--think) or not at all
// (--no-think). A login storm of K more markers (--storm K) can come in all
// at once while the N mark; the N markers' next-paper latency is then shown
// before and during it.
//
// Reported: papers per second, next-paper latency (score sent -> next paper
// received) p50/p99/max, errors (refused logins, lost connections, a marker
// left without a paper), the server's CPU and the machine's load, then the
// database check: no paper scored twice in one pass, none lost, every
// answered score stored. The last line is a table row for server/README.md.
//
//   bench_load [--markers N] [--think MIN-MAX | --no-think] [--seconds S]
//              [--max-papers P] [--storm K] [--single-only]
//              [--db PATH|URL] [--servers K] [--kill-one-at S] [--label TEXT]
// Defaults: 200 markers thinking 2000-4000 ms for 60 s, no paper limit, no
// storm, a new SQLite file in a temporary folder, one server process. With
// --servers K the markers are spread over K processes on the one database
// (PostgreSQL only: SQLite serves one process). --kill-one-at S kills the
// last of them (SIGKILL, as a crash) S seconds into the run: its markers
// lose their connection and log in again to the others, which hand their
// held papers back to the pool (docs/processes.md); the checks then allow
// each lost marker one score stored whose answer he never got, and no
// answered score missing. A database given with --db
// is loaded once with enough markers and papers for this run; a later run
// on it marks what is left, and its checks count only the run's own marks.
// File descriptors: one per marker in this process and one in the server;
// the soft limit is raised to the hard one.
#include "loaddatabase.h"
#include "server/demo/loaddemo.h"
#include "serverprocess.h"
#include "simulatedmarker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

const QString Project = QString::fromUtf8(moheng::server::LoadDemoProject);
const QString Subject = QString::fromUtf8(moheng::server::LoadDemoSubject);
const QString Password = QStringLiteral("load-pw-1");
const QString Single = QString::fromLatin1(moheng::server::LoadDemoSingleKey);
const QString Double = QString::fromLatin1(moheng::server::LoadDemoDoubleKey);
// The marker alone scores for 3 s or this many papers, whichever comes first.
constexpr int AlonePapers = 500;

struct Options
{
    int markers = 200;
    std::pair<int, int> thinkMs{2000, 4000};
    int seconds = 60;
    qint64 maxPapers = 0; // 0: no limit
    int storm = 0;
    bool doubleGroup = true;
    QString database; // empty: a new SQLite file
    int servers = 1;
    int killOneAt = -1; // seconds into the run; -1: none
    QString label; // first cell of the table row
};

std::optional<Options> parseArguments(const QStringList &arguments)
{
    Options options;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &name = arguments[i];
        if (name == QLatin1String("--no-think")) {
            options.thinkMs = {0, 0};
            continue;
        }
        if (name == QLatin1String("--single-only")) {
            options.doubleGroup = false;
            continue;
        }
        const QString value = arguments.value(++i);
        if (name == QLatin1String("--db") && !value.isEmpty()) {
            options.database = value;
            continue;
        }
        if (name == QLatin1String("--label")) {
            options.label = value;
            continue;
        }
        bool ok = false;
        if (name == QLatin1String("--think")) {
            const QStringList range = value.split(QLatin1Char('-'));
            bool low = false, high = false;
            options.thinkMs = {range.value(0).toInt(&low), range.value(1).toInt(&high)};
            if (range.size() != 2 || !low || !high || options.thinkMs.first < 1
                || options.thinkMs.second < options.thinkMs.first)
                return std::nullopt;
            continue;
        }
        const qint64 number = value.toLongLong(&ok);
        if (!ok || number < 0)
            return std::nullopt;
        if (name == QLatin1String("--markers") && number > 0)
            options.markers = int(number);
        else if (name == QLatin1String("--seconds") && number > 0)
            options.seconds = int(number);
        else if (name == QLatin1String("--max-papers"))
            options.maxPapers = number;
        else if (name == QLatin1String("--storm"))
            options.storm = int(number);
        else if (name == QLatin1String("--servers") && number > 0 && number <= 16)
            options.servers = int(number);
        else if (name == QLatin1String("--kill-one-at"))
            options.killOneAt = int(number);
        else
            return std::nullopt;
    }
    return options;
}

using moheng::server::loadDemoMarker;

// The load demo names its groups as the window does, by question number.
QString groupName(const QString &page)
{
    return page == Single ? QStringLiteral("第1题") : QStringLiteral("第2题");
}

bool isUrl(const QString &database)
{
    return database.contains(QLatin1String("://"));
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly)
        ? QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2)
        : QStringLiteral("?");
}

// Raises this process's descriptor limit to the hard limit; the server,
// started afterwards, inherits it.
rlim_t raiseDescriptorLimit()
{
    rlimit limit = {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    getrlimit(RLIMIT_NOFILE, &limit);
    return limit.rlim_cur;
}

struct Sample
{
    qint64 atMs;
    double latencyMs;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const auto options = parseArguments(app.arguments());
    if (!options) {
        std::fprintf(stderr,
            "usage: bench_load [--markers N] [--think MIN-MAX | --no-think] [--seconds S]"
             " [--max-papers P] [--storm K] [--single-only] [--db PATH|URL] [--servers K] [--kill-one-at S]"
            " [--label TEXT]\n");
        return 2;
    }
    const int total = options->markers + options->storm;
    const rlim_t descriptors = raiseDescriptorLimit();
    if (descriptors < rlim_t(total) + 200) {
        std::fprintf(stderr, "%d connections need more file descriptors than the %llu allowed (ulimit -n)\n",
            total, static_cast<unsigned long long>(descriptors));
        return 1;
    }
    if (options->killOneAt >= 0 && options->servers < 2) {
        std::fprintf(stderr, "--kill-one-at needs another process to go on: --servers 2 or more\n");
        return 2;
    }
    if (options->servers > 1 && !isUrl(options->database)) {
        std::fprintf(
            stderr, "several server processes share a PostgreSQL database (--db postgresql://...)\n");
        return 2;
    }
    const bool thinking = options->thinkMs.second > 0;
    // Enough papers that no marker runs dry: a thinking marker scores one
    // every 2 s at most; a busy machine of two cores about 2,000 a second.
    qint64 papers = thinking ? qint64(options->markers) * (options->seconds / 2 + 3) + 1000
                             : std::max<qint64>(2000, qint64(options->seconds) * 3000);
    if (options->maxPapers > 0)
        papers = std::min(papers, options->maxPapers + options->markers + 1000);
    papers += AlonePapers + 10;
    // Thinking markers on the double-marked group run out of first marks
    // about 60% into the run and give second marks from then on: its papers
    // are 0.6 of the marks they are expected to give, so both passes
    // together hold 1.2 times that. Busy markers' pace is not known
    // beforehand; they give first marks only.
    const int doubleMarkers = options->markers / 2;
    const double expected = doubleMarkers * options->seconds * 1000.0
        / ((options->thinkMs.first + options->thinkMs.second) / 2.0);
    const qint64 doublePapers = thinking ? std::max(50, int(0.6 * expected)) : papers;

    QTemporaryDir dir;
    // MOHENG_BENCH_DB keeps a new SQLite database where it says, for a look
    // afterwards; --db names the server's database, file or URL.
    const QString db = !options->database.isEmpty()    ? options->database
        : qEnvironmentVariableIsSet("MOHENG_BENCH_DB") ? qEnvironmentVariable("MOHENG_BENCH_DB")
                                                       : dir.filePath(QStringLiteral("load.db"));
    const QMap<QString, qint64> marksBefore = storedMarks(db, {Single, Double});
    std::printf("Loading %lld + %lld papers and %d markers unless loaded before (load average %s)...\n",
        static_cast<long long>(papers), static_cast<long long>(doublePapers), total + 1,
        qPrintable(loadAverage()));
    std::fflush(stdout);
    // The accounts and papers come with the server's load demo, loaded on the
    // first start with it; the other processes find it loaded.
    const QStringList serverArguments{"--db", db, "--admin-password", "bench-admin-pw", "--demo",
        "--demo-examinees", "1", "--demo-load-markers", QString::number(total + 1), "--demo-load-papers",
        QStringLiteral("%1,%2").arg(papers).arg(doublePapers), "--default-password", Password,
        "--max-connections-per-address", QString::number(total + 100), "--log-level", "warning"};
    std::vector<std::unique_ptr<QProcess>> servers;
    QList<quint16> ports;
    for (int i = 0; i < options->servers; ++i) {
        servers.push_back(std::make_unique<QProcess>());
        QProcess *server = servers.back().get();
        const quint16 port = startBenchServer(*server, serverArguments);
        if (port == 0) {
            for (auto &started : servers) {
                started->kill();
                started->waitForFinished();
            }
            return 1;
        }
        ports << port;
        QObject::connect(server, &QProcess::readyRead, [server] { server->readAll(); });
    }
    double killedCpu = 0; // the CPU of a process killed, read just before
    auto serverCpu = [&] {
        double sum = killedCpu;
        for (auto &server : servers) {
            if (server->state() == QProcess::Running)
                sum += processCpuSeconds(server->processId());
        }
        return sum;
    };
    // Marker i connects to process i mod K.
    auto portOf = [&](int index) { return ports[index % ports.size()]; };

    QElapsedTimer clock;
    clock.start();
    QMap<QString, int> answered;
    std::vector<std::unique_ptr<SimulatedMarker>> markers;
    QList<Sample> samples;
    QList<double> loginMs, stormLoginMs;
    QStringList errors;
    int loggedIn = 0, stormLoggedIn = 0, idle = 0, failed = 0, ranOut = 0;
    qint64 papersAnswered = 0;
    // The kill: the process killed, the markers whose connection it took
    // and those of them back in on another process.
    int killed = -1, lost = 0, reconnectedIn = 0;
    std::vector<std::unique_ptr<SimulatedMarker>> reconnected;
    QList<int> reconnectedIndex;
    std::function<void(int)> reconnect;
    // Marker i connects to process i mod K, and after the kill to one of
    // the others.
    auto portFor = [&](int index) {
        QList<quint16> alive = ports;
        if (killed >= 0)
            alive.removeAt(killed);
        return alive[index % alive.size()];
    };
    auto makeMarker = [&](int index, bool storm, int againSlot = -1) {
        const bool onDouble = options->doubleGroup && index % 2 == 1;
        const QString page = onDouble ? Double : Single;
        SimulatedMarker::Hooks hooks;
        const quint16 port = portFor(index);
        hooks.loggedIn = [&, storm, againSlot](double ms) {
            if (againSlot >= 0) {
                ++reconnectedIn;
                // Back to marking at once, as the window does after a login.
                QTimer::singleShot(0, [&, againSlot] { reconnected[size_t(againSlot)]->start(0); });
                return;
            }
            (storm ? stormLoginMs : loginMs) << ms;
            ++(storm ? stormLoggedIn : loggedIn);
        };
        hooks.paper = [&](double latency) {
            if (latency >= 0) {
                samples << Sample{clock.elapsed(), latency};
                ++papersAnswered;
            }
        };
        hooks.idle = [&] { ++idle; };
        hooks.failed = [&, index, port](const QString &why) {
            if (killed >= 0 && port == ports[killed]) {
                ++lost;
                QTimer::singleShot(0, [&, index] { reconnect(index); });
                return;
            }
            ++failed;
            if (errors.size() < 5)
                errors << why;
        };
        // A database marked before may have no paper left for some.
        hooks.finished = [&] {
            ++ranOut;
            ++idle;
        };
        auto marker = std::make_unique<SimulatedMarker>(loadDemoMarker(index),
            MarkerTarget{Project, Subject, groupName(page), page, QStringLiteral("7"), Password},
            options->thinkMs, std::move(hooks));
        marker->connectTo(port);
        return marker;
    };
    reconnect = [&](int index) {
        reconnectedIndex << index;
        reconnected.push_back(makeMarker(index, false, int(reconnected.size())));
    };

    // The markers who mark log in in batches before the run: the run
    // measures marking (and the storm), not their logins.
    QElapsedTimer loginClock;
    loginClock.start();
    for (int i = 0; i < options->markers; i += 50) {
        const int end = std::min(options->markers, i + 50);
        for (int j = i; j < end; ++j)
            markers.push_back(makeMarker(j, false));
        if (!spin([&] { return loggedIn + failed >= end; }, 120000)) {
            std::fprintf(stderr, "logins did not finish: %d of %d\n", loggedIn, end);
            return 1;
        }
    }
    const double loginSeconds = loginClock.elapsed() / 1000.0;
    std::printf("%d markers logged in in %.1f s (%.0f a second); %d failed\n", loggedIn, loginSeconds,
        loggedIn / std::max(0.001, loginSeconds), failed);
    std::fflush(stdout);

    // One marker alone, scoring without pause for a few seconds: the
    // next-paper latency of this machine as it is now, the baseline the
    // run's latencies are set against.
    QList<double> alone;
    {
        bool aloneFailed = false;
        bool aloneIn = false;
        bool aloneIdle = false;
        SimulatedMarker::Hooks hooks;
        hooks.loggedIn = [&](double) { aloneIn = true; };
        hooks.paper = [&](double latency) {
            if (latency >= 0)
                alone << latency;
        };
        hooks.idle = [&] { aloneIdle = true; };
        hooks.failed = [&](const QString &why) {
            aloneFailed = true;
            errors << QStringLiteral("alone: ") + why;
        };
        SimulatedMarker marker(loadDemoMarker(total),
            MarkerTarget{Project, Subject, groupName(Single), Single, QStringLiteral("7"), Password}, {0, 0},
            std::move(hooks));
        marker.connectTo(portOf(total));
        if (spin([&] { return aloneIn || aloneFailed; }, 60000) && aloneIn) {
            marker.start(0);
            spin([&] { return aloneFailed || alone.size() >= AlonePapers; }, 3000);
            marker.stop();
            spin([&] { return aloneIdle || aloneFailed; }, 10000);
        }
        answered[Single] += marker.scoresAnswered();
        marker.close();
    }

    // On PostgreSQL the database's work for the server runs in its backends:
    // their CPU time is the other half of the cost of a paper (when the
    // database runs on this machine and its processes can be read).
    const QList<qint64> backends = serverBackends(db);
    auto databaseCpu = [&] {
        double sum = 0;
        for (qint64 pid : backends) {
            const double seconds = processCpuSeconds(pid);
            if (seconds < 0)
                return -1.0;
            sum += seconds;
        }
        return backends.isEmpty() ? -1.0 : sum;
    };
    const double databaseCpuBefore = databaseCpu();
    const double cpuBefore = serverCpu();
    const double driverCpuBefore = processCpuSeconds(QCoreApplication::applicationPid());
    const QString loadBefore = loadAverage();
    clock.restart();
    for (auto &marker : markers)
        marker->start(thinking ? int(QRandomGenerator::global()->bounded(options->thinkMs.second)) : 0);
    const qint64 runMs = qint64(options->seconds) * 1000;
    auto bounded = [&] {
        return clock.elapsed() >= runMs || (options->maxPapers > 0 && papersAnswered >= options->maxPapers);
    };

    // The storm comes once the markers are in their stride: a third into
    // the run, and at least one think time after the start.
    qint64 stormStartMs = -1, stormEndMs = -1;
    if (options->storm > 0) {
        const qint64 at = std::max<qint64>(runMs / 3, options->thinkMs.second + 1000);
        spin([&] { return bounded() || clock.elapsed() >= at; }, runMs);
        stormStartMs = clock.elapsed();
        for (int i = 0; i < options->storm; ++i)
            markers.push_back(makeMarker(options->markers + i, true));
        spin([&] { return bounded() || stormLoggedIn + failed >= options->storm; }, runMs);
        stormEndMs = clock.elapsed();
    }
    qint64 killedAtMs = -1;
    if (options->killOneAt >= 0) {
        spin([&] { return bounded() || clock.elapsed() >= qint64(options->killOneAt) * 1000; }, runMs);
        killed = int(servers.size()) - 1;
        killedAtMs = clock.elapsed();
        killedCpu = processCpuSeconds(servers.back()->processId());
        servers.back()->kill();
        servers.back()->waitForFinished();
    }
    spin(bounded, runMs + 1000);
    const double seconds = clock.elapsed() / 1000.0;
    const double cpu = serverCpu() - cpuBefore;
    const double databaseCpuAfter = databaseCpu();
    const double dbCpu
        = databaseCpuBefore < 0 || databaseCpuAfter < 0 ? -1.0 : databaseCpuAfter - databaseCpuBefore;
    const double driverCpu = processCpuSeconds(QCoreApplication::applicationPid()) - driverCpuBefore;
    for (int i = 0; i < options->markers; ++i)
        markers[size_t(i)]->stop();
    for (auto &marker : reconnected)
        marker->stop();
    // A marker lost in the kill stops without going idle; one back on
    // another process goes idle (or fails) in his place.
    if (!spin([&] { return idle + failed + lost >= options->markers + int(reconnected.size()); }, 60000))
        std::fprintf(stderr, "replies still outstanding 60 s after the stop\n");
    for (int i = 0; i < options->markers; ++i) {
        const bool onDouble = options->doubleGroup && i % 2 == 1;
        answered[onDouble ? Double : Single] += markers[size_t(i)]->scoresAnswered();
    }
    for (size_t i = 0; i < reconnected.size(); ++i) {
        const bool onDouble = options->doubleGroup && reconnectedIndex[int(i)] % 2 == 1;
        answered[onDouble ? Double : Single] += reconnected[i]->scoresAnswered();
    }
    for (auto &marker : markers)
        marker->close();
    for (auto &marker : reconnected)
        marker->close();
    for (auto &server : servers)
        server->terminate();
    for (auto &server : servers) {
        if (!server->waitForFinished(30000))
            server->kill();
        server->waitForFinished();
    }

    QList<double> latencies, before, during;
    const qint64 warmUpMs = options->thinkMs.second; // the first scores of all markers come together
    for (const Sample &sample : samples) {
        latencies << sample.latencyMs;
        if (stormStartMs >= 0 && sample.atMs >= warmUpMs && sample.atMs < stormStartMs)
            before << sample.latencyMs;
        if (stormStartMs >= 0 && sample.atMs >= stormStartMs && sample.atMs < stormEndMs)
            during << sample.latencyMs;
    }
    const double rate = papersAnswered / std::max(0.001, seconds);
    const double p50 = percentile(latencies, 0.5), p99 = percentile(latencies, 0.99);
    const double maxLatency
        = latencies.isEmpty() ? -1 : *std::max_element(latencies.cbegin(), latencies.cend());
    std::printf(
        "%d markers %s, %.0f s: %lld papers, %.1f papers/s; next-paper latency p50 %.2f ms, p99 %.2f ms,"
        " max %.2f ms; errors %d; server CPU %.1f s (%.0f%% of a core, %.2f ms a paper), this driver's "
        "%.0f%%;"
        " load average %s -> %s\n",
        options->markers,
        thinking ? qPrintable(
            QStringLiteral("thinking %1-%2 ms").arg(options->thinkMs.first).arg(options->thinkMs.second))
                 : "without think time",
        seconds, static_cast<long long>(papersAnswered), rate, p50, p99, maxLatency, failed, cpu,
        100 * cpu / std::max(0.001, seconds), 1000 * cpu / std::max<qint64>(1, papersAnswered),
        100 * driverCpu / std::max(0.001, seconds), qPrintable(loadBefore), qPrintable(loadAverage()));
    QString dbCpuCell = QStringLiteral("-");
    if (dbCpu >= 0) {
        std::printf("database CPU for the server's %d connections: %.1f s (%.0f%% of a core, %.2f ms a paper)\n",
            int(backends.size()), dbCpu, 100 * dbCpu / std::max(0.001, seconds),
            1000 * dbCpu / std::max<qint64>(1, papersAnswered));
        dbCpuCell = QString::number(1000 * dbCpu / std::max<qint64>(1, papersAnswered), 'f', 2);
    }
    const double aloneP99 = percentile(alone, 0.99);
    std::printf("one marker alone before the run: %d papers, next-paper latency p50 %.2f ms, p99 %.2f ms;"
                " the run's p99 / alone %.1f\n",
        int(alone.size()), percentile(alone, 0.5), aloneP99, p99 / std::max(0.001, aloneP99));
    for (const QString &error : errors)
        std::printf("  error: %s\n", qPrintable(error));
    if (ranOut > 0)
        std::printf(
            "  %d markers found no paper left in their group and stopped (a database marked before)\n",
            ranOut);
    QString stormCell = QStringLiteral("-");
    if (options->storm > 0) {
        const double p99Before = percentile(before, 0.99), p99During = percentile(during, 0.99);
        std::printf(
            "login storm of %d at %.1f s: all in after %.1f s, login p50 %.0f ms, p99 %.0f ms; markers' p99"
            " before %.2f ms (%d papers), during %.2f ms (%d papers), during / before %.2f\n",
            options->storm, stormStartMs / 1000.0, (stormEndMs - stormStartMs) / 1000.0,
            percentile(stormLoginMs, 0.5), percentile(stormLoginMs, 0.99), p99Before, int(before.size()),
            p99During, int(during.size()), p99Before > 0 ? p99During / p99Before : 0.0);
        stormCell = QStringLiteral("%1 in %2 s; p99 %3 -> %4 ms")
                        .arg(options->storm)
                        .arg((stormEndMs - stormStartMs) / 1000.0, 0, 'f', 1)
                        .arg(p99Before, 0, 'f', 1)
                        .arg(p99During, 0, 'f', 1);
    }
    if (killed >= 0)
        std::printf("process %d of %d killed at %.1f s: %d markers lost their connection, %d logged in again to"
                    " the others\n",
            killed + 1, int(servers.size()), killedAtMs / 1000.0, lost, reconnectedIn);
    std::printf("Database after the run:\n");
    // A lost marker may have had a score stored whose answer never reached him.
    const bool ok = checkLoadDatabase(db, answered, marksBefore, lost) && failed == 0;
    std::printf("%s\n", ok ? "checks passed" : "CHECKS FAILED");
    // The row of the results table (server/README.md): back end and
    // processes, markers, think time, seconds, papers, papers/s, p50, p99,
    // max, alone p99, errors, server CPU per paper, database CPU per paper,
    // storm, check, load.
    const QString label = !options->label.isEmpty()
        ? options->label
        : QStringLiteral("%1 x%2")
              .arg(isUrl(db) ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite"))
              .arg(options->servers);
    std::printf(
        "| %s | %d | %s | %.0f | %lld | %.1f | %.1f | %.1f | %.1f | %.1f | %d | %.2f | %s | %s | %s | %s |\n",
        qPrintable(label), options->markers,
        thinking ? qPrintable(QStringLiteral("%1-%2 s")
                                  .arg(options->thinkMs.first / 1000.0)
                                  .arg(options->thinkMs.second / 1000.0))
                 : "none",
        seconds, static_cast<long long>(papersAnswered), rate, p50, p99, maxLatency, aloneP99, failed,
        1000 * cpu / std::max<qint64>(1, papersAnswered), qPrintable(dbCpuCell), qPrintable(stormCell), ok ? "passed" : "FAILED",
        qPrintable(loadBefore));
    std::fflush(stdout);
    return ok ? 0 : 1;
}
