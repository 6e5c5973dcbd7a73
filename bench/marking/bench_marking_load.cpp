// The marking loop under load, over raw sockets on loopback, against the
// reference server as a process. Two shapes, each bounded in time:
//  1. busy: many markers who score each paper the moment it arrives. Papers
//     per second in the first and in the last window of the run; their ratio
//     shows whether handing out papers slows down as marks pile up (goal:
//     end at least 0.9 x start).
//  2. thinking: more markers who each look at a paper 2 to 4 s before they
//     score it, as people do. The next-paper latency (score sent -> next
//     paper received), p50 and p99, against the same latency of one marker
//     alone measured first in the same run (goal: p99 at most 50 ms).
// Afterwards the database is read: no paper carries two marks of one pass,
// every answered score is stored, and every paper is marked, queued or held.
//
//   bench_marking_load [--seconds N] [--markers N] [--thinking-markers N]
// Defaults: 60 s per shape, 200 busy and 500 thinking markers. A short run
// (--seconds 5 --markers 20 --thinking-markers 40) checks the set-up.
#include "loaddatabase.h"
#include "serverprocess.h"
#include "simulatedmarker.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

const QString Project = QStringLiteral("负载");
const QString Subject = QStringLiteral("数学");
const QString Password = QStringLiteral("load-pw-1");

struct Options
{
    int seconds = 60;
    int busyMarkers = 200;
    int thinkingMarkers = 500;
};

QString markerName(int index)
{
    return QStringLiteral("lm%1").arg(index, 4, 10, QLatin1Char('0'));
}

bool prepareDatabase(const QString &path, const Options &options, int busyPapers, int thinkingPapers)
{
    QStringList markers;
    for (int i = 0; i < std::max(options.busyMarkers, options.thinkingMarkers) + 1; ++i)
        markers << markerName(i);
    return prepareLoadDatabase(path, Project, Subject, markers, Password,
        {{QStringLiteral("busy"), busyPapers}, {QStringLiteral("thinking"), thinkingPapers}});
}

MarkerTarget target(const QString &page)
{
    return {Project, Subject, page, page, QStringLiteral("7"), Password};
}

struct ShapeResult
{
    bool ok = false;
    QString error;
    QList<qint64> paperTimesMs; // since the markers started
    // The server's CPU seconds, sampled every half second since the start:
    // its cost per paper early and late in the run does not depend on how
    // busy the rest of the machine is.
    QList<std::pair<qint64, double>> serverCpu;
    QList<double> latenciesMs;
    int scoresAnswered = 0;
    double seconds = 0;
};

// Runs count markers (names from firstIndex) on page for seconds, then stops
// them and waits for their outstanding replies.
ShapeResult runShape(quint16 port, const QString &page, int firstIndex, int count, int seconds,
    std::pair<int, int> thinkMs, const std::function<double()> &serverCpu)
{
    ShapeResult result;
    QElapsedTimer clock;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        result.serverCpu.append({clock.elapsed(), serverCpu()});
    });
    std::vector<std::unique_ptr<SimulatedMarker>> markers;
    int loggedIn = 0;
    int idle = 0;
    bool failed = false;
    for (int i = 0; i < count; ++i) {
        SimulatedMarker::Hooks hooks;
        hooks.loggedIn = [&](double) { ++loggedIn; };
        hooks.paper = [&](double latency) {
            result.paperTimesMs << clock.elapsed();
            if (latency >= 0)
                result.latenciesMs << latency;
        };
        hooks.idle = [&] { ++idle; };
        hooks.failed = [&](const QString &why) {
            if (!failed)
                result.error = why;
            failed = true;
        };
        markers.push_back(std::make_unique<SimulatedMarker>(
            markerName(firstIndex + i), target(page), thinkMs, std::move(hooks)));
    }
    // Logins one after another in small batches: each costs the server a
    // password hash, and the run measures marking, not logging in.
    for (int i = 0; i < count && !failed; i += 20) {
        for (int j = i; j < std::min(count, i + 20); ++j)
            markers[size_t(j)]->connectTo(port);
        const int expected = std::min(count, i + 20);
        if (!spin([&] { return failed || loggedIn == expected; }, 60000)) {
            result.error = QStringLiteral("logins did not finish");
            return result;
        }
    }
    if (failed)
        return result;
    clock.start();
    result.serverCpu.append({0, serverCpu()});
    sampler.start(500);
    for (auto &marker : markers) {
        // Thinking markers arrive spread over one think time.
        const int delay = thinkMs.second == 0 ? 0 : int(QRandomGenerator::global()->bounded(thinkMs.second));
        marker->start(delay);
    }
    spin([&] { return failed; }, seconds * 1000);
    result.seconds = clock.elapsed() / 1000.0;
    sampler.stop();
    result.serverCpu.append({clock.elapsed(), serverCpu()});
    for (auto &marker : markers)
        marker->stop();
    if (!spin([&] { return failed || idle == count; }, 30000) && !failed)
        result.error = QStringLiteral("replies still outstanding after the stop");
    for (auto &marker : markers) {
        result.scoresAnswered += marker->scoresAnswered();
        marker->close();
    }
    result.ok = !failed && result.error.isEmpty();
    return result;
}

