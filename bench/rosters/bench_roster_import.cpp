// Importing a roster of 50,000 examinees from .xlsx into the reference server
// the way the import window does it (read the workbook, read the sheet into
// rows, check every row, build the body, announce, send the block, wait for
// the server to store it all), against reading the same workbook alone with
// our reader, in the same run. Prints both, their ratio (goal: at most 3),
// the same ratio in processor time (the client's and the server's, which a
// busy machine stretches less than the clock) and the client's peak memory.
//
//   build/bench/rosters/bench_roster_import [RUNS] [--db postgresql://...]
//
// RUNS (default 5) reads and imports alternate, the best of each is kept.
// By default the server stores into an SQLite file of its own; --db gives
// it a PostgreSQL database instead (its examinees table is emptied first).
//
// Readings, 2 cores shared with other builds (load average 10 to 12), the
// code before and after the rows went to the database as one JSON text,
// alternating, three runs each: wall ratio 6.9 to 10.3 before, 2.94 to 3.34
// after (import 2.2 to 2.6 s before, 1.13 to 1.16 s after, against a read of
// about 0.35 s); processor-time ratio 7.0 to 7.6 before, 3.35 to 3.40 after
// (the server's part 0.62 to 0.69 s before, 0.25 to 0.28 s after). The
// client's peak memory is 75 MB (22 MB before the runs). With --db the
// processor time leaves out PostgreSQL's own processes. The wall figures
// need a quiet machine to be steady; the processor-time ratio much less so.
#include "formats/workbook/xlsworkbook.h"
#include "rosters/rosterrules.h"
#include "serverprocess.h"
#include "support/wireclient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <QSqlDatabase>
#include <QSqlQuery>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int Rows = 50000;
const QString AdminPassword = QStringLiteral("bench-admin-pw");

// Starts the peak resident memory count again from the present size, so
// the peak measured is the import's and not the making of the workbook.
void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// Peak resident memory of this process since the last reset, in MB.
double peakMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

