// Re-scoring the objective answers of a subject after a key change: the
// server's whole re-score (template pages read, every sheet's choices read
// and scored, the changed scores and the audit row written in one
// transaction) against writing the same number of score rows alone, in the
// same run (goal: at most 1.5 x).
//
//   bench_objective_rescore [--sheets N]   (default 100000; 40 questions)
#include "core/blockrecord.h"
#include "image/imagebitmap.h"
#include "server/exam/objectiverescore.h"
#include "server/exam/sheetimport.h"
#include "server/storage/sqlitestorage.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

using namespace moheng;
using namespace moheng::server;

namespace {

const QString Project = QStringLiteral("基准联考");
const QString Subject = QStringLiteral("数学");
constexpr int Questions = 40;

QString key(const QString &answers)
{
    QString out;
    for (int q = 0; q < Questions; ++q)
        out += QStringLiteral("<%1;%2;2>").arg(q + 1).arg(answers.at(q));
    return out;
}

// The blank page as a group-4 TIFF, as the import of a template takes it.
QByteArray blankTiff()
{
    QImage image(QSize(600, 800), QImage::Format_Mono);
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    image.fill(0);
    QByteArray out;
    QString error;
    ImageBitmap bitmap(image);
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    bitmap.SaveToStreamTIFF(&buffer, TiffCompression::Group4, &error);
    return out;
}

// Stores the template with one single-choice block of 40 questions keyed
// with answers (through the same save as the question-group window's).
bool saveKeys(SqliteStorage &storage, const QString &answers)
{
    QString message;
    const QList<BlockInput> blocks{{false, QRect(20, 20, 500, 300), 1, Questions, 4, key(answers)}};
    if (!importTemplate(storage, Project, Subject, PageSide::Front, blankTiff(), "bench", blocks, &message, {},
            AfterImport::KeepScores)) {
        std::fprintf(stderr, "template: %s\n", qPrintable(message));
        return false;
    }
    return true;
}

double seconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int sheets = 100000;
    const QStringList args = app.arguments();
    if (const qsizetype at = args.indexOf("--sheets"); at >= 0 && at + 1 < args.size())
        sheets = args.at(at + 1).toInt();
    QTemporaryDir dir;
    SqliteStorage storage;
    if (!storage.open(dir.filePath("bench.db"))
        || !storage.replaceNameList(NameList::Grades, {QStringLiteral("高二")})
        || !storage.replaceProjects(
            {{"1", Project, QStringLiteral("高二"), Subject + ";", QStringLiteral("考试中")}})) {
        std::fprintf(stderr, "setup failed: %s\n", qPrintable(storage.lastError()));
        return 1;
    }
    QList<Examinee> examinees;
    QList<Sheet> list;
    QRandomGenerator random(7);
    for (int i = 0; i < sheets; ++i) {
        Examinee e;
        e.grade = QStringLiteral("高二");
        e.examNumber = QString::number(1000000 + i);
        e.name = e.school = e.className = QStringLiteral("x");
        examinees << e;
        Sheet sheet;
        sheet.project = Project;
        sheet.subject = Subject;
        sheet.examNumber = e.examNumber;
        QString choices = QStringLiteral("1:");
        for (int q = 0; q < Questions; ++q)
            choices += QChar(u'A' + random.bounded(4));
        sheet.choices = choices;
        list << sheet;
    }
    if (storage.addExaminees(examinees) != AddResult::Added
        || storage.addSheets(list, {}) != AddResult::Added) {
        std::fprintf(stderr, "sheets failed: %s\n", qPrintable(storage.lastError()));
        return 1;
    }
    const QString first = QString(Questions, QLatin1Char('A'));
    QString second = first;
    second[0] = QLatin1Char('B'); // one key changes: about half the examinees change
    if (!saveKeys(storage, first) || !rescoreSubject(storage, Project, Subject, "bench").ok) {
        std::fprintf(stderr, "first scoring failed: %s\n", qPrintable(storage.lastError()));
        return 1;
    }
    const auto stored = storage.objectiveSheets(Project, Subject);

    // Baseline: the same number of score rows written alone (every one changed).
    QList<ObjectiveScore> rows;
    for (const ObjectiveSheet &sheet : *stored)
        rows << ObjectiveScore{sheet.sheetId, 1000.0 + double(sheet.sheetId % 7)};
    QElapsedTimer timer;
    timer.start();
    const auto written = storage.storeObjectiveScores(Project, Subject, rows, "bench", "baseline");
    const double baseline = seconds(timer);
    // Back to the true scores, so the key change below changes only some.
    saveKeys(storage, first);
    rescoreSubject(storage, Project, Subject, "bench");

    saveKeys(storage, second);
    timer.restart();
    const RescoreOutcome rescored = rescoreSubject(storage, Project, Subject, "bench");
    const double rescore = seconds(timer);
    if (!written || !rescored.ok) {
        std::fprintf(stderr, "failed: %s\n", qPrintable(storage.lastError()));
        return 1;
    }
    std::printf("sheets %d x %d questions\n", sheets, Questions);
    std::printf("writing %d score rows alone: %.3f s\n", *written, baseline);
    std::printf("re-scoring after one key change: %.3f s (%d changed)\n", rescore, rescored.changed);
    std::printf("ratio %.2f x (goal <= 1.5 x)\n", rescore / baseline);
    return 0;
}
