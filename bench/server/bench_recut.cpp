// Re-cutting answer regions after a template save.
//  1. Per sheet: the server's re-cut of one group over N sheets (read from
//     the store a slice at a time, decoded and cut on a worker thread,
//     written back), against decoding the page and encoding the region with
//     libtiff alone, measured in the same run (goal: at most 1.2 x).
//  2. A marker's next-paper latency (score sent -> next paper received), p50
//     and p99, alone and while a save re-cuts N sheets for a new group in
//     the real server process (goal: p99 at most 50 ms while it runs).
//
//   bench_recut [--sheets N]     (default 1000; 2480 x 3508 1-bit pages)
#include "core/markingframes.h"
#include "core/tizurecord.h"
#include "image/imagebitmap.h"
#include "image/streamall.h"
#include "image/tiffcodec.h"
#include "server/exam/regionrecutter.h"
#include "server/exam/templatesave.h"
#include "server/storage/passwordhash.h"
#include "server/storage/sqlitestorage.h"
#include "serverprocess.h"
#include "support/wireclient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace moheng;
using namespace moheng::server;

namespace {

// Project, subject and password match the rows and accounts that prepare writes, and every wire
// request and store call below names the same project and subject.
const QString Project = QStringLiteral("基准联考");
const QString Subject = QStringLiteral("数学");
const QString Password = QStringLiteral("bench-pw-1");
// Pages are A4 at 300 dpi in 1 bit. Group A is saved and cut while preparing, B is added for the
// in-process measure, and C is added by the save sent to the server; C ends at y 3300, inside the
// 3508 rows.
const QSize Page(2480, 3508);
const QRect GroupA(0, 400, 2480, 800);
const QRect GroupB(100, 1300, 2200, 900);
const QRect GroupC(0, 2300, 2480, 1000);

// A scanned page: lines of handwriting-like ink strokes.
QByteArray scannedPage(int seed)
{
    // Format_Mono with white as index 0 and black as index 1, so fill(0) gives a blank page and
    // setPixel(..., 1) draws ink.
    QImage image(Page, QImage::Format_Mono);
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    image.fill(0);
    // A fixed seed per page makes every run draw the same ink, so figures from different runs
    // compare.
    QRandomGenerator random{quint32(seed)};
    // Text lines every 70 px from y 200 to 100 px above the bottom; on each line, word cells 20 to
    // 50 px wide and 20 to 45 px high follow each other until 150 px from the right edge.
    for (int line = 200; line < Page.height() - 100; line += 70) {
        int x = 100;
        while (x < Page.width() - 150) {
            const int w = random.bounded(20, 50), h = random.bounded(20, 45);
            // Six strokes per cell, each 8 to 30 px long and 3 px thick, horizontal or vertical at
            // random.
            for (int s = 0; s < 6; ++s) {
                const int sx = x + random.bounded(w), sy = line - random.bounded(h),
                          len = random.bounded(8, 30);
                const bool horizontal = random.bounded(2) == 0;
                for (int k = 0; k < len; ++k)
                    for (int t = 0; t < 3; ++t) {
                        const int px = horizontal ? sx + k : sx + t, py = horizontal ? sy + t : sy + k;
                        // Strokes may start near the right edge or above the line top, so each
                        // pixel is clipped to the page before it is set.
                        if (px < Page.width() && py >= 0 && py < Page.height())
                            image.setPixel(px, py, 1);
                    }
            }
            // A gap of 5 to 19 px separates one cell from the next.
            x += w + random.bounded(5, 20);
        }
    }
    QByteArray out;
    QString error;
    // Group-4 TIFF, the form in which the sheets are stored and later decoded by both measures.
    tiff::encode(image, TiffCompression::Group4, out, error);
    return out;
}

VectorObject groupBox(const QString &name, const QRect &rect)
{
    // The record carries the group's settings: max score 10, step 1, and the T flag; it is stored
    // as the object's user data.
    TizuRecord record;
    record.tizu_name = name;
    record.tizu_max_score = QStringLiteral("10");
    record.tizu_buchang = QStringLiteral("1");
    record.tizu_zntj = QStringLiteral("T");
    VectorObject object;
    object.kind = ObjKind::Text;
    object.left = rect.x();
    object.top = rect.y();
    object.width = rect.width();
    object.height = rect.height();
    // The object named "tizu" with its rectangle marks a group's answer region on the template
    // page.
    object.name = QStringLiteral("tizu");
    object.text = name;
    object.userData = *tizurecord::encode(record);
    return object;
}

QByteArray templatePage(const QList<VectorObject> &groups)
{
    // A blank template bitmap of the sheets' size; only the group boxes in it matter for cutting.
    ImageBitmap bitmap(Page.width(), Page.height(), PixelFormat::Bit1);
    VectorObjectList objects;
    for (const VectorObject &group : groups)
        objects.add(group);
    QByteArray out;
    QString error;
    streamall::encode(bitmap, objects, out, error);
    return out;
}

// CPU time of the whole process (every thread): steadier than wall time on a
// machine shared with other work, and it counts the re-cut's worker too.
double processCpuMs()
{
    // Process CPU time counts the recutter's worker thread as well as this one.
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Nearest rank on a sorted copy, taking the value at index floor(p x n) clamped to the last; with
// 100 values p 0.5 gives index 50, and p 0.99 gives 99, the largest. An empty list gives 0.
double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min<qsizetype>(values.size() - 1, qsizetype(p * double(values.size())))];
}

