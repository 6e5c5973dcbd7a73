// Marking on the reference server over real TCP: the tree, papers and their
// frames, scores that survive a crash, refused scores, the review walk with
// and without a score range, the three shapes of a changed score, and
// exceptional papers. The database is read back with the sqlite3 program.
#include "core/gbk.h"
#include "marking/markingframes.h"
#include "support/referenceserver.h"
#include "support/sqlitequery.h"
#include "support/wireclient.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace moheng::marking;

namespace {

const QString Password = QStringLiteral("907718");
const QString Project = QStringLiteral("2026期末考试");
const QString Subject = QStringLiteral("数学");

// Joins group sx13's stored scores in paper-id order as "number=score" pairs separated by spaces,
// e.g. "1=7.5 2=1"; with no marks the result is empty.
QString scores(const ReferenceServer &server)
{
    return sqliteQuery(server.databasePath(),
        "SELECT group_concat(p.number || '=' || m.score, ' ') FROM (SELECT * FROM mk_marks ORDER BY "
        "paper_id) m"
        " JOIN mk_papers p ON p.id = m.paper_id JOIN mk_groups g ON g.id = p.group_id WHERE g.page_key = "
        "'sx13'");
}

// A failed send yields an empty frame instead of waiting for one, so the comparison fails rather
// than blocking.
QByteArray ask(WireClient &client, const QStringList &fields)
{
    return client.sendLine(fields) ? client.nextFrame() : QByteArray();
}

// Fields: request word, action, project, subject, question label, page key.
QStringList next13()
{
    return {"yuejuan", "next", Project, Subject, QStringLiteral("第13题"), "sx13"};
}
// The score goes in the fifth field, followed by the page key and an empty last field.
QStringList score13(const QString &score)
{
    return {"yuejuan", "score", Project, Subject, score, "sx13", ""};
}
// An optional score range is inserted just before the page key: back13("back_first", {"5", "10"})
// ends with "5", "10", "sx13".
QStringList back13(const QString &word, const QStringList &range = {})
{
    return QStringList{"yuejuan", word, Project, Subject, QStringLiteral("第13题")} + range
        + QStringList{"sx13"};
}

// Returns -1 for a frame without counters, so such a frame fails a comparison instead of being
// dereferenced.
int marked(const QByteArray &frame)
{
    const PaperSlots parsed = parsePaperSlots(frame);
    return parsed.counters ? parsed.counters->marked.toInt() : -1;
}

} // namespace

class TestServerMarking : public QObject
{
    Q_OBJECT

private:
    // Started before each test function and killed after it by init and cleanup.
    ReferenceServer server;

private slots:
    void init() { QVERIFY2(server.start(), qPrintable(server.errorText())); }
    void cleanup() { server.kill(); }

