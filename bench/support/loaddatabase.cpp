/*
 * Sets up and checks the database behind a load benchmark. prepareLoadDatabase fills a fresh
 * SQLite database through SqliteStorage with marker accounts and marking groups whose papers all
 * carry one small generated G4 TIFF. storedMarks and serverBackends read an SQLite file or a
 * PostgreSQL URL around a run. checkLoadDatabase then verifies that no pass holds two marks for a
 * paper, that no double-marked paper had one marker twice, that stored marks match the answered
 * scores, and that every paper due in each pass is marked, queued or held. Every read goes through
 * the connection named CheckConnection, and its handles are dropped inside an inner scope before
 * removeDatabase.
 */
#include "loaddatabase.h"

#include "server/storage/passwordhash.h"
#include "server/storage/sqlitestorage.h"

#include <QDateTime>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>

#include <tiffio.h>

#include <algorithm>
#include <cstdio>

using namespace moheng::server;

namespace {

// A small 1-bit G4 TIFF as every paper's image: the server's cost per paper
// is what is measured, not the size of real scans.
QByteArray paperImage()
{
    // Each row is (800 + 7) / 8 = 100 bytes.
    const int width = 800, height = 300;
    // White with a few black strokes, one bit per pixel, 1 = black.
    QList<QByteArray> rows(height, QByteArray((width + 7) / 8, '\0'));
    // Rows 40, 60, …, 240 (11 rows) get bytes 5 to 89 set, which blackens pixels 40 to 719 under
    // MINISWHITE.
    for (int y = 40; y < 260; y += 20) {
        for (int x = 5; x < 90; ++x)
            rows[y][x] = char(0xff);
    }
    // libtiff writes to a real file, so the temporary directory has to outlive the read back at
    // the end. An empty result makes prepareLoadDatabase fail.
    QTemporaryDir dir;
    const QByteArray path = dir.filePath(QStringLiteral("p.tif")).toLocal8Bit();
    TIFF *tiff = TIFFOpen(path.constData(), "w");
    if (!tiff)
        return {};
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    // All 300 rows go into a single strip.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    for (int y = 0; y < height; ++y)
        TIFFWriteScanline(tiff, rows[y].data(), uint32_t(y), 0);
    TIFFClose(tiff);
    QFile file(QString::fromLocal8Bit(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One number from a query with its values bound; -1 when it fails.
qint64 count(QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    // Values bind to the ? marks in order. A failed prepare, a failed exec or a query with no row
    // all give -1.
    QSqlQuery query(db);
    if (!query.prepare(sql))
        return -1;
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec() || !query.next())
        return -1;
    return query.value(0).toLongLong();
}

const QString CheckConnection = QStringLiteral("load-check");

bool isUrl(const QString &database)
{
    // Any other string is taken as an SQLite file path.
    return database.startsWith(QLatin1String("postgresql://"))
        || database.startsWith(QLatin1String("postgres://"));
}

// Opens the database as CheckConnection; removeDatabase(CheckConnection)
// afterwards, once every handle is gone.
QSqlDatabase openDatabase(const QString &database)
{
    // The SQLite open result is not checked here. Callers test isOpen.
    if (!isUrl(database)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), CheckConnection);
        db.setDatabaseName(database);
        db.open();
        return db;
    }
    const QUrl url(database);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), CheckConnection);
    db.setHostName(url.host().isEmpty() ? QStringLiteral("localhost") : url.host());
    // With no port in the URL this uses 5432. A path of "/name" gives the database name "name".
    db.setPort(url.port(5432));
    db.setUserName(url.userName());
    db.setPassword(url.password());
    db.setDatabaseName(url.path().mid(1));
    if (!db.open())
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(url.toDisplayString(QUrl::RemovePassword)),
            qPrintable(db.lastError().text()));
    return db;
}

// Its single ? takes the page key. An unknown key makes the subquery NULL, so the count comes out
// as 0 rather than failing.
const QString InGroup = QStringLiteral(" AND group_id = (SELECT id FROM mk_groups WHERE page_key = ?)");

