// Importing a roster of 50,000 examinees from .xlsx into the reference server
// the way the import window does it (read the workbook, read the sheet into
// rows, check every row, build the body, announce, send the block, wait for
// the server to store it all), against reading the same workbook alone with
// our reader, in the same run. Prints both, their ratio (goal: at most 3) and
// the client's peak memory.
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
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("roster.xlsx"));
    if (QProcess::execute(QCoreApplication::applicationFilePath(), {QStringLiteral("--make"), path}) != 0) {
        std::fprintf(stderr, "cannot write the roster\n");
        return 1;
    }
    QProcess server;
    const quint16 port = startBenchServer(
        server, {"--db", dir.filePath(QStringLiteral("bench.db")), "--admin-password", AdminPassword});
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

    double readBest = 1e9, importBest = 1e9;
    struct
    {
        double open, rows, check, send, store;
    } phases{};
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        {
            moheng::workbook::XlsWorkbook book;
            if (!book.open(path) || book.sheet(1)->UsedRange().rows != Rows + 1)
                return 1;
        }
        readBest = std::min(readBest, timer.nsecsElapsed() / 1e9);

        // Each run imports into a grade of its own, so none is a duplicate.
        const QString grade = QStringLiteral("高%1").arg(run + 1);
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
        if (total < importBest) {
            importBest = total;
            phases = {opened / 1e9, (rowsRead - opened) / 1e9, (checked - rowsRead) / 1e9,
                (sent - checked) / 1e9, total - sent / 1e9};
        }
    }
    std::printf("%d examinees, .xlsx %.1f MB, best of 3 runs\n", Rows, QFileInfo(path).size() / 1048576.0);
    std::printf("read the workbook alone (our reader)          %7.3f s\n", readBest);
    std::printf("import: read, check, upload, store on server %7.3f s  %8.0f rows/s\n", importBest,
        Rows / importBest);
    std::printf(
        "  open %.3f s, sheet to rows %.3f s, check %.3f s, body and send %.3f s, server stores %.3f s\n",
        phases.open, phases.rows, phases.check, phases.send, phases.store);
    std::printf("ratio import / read: %.2f (goal: at most 3)\n", importBest / readBest);
    std::printf(
        "client memory: %.0f MB before the runs, peak %.0f MB during them\n", memoryBefore, peakMegabytes());
    server.kill();
    server.waitForFinished();
    return 0;
}
