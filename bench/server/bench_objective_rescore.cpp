// Re-scoring the objective answers of a subject after a key change.
//  1. The server's whole re-score (template pages read, every sheet's
//     choices read and scored, the changed scores written slice by slice,
//     the audit row) against writing the same number of score rows alone in
//     one transaction, in the same run (goal: at most 1.5 x).
//  2. Another client's request latency ("setting&getXmList", sent -> answer
//     received) while a key saved through the question-group window's
//     exchange re-scores the subject in the real server process: with the
//     re-score in one piece inside the save request, as it ran before
//     (--rescore-slice-sheets larger than the subject), and in slices.
//
//   bench_objective_rescore [--sheets N] [--slice S]
//       (default 100000 sheets of 40 questions; slices of the server's default)
#include "core/blockrecord.h"
#include "image/imagebitmap.h"
#include "image/streamall.h"
#include "server/exam/objectiverescore.h"
#include "server/exam/sheetimport.h"
#include "server/storage/passwordhash.h"
#include "server/storage/sqlitestorage.h"
#include "serverprocess.h"
#include "support/wireclient.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace moheng;
using namespace moheng::server;

namespace {

const QString Project = QStringLiteral("基准联考");
const QString Subject = QStringLiteral("数学");
constexpr int Questions = 40;

// Two single-choice blocks of 20 questions each: a block record holds at
// most 255 bytes of key, too few for 40 questions.
constexpr int BlockQuestions = 20;

// The key of the block whose first question is first.
QString key(const QString &answers, int first)
{
    QString out;
    for (int q = first; q < first + BlockQuestions; ++q)
        out += QStringLiteral("<%1;%2;2>").arg(q).arg(answers.at(q - 1));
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
    const QList<BlockInput> blocks{{false, QRect(20, 20, 500, 300), 1, BlockQuestions, 4, key(answers, 1)},
        {false, QRect(20, 400, 500, 300), 1 + BlockQuestions, BlockQuestions, 4,
            key(answers, 1 + BlockQuestions)}};
    if (!importTemplate(storage, Project, Subject, PageSide::Front, blankTiff(), "bench", blocks, &message,
            {}, AfterImport::KeepScores)) {
        std::fprintf(stderr, "template: %s\n", qPrintable(message));
        return false;
    }
    return true;
}

double seconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

const QString Password = QStringLiteral("bench-pw-1");

double percentile(QList<double> values, double p)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min<qsizetype>(values.size() - 1, qsizetype(p * double(values.size())))];
}

// The stored page with the single-choice block keyed with answers.
QByteArray pageWithKey(const QByteArray &stored, const QString &answers)
{
    streamall::Content content;
    QString error;
    if (!streamall::decode(stored, content, error))
        return {};
    VectorObjectList objects;
    int first = 1;
    for (VectorObject object : content.objects) {
        if (object.name == QLatin1String("danxuan")) {
            object.userData
                = blockrecord::withKeys(object.userData, key(answers, first), {}).value_or(QByteArray());
            first += BlockQuestions;
        }
        objects.add(object);
    }
    QByteArray out;
    streamall::encode(content.bitmap, objects, out, error);
    return out;
}

int auditRows(const QString &db)
{
    QSqlDatabase connection = QSqlDatabase::database("watch");
    if (!connection.isValid()) {
        connection = QSqlDatabase::addDatabase("QSQLITE", "watch");
        connection.setDatabaseName(db);
        connection.setConnectOptions("QSQLITE_BUSY_TIMEOUT=10000;QSQLITE_OPEN_READONLY");
        connection.open();
    }
    QSqlQuery query(connection);
    if (!query.exec("SELECT count(*) FROM objective_key_changes") || !query.next()) {
        std::fprintf(stderr, "reading the audit rows failed: %s\n", qPrintable(query.lastError().text()));
        return -1;
    }
    return query.value(0).toInt();
}

