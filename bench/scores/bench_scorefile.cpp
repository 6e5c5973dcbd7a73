// Generating the total score file of a project: the computation (final
// marks, subjects, totals, stream totals, ranks, statistics) and the
// workbook (the total sheet, one sheet per subject with its questions, the
// statistics per subject and per school), from the material as the store
// hands it over, against writing the score table alone with the same
// workbook writer (examinee, every question, subject scores, total and
// ranks on one sheet, already computed), in the same run. Goal: at most 2 x.
// The score file holds more than that table (a total sheet and a sheet per
// subject, 1.47 times the cells and 2.75 times the texts), so a second line
// compares like with like: the score file's own cells, already computed,
// written with the same writer alone.
//
//   bench_scorefile [--examinees N] [--save PREFIX]
//     (default 50000; 3 subjects x 10 questions; --save writes the score file
//     and the table alone to PREFIX.xls and PREFIX-table.xls, to compare the
//     bytes of two versions)
#include "formats/workbook/compoundfile.h"
#include "formats/workbook/workbookdata.h"
#include "formats/workbook/workbookreader.h"
#include "formats/workbook/xlswriter.h"
#include "server/scores/scorebook.h"
#include "server/scores/scorecomputation.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <ctime>
#include <random>

using namespace moheng::server;
namespace wb = moheng::workbook;

