// Marking throughput on loopback against the reference server: an automated
// marker drives the real workstation (keys on the image view, paper frames
// through the window's handler, TIFF decoding and display) and, in the same
// run, a raw socket client sends the same "yuejuan&score&" requests without
// any window. The papers are scanned answer regions as the server hands them
// out (2480 x 800 at 300 dpi, group 4; two answers taking turns). Printed:
// papers per second and client CPU per paper for both, their ratio, and the
// workstation's resident memory after 100 and after 10,000 papers. The
// workstation's loop is driven by events: from the Enter key, the event loop
// runs until the image view paints the next paper (no polling, no sleeps),
// so its papers per second are what a marker's screen gets. Its CPU per
// paper is set against a bare libtiff decode of the same papers, measured in
// the same run; so is a paper put on screen with the contrast for faint
// scans on (load, contrast, fit, the view's paint into its window), both for
// the next paper of the same size (what the marking loop does) and with the
// whole view repainted (a first paper, or one of another size).
//   bench_marking                          everything (a few minutes)
//   MOHENG_BENCH_PAPERS=2000 bench_marking a shorter workstation run
//   MOHENG_BENCH_SCREEN_ONLY=1 bench_marking   the paper on screen alone
//   MOHENG_BENCH_PAINTS=1 bench_marking    also which widgets paint, move or
//                                          lay out again per paper
// Goals: workstation papers per second at least 0.5 of the raw client's;
// client CPU per paper at most 1.5x the decode; the paper on screen, contrast
// on, at most 1.6x the decode. Figures need a quiet machine.
#include "core/request.h"
#include "image/tiffcodec.h"
#include "marking/papercontrast.h"
#include "marking/tformyuejuan.h"
#include "net/serverconnection.h"
#include "net/sessionstate.h"
#include "server/storage/sqlitestorage.h"
#include "session/clientsettings.h"
#include "ui/dialogs.h"
#include "ui/imageview/imageview.h"

#include "serverprocess.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

using moheng::marking::MaxContrastLevel;

namespace {

constexpr int RawPapers = 2000;
// MOHENG_BENCH_PAPERS sets the workstation run for a quick look.
const int WindowPapers = qEnvironmentVariableIntValue("MOHENG_BENCH_PAPERS") > 100
    ? qEnvironmentVariableIntValue("MOHENG_BENCH_PAPERS")
    : 10000;

class SilentDialogs : public Dialogs
{
public:
    void message(QWidget *, const QString &, const QString &, Icon) override { }
    bool question(QWidget *, const QString &, const QString &) override { return false; }
    QString openFileName(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    QString existingDirectory(QWidget *, const QString &, const QString &) override { return {}; }
    QColor colour(QWidget *, const QColor &) override { return {}; }
    bool openUrl(const QUrl &) override { return false; }
};

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression rss(QStringLiteral("VmRSS:\\s+(\\d+)"));
    const auto match = rss.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toLong() : -1;
}

// libtiff on the bytes in memory, with nothing of the client around it.
struct Memory
{
    const QByteArray *bytes;
    toff_t pos = 0;
};

tmsize_t readMemory(thandle_t h, void *buf, tmsize_t n)
{
    auto *m = static_cast<Memory *>(h);
    const toff_t size = toff_t(m->bytes->size());
    const tmsize_t count = m->pos >= size ? 0 : tmsize_t(std::min<toff_t>(toff_t(n), size - m->pos));
    std::memcpy(buf, m->bytes->constData() + m->pos, size_t(count));
    m->pos += toff_t(count);
    return count;
}
tmsize_t writeNothing(thandle_t, void *, tmsize_t)
{
    return -1;
}
toff_t seekMemory(thandle_t h, toff_t off, int whence)
{
    auto *m = static_cast<Memory *>(h);
    m->pos = whence == SEEK_SET ? off : whence == SEEK_CUR ? m->pos + off : toff_t(m->bytes->size()) + off;
    return m->pos;
}
int closeNothing(thandle_t)
{
    return 0;
}
toff_t sizeMemory(thandle_t h)
{
    return toff_t(static_cast<Memory *>(h)->bytes->size());
}
int mapMemory(thandle_t h, void **base, toff_t *size)
{
    auto *m = static_cast<Memory *>(h);
    *base = const_cast<char *>(m->bytes->constData());
    *size = toff_t(m->bytes->size());
    return 1;
}
void unmapNothing(thandle_t, void *, toff_t)
{ }

// CPU seconds of one bare decode, the best of several rounds.
double rawDecodeSeconds(const QByteArray &tiff)
{
    std::vector<uint8_t> pixels;
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        const int count = 200;
        const double start = cpuSeconds();
        for (int i = 0; i < count; ++i) {
            Memory memory{&tiff};
            TIFF *tif = TIFFClientOpen("paper", "r", &memory, readMemory, writeNothing, seekMemory,
                closeNothing, sizeMemory, mapMemory, unmapNothing);
            if (!tif)
                return -1;
            uint32_t height = 0;
            TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
            const tmsize_t line = TIFFScanlineSize(tif);
            pixels.resize(size_t(line) * height);
            for (uint32_t y = 0; y < height; ++y)
                TIFFReadScanline(tif, pixels.data() + size_t(line) * y, y, 0);
            TIFFClose(tif);
        }
        best = std::min(best, (cpuSeconds() - start) / count);
    }
    return best;
}