// Processor seconds this process has used, all threads.
double ownCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Processor seconds another process has used, all threads.
double processCpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The fields after the command name, which is in parentheses.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toLongLong() + fields.value(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

// Empties the examinees of a PostgreSQL database the server is to use, so
// that every run's grades are new there.
bool emptyPostgresRoster(const QString &url)
{
    const QUrl parsed(url);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench"));
    db.setHostName(parsed.host());
    db.setPort(parsed.port(5432));
    db.setUserName(parsed.userName());
    db.setPassword(parsed.password());
    db.setDatabaseName(parsed.path().mid(1));
    if (!db.open())
        return false;
    QSqlQuery query(db);
    // The table is there only once the server has migrated the database.
    query.exec(QStringLiteral("DELETE FROM examinees"));
    return true;
}

bool writeRoster(const QString &path)
{
    static const char16_t *tracks[] = {u"理", u"文", u"物化生", u"政史地", u"理科"};
    const QString surnames = QStringLiteral("王李张刘陈杨黄赵吴周");
    const QString given = QStringLiteral("伟芳娜敏静丽强磊军洋勇艳杰");
    moheng::workbook::XlsWorkbook book;
    auto *sheet = book.addSheet(QStringLiteral("名单"));
    const QStringList &header = rosters::examineeCaptions();
    for (int c = 0; c < header.size(); ++c)
        sheet->setCellText(1, c + 1, header.at(c));
    for (int r = 1; r <= Rows; ++r) {
        const QStringList row = {QString::number(2026000000LL + r),
            QString(surnames[r % surnames.size()]) + given[r % given.size()] + given[(r / 7) % given.size()],
            QStringLiteral("第%1中学").arg(r % 40 + 1), QStringLiteral("%1班").arg(r % 20 + 1),
            QString::fromUtf16(tracks[r % 5]), QStringLiteral("%1场").arg(r / 30 + 1),
            QStringLiteral("%1号").arg(r % 30 + 1)};
        for (int c = 0; c < row.size(); ++c)
            sheet->setCellText(r + 1, c + 1, row.at(c));
    }
    return book.saveAsXlsx(path);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // "--make PATH": only write the roster. The workbook is made by a second
    // run of this program, so its memory is not counted as the import's.
    if (argc == 3 && qstrcmp(argv[1], "--make") == 0)
        return writeRoster(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    int runs = 5;
    QString postgres;
    const QStringList arguments = app.arguments().mid(1);
    for (int i = 0; i < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("--db") && i + 1 < arguments.size())
            postgres = arguments.at(++i);
        else
            runs = qMax(1, arguments.at(i).toInt());
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("roster.xlsx"));
    if (QProcess::execute(QCoreApplication::applicationFilePath(), {QStringLiteral("--make"), path}) != 0) {
        std::fprintf(stderr, "cannot write the roster\n");
        return 1;
    }
    if (!postgres.isEmpty() && !emptyPostgresRoster(postgres)) {
        std::fprintf(stderr, "cannot reach %s\n", qPrintable(postgres));
        return 1;
    }
    const QString loadBefore = loadAverage();
    QProcess server;
    const quint16 port = startBenchServer(server,
        {"--db", postgres.isEmpty() ? dir.filePath(QStringLiteral("bench.db")) : postgres, "--admin-password",
            AdminPassword});
    if (port == 0)
        return 1;
    server.setStandardOutputFile(QProcess::nullDevice());
    auto wire = WireClient::loggedIn(port, QStringLiteral("admin"), AdminPassword);
    if (!wire) {
        std::fprintf(stderr, "cannot log in\n");
        return 1;
    }
    resetPeak();
    const double memoryBefore = peakMegabytes();

    double readBest = 1e9, importBest = 1e9, readCpuBest = 1e9, importCpuBest = 1e9, serverCpuBest = 1e9;
    struct
    {
        double open, rows, check, send, store;
    } phases{};
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        double cpu = ownCpuSeconds();
        {
            moheng::workbook::XlsWorkbook book;
            if (!book.open(path) || book.sheet(1)->UsedRange().rows != Rows + 1)
                return 1;
        }
        readBest = std::min(readBest, timer.nsecsElapsed() / 1e9);
        readCpuBest = std::min(readCpuBest, ownCpuSeconds() - cpu);

        // Each run imports into a grade of its own, so none is a duplicate.
        const QString grade = QStringLiteral("高%1").arg(run + 1);
        const double serverCpu = processCpuSeconds(server.processId());
        cpu = ownCpuSeconds();
        timer.restart();
        moheng::workbook::XlsWorkbook book;
        if (!book.open(path))
            return 1;
        const qint64 opened = timer.nsecsElapsed();
        const rosters::SheetRead read = rosters::readRosterFirstSheet(*book.sheet(1));
        const qint64 rowsRead = timer.nsecsElapsed();
        if (read.rows.size() != Rows || !rosters::checkRosterRows(read.rows).ok())
            return 1;
        const qint64 checked = timer.nsecsElapsed();
        const QString announced = wire->ask(
            {"setting", "InsertStudentNamelist", grade, read.rows.first().at(0), read.rows.first().at(1)});
        if (!announced.startsWith(QLatin1String("saving_student_login_success&"))
            || !wire->sendBlock(QStringLiteral("setting&saving_studentXX"), rosters::rosterBody(read.rows))) {
            std::fprintf(stderr, "the announce failed: %s\n", qPrintable(announced));
            return 1;
        }
        const qint64 sent = timer.nsecsElapsed();
        const QString stored = wire->nextText(120000);
        if (stored != QStringLiteral("InsertStudentNamelistsuccess&%1").arg(Rows)) {
            std::fprintf(stderr, "the import failed: %s\n", qPrintable(stored));
            return 1;
        }
        const double total = timer.nsecsElapsed() / 1e9;
        const double serverUsed = processCpuSeconds(server.processId()) - serverCpu;
        importCpuBest = std::min(importCpuBest, ownCpuSeconds() - cpu + serverUsed);
        serverCpuBest = std::min(serverCpuBest, serverUsed);
        if (total < importBest) {
            importBest = total;
            phases = {opened / 1e9, (rowsRead - opened) / 1e9, (checked - rowsRead) / 1e9,
                (sent - checked) / 1e9, total - sent / 1e9};
        }
    }
    std::printf("%d examinees, .xlsx %.1f MB, %s, best of %d runs, load average %s before, %s after\n", Rows,
        QFileInfo(path).size() / 1048576.0, postgres.isEmpty() ? "SQLite" : "PostgreSQL", runs,
        qPrintable(loadBefore), qPrintable(loadAverage()));
    std::printf("read the workbook alone (our reader)          %7.3f s\n", readBest);
    std::printf("import: read, check, upload, store on server %7.3f s  %8.0f rows/s\n", importBest,
        Rows / importBest);
    std::printf(
        "  open %.3f s, sheet to rows %.3f s, check %.3f s, body and send %.3f s, server stores %.3f s\n",
        phases.open, phases.rows, phases.check, phases.send, phases.store);
    std::printf("ratio import / read: %.2f (goal: at most 3)\n", importBest / readBest);
    std::printf("processor time: read %.3f s, import %.3f s (the server's part %.3f s), ratio %.2f\n",
        readCpuBest, importCpuBest, serverCpuBest, importCpuBest / readCpuBest);
    std::printf(
        "client memory: %.0f MB before the runs, peak %.0f MB during them\n", memoryBefore, peakMegabytes());
    server.kill();
    server.waitForFinished();
    return 0;
}