qint64 marksOf(QSqlDatabase &db, const QString &page)
{
    // The column is qualified as p.group_id so that it refers to the papers side of the join.
    return count(db,
        QStringLiteral("SELECT count(*) FROM mk_marks m JOIN mk_papers p ON p.id = m.paper_id WHERE 1 = 1")
            + QString(InGroup).replace(QStringLiteral("group_id"), QStringLiteral("p.group_id")),
        {page});
}

} // namespace

// Gives a mark count per page key. An unopened database or a failed query gives -1, which the loop
// below clamps to 0. For example, tables not created yet count as 0 marks.
QMap<QString, qint64> storedMarks(const QString &database, const QStringList &pageKeys)
{
    QMap<QString, qint64> marks;
    // A database not made yet holds no marks (and opening it would make it).
    if (!isUrl(database) && !QFile::exists(database))
        return marks;
    {
        // This handle lives only in this block, so removeDatabase below finds no open handle.
        QSqlDatabase db = openDatabase(database);
        for (const QString &page : pageKeys)
            marks[page] = db.isOpen() ? marksOf(db, page) : -1;
        // A database without the load demo yet holds none of its marks.
        for (auto it = marks.begin(); it != marks.end(); ++it)
            it.value() = std::max<qint64>(it.value(), 0);
        db.close();
    }
    QSqlDatabase::removeDatabase(CheckConnection);
    return marks;
}