    void papersScoresAndCrash()
    {
        WireClient client;
        QVERIFY(client.connectTo(server.tcpPort()));
        QVERIFY(!client.login("teacher1", Password).isEmpty());
        QByteArray frame = ask(client, {"getyuejuaninfo", "main", "form"});
        const QString tree = moheng::fromGbk(frame);
        // The group's max score of 10 is why "11" is refused below.
        QVERIFY2(tree.startsWith(
                     QStringLiteral("getyuejuaninfosuccess&<xm name=\"2026期末考试\"><subject name=数学>"
                                    "<tizu name=第13题><max_score page=sx13>10</max_score></tizu>"
                                    "<tizu yjxx=第13题><bc>0</bc><zntj>T</zntj></yjxx>")),
            qPrintable(tree));

        frame = ask(client, next13());
        // The frame's size alone decides its kind.
        QCOMPARE(int(paperFrameKind(frame.size())), int(PaperFrameKind::Paper));
        // The image begins with the little-endian TIFF signature "II*\0".
        QCOMPARE(paperImage(frame).left(4), QByteArray("II*\0", 4));
        PaperSlots parsed = parsePaperSlots(frame);
        // The counters report 5 papers, so five scores in all exhaust the group below.
        QCOMPARE(parsed.blockHeights, (QList<int>{150, 150}));
        QVERIFY(!parsed.pass);
        QCOMPARE(parsed.counters->all, QStringLiteral("5"));
        // Asking again gives the same paper, not a second one.
        QCOMPARE(ask(client, next13()), frame);

        // Refused scores are not stored; the same paper comes again.
        for (const QString &bad : {"11", "abc", "-1", "1.2.3", "<1>"}) {
            // Each bad score is over the max, not a number, negative, malformed, or markup. Each
            // one gets back the identical held frame, byte for byte.
            QCOMPARE(ask(client, score13(bad)), frame);
        }
        QCOMPARE(scores(server), QString());

        frame = ask(client, score13("7.5"));
        QCOMPARE(marked(frame), 1);
        // Answered means on disk: a crash right after loses nothing.
        server.kill();
        QVERIFY2(server.restart(), qPrintable(server.errorText()));
        QCOMPARE(scores(server), QStringLiteral("1=7.5"));
        WireClient again;
        QVERIFY(again.connectTo(server.tcpPort()));
        QVERIFY(!again.login("teacher1", Password).isEmpty());
        // The paper handed out before the crash comes again.
        QCOMPARE(paperImage(ask(again, next13())), paperImage(frame));
        // Four more scores go to papers 2 to 5. The last reply is "isover0" padded with spaces to
        // the header length.
        for (const QString &score : {"1", "2", "3", "4"})
            frame = ask(again, score13(score));
        QCOMPARE(frame, QByteArray("isover0").leftJustified(MessageHeaderLength, ' '));
        QCOMPARE(scores(server), QStringLiteral("1=7.5 2=1 3=2 4=3 5=4"));

        // teacher3 is not assigned to this group: nothing is handed out.
        WireClient other;
        QVERIFY(other.connectTo(server.tcpPort()));
        QVERIFY(!other.login("teacher3", Password).isEmpty());
        QCOMPARE(moheng::fromGbk(ask(other, next13())), QStringLiteral("yuejuan&refused"));
        QCOMPARE(moheng::fromGbk(ask(other, score13("1"))), QStringLiteral("yuejuan&refused"));
    }

    void reviewWalk()
    {
        WireClient client;
        QVERIFY(client.connectTo(server.tcpPort()));
        QVERIFY(!client.login("teacher2", Password).isEmpty());
        // teacher2 scores papers 1, 2 and 3 with 2, 8 and 5.
        ask(client, next13());
        for (const QString &score : {"2", "8", "5"})
            ask(client, score13(score));

        // back_last opens paper 3 (score 5, position 3 of 3). Stepping past it gives IsEnd, and
        // stepping before the first gives IsHead.
        ReviewFrame review = parseReviewFrame(ask(client, back13("back_last")));
        QCOMPARE(int(review.kind), int(ReviewKind::Paper));
        QCOMPARE(review.score, QStringLiteral("5"));
        QCOMPARE(review.count, QStringLiteral("3"));
        QCOMPARE(review.position, QStringLiteral("3"));
        QCOMPARE(review.data.left(3), QByteArray("II*"));
        QCOMPARE(parseReviewFrame(ask(client, back13("back_next"))).kind, ReviewKind::IsEnd);
        review = parseReviewFrame(ask(client, back13("back_first")));
        QCOMPARE(review.position, QStringLiteral("1"));
        QCOMPARE(parseReviewFrame(ask(client, back13("back_pre"))).kind, ReviewKind::IsHead);

        // With a range only scores 5 to 10: paper 2 then paper 3.
        review = parseReviewFrame(ask(client, back13("back_first", {"5", "10"})));
        QCOMPARE(review.score, QStringLiteral("8"));
        QCOMPARE(review.count, QStringLiteral("2"));
        // Changed with the range (no annotations field): the next in range follows.
        review = parseReviewFrame(
            ask(client, {"yuejuan", "back_score", Project, Subject, "6", "5", "10", "sx13"}));
        QCOMPARE(review.score, QStringLiteral("5"));
        QCOMPARE(review.position, QStringLiteral("2"));
        // Changed without the range, with annotations, which come back with the paper.
        const QString notes = QStringLiteral("<1;40;30;错别字><2;60;200;√+1>");
        // Paper 3 goes from 5 to 4; with no range there is no later paper, so IsEnd comes back.
        QCOMPARE(
            parseReviewFrame(ask(client, {"yuejuan", "back_score", Project, Subject, "4", "sx13", notes}))
                .kind,
            ReviewKind::IsEnd);
        review = parseReviewFrame(ask(client, back13("back_last")));
        QCOMPARE(review.score, QStringLiteral("4"));
        QCOMPARE(review.annotations, notes);
        QCOMPARE(parseAnnotations(review.annotations).size(), 2);
        // Sub-scores on a whole-score group are refused: the same paper again.
        review = parseReviewFrame(ask(client, {"yuejuan", "back_score", Project, Subject, "<1><2>", "sx13"}));
        QCOMPARE(review.score, QStringLiteral("4"));
        // The stored scores show paper 2 changed to 6 and paper 3 to 4, with the refused
        // sub-scores leaving 4 in place.
        QCOMPARE(scores(server), QStringLiteral("1=2 2=6 3=4"));
    }