// Counts the paints of a widget: each paper must really be painted.
class PaintCount : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        count += event->type() == QEvent::Paint;
        return false;
    }
};

// CPU seconds to put a paper on screen as the workstation does: load, the
// contrast level, fit, and the view's paint into its window, the papers
// alternating (two answers to one question: same size, different ink); the
// best of several rounds. `everything` repaints the whole view each time, as
// for a first paper or one of another size; otherwise the view repaints what
// it asks for, as the marking loop does. -1 when a paper was not painted.
double onScreenSeconds(const QList<QByteArray> &papers, int contrast, bool everything)
{
    TImageV view;
    view.resize(1280, 720);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        return -1;
    PaintCount paints;
    view.viewport()->installEventFilter(&paints);
    int shown = 0;
    auto showNext = [&] {
        view.LoadFromStreamTIFF(papers[shown++ % papers.size()]);
        if (contrast > 0) {
            QImage image = view.bitmap().image();
            view.bitmap().setImage(QImage());
            moheng::marking::applyContrast(image, contrast);
            view.bitmap().setImage(image);
            view.Update();
        }
        view.Fit();
        if (everything)
            view.viewport()->update();
        // The paint the event loop would run next, and only that.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    };
    for (int i = 0; i < 4; ++i)
        showNext();
    double best = 1e9;
    const int paintsBefore = paints.count;
    const int count = 100;
    for (int round = 0; round < 5; ++round) {
        const double start = cpuSeconds();
        for (int i = 0; i < count; ++i)
            showNext();
        best = std::min(best, (cpuSeconds() - start) / count);
    }
    return paints.count - paintsBefore >= 5 * count ? best : -1;
}

// A scanned answer region (2480 x 800 at 300 dpi): printed text and
// handwriting in thin strokes, the kind the contrast is for. Two variants
// answer the same question with the strokes in other places.
QByteArray scannedRegion(int variant = 0)
{
    QImage canvas(2480, 800, QImage::Format_Grayscale8);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    p.setPen(QPen(Qt::black, 2));
    p.setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 28));
    p.drawText(40, 70, QStringLiteral("17.（12分）已知函数 f(x) = x² - 2ax + 3，求最小值。"));
    const int shift = variant * 23;
    const int stride = 37 + variant * 4;
    for (int line = 0; line < 9; ++line)
        for (int x = 60 + shift; x < 2300 - shift; x += stride)
            p.drawLine(x, 150 + shift + line * 70, x + 25, 130 + shift + line * 70 + (x * 7) % 30);
    p.end();
    QByteArray out;
    QString error;
    moheng::tiff::encode(canvas, moheng::TiffCompression::Group4, out, error);
    return out;
}

// MOHENG_BENCH_PAINTS=1: which widgets paint or lay out again during the
// workstation's loop, printed at the end (to find work a paper should not cause).
class WidgetActivity : public QObject
{
public:
    std::map<QString, int> counts;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        const auto type = event->type();
        if (type == QEvent::Paint || type == QEvent::LayoutRequest || type == QEvent::Resize
            || type == QEvent::Move) {
            const QString what = QString::fromLatin1(type == QEvent::Paint ? "paint "
                    : type == QEvent::Resize                           ? "resize "
                    : type == QEvent::Move                             ? "move "
                                                                       : "layout ")
                + QString::fromLatin1(object->metaObject()->className()) + QLatin1Char(' ')
                + object->objectName();
            ++counts[what];
            if (type == QEvent::Paint) {
                qint64 pixels = 0;
                for (const QRect &r : static_cast<QPaintEvent *>(event)->region())
                    pixels += qint64(r.width()) * r.height();
                counts[QStringLiteral("pixels painted by ") + what.mid(6)] += int(pixels);
            }
        }
        return false;
    }
};

// Waits, with the event loop running, for the view to paint a shown paper.
class PaintWait : public QObject
{
public:
    PaintWait(QWidget *viewport, std::function<bool()> shown) : m_shown(std::move(shown))
    {
        viewport->installEventFilter(this);
    }
    bool wait(int timeoutMs)
    {
        m_painted = false;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &m_loop, &QEventLoop::quit);
        guard.start(timeoutMs);
        m_loop.exec();
        return m_painted;
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The loop ends once this paint is done.
        if (event->type() == QEvent::Paint && m_loop.isRunning() && m_shown()) {
            m_painted = true;
            m_loop.quit();
        }
        return false;
    }