// Lists the PIDs of PostgreSQL backends that identify as moheng-server in the current database. It
// is empty for SQLite or when the open or the query fails.
QList<qint64> serverBackends(const QString &database)
{
    QList<qint64> pids;
    if (!isUrl(database))
        return pids;
    {
        QSqlDatabase db = openDatabase(database);
        QSqlQuery query(db);
        if (db.isOpen()
            && query.exec(QStringLiteral("SELECT pid FROM pg_stat_activity"
                                         " WHERE application_name = 'moheng-server' AND datname = current_database()"))) {
            while (query.next())
                pids << query.value(0).toLongLong();
        }
        // Both the query and the connection are released before the block ends, ahead of
        // removeDatabase.
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(CheckConnection);
    return pids;
}

bool prepareLoadDatabase(const QString &path, const QString &project, const QString &subject,
    const QStringList &markers, const QString &password, const QList<LoadGroup> &groups)
{
    SqliteStorage storage;
    if (!storage.open(path))
        return false;
    // The password is hashed once, and that hash is shared by every marker. Any account that is
    // not reported as Added stops the setup with false.
    const QString hash = hashPassword(password);
    for (const QString &marker : markers) {
        if (storage.addAccount({marker, Role::Marker, hash, QDateTime::currentDateTimeUtc()})
            != AddResult::Added)
            return false;
    }
    const QByteArray image = paperImage();
    if (image.isEmpty())
        return false;
    for (const LoadGroup &load : groups) {
        MarkingGroup group;
        group.project = project;
        group.subject = subject;
        group.name = load.pageKey;
        group.pageKey = load.pageKey;
        // Every group gets a maximum of 10, step 0 and an arbitration gap of 3. Only the page key
        // and double marking come from the LoadGroup.
        group.maxScore = QStringLiteral("10");
        group.step = QStringLiteral("0");
        group.smartSubmit = QStringLiteral("T");
        group.doubleMarking = load.doubleMarking;
        group.arbitrationGap = 3;
        // The group gets load.papers copies of the same image and all the markers.
        if (!storage.addMarkingGroup(group, QList<QByteArray>(load.papers, image), markers, {}))
            return false;
    }
    return true;
}

bool checkLoadDatabase(const QString &database, const QMap<QString, int> &answeredByPage,
    const QMap<QString, qint64> &marksBefore, int unanswered)
{
    bool ok = true;
    {
        QSqlDatabase db = openDatabase(database);
        if (!db.isOpen()) {
            std::printf("  the database cannot be read\n");
            return false;
        }
        // Counts the (paper, pass) pairs that hold more than one mark.
        const qint64 twice = count(db,
            QStringLiteral("SELECT count(*) FROM (SELECT 1 AS twice FROM mk_marks GROUP BY paper_id, pass"
                           " HAVING count(*) > 1) AS doubled"),
            {});
        // Counts the papers whose pass-1 and pass-2 marks have the same marker.
        const qint64 sameMarker = count(db,
            QStringLiteral("SELECT count(*) FROM mk_marks a JOIN mk_marks b ON a.paper_id = b.paper_id"
                           " AND a.pass = 1 AND b.pass = 2 AND a.marker = b.marker"),
            {});
        std::printf("  papers with two marks in one pass: %lld; double-marked papers marked twice by one"
                    " marker: %lld\n",
            static_cast<long long>(twice), static_cast<long long>(sameMarker));
        ok = twice == 0 && sameMarker == 0;
        const QString &inGroup = InGroup;
        for (auto it = answeredByPage.cbegin(); it != answeredByPage.cend(); ++it) {
            const QString &page = it.key();
            const qint64 papers
                = count(db, QStringLiteral("SELECT count(*) FROM mk_papers WHERE 1 = 1") + inGroup, {page});
            // Only the marks this run added are counted, so marks left from an earlier run do not
            // count.
            const qint64 marks = marksOf(db, page) - marksBefore.value(page, 0);
            std::printf("  %s: %d scores answered, %lld marks stored by the run\n", qPrintable(page),
                it.value(), static_cast<long long>(marks));
            // For example, 500 answered with 3 unanswered accepts 500 to 503 stored marks.
            // Unanswered requests may or may not have been stored.
            ok = ok && marks >= it.value() && marks - it.value() <= unanswered;
            // Each pass: its papers are marked, queued or held. A paper
            // enters the second pass once its first mark is given, the
            // third once its two marks are too far apart.
            qint64 due = papers;
            // For example, take 100 double-marked papers. All 100 are due in pass 1. If 60 are
            // marked, 60 are due in pass 2. If 4 of those pairs are more than 3 apart, 4 are due
            // in pass 3. The loop stops once nothing is due.
            for (int pass = 1; pass <= 3 && due > 0; ++pass) {
                auto inPass = [&](const QString &table) {
                    // Marks are tied to a group only through their paper, so they need the join.
                    // Queue and hold rows are filtered by their own group_id.
                    const QString sql = table == QLatin1String("mk_marks")
                        ? QStringLiteral(
                            "SELECT count(*) FROM mk_marks m JOIN mk_papers p ON p.id = m.paper_id"
                            " WHERE m.pass = ? AND p.group_id = (SELECT id FROM mk_groups WHERE page_key = "
                            "?)")
                        : QStringLiteral("SELECT count(*) FROM %1 WHERE pass = ?").arg(table) + inGroup;
                    return count(db, sql, {pass, page});
                };
                const qint64 marked = inPass(QStringLiteral("mk_marks"));
                const qint64 queued = inPass(QStringLiteral("mk_queue"));
                const qint64 held = inPass(QStringLiteral("mk_holds"));
                std::printf("    pass %d: %lld due = %lld marked + %lld queued + %lld held%s\n", pass,
                    static_cast<long long>(due), static_cast<long long>(marked),
                    static_cast<long long>(queued), static_cast<long long>(held),
                    marked + queued + held == due ? "" : "  <- papers lost");
                ok = ok && marked + queued + held == due;
                if (pass == 1) {
                    // double_marking is read through count(). Any value other than 1, including -1
                    // on failure, leaves nothing due after pass 1.
                    const qint64 doubled = count(db,
                        QStringLiteral("SELECT double_marking FROM mk_groups WHERE page_key = ?"), {page});
                    due = doubled == 1 ? marked : 0;
                } else {
                    // With a gap of 3, scores of 7 and 3 differ by 4, so that paper needs a third
                    // pass.
                    due = count(db,
                        QStringLiteral(
                            "SELECT count(*) FROM mk_marks a JOIN mk_marks b ON a.paper_id = b.paper_id"
                            " AND a.pass = 1 AND b.pass = 2 JOIN mk_papers p ON p.id = a.paper_id"
                            " JOIN mk_groups g ON g.id = p.group_id WHERE g.page_key = ?"
                            " AND abs(a.score_value - b.score_value) > g.arbitration_gap"),
                        {page});
                }
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(CheckConnection);
    return ok;
}
