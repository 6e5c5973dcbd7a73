// The exam model on a real server over TCP: sheets and a template arrive by
// the import commands (run as the server program would be, from a fixture
// folder); the question-group window's requests read the project list and
// the template, save a page with a new group and its sub-regions; a marker
// is then handed that group's paper, which is, pixel for pixel, the
// examinee's stored page at the group's rectangles (cropped here with
// libtiff), with the block heights in the frame. Once a paper of the group
// is marked, a save that moves or renames the group is refused and nothing
// changes. Bad pages refuse the whole import, naming the file.
#include "core/gbk.h"
#include "core/markingframes.h"
#include "core/tizurecord.h"
#include "image/streamall.h"
#include "server/storage/sqlitestorage.h"
#include "support/referenceserver.h"
#include "support/sqlitequery.h"
#include "support/templatepages.h"
#include "support/testdatabase.h"
#include "support/wireclient.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <tiffio.h>

#include <memory>

using namespace moheng;

namespace {

const QString Password = QStringLiteral("907718");
const QString Project = QStringLiteral("期末联考");
const QString Listed = QStringLiteral("期末联考(高二)");
const QString Math = QStringLiteral("数学");
const QSize PageSize(600, 800);

// A page of 1-bit noise that differs per seed, so a crop from the wrong
// place or the wrong sheet cannot pass.
QImage noisePage(int seed, QSize size = PageSize)
{
    QImage image(size, QImage::Format_Mono);
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    // The seed is spread by a multiply and offset by one, so seed 0 starts from state 1 and each
    // seed gives a different byte stream; 0 (blank template) through 4 (the four sheet pages) are
    // used here.
    quint32 state = quint32(seed) * 2654435761u + 1;
    for (int y = 0; y < size.height(); ++y) {
        uchar *line = image.scanLine(y);
        // The generator advances once per stored byte, padding at the row end included, so each
        // row's bits depend on every byte before it and no two rows repeat.
        for (int b = 0; b < image.bytesPerLine(); ++b) {
            state = state * 1664525u + 1013904223u;
            // A bit is set only where both shifted copies of the state have it, so black pixels
            // (colour index 1) are rarer than white ones rather than half the page.
            line[b] = uchar((state >> 24) & (state >> 16));
        }
    }
    return image;
}

// Encodes a 1-bit image as a Group 4 TIFF in memory; on failure the error is only logged and
// whatever bytes were written are returned, possibly none.
QByteArray g4(const QImage &image)
{
    QByteArray out;
    QString error;
    ImageBitmap bitmap(image);
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (!bitmap.SaveToStreamTIFF(&buffer, TiffCompression::Group4, &error))
        qWarning() << error;
    return out;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // True only when the file opened and every byte went out; a short write counts as failure.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Ink of a TIFF read by libtiff, independently of the server's reader.
QList<QByteArray> libtiffRows(const QByteArray &tiff, QSize *size)
{
    // The temporary folder and the file in it are removed when this function returns, after
    // TIFFClose below.
    QTemporaryDir dir;
    const QString path = dir.filePath("page.tif");
    if (!writeFile(path, tiff))
        return {};
    TIFF *file = TIFFOpen(QFile::encodeName(path).constData(), "r");
    // An unreadable file returns no rows and leaves *size as the caller set it.
    if (!file)
        return {};
    uint32_t width = 0, height = 0;
    // TIFFGetField leaves the variable untouched when the tag is absent, so a page without the tag
    // is read as min-is-white.
    uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    TIFFGetField(file, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(file, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(file, TIFFTAG_PHOTOMETRIC, &photometric);
    QList<QByteArray> rows;
    QByteArray line(TIFFScanlineSize(file), '\0');
    for (uint32_t y = 0; y < height; ++y) {
        if (TIFFReadScanline(file, line.data(), y) < 0)
            break;
        QByteArray ink(int(width), '\0');
        for (uint32_t x = 0; x < width; ++x) {
            // Bits are taken most significant first, so pixel x sits in byte x/8 at bit 7 - x%8; x
            // = 10 is byte 1, bit 5.
            const bool bit = (uchar(line[int(x / 8)]) >> (7 - x % 8)) & 1;
            // Ink is 1 for black whatever the photometric: in min-is-white a set bit is black, in
            // min-is-black a clear bit is.
            ink[int(x)] = char(photometric == PHOTOMETRIC_MINISWHITE ? bit : !bit);
        }
        rows << ink;
    }
    TIFFClose(file);
    *size = QSize(int(width), int(height));
    return rows;
}

// The stored page with its objects, and extra ones added, as the window
// would send it back.
QByteArray pageWith(const QByteArray &stored, const QList<VectorObject> &extra)
{
    streamall::Content content;
    QString error;
    // A page that does not decode yields an empty array, which the server then gets as the page.
    if (!streamall::decode(stored, content, error))
        return {};
    VectorObjectList objects;
    for (const VectorObject &object : content.objects)
        objects.add(object);
    // The stored objects come first and the added ones after, in the order given, as the window
    // would list them.
    for (const VectorObject &object : extra)
        objects.add(object);
    QByteArray out;
    // The bitmap is the stored one unchanged; only the object list differs from what was decoded.
    streamall::encode(content.bitmap, objects, out, error);
    return out;
}

int runImport(const QStringList &arguments, QString *output)
{
    QProcess process;
    // The server binary is named by the MOHENG_SERVER environment variable and runs with the
    // import command's arguments.
    process.start(qEnvironmentVariable("MOHENG_SERVER"), arguments);
    // A process still running after 60 s gives -1 and leaves *output as it was.
    if (!process.waitForFinished(60000))
        return -1;
    *output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    return process.exitCode();
}

} // namespace

// QtTest runs these slots in declaration order against one server and one database, so each test
// builds on the state left by the one before: no sheets, then the imported template and sheets,
// then group 22 with one mark.
class TestServerExamModel : public QObject
{
    Q_OBJECT

private:
    // One server for the whole class; its database is shared by the imports, the wire clients and
    // the direct SQL checks.
    ReferenceServer m_server;
    QTemporaryDir m_dir;

    QString fixture(const QString &name) { return m_dir.filePath(name); }

    // Sheets 1001 and 1002 scanned, 1003 absent.
    QString sheetFolder(const QString &name, const std::function<void(const QString &)> &spoil = {})
    {
        // Each call gets its own folder name, so a spoiled folder never leaks into the good one.
        const QString folder = fixture(name);
        QDir().mkpath(folder);
        // Seeds 1 to 4 give the two pages of 1001 and 1002 distinct noise, so the crop check later
        // can tell sheets and sides apart.
        writeFile(folder + "/1001_front.tif", g4(noisePage(1)));
        writeFile(folder + "/1001_back.tif", g4(noisePage(2)));
        writeFile(folder + "/1002_front.tif", g4(noisePage(3)));
        writeFile(folder + "/1002_back.tif", g4(noisePage(4)));
        writeFile(folder + "/sheets.csv",
            "exam_number,choices,optional_mark,state\n1001,1:ABCDA,A,uploaded\n1002,1:BBCDA,b,\n1003,,,"
            "absent\n");
        // The spoiler runs after the good files are written, so it replaces one page with its bad
        // bytes.
        if (spoil)
            spoil(folder);
        return folder;
    }

    QString db() const { return m_server.databasePath(); }

private slots:
    void initTestCase()
    {
        // The server must be up before its database path can be opened here.
        QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
        // Examinees are added straight into the server's database, as no import command for them
        // is used.
        moheng::server::SqliteStorage storage;
        QVERIFY2(storage.open(db()), qPrintable(storage.lastError()));
        QList<moheng::server::Examinee> examinees;
        for (const char *number : {"1001", "1002", "1003"}) {
            moheng::server::Examinee e;
            e.grade = QStringLiteral("高二");
            e.examNumber = QString::fromLatin1(number);
            e.name = QStringLiteral("考生") + e.examNumber;
            e.school = QStringLiteral("第一中学");
            e.className = QStringLiteral("1班");
            // Chained assignment leaves room, seat and electives all empty.
            e.room = e.seat = e.electives = QStringLiteral("");
            examinees << e;
        }
        QVERIFY2(storage.addExaminees(examinees) == moheng::server::AddResult::Added,
            qPrintable(storage.lastError()));
        QDir().mkpath(fixture("template"));
        QVERIFY(writeFile(fixture("template/blank.tif"), g4(noisePage(0))));
        // Two blocks, 5 single-choice questions from 1 and 3 multiple-choice from 6, make the 8
        // objective questions the template import reports.
        QVERIFY(writeFile(fixture("template/blocks.csv"),
            "kind,left,top,width,height,first_question,questions,options\n"
            "danxuan,20,20,260,120,1,5,4\nduoxuan,300,20,260,120,6,3,4\n"));
    }

    void badPagesRefuseTheWholeImport_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not a TIFF") << "1002_back.tif" << QByteArray("scanner error log\n")
                                    << "not a readable TIFF";
        // Half of a good page's bytes gives a file that opens as a TIFF but cannot be read to the
        // end.
        const QByteArray whole = g4(noisePage(4));
        QTest::newRow("truncated") << "1002_back.tif" << whole.left(whole.size() / 2)
                                   << "not a readable TIFF";
        // One line short of PageSize in height; the refusal has to name the page's actual size.
        QTest::newRow("wrong size") << "1002_front.tif" << g4(noisePage(3, QSize(600, 700))) << "600 x 700";
    }

    void badPagesRefuseTheWholeImport()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        // The folder is named after the data row, so each row starts from four good pages with
        // only the row's file spoiled.
        const QString folder = sheetFolder(QStringLiteral("bad_") + QTest::currentDataTag(),
            [&](const QString &dir) { writeFile(dir + "/" + file, bytes); });
        QString output;
        // The list name with its grade suffix is given, while the checks below query the bare
        // project name the sheets are stored under.
        QCOMPARE(runImport({"import-sheets", "--db", db(), "--project", Listed, "--subject", Math, folder},
                     &output),
            1);
        QVERIFY2(output.contains(file) && output.contains(reason), qPrintable(output));
        // Zero stored sheets shows that the good files in the folder were not imported either.
        QCOMPARE(
            sqliteQuery(db(), "SELECT count(*) FROM exam_sheets WHERE project = '期末联考'"), QString("0"));
    }

    void importsTemplateAndSheets()
    {
        QString output;
        // The template goes in under the bare project name, front side only; the back request
        // later finds nothing.
        QCOMPARE(runImport({"import-template", "--db", db(), "--project", Project, "--subject", Math,
                               "--side", "front", "--page", fixture("template/blank.tif"), "--blocks",
                               fixture("template/blocks.csv")},
                     &output),
            0);
        QVERIFY2(output.contains("8 objective questions"), qPrintable(output));
        QCOMPARE(runImport({"import-sheets", "--db", db(), "--project", Listed, "--subject", Math,
                               sheetFolder("good")},
                     &output),
            0);
        // Three sheets count, absent 1003 included, though only two have pages.
        QVERIFY2(output.contains("imported 3 sheets"), qPrintable(output));
        // Entries are joined by spaces in exam-number order and section(' ', 2) keeps the third:
        // 1003, absent, no optional mark, a front of length 0.
        QCOMPARE(sqliteQuery(db(),
                     "SELECT group_concat(exam_number || ':' || state || ':' || optional_mark || ':' || "
                     "length(front),"
                     " ' ') FROM (SELECT * FROM exam_sheets WHERE project = '期末联考' ORDER BY exam_number)")
                     .section(' ', 2),
            QString("1003:absent::0"));
        // Importing the same sheets again is refused whole.
        QCOMPARE(runImport({"import-sheets", "--db", db(), "--project", Project, "--subject", Math,
                               sheetFolder("again")},
                     &output),
            1);
        // The refusal names the first exam number that is already stored.
        QVERIFY2(output.contains("1001 already has a sheet"), qPrintable(output));
        // Still three: the refused second import added nothing.
        QCOMPARE(
            sqliteQuery(db(), "SELECT count(*) FROM exam_sheets WHERE project = '期末联考'"), QString("3"));
    }

    void templateRequestsAndGroupMarking()
    {
        auto manager = WireClient::loggedIn(m_server.tcpPort(), "manager1", Password);
        QVERIFY(manager);
        // The second call's reply past its second closing tag is appended to the expected text, so
        // only the first two projects are pinned and any further ones may follow.
        QCOMPARE(manager->ask({"setting", "getXmList"}),
            QStringLiteral(
                "getXmList&success&<xm name=\"期中联考(高一)\"><subject>语文</subject><subject>数学</subject>"
                "</xm><xm name=\"期末联考(高二)\"><subject>语文</subject><subject>数学</subject>"
                "<subject>英语</subject></xm>")
                + manager->ask({"setting", "getXmList"}).section("</xm>", 2));
        // The optional marks A and b of the two uploaded sheets come back upper-cased, one bracket
        // each.
        QCOMPARE(manager->ask({"setting", "getXuanzuoList", Listed, Math}), QString("<A><B>"));

        // The template reply: word, project and subject as asked, the page.
        QVERIFY(manager->sendLine({"setting", "getTemplateImage_front", Listed, Math}));
        // A reply frame is a 40-byte word, an 80-byte GBK field holding project&subject, and the
        // page from byte 120 on.
        const QByteArray reply = manager->nextFrame();
        QCOMPARE(reply.left(40).trimmed(), QByteArray("getTemplateFrontImagesuccess"));
        QCOMPARE(fromGbk(reply.mid(40, 80)).trimmed(), Listed + "&" + Math);
        const QByteArray stored = reply.mid(120);
        QVERIFY(manager->sendLine({"setting", "getTemplateImage_back", Listed, Math}));
        QCOMPARE(manager->nextFrame().trimmed(), QByteArray("getTemplateImageIsNotExist"));

        // A group of three blocks: its rectangle and two sub-regions.
        const QList<QRect> rects{QRect(40, 300, 400, 100), QRect(60, 450, 300, 60), QRect(40, 600, 500, 50)};
        // The sub-regions are drawn with 2 before 1; the paper's blocks below still come in the
        // order rects[0], rects[1], rects[2].
        const QList<VectorObject> drawn{groupObject("22", rects[0], "8"),
            subRegionObject(QStringLiteral("22题子区域2"), rects[2]),
            subRegionObject(QStringLiteral("22题子区域1"), rects[1])};
        const QByteArray page = pageWith(stored, drawn);
        // The group dialog saves the markers of the new group before the page
        // itself is saved, with the project as the list names it.
        QCOMPARE(manager->ask({"setting", "saveTizuUserList", Listed, Math, "22", "front", "<teacher1>"}),
            QString("saveTizuUserListsuccess"));
        // The group's markers are saved under the list name but the page under the bare name; the
        // last reply field is the group's maximum score, 8 here and 10 after the rescore below.
        QCOMPARE(saveFrontPage(*manager, Project, Math, page), QString("saving_tizu_front_ok&8&0&1&8"));
        // The group's page key is read from the database because the marking requests address the
        // group by it.
        const QString pageKey = sqliteQuery(db(), "SELECT page_key FROM mk_groups WHERE name = '22'");
        // Two uploaded sheets mean two papers for the group; absent 1003 has none.
        QCOMPARE(
            sqliteQuery(db(),
                "SELECT count(*) FROM exam_sheets s WHERE s.state = 'uploaded' AND project = '期末联考'"),
            QString("2"));

        auto marker = WireClient::loggedIn(m_server.tcpPort(), "teacher1", Password);
        QVERIFY(marker);
        QVERIFY(
            marker->ask({"getyuejuaninfo", "main", "form"})
                .contains(
                    QStringLiteral("<tizu name=22><max_score page=%1>8</max_score></tizu>").arg(pageKey)));
        // The regions are cut off the event thread; the paper comes once cut.
        QByteArray frame;
        // Cutting runs off the event thread, so the marker asks again every 100 ms for up to 20 s
        // until a frame's size marks it as a paper.
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            QVERIFY(marker->sendLine({"yuejuan", "next", Project, Math, "22", pageKey}));
            frame = marker->nextFrame();
            if (marking::paperFrameKind(frame.size()) == marking::PaperFrameKind::Paper)
                break;
            QTest::qWait(100);
        }
        // On failure the message gives the group's paper and marker counts and the server's error
        // text.
        QVERIFY2(marking::paperFrameKind(frame.size()) == marking::PaperFrameKind::Paper,
            qPrintable(sqliteQuery(db(),
                           "SELECT count(*) || ' papers, ' || (SELECT count(*) FROM mk_assignments a"
                           " JOIN mk_groups g ON g.id = a.group_id WHERE g.name = '22') || ' markers'"
                           " FROM mk_papers p JOIN mk_groups g ON g.id = p.group_id WHERE g.name = '22'")
                + m_server.errorText()));
        const marking::PaperSlots paperSlots = marking::parsePaperSlots(frame);
        // Heights 100, 60 and 50 are those of rects[0], rects[1] and rects[2].
        QCOMPARE(paperSlots.blockHeights, (QList<int>{100, 60, 50}));

        // The examinee's stored page, cropped here.
        const QByteArray sheet = QByteArray::fromHex(sqliteQuery(db(),
            "SELECT hex(s.front) FROM mk_holds h JOIN mk_papers p ON p.id = h.paper_id"
            " JOIN exam_sheets s ON s.id = p.sheet_id WHERE h.marker = 'teacher1'")
                                                         .toLatin1());
        QSize sheetSize, regionSize;
        const QList<QByteArray> sheetRows = libtiffRows(sheet, &sheetSize);
        const QList<QByteArray> regionRows = libtiffRows(marking::paperImage(frame), &regionSize);
        QCOMPARE(sheetSize, PageSize);
        // The paper is as wide as the widest rectangle and as high as all three stacked: max(400,
        // 300, 500) = 500 by 100 + 60 + 50 = 210.
        QCOMPARE(regionSize, QSize(500, 210));
        int top = 0;
        for (const QRect &rect : rects) {
            for (int y = 0; y < rect.height(); ++y) {
                // Each region row is the sheet's row at the rectangle, padded with non-ink to
                // width 500; for rects[1], region rows 100 to 159 equal sheet rows 450 to 509,
                // columns 60 to 359, then 200 white pixels.
                const QByteArray expected = sheetRows[rect.y() + y].mid(rect.x(), rect.width())
                    + QByteArray(500 - rect.width(), '\0');
                QCOMPARE(regionRows[top + y], expected);
            }
            // Blocks start at 0, 100 and 160 in the paper.
            top += rect.height();
        }

        QVERIFY(marker->sendLine({"yuejuan", "score", Project, Math, "5", pageKey, ""}));
        QVERIFY(marker->nextFrame().size() > 0);
        // The one mark from this score is what later blocks moving or renaming the group.
        QCOMPARE(sqliteQuery(db(), "SELECT count(*) FROM mk_marks"), QString("1"));

        // The dialog shows the group's markers, and a list saved for a group
        // already on the template is who marks it from now on.
        QCOMPARE(
            manager->askHeaded({"setting", "getTizuUserList", Listed, Math, "22"}, "getTizuUserListsuccess"),
            QString("teacher1"));
        // Saving a list for a group already on the template replaces its markers: teacher1 is gone
        // afterwards.
        QCOMPARE(manager->ask({"setting", "saveTizuUserList", Listed, Math, "22", "front", "<teacher2>"}),
            QString("saveTizuUserListsuccess"));
        QCOMPARE(
            sqliteQuery(db(),
                "SELECT group_concat(a.marker) FROM mk_assignments a JOIN mk_groups g ON g.id = a.group_id"
                " WHERE g.name = '22'"),
            QString("teacher2"));

        // With a mark, moving or renaming the group is refused; nothing changes.
        QList<VectorObject> moved = drawn;
        // Only the group's top moves, by 10 pixels; name and score stay.
        moved[0].top += 10;
        const QString refusedMove = saveFrontPage(*manager, Listed, Math, pageWith(stored, moved));
        QVERIFY2(refusedMove.startsWith(QStringLiteral("saving_tizu_refused&题组 22 已有评分，不能移动")),
            qPrintable(refusedMove));
        // A page with group 23 and no group 22 counts as removing or renaming 22.
        QList<VectorObject> renamed{groupObject("23", rects[0], "8")};
        const QString refusedRename = saveFrontPage(*manager, Listed, Math, pageWith(stored, renamed));
        QVERIFY2(
            refusedRename.startsWith(QStringLiteral("saving_tizu_refused&题组 22 已有评分，不能删除或改名")),
            qPrintable(refusedRename));
        QVERIFY(manager->sendLine({"setting", "getTemplateImage_front", Project, Math}));
        // The stored template is byte for byte the page saved before, so neither refused save
        // wrote anything.
        QCOMPARE(manager->nextFrame().mid(120), page);
        QCOMPARE(sqliteQuery(db(),
                     "SELECT name || ':' || page_key FROM mk_groups WHERE side = 'front' AND project = "
                     "'期末联考'"),
            "22:" + pageKey);
        // Other settings may change; the group stays where it is.
        QList<VectorObject> rescored = drawn;
        // Same name and rectangle, score 8 raised to 10: a change the mark does not block.
        rescored[0] = groupObject("22", rects[0], "10");
        QCOMPARE(saveFrontPage(*manager, Listed, Math, pageWith(stored, rescored)),
            QString("saving_tizu_front_ok&8&0&1&10"));
        // The page key stays, so the existing mark still belongs to the group.
        QCOMPARE(sqliteQuery(db(), "SELECT max_score || ':' || page_key FROM mk_groups WHERE name = '22'"),
            "10:" + pageKey);

        // The demo exam came through the same path: its back page carries
        // 第20题 with two sub-regions and 第21题.
        QVERIFY(manager->sendLine(
            {"setting", "getTemplateImage_back", QStringLiteral("2026年高二期末联考(高二)"), Math}));
        const QByteArray demoBack = manager->nextFrame();
        QCOMPARE(demoBack.left(40).trimmed(), QByteArray("getTemplateBackImagesuccess"));
        streamall::Content demoPage;
        QString error;
        // The page after the 120-byte header must decode; its objects are listed below in stored
        // order.
        QVERIFY2(streamall::decode(demoBack.mid(120), demoPage, error), qPrintable(error));
        QStringList texts;
        for (const VectorObject &object : demoPage.objects)
            texts << object.name + ":" + object.text;
        QCOMPARE(texts,
            (QStringList{QStringLiteral("tizu:题号:第20题  满分:12"),
                QStringLiteral("zi_tizu:第20题题子区域1"), QStringLiteral("zi_tizu:第20题题子区域2"),
                QStringLiteral("tizu:题号:第21题  满分:12")}));

        // The window's requests are a manager's.
        QCOMPARE(marker->ask({"setting", "getXmList"}), QString("setting&refused"));
        QCOMPARE(marker->ask({"saving_tizu", Project, Math}), QString("saving_tizu_refused&没有权限"));
    }