private:
    std::function<bool()> m_shown;
    QEventLoop m_loop;
    bool m_painted = false;
};

bool prepareDatabase(const QString &path)
{
    moheng::server::SqliteStorage storage;
    if (!storage.open(path))
        return false;
    // The scanned answer regions the server hands out, two answers taking
    // turns; stored once per paper as the server keeps them.
    const QList<QByteArray> regions{scannedRegion(0), scannedRegion(1)};
    QList<QByteArray> raw, window;
    for (int i = 0; i < RawPapers; ++i)
        raw << regions[i % 2];
    for (int i = 0; i < WindowPapers + 10; ++i)
        window << regions[i % 2];
    for (const auto &[page, papers] :
        {std::pair{QStringLiteral("rawbench"), raw}, std::pair{QStringLiteral("wsbench"), window}}) {
        moheng::server::MarkingGroup group;
        group.project = QStringLiteral("基准");
        group.subject = QStringLiteral("数学");
        group.name = page;
        group.pageKey = page;
        group.maxScore = QStringLiteral("10");
        group.step = QStringLiteral("0");
        group.smartSubmit = QStringLiteral("T");
        group.subQuestions = QStringLiteral("");
        group.blockHeights = QStringLiteral("");
        if (!storage.addMarkingGroup(group, papers, {QStringLiteral("teacher1")}, {}))
            return false;
    }
    return true;
}

QByteArray readFrame(QTcpSocket &socket, QByteArray &pending)
{
    while (pending.size() < 4
        || pending.size() < 4 + qsizetype(*reinterpret_cast<const quint32 *>(pending.constData()))) {
        if (!socket.waitForReadyRead(5000))
            return {};
        pending += socket.readAll();
    }
    const qsizetype length = *reinterpret_cast<const quint32 *>(pending.constData());
    const QByteArray frame = pending.mid(4, length);
    pending.remove(0, 4 + length);
    return frame;
}

// Papers per second and CPU seconds per paper.
std::pair<double, double> rawClient(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return {-1, -1};
    QByteArray pending;
    socket.write(moheng::buildRequestLine({"teacherlogin", "teacher1", "907718"}).bytes);
    readFrame(socket, pending);
    const QStringList prefix{
        "yuejuan", "next", QStringLiteral("基准"), QStringLiteral("数学"), "rawbench", "rawbench"};
    socket.write(moheng::buildRequestLine(prefix).bytes);
    readFrame(socket, pending);
    const QByteArray score = moheng::buildRequestLine(
        {"yuejuan", "score", QStringLiteral("基准"), QStringLiteral("数学"), "7", "rawbench", ""})
                                 .bytes;
    QElapsedTimer timer;
    timer.start();
    const double cpu = cpuSeconds();
    for (int i = 0; i < RawPapers - 1; ++i) {
        socket.write(score);
        if (readFrame(socket, pending).size() <= 100)
            return {-1, -1};
    }
    const int papers = RawPapers - 1;
    return {papers / (timer.nsecsElapsed() / 1e9), (cpuSeconds() - cpu) / papers};
}

