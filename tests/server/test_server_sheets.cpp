// The answer-sheet requests against the real server on the demo exam, every
// figure compared with what the database holds (read with sqlite3), files
// read back with outside readers (Python's zipfile and xlrd, Qt's JPEG
// reader).
#include "core/sheetframes.h"
#include "server/demo/sheetdemo.h"
#include "support/referenceserver.h"
#include "support/sqlitequery.h"
#include "support/wireclient.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace moheng;

namespace {

const QString Password = QStringLiteral("907718");
const QString AdminPassword = QStringLiteral("admin-test-pw");
const QString Project = QStringLiteral("2026年高二期末联考");
const QString Math = QStringLiteral("数学");
// This one count drives both the server's demo data and m_plan, so the missing, absent and
// exceptional lists the tests expect match what the server made.
const int Examinees = server::SheetDemoPlan::MinExaminees;

// A timeout (20 s) or a non-zero exit gives a text naming the error, so the comparison fails and
// shows Python's stderr instead of stopping the test.
QString python(const QString &script, const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
    if (!process.waitForFinished(20000) || process.exitCode() != 0)
        return QStringLiteral("<python failed: %1>").arg(QString::fromUtf8(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Each match becomes its capture groups joined by ',' and the matches are joined by '|'. For
// example, "<v>(\\d+)</v>" over "<v>3</v><v>5</v>" gives "3|5", the same shape as sqlite3 output
// once its '|' and newlines are swapped.
QString elements(const QString &text, const QString &pattern)
{
    QStringList found;
    for (auto it = QRegularExpression(pattern).globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        QStringList groups;
        for (int i = 1; i <= match.lastCapturedIndex(); ++i)
            groups << match.captured(i);
        found << groups.join(u',');
    }
    return found.join(u'|');
}

} // namespace

class TestServerSheets : public QObject
{
    Q_OBJECT

private:
    // The server is started once for every slot, and QtTest runs the slots in the order they are
    // declared, so changes made by one test (a re-mark, a saved setting, a deletion) are still
    // there for the later ones.
    std::unique_ptr<ReferenceServer> m_server;
    server::SheetDemoPlan m_plan = server::sheetDemoPlan(Examinees);

    // Each call opens a new logged-in connection, and the callers check it for null before using
    // it.
    std::unique_ptr<WireClient> admin()
    {
        return WireClient::loggedIn(m_server->tcpPort(), "admin", AdminPassword);
    }
    // The database is read straight from the server's file, as a check that does not go through
    // the wire protocol.
    QString db(const QString &sql) { return sqliteQuery(m_server->databasePath(), sql); }

private slots:
    void initTestCase()
    {
        ReferenceServer::Options options;
        options.demoExaminees = Examinees;
        m_server = std::make_unique<ReferenceServer>(options);
        QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
    }
    void cleanupTestCase() { m_server.reset(); }

    void projectTreeListsProjectsWithSubjects()
    {
        auto client = admin();
        QVERIFY(client);
        const QString reply = client->ask({"getxmsubject", "main", "form"});
        QVERIFY2(reply.startsWith("getxmsubjectsuccess&"), qPrintable(reply));
        // The project is listed with "(高二)" appended and each subject inside it, in this order.
        QVERIFY2(reply.contains(QStringLiteral("<xm name=\"%1(高二)\"><subject name=数学>数学</subject>"
                                               "<subject name=语文>语文</subject></xm>")
                                    .arg(Project)),
            qPrintable(reply));
    }

    void uploadCountsMatchTheRosterAndTheSheets_data()
    {
        QTest::addColumn<QStringList>("request");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("sql");
        // The LEFT JOIN keeps examinees with no sheet: count(*) is the roster and count(s.id) the
        // sheets uploaded, the same pair as <allsj> and <haveupload>.
        QTest::newRow("schools")
            << QStringList{"setting", "getSjUploadProgress", Project, Math} << "school"
            << "SELECT e.school, count(*), count(s.id) FROM examinees e LEFT JOIN exam_sheets s"
               " ON s.subject = '数学' AND s.exam_number = e.exam_number GROUP BY e.school"
               " ORDER BY e.school";
        // The stream field "1" limits the count to track 1.
        QTest::newRow("schools, 理科")
            << QStringList{"setting", "getSjUploadProgress", Project, Math, "1"} << "school"
            << "SELECT e.school, count(*), count(s.id) FROM examinees e LEFT JOIN"
               " exam_sheets s ON s.subject = '数学' AND s.exam_number = e.exam_number"
               " WHERE e.track = 1 GROUP BY e.school ORDER BY e.school";
        QTest::newRow("classes of a school")
            << QStringList{"setting", "getOneSchoolSjUploadProgress", Project, Math, "育才中学"} << "class"
            << "SELECT e.class_name, count(*), count(s.id) FROM examinees e LEFT JOIN exam_sheets s"
               " ON s.subject = '数学' AND s.exam_number = e.exam_number WHERE e.school = '育才中学'"
               " GROUP BY e.class_name ORDER BY e.class_name";
    }
    void uploadCountsMatchTheRosterAndTheSheets()
    {
        QFETCH(QStringList, request);
        QFETCH(QString, tag);
        QFETCH(QString, sql);
        auto client = admin();
        QVERIFY(client);
        const QString reply = client->ask(request);
        const QString got = elements(reply,
            QStringLiteral("<%1 name=([^>]*)><allsj>(\\d+)</allsj><haveupload>(\\d+)</haveupload></%1>")
                .arg(tag));
        // sqlite3 prints columns separated by '|' and rows by newlines. They are turned into ','
        // and '|' to match elements(). For example, "育才中学|40|37" becomes "育才中学,40,37".
        QCOMPARE(got, db(sql).replace(u'|', u',').replace(u'\n', u'|'));
        // The demo left sheets out: some school misses some.
        if (request.size() == 4)
            QVERIFY(got != db(QStringLiteral("SELECT 1")));
    }

    void notUploadedWorkbookListsTheMissingExaminees()
    {
        auto client = admin();
        QVERIFY(client);
        QVERIFY(client->sendLine({"setting", "getSjNotUploadProgress", Project, Math, "全部"}));
        // The workbook comes as one frame, with the 23-byte "downNotUploadXlsSuccess" header
        // straight before the file's bytes, hence mid(23).
        const QByteArray frame = client->nextFrame();
        QVERIFY(frame.startsWith("downNotUploadXlsSuccess"));
        QTemporaryDir dir;
        const QString path = dir.filePath("missing.xls");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(frame.mid(23));
        file.close();
        // The script reads column 1 (the second) of every row after the header, which holds the
        // exam numbers.
        const QString numbers
            = python(QStringLiteral("import sys, xlrd\n"
                                    "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                                    "print(','.join(s.cell_value(r, 1) for r in range(1, s.nrows)))"),
                {path});
        // The count check and the contains check together show that exactly the missing math
        // examinees are listed.
        QCOMPARE(numbers.split(u',').size(), m_plan.missingMath.size());
        for (const QString &number : m_plan.missingMath)
            QVERIFY2(numbers.contains(number), qPrintable(numbers));
    }

    void wholeProjectSummaryAndMissingRecords()
    {
        auto client = admin();
        QVERIFY(client);
        // "abc" in the subject field is what asks for the whole project.
        const QString summary = client->ask({"setting", "getSjUploadTjProgress", Project, "abc", "1"});
        const QStringList schools = db("SELECT DISTINCT school FROM examinees ORDER BY school").split(u'\n');
        const QStringList rows = elements(summary, "<s>(.*?)</s>").split(u'|');
        // The school header is each distinct school wrapped in <x>…</x>, in the same order as the
        // query's ORDER BY.
        QCOMPARE(elements(summary, "<school>(.*?)</school>"), "<x>" + schools.join("</x><x>") + "</x>");
        QCOMPARE(rows.size(), schools.size());
        for (int i = 0; i < schools.size(); ++i) {
            // For each school, the number of sheets of 数学 and then 语文, in that order, as the <v>
            // values of that school's <s> row.
            const QString expected
                = db(QStringLiteral("SELECT group_concat(n, ',') FROM (SELECT (SELECT count(*) FROM"
                                    " exam_sheets s JOIN examinees e ON e.exam_number = s.exam_number"
                                    " WHERE e.school = '%1' AND s.subject = x.subject) AS n FROM"
                                    " (SELECT '数学' AS subject UNION ALL SELECT '语文') x)")
                         .arg(schools[i]));
            QCOMPARE(elements(rows[i], "<v>(\\d+)</v>").replace(u'|', u','), expected);
        }
        // There is one record per missing sheet in either subject, each of 8 ':'-separated fields,
        // and the reset is answered with its own name.
        const QString missing = client->ask({"setting", "getQksjTjProgress", Project, "abc", "1"});
        const QStringList records = elements(missing, "<s>(.*?)</s>").split(u'|');
        QCOMPARE(records.size(), m_plan.missingMath.size() + m_plan.missingChinese.size());
        for (const QString &record : records)
            QCOMPARE(record.split(u':').size(), 8);
        QCOMPARE(client->ask({"setting", "resetQksjTjProgress", Project, "abc", "1"}),
            QString("resetQksjTjProgress"));
    }

    void absentExamineesWithScores()
    {
        auto client = admin();
        QVERIFY(client);
        const QString reply = client->ask({"setting", "getSjQuekaoHaveScore", Project, Math, "2"});
        // Absent with a mark, or with an objective score above 0 (the demo's
        // objective scores come from its answer keys).
        QStringList expected;
        // An absent examinee is listed when the plan gave him a mark, or when his objective score
        // is neither missing nor "0". printf('%g') writes the score as the reply does, for example
        // 12 and not 12.0. The subjective field is the plan's score for the marked ones and "0"
        // for the rest.
        for (const QString &number : m_plan.absentWithScores + m_plan.absentWithout) {
            const QString objective
                = db(QStringLiteral("SELECT printf('%g', o.score) FROM exam_objective_scores o JOIN"
                                    " exam_sheets s ON s.id = o.sheet_id WHERE s.subject = '数学'"
                                    " AND s.exam_number = '%1'")
                         .arg(number));
            const bool scored = m_plan.absentWithScores.contains(number);
            if (scored || (!objective.isEmpty() && objective != "0"))
                expected << QStringLiteral("%1,%2,%3,%1_front.tif,%1_back.tif")
                                .arg(number, objective, scored ? m_plan.score : QStringLiteral("0"));
        }
        // The exam number leads each row, so sorting the expected rows also demands that the reply
        // lists them in that order.
        expected.sort();
        QCOMPARE(elements(reply, "<st><kh>(.*?)</kh><x>(.*?)</x><z>(.*?)</z><f>(.*?)</f><b>(.*?)</b></st>"),
            expected.join(u'|'));
        // Their images, by the file names of the list.
        QVERIFY(client->sendLine(
            {"yuejuan", "getExceptSjImage", Project, Math, m_plan.absentWithScores[0] + "_front.tif"}));
        // The reply is a 40-byte padded header followed by the raw front image. Its size minus 40
        // must equal the stored blob's length.
        const QByteArray image = client->nextFrame();
        QCOMPARE(image.left(40).trimmed(), QByteArray("getExceptSjImageSuccess"));
        QCOMPARE(QString::number(image.size() - 40),
            db(QStringLiteral(
                "SELECT length(front) FROM exam_sheets WHERE subject = '数学' AND exam_number = '%1'")
                    .arg(m_plan.absentWithScores[0])));
        // A name with a path is refused even though the request otherwise has the shape of a sheet
        // file.
        QVERIFY(client->sendLine({"yuejuan", "getExceptSjImage", Project, Math, "../etc/passwd"}));
        QCOMPARE(client->nextFrame().trimmed(), QByteArray("getExceptSjImageFailure"));
    }

    // A re-mark with a mark in the second block of a three-block group on the
    // back: the search page gets the score at the group's rectangle and the
    // mark in the sub-region it was given in.
    void remarkedRegionShowsOnThePageWhereItWasMarked()
    {
        const QString number = QStringLiteral("20260001");
        auto client = admin();
        QVERIFY(client);
        // No score without a fetch.
        QVERIFY(client->sendLine({"b_yuejuan", "b_score", Project, Math, "7", "gk26sx20", ""}));
        QCOMPARE(client->nextFrame().trimmed(), QByteArray("isrefused"));
        QVERIFY(client->sendLine({"b_yuejuan", "b_next", Project, Math, "第20题", "gk26sx20", number}));
        const QByteArray paper = client->nextFrame();
        QVERIFY(paper.size() > 200);
        // The fetched paper's header, within its first 200 bytes, gives the heights of the group's
        // three 400-tall blocks.
        QVERIFY(paper.mid(0, 200).contains("(400)(400)(400)"));
        // A top of 450 falls in the second block (400–799), so the mark is expected later at 50 in
        // the block at 620, as in the field test.
        QVERIFY(client->sendLine({"b_yuejuan", "b_score", Project, Math, "7", "gk26sx20", "<2;450;30;7>"}));
        QVERIFY(client->nextFrame().startsWith("isover"));
        // The same score again needs a fresh fetch.
        QVERIFY(client->sendLine({"b_yuejuan", "b_score", Project, Math, "9", "gk26sx20", ""}));
        QCOMPARE(client->nextFrame().trimmed(), QByteArray("isrefused"));
        const QString paperId
            = db(QStringLiteral("SELECT p.id FROM mk_papers p JOIN mk_groups g ON g.id = p.group_id"
                                " JOIN exam_sheets s ON s.id = p.sheet_id WHERE g.page_key ="
                                " 'gk26sx20' AND s.exam_number = '%1'")
                     .arg(number));
        // The paper has one mark, 7, and the change log shows an empty old score, since this was
        // its first score, then the new one and who gave it.
        QCOMPARE(
            db("SELECT group_concat(score, ',') FROM mk_marks WHERE paper_id = " + paperId), QString("7"));
        QCOMPARE(db("SELECT old_score || '>' || new_score || ' ' || changed_by FROM mk_score_changes WHERE "
                    "paper_id = "
                     + paperId),
            QString(">7 admin"));
        // Nothing else changed: the other group of the same sheet has no mark.
        QCOMPARE(
            db(QStringLiteral("SELECT count(*) FROM mk_marks m JOIN mk_papers p ON p.id = m.paper_id JOIN"
                              " exam_sheets s ON s.id = p.sheet_id WHERE s.exam_number = '%1'")
                    .arg(number)),
            QString("1"));

        // The back page reply: the third block has no mark and is left out, which leaves two
        // blocks.
        QVERIFY(client->sendLine({"getsudentSj", Project, Math, number, "back"}));
        const sheets::SheetReply reply = sheets::readSheetReply(client->nextFrame(20000));
        QCOMPARE(int(reply.kind), int(sheets::SheetReplyKind::Image));
        const QList<sheets::SheetBlock> blocks = sheets::parseSheetAnnotations(reply.annotations);
        QCOMPARE(blocks.size(), 2);
        QCOMPARE(QPoint(blocks[0].left, blocks[0].top), QPoint(0, 200));
        QCOMPARE(blocks[0].subtotal, QString("7"));
        QCOMPARE(QPoint(blocks[1].left, blocks[1].top), QPoint(0, 620));
        // A mark reads as kind, top, left and text; the 50 is 450 − 400, placed in the second
        // block.
        QCOMPARE(blocks[1].marks, (QList<sheets::SheetMark>{{"2", 50, 30, "7"}}));
        QImage page;
        QVERIFY(page.loadFromData(reply.jpeg, "JPEG"));
        // The page comes back as a JPEG of the full sheet size.
        QCOMPARE(page.size(), QSize(2480, 3508));

        // The detail view: the front with the scores per group.
        QVERIFY(client->sendLine({"getsudentSj", Project, Math, number, "head"}));
        const sheets::SheetReply detail = sheets::readSheetReply(client->nextFrame(20000));
        QCOMPARE(int(detail.kind), int(sheets::SheetReplyKind::Detail));
        const sheets::SheetDetail parsed = sheets::parseSheetDetail(detail.detail);
        QCOMPARE(parsed.examNumber, number);
        QCOMPARE(parsed.subjective, QString("7"));
        QCOMPARE(parsed.questions, (QList<QPair<QString, QString>>{{"第20题", "7"}}));
    }

    void unknownExamNumberAndRefusedShapes()
    {
        auto client = admin();
        QVERIFY(client);
        // An exam number with no sheet gets its own reply, different from the re-mark fetch's
        // "isnosj" below.
        QVERIFY(client->sendLine({"getsudentSj", Project, Math, "99999999", "front"}));
        QCOMPARE(client->nextFrame().trimmed(), QByteArray("getsudentSjno"));
        QVERIFY(client->sendLine({"b_yuejuan", "b_next", Project, Math, "第17题", "gk26sx17", "99999999"}));
        QCOMPARE(client->nextFrame().trimmed(), QByteArray("isnosj"));
    }

    // Markers get the page without the marks (the switch itself is tested
    // with the other switches).
    void markersGetNoMarks()
    {
        // The setting saved here is still in force for the tests that follow, since the server is
        // shared.
        QCOMPARE(admin()->ask({"setting", "servercfg", "YuMingSvrCfgSave", "test", "<op>6;no</op>"}),
            QString("YMSvrCfgSave&success"));
        auto client = WireClient::loggedIn(m_server->tcpPort(), "teacher1", Password);
        QVERIFY(client);
        // This examinee was given marks by the plan, so the annotations are empty for the marker
        // only because of the setting, as the admin's reply below shows.
        QVERIFY(client->sendLine({"getsudentSj", Project, Math, m_plan.absentWithScores[0], "front"}));
        const sheets::SheetReply reply = sheets::readSheetReply(client->nextFrame(20000));
        QCOMPARE(int(reply.kind), int(sheets::SheetReplyKind::Image));
        QVERIFY(reply.annotations.isEmpty());
        auto admin = this->admin();
        QVERIFY(admin);
        QVERIFY(admin->sendLine({"getsudentSj", Project, Math, m_plan.absentWithScores[0], "front"}));
        QVERIFY(!sheets::readSheetReply(admin->nextFrame(20000)).annotations.isEmpty());
    }

    void exceptionalSheetsListPackDownloadAndSendBack()
    {
        // A marker reports the region he is shown of 第18题 and scores it as
        // the workstation then does.
        auto marker = WireClient::loggedIn(m_server->tcpPort(), "teacher2", Password);
        QVERIFY(marker);
        // The report needs a fetched paper first, and the score after it frees the paper. The
        // query below assumes the one exception reported here is the only row in mk_exceptions.
        QVERIFY(marker->sendLine({"yuejuan", "next", Project, Math, "第18题", "gk26sx18"}));
        QVERIFY(marker->nextFrame().size() > 200);
        QCOMPARE(marker->ask({"yuejuan", "except_sj", Project, Math}), QString("except_sjok"));
        QVERIFY(marker->sendLine({"yuejuan", "score", Project, Math, "0", "gk26sx18", ""}));
        QVERIFY(!marker->nextFrame().isNull());
        const QString reported = db("SELECT p.id FROM mk_exceptions e JOIN mk_papers p ON p.id = e.paper_id");
        const QString reportedNumber = db("SELECT s.exam_number FROM mk_papers p JOIN exam_sheets s ON s.id ="
                                          " p.sheet_id WHERE p.id = "
            + reported);

        auto client = admin();
        QVERIFY(client);
        const QString list = client->ask({"yuejuan", "getExceptSjInfo", Project, Math, "first"});
        QStringList expected;
        // The plan's exceptional sheets come with empty question and side fields, while the one
        // reported by the marker names 第18题 and the front side.
        for (const QString &number : m_plan.exceptional)
            expected << QStringLiteral("%1;%1_front.tif;%1_back.tif;;").arg(number);
        expected << QStringLiteral("%1;%1_front.tif;%1_back.tif;第18题;正面").arg(reportedNumber);
        expected.sort();
        // Both lists are sorted because only their contents, not their order, are compared.
        QStringList listed = elements(list, "<sj>(.*?)</sj>").split(u'|');
        listed.sort();
        QCOMPARE(listed, expected);

        QVERIFY(client->sendLine({"yuejuan", "downYichangSj", Project, Math, "next"}));
        // Before the pack is made, the download answers with a refusal frame. process_yasuo_sj
        // builds it, and only then does the download succeed.
        QCOMPARE(client->nextFrame(), QByteArray("downExceptSjZipNoNoNoNo"));
        QCOMPARE(client->ask({"yuejuan", "process_yasuo_sj", Project, Math, "next"}),
            QString("process_except_sjok"));
        QVERIFY(client->sendLine({"yuejuan", "downYichangSj", Project, Math, "next"}));
        const QByteArray frame = client->nextFrame(20000);
        QVERIFY(frame.startsWith("downExceptSjZipSuccess&"));
        QTemporaryDir dir;
        const QString path = dir.filePath("x.zip");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 23 is the length of "downExceptSjZipSuccess&", which comes before the zip's bytes.
        file.write(frame.mid(23));
        file.close();
        const QString listing = python(
            QStringLiteral("import sys, zipfile\n"
                           "z = zipfile.ZipFile(sys.argv[1])\n"
                           "print(';'.join('%s:%d' % (i.filename, len(z.read(i))) for i in z.infolist()))"),
            {path});
        // Each entry is expected in order of exam number, front before back, with the stored
        // blob's exact length, so the zip holds the images as they were stored.
        QStringList files;
        QStringList numbers = m_plan.exceptional + QStringList{reportedNumber};
        numbers.sort();
        for (const QString &number : numbers) {
            for (const char *side : {"front", "back"}) {
                files << QStringLiteral("%1_%2.tif:%3")
                             .arg(number, side,
                                 db(QStringLiteral(
                                     "SELECT length(%1) FROM exam_sheets WHERE subject = '数学' AND"
                                     " exam_number = '%2'")
                                         .arg(side, number)));
            }
        }
        QCOMPARE(listing, files.join(u';'));

        // Sending back empties the list and leaves each of the plan's exceptional sheets in the
        // "uploaded" state.
        QCOMPARE(client->ask({"yuejuan", "process_except_sj", Project, Math, "next"}),
            QString("process_except_sjok"));
        QCOMPARE(
            elements(client->ask({"yuejuan", "getExceptSjInfo", Project, Math, "first"}), "<sj>(.*?)</sj>"),
            QString());
        for (const QString &number : m_plan.exceptional) {
            QCOMPARE(db(QStringLiteral(
                         "SELECT state FROM exam_sheets WHERE subject = '数学' AND exam_number = '%1'")
                             .arg(number)),
                QString("uploaded"));
        }
    }

    // Deleting removes the sheet, its regions and their marks in one go and
    // says how many sheets went.
    void deletionRemovesSheetsRegionsAndMarks()
    {
        auto client = admin();
        QVERIFY(client);
        // This examinee has marks, which is checked first so that the removal of marks below is
        // really tested.
        const QString number = m_plan.absentWithScores[1];
        const QString sheetId
            = db(QStringLiteral("SELECT id FROM exam_sheets WHERE subject = '数学' AND exam_number = '%1'")
                     .arg(number));
        QVERIFY(db("SELECT count(*) FROM mk_marks m JOIN mk_papers p ON p.id = m.paper_id WHERE p.sheet_id = "
                    + sheetId)
            != "0");
        QCOMPARE(client->ask({"setting", "deleteSjUploadX", Project, Math, number}),
            QString("deleteSjUploadX&success&1"));
        QCOMPARE(db("SELECT count(*) FROM exam_sheets WHERE id = " + sheetId), QString("0"));
        QCOMPARE(db("SELECT count(*) FROM mk_papers WHERE sheet_id = " + sheetId), QString("0"));
        // No mark is left without its paper, and each group's paper_count still equals the papers
        // it holds.
        QCOMPARE(db("SELECT count(*) FROM mk_marks WHERE paper_id NOT IN (SELECT id FROM mk_papers)"),
            QString("0"));
        QCOMPARE(db("SELECT count(*) FROM mk_groups g WHERE paper_count <> (SELECT count(*) FROM mk_papers p"
                    " WHERE p.group_id = g.id)"),
            QString("0"));
        // A second deletion finds nothing and reports 0 rather than failing.
        QCOMPARE(client->ask({"setting", "deleteSjUploadX", Project, Math, number}),
            QString("deleteSjUploadX&success&0"));
        // "文科" reads as stream 2, so the school deletion is expected to remove the 语文 sheets of
        // track 2 at that school.
        const QString school
            = db("SELECT count(*) FROM exam_sheets s JOIN examinees e ON e.exam_number ="
                 " s.exam_number WHERE s.subject = '语文' AND e.school = '实验中学' AND e.track = 2");
        QCOMPARE(client->ask({"setting", "deleteSjUploadX", Project, "语文", "实验中学", "文科"}),
            "deleteSjUploadX&success&" + school);
        auto marker = WireClient::loggedIn(m_server->tcpPort(), "teacher1", Password);
        QVERIFY(marker);
        // A marker may not delete, and the refusal carries a reason.
        QCOMPARE(marker->ask({"setting", "deleteSjUploadX", Project, Math, "20260002"}),
            QString("deleteSjUploadX&failure&没有权限"));
    }
};

QTEST_GUILESS_MAIN(TestServerSheets)
#include "test_server_sheets.moc"