// One key change saved through the window's exchange while another client
// asks for the project list again and again, until the re-score's audit row
// is written. Prints the other client's latencies.
bool latencyDuringRescore(const QString &db, const QString &answers, const QString &label, int slice)
{
    QProcess server;
    const quint16 port = startBenchServer(server,
        {"--db", db, "--admin-password", "bench-admin-pw", "--rescore-slice-sheets", QString::number(slice)});
    if (port == 0)
        return false;
    QObject::connect(&server, &QProcess::readyRead, [&server] { server.readAll(); });
    auto manager = WireClient::loggedIn(port, "bmgr", Password);
    auto other = WireClient::loggedIn(port, "bmgr2", Password);
    if (!manager || !other)
        return false;
    const auto ask = [&other]() -> double {
        QElapsedTimer t;
        t.start();
        if (!other->ask({"setting", "getXmList"}, 60000).startsWith("getXmList&success"))
            return -1;
        return double(t.nsecsElapsed()) / 1e6;
    };
    QList<double> alone;
    for (int i = 0; i < 50; ++i)
        alone << ask();
    if (!manager->sendLine({"setting", "getTemplateImage_front", Project, Subject}))
        return false;
    const QByteArray stored = manager->nextFrame(20000).mid(120);
    const int audits = auditRows(db);
    if (audits < 0)
        return false;
    if (manager->ask({"saving_tizu", Project, Subject}) != "saving_tizu_login_success"
        || !manager->sendBlock("setting&saving_tizu_front", pageWithKey(stored, answers)))
        return false;
    QElapsedTimer timer;
    timer.start();
    QList<double> during;
    while (auditRows(db) == audits && timer.elapsed() < 600000) {
        const double ms = ask();
        if (ms < 0)
            return false;
        during << ms;
    }
    const double total = seconds(timer);
    const QString saved = manager->nextText(60000);
    std::printf("%s: re-score %.2f s; another client's request alone p50 %.1f ms, max %.1f ms; during the"
                " re-score p50 %.1f ms, p99 %.1f ms, max %.1f ms (%lld requests)%s\n",
        qPrintable(label), total, percentile(alone, 0.5), percentile(alone, 1.0), percentile(during, 0.5),
        percentile(during, 0.99), percentile(during, 1.0), static_cast<long long>(during.size()),
        saved.startsWith("saving_tizu_front_ok") ? "" : " (save not answered)");
    server.terminate();
    server.waitForFinished(10000);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure as soon as it is measured
    int sheets = 100000;
    const QStringList args = app.arguments();
    if (const qsizetype at = args.indexOf("--sheets"); at >= 0 && at + 1 < args.size())
        sheets = args.at(at + 1).toInt();
    int slice = RescoreSliceSheets; // the server's default
    if (const qsizetype at = args.indexOf("--slice"); at >= 0 && at + 1 < args.size())
        slice = args.at(at + 1).toInt();
    QTemporaryDir dir;
    SqliteStorage storage;
    const QString hash = hashPassword(Password);
    if (!storage.open(dir.filePath("bench.db"))
        || storage.addAccount({"bmgr", Role::Manager, hash, QDateTime::currentDateTimeUtc()})
            != AddResult::Added
        || storage.addAccount({"bmgr2", Role::Manager, hash, QDateTime::currentDateTimeUtc()})
            != AddResult::Added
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
        QString choices;
        for (int q = 0; q < Questions; ++q) {
            if (q % BlockQuestions == 0)
                choices += QStringLiteral("%1%2:").arg(q ? ";" : "").arg(q + 1);
            choices += QChar(u'A' + random.bounded(4));
        }
        choices += QLatin1Char(';');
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

    // 2. Another client while the running server re-scores. Each run changes
    // the first key back and forth, so about half the examinees change.
    if (!latencyDuringRescore(dir.filePath("bench.db"), first, "in one piece inside the save", 100000000)
        || !latencyDuringRescore(
            dir.filePath("bench.db"), second, QStringLiteral("in slices of %1 sheets").arg(slice), slice)) {
        std::fprintf(stderr, "the server part failed\n");
        return 1;
    }
    return 0;
}