// The scanned regions on screen against their bare decode, all in this run.
int onScreenReport(const QList<QByteArray> &regions)
{
    double decode = 0;
    for (const QByteArray &region : regions)
        decode += rawDecodeSeconds(region) / regions.size();
    std::printf("Scanned region 2480x800 on screen (load, contrast, fit, paint) / bare decode %.3f ms:\n",
        decode * 1e3);
    // MOHENG_BENCH_SCREEN_ONLY=2: the next paper of the same size alone (for profiling).
    const bool nextOnly = qEnvironmentVariableIntValue("MOHENG_BENCH_SCREEN_ONLY") == 2;
    for (const bool everything : {false, true}) {
        if (everything && nextOnly)
            break;
        double seconds[MaxContrastLevel + 1];
        for (int level = 0; level <= MaxContrastLevel; ++level)
            seconds[level] = onScreenSeconds(regions, level, everything);
        std::printf("  %s: contrast off %.3f ms (%.2f)   light %.3f ms (%.2f)   strong %.3f ms (%.2f)\n",
            everything ? "whole view repainted" : "next paper, same size", seconds[0] * 1e3,
            seconds[0] / decode, seconds[1] * 1e3, seconds[1] / decode, seconds[2] * 1e3, seconds[2] / decode);
    }
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QList<QByteArray> regions{scannedRegion(0), scannedRegion(1)};
    // MOHENG_BENCH_SCREEN_ONLY=1 measures the paper on screen alone (for profiling).
    const bool screenOnly = qEnvironmentVariableIntValue("MOHENG_BENCH_SCREEN_ONLY") > 0;
    if (screenOnly)
        return onScreenReport(regions);
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("bench.db"));
    QProcess server;
    // Accounts come from the demo data; the benchmark groups are added first.
    if (!prepareDatabase(db)) {
        std::fprintf(stderr, "could not prepare the database\n");
        return 1;
    }
    const quint16 port = startBenchServer(
        server, {"--db", db, "--demo", "--demo-examinees", "1", "--admin-password", "bench-admin-pw"});
    if (port == 0)
        return 1;

    const auto [rawRate, rawCpu] = rawClient(port);

    ServerConnection connection;
    SessionValues session;
    SilentDialogs dialogs;
    ClientSettings settings(dir.filePath(QStringLiteral("client_setting.ini")));
    AppContext context{connection, session, dialogs, settings};
    TCiaBuffer loginBuffer;
    bool loggedIn = false;
    connection.bind(&loginBuffer, [&](TCiaBuffer *b) {
        b->ReceiveStr();
        loggedIn = true;
    });
    connection.setOnSessionConnected([](ServerConnection *c, int error) {
        if (error == 0)
            c->sendRequest(
                {QStringLiteral("teacherlogin"), QStringLiteral("teacher1"), QStringLiteral("907718")});
    });
    connection.setAddr(QStringLiteral("127.0.0.1"));
    connection.setPort(QString::number(port));
    connection.Connect();
    if (!QTest::qWaitFor([&] { return loggedIn; }, 10000)) {
        std::fprintf(stderr, "workstation login failed\n");
        return 1;
    }
    TFormYueJuan ws(context);
    ws.xm = QStringLiteral("基准");
    ws.subject = QStringLiteral("数学");
    ws.tizu = QStringLiteral("wsbench");
    ws.tizu_page = QStringLiteral("wsbench");
    ws.maxscore = QStringLiteral("10");
    ws.tizu_buchang = QStringLiteral("0");
    ws.tizu_zntj = QStringLiteral("T");
    ws.resize(1280, 800);
    ws.show();
    auto shown
        = [&] { return !ws.SjView->IsEmpty() && ws.SjView->GetObjFromName(QStringLiteral("score")) >= 0; };
    if (!QTest::qWaitFor(shown, 10000)) {
        std::fprintf(stderr, "no first paper\n");
        return 1;
    }
    long rss100 = 0;
    PaintWait painted(ws.SjView->viewport(), shown);
    QCoreApplication::processEvents();
    WidgetActivity activity;
    if (qEnvironmentVariableIntValue("MOHENG_BENCH_PAINTS") > 0)
        app.installEventFilter(&activity);
    QElapsedTimer timer;
    timer.start();
    const double cpu = cpuSeconds();
    for (int i = 0; i < WindowPapers; ++i) {
        QTest::keyClick(ws.SjView, Qt::Key_7);
        QTest::keyClick(ws.SjView, Qt::Key_Return);
        if (!painted.wait(10000)) {
            std::fprintf(stderr, "no paper after %d\n", i);
            return 1;
        }
        if (i + 1 == 100)
            rss100 = residentKb();
    }
    const double windowRate = WindowPapers / (timer.nsecsElapsed() / 1e9);
    const double windowCpu = (cpuSeconds() - cpu) / WindowPapers;
    const long rss10000 = residentKb();
    app.removeEventFilter(&activity);
    for (const auto &[what, count] : activity.counts)
        std::printf("  %6.2f per paper: %s\n", double(count) / WindowPapers, qPrintable(what));
    server.kill();
    server.waitForFinished();

    std::printf("Marking on loopback, scanned regions of %lld and %lld bytes: raw socket client %d papers, "
                "workstation %d papers\n",
        qint64(regions[0].size()), qint64(regions[1].size()), RawPapers - 1, WindowPapers);
    std::printf("  papers per second: raw %.0f   workstation %.0f   ratio %.2f\n", rawRate, windowRate,
        windowRate / rawRate);
    std::printf("  client CPU per paper: raw %.3f ms   workstation %.3f ms   ratio %.1f\n", rawCpu * 1e3,
        windowCpu * 1e3, windowCpu / rawCpu);
    std::printf("  workstation resident memory: after 100 papers %ld KiB, after %d papers %ld KiB\n", rss100,
        WindowPapers, rss10000);
    const double decode = (rawDecodeSeconds(regions[0]) + rawDecodeSeconds(regions[1])) / 2;
    std::printf("  bare libtiff decode of the paper: %.3f ms; workstation CPU per paper / decode: %.2f\n",
        decode * 1e3, windowCpu / decode);
    onScreenReport(regions);
    std::fflush(stdout);
    return 0;
}