// The server's CPU milliseconds per paper handed out between fromMs and toMs
// (the samples nearest those times).
double cpuPerPaper(const ShapeResult &shape, qint64 fromMs, qint64 toMs)
{
    auto at = [&](qint64 ms) {
        auto best = shape.serverCpu.constFirst();
        for (const auto &sample : shape.serverCpu) {
            if (std::abs(sample.first - ms) < std::abs(best.first - ms))
                best = sample;
        }
        return best;
    };
    const auto from = at(fromMs);
    const auto to = at(toMs);
    const auto papers = std::count_if(shape.paperTimesMs.cbegin(), shape.paperTimesMs.cend(),
        [&](qint64 t) { return t >= from.first && t < to.first; });
    return papers > 0 ? (to.second - from.second) * 1e3 / papers : -1;
}

double rate(const QList<qint64> &times, qint64 fromMs, qint64 toMs)
{
    const auto n
        = std::count_if(times.cbegin(), times.cend(), [&](qint64 t) { return t >= fromMs && t < toMs; });
    return n / ((toMs - fromMs) / 1000.0);
}

std::optional<Options> parseArguments(const QStringList &arguments)
{
    Options options;
    for (int i = 1; i < arguments.size(); i += 2) {
        bool ok = false;
        const int value = arguments.value(i + 1).toInt(&ok);
        if (!ok || value < 1)
            return std::nullopt;
        if (arguments[i] == QLatin1String("--seconds"))
            options.seconds = value;
        else if (arguments[i] == QLatin1String("--markers"))
            options.busyMarkers = value;
        else if (arguments[i] == QLatin1String("--thinking-markers"))
            options.thinkingMarkers = value;
        else
            return std::nullopt;
    }
    return options;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const auto options = parseArguments(app.arguments());
    if (!options) {
        std::fprintf(
            stderr, "usage: bench_marking_load [--seconds N] [--markers N] [--thinking-markers N]\n");
        return 2;
    }
    QTemporaryDir dir;
    // MOHENG_BENCH_DB keeps the database where it says, for a look afterwards.
    const QString db = qEnvironmentVariableIsSet("MOHENG_BENCH_DB") ? qEnvironmentVariable("MOHENG_BENCH_DB")
                                                                    : dir.filePath(QStringLiteral("load.db"));
    // Enough papers that no marker runs dry: more than a quiet machine of two
    // cores marks in the busy shape (about 3,400 a second since the server
    // keeps its prepared statements, so room for 6,000), one paper per 2 s
    // and marker for the thinking one.
    const int busyPapers = std::max(2000, options->seconds * 6000);
    const int thinkingPapers = options->thinkingMarkers * (options->seconds / 2 + 3) + 5000;
    std::printf("Preparing %d + %d papers and %d markers...\n", busyPapers, thinkingPapers,
        std::max(options->busyMarkers, options->thinkingMarkers) + 1);
    std::fflush(stdout);
    if (!prepareDatabase(db, *options, busyPapers, thinkingPapers)) {
        std::fprintf(stderr, "could not prepare the database\n");
        return 1;
    }
    QProcess server;
    const quint16 port = startBenchServer(server, {"--db", db, "--admin-password", "bench-admin-pw"});
    if (port == 0)
        return 1;
    // The server logs every login; its output is read and dropped so the
    // pipe never fills.
    QObject::connect(&server, &QProcess::readyRead, [&server] { server.readAll(); });

    QMap<QString, int> answered;
    // Server CPU per answered score of each shape, logins included.
    QList<double> cpuPerScore;
    auto measured = [&](const QString &page, int firstIndex, int count, int seconds,
                        std::pair<int, int> thinkMs) {
        const double before = processCpuSeconds(server.processId());
        ShapeResult result = runShape(port, page, firstIndex, count, seconds, thinkMs,
            [&] { return processCpuSeconds(server.processId()); });
        answered[page] += result.scoresAnswered;
        cpuPerScore << (processCpuSeconds(server.processId()) - before) / std::max(1, result.scoresAnswered);
        return result;
    };
    // One marker alone: the quiet next-paper latency.
    const ShapeResult quiet = measured(QStringLiteral("thinking"), 0, 1, 2, {0, 0});
    const ShapeResult busy
        = measured(QStringLiteral("busy"), 1, options->busyMarkers, options->seconds, {0, 0});
    const ShapeResult thinking
        = measured(QStringLiteral("thinking"), 1, options->thinkingMarkers, options->seconds, {2000, 4000});
    server.kill();
    server.waitForFinished();

    bool ok = true;
    for (const ShapeResult *shape : {&quiet, &busy, &thinking}) {
        if (!shape->ok) {
            std::fprintf(stderr, "a run failed: %s\n", qPrintable(shape->error));
            ok = false;
        }
    }
    const qint64 total = qint64(busy.seconds * 1000);
    const qint64 window = std::clamp<qint64>(total / 6, 1000, 10000);
    const double startRate = rate(busy.paperTimesMs, 0, window);
    const double endRate = rate(busy.paperTimesMs, total - window, total);
    std::printf("Marking under load on loopback (%d s per shape)\n", options->seconds);
    std::printf("  one marker alone: next-paper latency p50 %.2f ms, p99 %.2f ms\n",
        percentile(quiet.latenciesMs, 0.5), percentile(quiet.latenciesMs, 0.99));
    std::printf("  %d busy markers: %d papers; papers per second first %.0f s %.0f, last %.0f s %.0f;"
                " end / start %.2f (goal >= 0.90); latency p50 %.2f ms, p99 %.2f ms\n",
        options->busyMarkers, int(busy.paperTimesMs.size()), window / 1000.0, startRate, window / 1000.0,
        endRate, startRate > 0 ? endRate / startRate : 0.0, percentile(busy.latenciesMs, 0.5),
        percentile(busy.latenciesMs, 0.99));
    const double cpuStart = cpuPerPaper(busy, 0, window);
    const double cpuEnd = cpuPerPaper(busy, total - window, total);
    std::printf("  %d busy markers: server CPU per paper first %.0f s %.3f ms, last %.0f s %.3f ms;"
                " end / start %.2f (the same figure without the rest of the machine's load)\n",
        options->busyMarkers, window / 1000.0, cpuStart, window / 1000.0, cpuEnd,
        cpuStart > 0 ? cpuEnd / cpuStart : 0.0);
    const double p99 = percentile(thinking.latenciesMs, 0.99);
    std::printf(
        "  %d markers thinking 2-4 s: %d papers; next-paper latency p50 %.2f ms, p99 %.2f ms (goal <= 50);"
        " p99 / alone %.1f\n",
        options->thinkingMarkers, int(thinking.latenciesMs.size()), percentile(thinking.latenciesMs, 0.5),
        p99, p99 / std::max(0.001, percentile(quiet.latenciesMs, 0.99)));
    std::printf("  server CPU per score (logins included): alone %.2f ms, busy %.2f ms, thinking %.2f ms\n",
        cpuPerScore.value(0) * 1e3, cpuPerScore.value(1) * 1e3, cpuPerScore.value(2) * 1e3);
    std::printf("Database after the runs:\n");
    ok = checkLoadDatabase(db, answered) && ok;
    std::printf("%s\n", ok ? "checks passed" : "CHECKS FAILED");
    std::fflush(stdout);
    return ok ? 0 : 1;
}