// Builds the store that both parts use: a marker and a manager account, the grade and project, and
// the examinees and sheets. Group A is then saved and cut, so the marker has papers before any
// timing starts.
bool prepare(const QString &path, int sheets)
{
    SqliteStorage storage;
    if (!storage.open(path))
        return false;
    const QString hash = hashPassword(Password);
    if (storage.addAccount({"bm1", Role::Marker, hash, QDateTime::currentDateTimeUtc()}) != AddResult::Added
        || storage.addAccount({"bmgr", Role::Manager, hash, QDateTime::currentDateTimeUtc()})
            != AddResult::Added
        || !storage.replaceNameList(NameList::Grades, {QStringLiteral("高二")})
        || !storage.replaceProjects(
            {{"1", Project, QStringLiteral("高二"), Subject + ";", QStringLiteral("考试中")}}))
        return false;
    QList<Examinee> examinees;
    QList<Sheet> list;
    QList<QByteArray> pages;
    // Only 20 distinct pages are encoded and then reused in turn, which keeps preparing fast for
    // large sheet counts.
    for (int i = 0; i < 20; ++i)
        pages << scannedPage(i + 1);
    for (int i = 0; i < sheets; ++i) {
        Examinee e;
        e.grade = QStringLiteral("高二");
        e.examNumber = QString::number(100000 + i);
        e.name = e.school = e.className = e.room = e.seat = e.electives = QStringLiteral("x");
        examinees << e;
        Sheet sheet;
        sheet.project = Project;
        sheet.subject = Subject;
        sheet.examNumber = e.examNumber;
        sheet.front = pages[i % pages.size()];
        // Each sheet has an empty back page; only the front is cut.
        sheet.back = QByteArray("");
        list << sheet;
    }
    if (storage.addExaminees(examinees) != AddResult::Added
        || storage.addSheets(list, {}) != AddResult::Added)
        return false;
    // The save returns in toCut what must be cut. cutSheetsNow cuts it at once, not slice by slice
    // in the background.
    const auto saved
        = saveTemplatePage(storage, Project, Subject, PageSide::Front, templatePage({groupBox("A", GroupA)}));
    QString error;
    if (!saved.saved || !cutSheetsNow(storage, Project, Subject, saved.toCut, &error))
        return false;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Without --sheets, indexOf gives -1, so value(0) reads the program path, toInt gives 0, and
    // the default 1000 is used. --sheets 0 also gives 1000, and --sheets 5 is raised to the
    // minimum of 20.
    const int sheets = std::max(20,
        args.value(args.indexOf("--sheets") + 1).toInt() > 0 && args.contains("--sheets")
            ? args.value(args.indexOf("--sheets") + 1).toInt()
            : 1000);
    QTemporaryDir dir;
    const QString db = dir.filePath("bench.db");
    QElapsedTimer timer;
    timer.start();
    if (!prepare(db, sheets)) {
        std::fprintf(stderr, "preparing the database failed\n");
        return 1;
    }
    std::printf("prepared %d sheets (%d x %d, 1 bit) in %.1f s\n", sheets, Page.width(), Page.height(),
        timer.elapsed() / 1000.0);

    // 1. Per sheet, in this process.
    {
        SqliteStorage storage;
        if (!storage.open(db))
            return 1;
        // All front pages are read before the timer starts, so the baseline counts decode and
        // encode only, while the re-cut below also reads from and writes to the store.
        const auto pages = storage.sheetPages(Project, Subject, PageSide::Front, 0, sheets);
        if (!pages)
            return 1;
        timer.restart();
        double cpu = processCpuMs();
        qint64 bytes = 0;
        for (const SheetPage &page : *pages) {
            QImage image;
            QByteArray region;
            QString error;
            // The baseline cuts group B, the region the re-cut below adds, so both do the same
            // pixel work per sheet.
            if (!tiff::decode(page.page, image, error)
                || !tiff::encode(image.copy(GroupB), TiffCompression::Group4, region, error))
                return 1;
            bytes += region.size();
        }
        const double baseline = double(timer.nsecsElapsed()) / 1e6 / double(pages->size());
        const double baselineCpu = (processCpuMs() - cpu) / double(pages->size());

        // Adding B next to A gives the recutter group B's region to cut over every sheet.
        const auto saved = saveTemplatePage(storage, Project, Subject, PageSide::Front,
            templatePage({groupBox("A", GroupA), groupBox("B", GroupB)}));
        if (!saved.saved)
            return 1;
        RegionRecutter recutter(storage);
        QEventLoop loop;
        int written = 0;
        // The recutter reports idle with the number of regions written. The signal is connected
        // before recut() is called, and the event loop runs until it arrives so the worker's
        // signal can be delivered.
        QObject::connect(&recutter, &RegionRecutter::idle, &loop, [&](int n) {
            written = n;
            loop.quit();
        });
        timer.restart();
        cpu = processCpuMs();
        recutter.recut(Project, Subject, saved.toCut);
        loop.exec();
        const double recut = double(timer.nsecsElapsed()) / 1e6 / double(sheets);
        const double recutCpu = (processCpuMs() - cpu) / double(sheets);
        std::printf(
            "re-cut of one group: %.2f ms per sheet (%d regions written); libtiff decode + encode alone:"
            " %.2f ms per sheet (%lld region bytes); ratio %.2f (goal <= 1.2)\n",
            recut, written, baseline, static_cast<long long>(bytes), recut / baseline);
        std::printf("  in CPU time (every thread of this process): %.2f ms per sheet against %.2f ms;"
                    " ratio %.2f\n",
            recutCpu, baselineCpu, recutCpu / baselineCpu);
    }

    // 2. A marker's next paper while the server re-cuts.
    QProcess server;
    const quint16 port = startBenchServer(server, {"--db", db, "--admin-password", "bench-admin-pw"});
    if (port == 0)
        return 1;
    // The server's warnings are shown; the rest of its log is dropped so the
    // pipe never fills.
    QObject::connect(&server, &QProcess::readyRead, [&server] {
        for (const QByteArray &line : server.readAll().split('\n')) {
            if (line.contains("warning"))
                std::fprintf(stderr, "server: %s\n", line.constData());
        }
    });
    {
        // A second connection to the server's file is used for setup and polling. The 10 s busy
        // timeout makes it wait while the server holds a write lock, not fail at once.
        QSqlDatabase setup = QSqlDatabase::addDatabase("QSQLITE", "setup");
        setup.setDatabaseName(db);
        setup.setConnectOptions("QSQLITE_BUSY_TIMEOUT=10000");
        if (!setup.open()
            || !QSqlQuery(setup).exec("INSERT INTO mk_assignments (group_id, marker, arbitrator)"
                                      " SELECT id, 'bm1', 0 FROM mk_groups WHERE name = 'A'"))
            return 1;
    }
    auto marker = WireClient::loggedIn(port, "bm1", Password);
    auto manager = WireClient::loggedIn(port, "bmgr", Password);
    if (!marker || !manager)
        return 1;
    QString pageKey;
    {
        // Group A's page key, which the marking requests name.
        QSqlQuery query(QSqlDatabase::database("setup"));
        query.exec("SELECT page_key FROM mk_groups WHERE name = 'A'");
        if (!query.next())
            return 1;
        pageKey = query.value(0).toString();
    }
    // A marker looks at each paper a moment before scoring it; meanwhile the
    // server's log is read, so its pipe never fills and stops it.
    auto think = [](int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
    };
    // Scoring the current paper with 5 brings back the next paper. The time runs from the send to
    // the frame's arrival; -1 means no paper frame came, judged by the frame's size, for instance
    // once the group has no papers left.
    auto paperLatency = [&]() -> double {
        think(40);
        QElapsedTimer t;
        t.start();
        if (!marker->sendLine({"yuejuan", "score", Project, Subject, "5", pageKey, ""}))
            return -1;
        const QByteArray frame = marker->nextFrame(10000);
        if (marking::paperFrameKind(frame.size()) != marking::PaperFrameKind::Paper)
            return -1;
        return double(t.nsecsElapsed()) / 1e6;
    };
    // The first "next" fetches a paper to hold; after that, each score request in paperLatency
    // both submits it and fetches the next.
    marker->sendLine({"yuejuan", "next", Project, Subject, "A", pageKey});
    if (marking::paperFrameKind(marker->nextFrame().size()) != marking::PaperFrameKind::Paper)
        return 1;
    QList<double> alone;
    // At most a quarter of the sheets are used alone, so papers are left for the measure while the
    // server re-cuts; 20 sheets allow 5.
    for (int i = 0; i < std::min(100, sheets / 4); ++i) {
        const double ms = paperLatency();
        if (ms < 0)
            return 1;
        alone << ms;
    }
    // The save: a new group C over every sheet.
    if (manager->ask({"saving_tizu", Project, Subject}) != "saving_tizu_login_success"
        || !manager->sendBlock("setting&saving_tizu_front",
            templatePage({groupBox("A", GroupA), groupBox("B", GroupB), groupBox("C", GroupC)})))
        return 1;
    // The timer starts before the save's reply is awaited, so the re-cut time includes the save
    // request itself.
    timer.restart();
    const QString saved = manager->nextText(60000);
    if (!saved.startsWith("saving_tizu_front_ok"))
        return 1;
    QList<double> during;
    // The number of group C papers the server has written so far; -1 if the query yields no row.
    auto cutSoFar = [] {
        QSqlQuery query(QSqlDatabase::database("setup"));
        query.exec(
            "SELECT count(*) FROM mk_papers p JOIN mk_groups g ON g.id = p.group_id WHERE g.name = 'C'");
        return query.next() ? query.value(0).toInt() : -1;
    };
    int cut = 0;
    bool papersLeft = true;
    // Stops when every sheet has a C paper or after 10 minutes. The marker scores five papers
    // between counts; once a request fails, papersLeft stays false and only the cut count is
    // polled, every 200 ms.
    while (cut < sheets && timer.elapsed() < 600000) {
        for (int i = 0; i < 5 && papersLeft; ++i) {
            const double ms = paperLatency();
            papersLeft = ms >= 0;
            if (papersLeft)
                during << ms;
        }
        if (!papersLeft)
            think(200);
        cut = cutSoFar();
    }
    const double recutSeconds = timer.elapsed() / 1000.0;
    std::printf("next paper alone: p50 %.1f ms, p99 %.1f ms (%lld papers)\n", percentile(alone, 0.5),
        percentile(alone, 0.99), static_cast<long long>(alone.size()));
    std::printf(
        "next paper while re-cutting %d sheets (%.1f s): p50 %.1f ms, p99 %.1f ms (%lld papers; goal p99"
        " <= 50 ms)\n",
        cut, recutSeconds, percentile(during, 0.5), percentile(during, 0.99),
        static_cast<long long>(during.size()));
    // The server is stopped here; waitForFinished gives it up to 10 s to exit.
    server.terminate();
    server.waitForFinished(10000);
    return 0;
}