namespace {

constexpr int Subjects = 3;
constexpr int GroupsPerSubject = 10;

struct Material
{
    QList<Examinee> examinees;
    QList<SubjectMaterial> subjects;
};

Material material(int count)
{
    std::mt19937 random(20261215);
    Material m;
    const QStringList schools{"第一中学", "实验中学", "育才中学", "外国语学校", "第二中学"};
    for (int e = 0; e < count; ++e) {
        Examinee x;
        x.grade = "高三";
        x.examNumber = QStringLiteral("2026%1").arg(e + 1, 6, 10, QLatin1Char('0'));
        x.name = QStringLiteral("考生%1").arg(e + 1);
        x.school = schools[e % schools.size()];
        x.className = QStringLiteral("%1班").arg(1 + e % 12);
        x.track = 1 + e % 2;
        m.examinees << x;
    }
    const QStringList names{"语文", "数学", "英语"};
    qint64 sheetId = 1, groupId = 1;
    for (int s = 0; s < Subjects; ++s) {
        SubjectMaterial subject;
        subject.name = names[s];
        for (int g = 0; g < GroupsPerSubject; ++g)
            subject.groups << ScoreGroup{groupId++, QStringLiteral("第%1题").arg(g + 1), 15};
        for (int e = 0; e < count; ++e) {
            const qint64 id = sheetId++;
            subject.sheets << ScoreSheet{id, m.examinees[e].examNumber, false, {}, {}, double(random() % 40)};
            for (const ScoreGroup &group : std::as_const(subject.groups)) {
                subject.marks << ScoreMark{id, group.id, 1, double(random() % 16)};
                if (group.id % 5 == 0) // double-marked groups
                    subject.marks << ScoreMark{id, group.id, 2, double(random() % 16)};
            }
        }
        m.subjects << subject;
    }
    return m;
}

// The score table alone, computed beforehand: one sheet, one row per examinee.
QByteArray tableAlone(const ScoreTable &table)
{
    wb::WorkbookData book;
    wb::SheetData *sheet = book.addSheet(QStringLiteral("总成绩"));
    int column = 0;
    for (const char *title : {"考号", "姓名", "学校", "班级"})
        sheet->setText(0, column++, QString::fromUtf8(title));
    for (const ComputedSubject &s : table.subjects)
        for (const QString &detail : s.detailNames)
            sheet->setText(0, column++, s.name + detail);
    for (const ComputedSubject &s : table.subjects)
        sheet->setText(0, column++, s.name);
    for (const char *title : {"总分", "总名次", "校名次"})
        sheet->setText(0, column++, QString::fromUtf8(title));
    int r = 1;
    for (const ExamineeScore &row : table.rows) {
        int c = 0;
        sheet->setText(r, c++, row.examinee.examNumber);
        sheet->setText(r, c++, row.examinee.name);
        sheet->setText(r, c++, row.examinee.school);
        sheet->setText(r, c++, row.examinee.className);
        for (const auto &details : row.details)
            for (double value : details)
                sheet->setNumber(r, c++, value);
        for (double value : row.subjects)
            sheet->setNumber(r, c++, value);
        sheet->setNumber(r, c++, row.total);
        sheet->setNumber(r, c++, row.rank);
        sheet->setNumber(r, c++, row.schoolRank);
        ++r;
    }
    QByteArray stream;
    if (!wb::buildXlsStream(book, &stream).ok())
        return {};
    return wb::buildCompoundFile(std::move(stream));
}

// CPU time of this thread in microseconds: on a shared machine the wall
// clock also counts the time other programs hold the cores, the CPU time
// does not.
qint64 cpuMicroseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// The best time of a part over the rounds.
struct Timing
{
    long long wall = -1, cpu = -1; // milliseconds, microseconds
    void add(long long w, long long c)
    {
        wall = wall < 0 ? w : std::min(wall, w);
        cpu = cpu < 0 ? c : std::min(cpu, c);
    }
    double ratioTo(const Timing &other, bool inCpu) const
    {
        return inCpu ? double(cpu) / double(std::max(other.cpu, 1LL))
                     : double(wall) / double(std::max(other.wall, 1LL));
    }
};

// Wall clock and CPU time from its start to each into().
class Measure
{
public:
    Measure() : m_cpu(cpuMicroseconds()) { m_timer.start(); }
    void into(Timing &timing) const { timing.add(m_timer.elapsed(), cpuMicroseconds() - m_cpu); }

private:
    QElapsedTimer m_timer;
    qint64 m_cpu;
};

// The cells of a book as they are (already computed), written again with
// our writer: every sheet, every value.
QByteArray cellsAlone(const wb::WorkbookData &source)
{
    wb::WorkbookData book;
    for (const auto &from : source.sheets) {
        wb::SheetData *sheet = book.addSheet(from->name());
        for (int r = 0; r < from->rowCount(); ++r) {
            for (const wb::Cell &c : from->row(r)) {
                if (c.kind == wb::CellKind::Text)
                    sheet->setText(r, c.column, c.text);
                else if (c.kind == wb::CellKind::Number)
                    sheet->setNumber(r, c.column, c.number);
            }
        }
    }
    QByteArray stream;
    if (!wb::buildXlsStream(book, &stream).ok())
        return {};
    return wb::buildCompoundFile(std::move(stream));
}

qint64 cellCount(const wb::WorkbookData &book, bool textsOnly)
{
    qint64 count = 0;
    for (const auto &sheet : book.sheets) {
        for (int r = 0; r < sheet->rowCount(); ++r) {
            for (const wb::Cell &c : sheet->row(r))
                count
                    += c.kind == wb::CellKind::Text || (!textsOnly && c.kind == wb::CellKind::Number) ? 1 : 0;
        }
    }
    return count;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int examinees = 50000;
    const QStringList args = app.arguments();
    if (const qsizetype at = args.indexOf(QStringLiteral("--examinees")); at >= 0 && at + 1 < args.size())
        examinees = args.at(at + 1).toInt();
    const Material m = material(examinees);
    ScoreArrangement arrangement;
    arrangement.subjects = {"语文", "数学", "英语"};
    arrangement.science = {"数学"};
    arrangement.arts = {"语文"};

    // The same cells as the score file's, read back from one generated
    // beforehand: the like-for-like line below writes exactly these with
    // our writer alone.
    wb::WorkbookData fileCells;
    {
        const BuiltFile file = totalScoreBook(computeScores(m.examinees, m.subjects, arrangement, false));
        const wb::IoResult read
            = file.ok() ? wb::readXlsBytes(file.data, &fileCells) : wb::IoResult{file.error};
        if (!read.ok()) {
            std::fprintf(stderr, "score file failed: %s\n", qPrintable(read.error));
            return 1;
        }
    }

    // The file and the baselines alternately, five rounds, each round in
    // another order (whichever runs after another inherits its memory); the
    // best of each, in wall-clock and in CPU time.
    Timing file, compute, table, cells;
    qsizetype fileBytes = 0, tableBytes = 0, cellsBytes = 0;
    QByteArray lastFile, lastTable;
    for (int round = 0; round < 5; ++round) {
        const auto runFile = [&] {
            Measure measure;
            const ScoreTable computed = computeScores(m.examinees, m.subjects, arrangement, false);
            measure.into(compute);
            const BuiltFile built = totalScoreBook(computed);
            measure.into(file);
            lastFile = built.ok() ? built.data : QByteArray();
            fileBytes = lastFile.size();
        };
        const auto runTable = [&] {
            const ScoreTable computed = computeScores(m.examinees, m.subjects, arrangement, false);
            Measure measure;
            lastTable = tableAlone(computed);
            measure.into(table);
            tableBytes = lastTable.size();
        };
        const auto runCells = [&] {
            Measure measure;
            const QByteArray bytes = cellsAlone(fileCells);
            measure.into(cells);
            cellsBytes = bytes.size();
        };
        if (round % 2 == 0) {
            runFile();
            runTable();
            runCells();
        } else {
            runCells();
            runTable();
            runFile();
        }
        if (lastFile.isEmpty() || lastTable.isEmpty() || cellsBytes == 0) {
            std::fprintf(stderr, "a workbook failed\n");
            return 1;
        }
    }
    if (const qsizetype at = args.indexOf(QStringLiteral("--save")); at >= 0 && at + 1 < args.size()) {
        for (const auto &[suffix, bytes] :
            {std::pair{".xls", &lastFile}, std::pair{"-table.xls", &lastTable}}) {
            QFile out(args.at(at + 1) + QLatin1String(suffix));
            if (!out.open(QIODevice::WriteOnly) || out.write(*bytes) != bytes->size()) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(out.fileName()));
                return 1;
            }
        }
    }
    wb::WorkbookData tableCells;
    if (!wb::readXlsBytes(lastTable, &tableCells).ok()) {
        std::fprintf(stderr, "the table alone cannot be read back\n");
        return 1;
    }
    std::printf("examinees %d, questions %d (%d double-marked), marks %lld\n", examinees,
        Subjects * GroupsPerSubject, Subjects * GroupsPerSubject / 5,
        static_cast<long long>(m.subjects[0].marks.size() * Subjects));
    std::printf("score file (compute + workbook): %lld ms (compute %lld ms), CPU %lld ms (compute %lld ms), "
                "%lld bytes, %lld cells (%lld texts)\n",
        file.wall, compute.wall, file.cpu / 1000, compute.cpu / 1000, static_cast<long long>(fileBytes),
        static_cast<long long>(cellCount(fileCells, false)),
        static_cast<long long>(cellCount(fileCells, true)));
    std::printf(
        "table alone (our writer):        %lld ms, CPU %lld ms, %lld bytes, %lld cells (%lld texts)\n",
        table.wall, table.cpu / 1000, static_cast<long long>(tableBytes),
        static_cast<long long>(cellCount(tableCells, false)),
        static_cast<long long>(cellCount(tableCells, true)));
    std::printf("ratio: %.2f x wall clock, %.2f x CPU time (goal: at most 2 x)\n", file.ratioTo(table, false),
        file.ratioTo(table, true));
    std::printf(
        "like for like, the score file's own cells alone (our writer): %lld ms, CPU %lld ms, %lld bytes\n",
        cells.wall, cells.cpu / 1000, static_cast<long long>(cellsBytes));
    std::printf("ratio to the same cells alone: %.2f x wall clock, %.2f x CPU time\n",
        file.ratioTo(cells, false), file.ratioTo(cells, true));
    return 0;
}