    // A server stopped before a save's cut was done cuts again at start.
    void unfinishedCutsGoOnAfterARestart()
    {
        // The server is killed, not stopped, so nothing it would do on a clean exit happens before
        // the database is edited.
        m_server.kill();
        const QString group
            = QStringLiteral("(SELECT id FROM mk_groups WHERE name = '22' AND project = '期末联考')");
        // The papers of group 22 with no mark: of its two papers only the scored one is kept.
        const QString unmarked
            = QStringLiteral("(SELECT id FROM mk_papers WHERE group_id = %1 AND NOT EXISTS"
                             " (SELECT 1 FROM mk_marks m WHERE m.paper_id = mk_papers.id))")
                  .arg(group);
        // Holds and queue entries go before their papers; the group is then flagged as cut pending
        // with one paper, as if the cut had stopped halfway.
        const QString unfinish = QStringLiteral(
            "DELETE FROM mk_holds WHERE paper_id IN %1; DELETE FROM mk_queue WHERE paper_id"
            " IN %1; DELETE FROM mk_papers WHERE id IN %1; UPDATE mk_groups SET"
            " cut_pending = 1, paper_count = 1 WHERE id = %2")
                                     .arg(unmarked, group);
        if (testdb::usesPostgres())
            QCOMPARE(testdb::query(db(), unfinish), QString());
        else
            QCOMPARE(QProcess::execute("sqlite3", {"-cmd", ".timeout 10000", db(), unfinish}), 0);
        // One paper left confirms the edit took before the restart.
        QCOMPARE(sqliteQuery(db(), "SELECT count(*) FROM mk_papers WHERE group_id = " + group), QString("1"));
        QVERIFY2(m_server.restart(), qPrintable(m_server.errorText()));
        // After the restart the missing paper is cut again: two papers and the flag cleared within
        // 20 s.
        QTRY_COMPARE_WITH_TIMEOUT(
            sqliteQuery(db(),
                "SELECT count(*) || ':' || (SELECT cut_pending FROM mk_groups WHERE id = " + group
                    + ") FROM mk_papers WHERE group_id = " + group),
            QString("2:0"), 20000);
    }
};

// A core application runs the tests; nothing here draws on a screen.
QTEST_GUILESS_MAIN(TestServerExamModel)
#include "test_server_exammodel.moc"