    void excellentPapers()
    {
        WireClient marker;
        QVERIFY(marker.connectTo(server.tcpPort()));
        QVERIFY(!marker.login("teacher1", Password).isEmpty());
        const QStringList download{"yuejuan", "downGoodSj", Project, Subject};
        QCOMPARE(ask(marker, download), QByteArray("downno")); // no level set yet
        ask(marker, next13());
        // Papers 1 to 5 get 9, 3, 10, 5 and 8. With level 8, papers 1, 3 and 5 qualify: three
        // papers, which matches the zip names _1, _3 and _5.
        for (const QString &score : {"9", "3", "10", "5", "8"})
            ask(marker, score13(score));
        // Setting the level is a manager's request.
        const QStringList create{"setting", "CreateGoodSj", Project, Subject, "8"};
        QCOMPARE(moheng::fromGbk(ask(marker, create)), QStringLiteral("setting&refused"));
        WireClient manager;
        QVERIFY(manager.connectTo(server.tcpPort()));
        QVERIFY(!manager.login("manager1", Password).isEmpty());
        QCOMPARE(moheng::fromGbk(ask(manager, create)), QStringLiteral("优秀试卷生成成功,共3份"));

        const QByteArray frame = ask(marker, download);
        QVERIFY(frame.startsWith("downok"));
        QTemporaryDir dir;
        QFile zip(dir.filePath("good.zip"));
        QVERIFY(zip.open(QIODevice::WriteOnly));
        // The zip bytes follow the six-byte "downok" prefix.
        zip.write(frame.mid(6));
        zip.close();
        // An independent reader: Python's zipfile.
        QProcess python;
        python.start("/usr/bin/python3",
            {"-c",
                "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\n"
                "print(' '.join(n + ':' + str(z.read(n)[:3] == b'II*') for n in z.namelist()))",
                zip.fileName()});
        QVERIFY(python.waitForFinished(10000));
        // Each entry name is printed with whether its data starts with the TIFF bytes "II*".
        QCOMPARE(QString::fromUtf8(python.readAllStandardOutput()).trimmed(),
            QStringLiteral("第13题_1.tif:True 第13题_3.tif:True 第13题_5.tif:True"));
    }

    void exceptionalPaper()
    {
        WireClient client;
        QVERIFY(client.connectTo(server.tcpPort()));
        QVERIFY(!client.login("teacher1", Password).isEmpty());
        // Nothing held yet: nothing to report.
        QCOMPARE(moheng::fromGbk(ask(client, {"yuejuan", "except_sj", Project, Subject})),
            QStringLiteral("except_sjno"));
        // Handing out paper 1 gives teacher1 a held paper, which is what the second report needs.
        ask(client, next13());
        QCOMPARE(moheng::fromGbk(ask(client, {"yuejuan", "except_sj", Project, Subject})),
            QStringLiteral("except_sjok"));
        // One exception row, for paper 1 by teacher1, with the columns joined by '|'.
        QCOMPARE(sqliteQuery(server.databasePath(), "SELECT paper_id, marker FROM mk_exceptions"),
            QStringLiteral("1|teacher1"));
    }
};

QTEST_GUILESS_MAIN(TestServerMarking)
#include "test_server_marking.moc"
