// The answer-sheet requests as the server reads them, refused with a reason
// when they do not hold what they must, and the marks of a region placed on
// its sheet.
#include "server/exam/sheetmarks.h"
#include "server/protocol/sheetrequests.h"

#include <QtTest>

using namespace moheng;
using namespace moheng::server;

class TestServerSheetFields : public QObject
{
    Q_OBJECT

private slots:
    // Each row pairs a raw request line, split on '&' as the server splits it, with the decoded
    // fields joined by commas. The expected values also show how fields are normalised: "期末(高二)"
    // comes back as "期末", spaces around an exam number are trimmed, and side and stream words
    // become numbers.
    void requests_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("read"); // empty: refused
        // clang-format off
        QTest::newRow("front") << "getsudentSj&期末(高二)&数学&20260001&front" << "期末,数学,20260001,0";
        // " 20260001 " is trimmed to 20260001, and "head" reads as view 2, so views are numbered
        // and not only named.
        QTest::newRow("head") << "getsudentSj&期末&数学& 20260001 &head" << "期末,数学,20260001,2";
        QTest::newRow("unknown side") << "getsudentSj&期末&数学&20260001&left" << "";
        // An exam number with a path part and one of 21 digits are both refused, so an exam number
        // can never carry more than a plain number.
        QTest::newRow("exam number with a path") << "getsudentSj&期末&数学&../20260001&front" << "";
        QTest::newRow("exam number too long") << "getsudentSj&期末&数学&123456789012345678901&front" << "";
        QTest::newRow("blank subject") << "getsudentSj&期末& &20260001&front" << "";
        // The stream may be given as a digit: 2 is taken and 3 is refused.
        QTest::newRow("upload, stream 2") << "setting&getSjUploadProgress&期末&数学&2" << "期末,数学,2";
        QTest::newRow("upload, stream 3") << "setting&getSjUploadProgress&期末&数学&3" << "";
        // "文科" reads as stream 2, the same as the digit 2 above; a stream word it does not know,
        // such as "体育", is refused.
        QTest::newRow("not uploaded, 文科") << "setting&getSjNotUploadProgress&期末&数学&文科" << "期末,数学,2";
        QTest::newRow("not uploaded, other stream") << "setting&getSjNotUploadProgress&期末&数学&体育" << "";
        // The whole-project request needs "abc" in the subject field, and its result is the
        // project alone.
        QTest::newRow("whole project") << "setting&getSjUploadTjProgress&期末&abc&1" << "期末";
        QTest::newRow("whole project without abc") << "setting&getSjUploadTjProgress&期末&数学&1" << "";
        // The file name "20260001_back.tif" gives the exam number and back = 1; a name with a
        // directory or with no side part is refused.
        QTest::newRow("sheet file") << "yuejuan&getExceptSjImage&期末&数学&20260001_back.tif" << "期末,数学,20260001,1";
        QTest::newRow("sheet file outside") << "yuejuan&getExceptSjImage&期末&数学&/etc/20260001_back.tif" << "";
        QTest::newRow("sheet file, other name") << "yuejuan&getExceptSjImage&期末&数学&20260001.tif" << "";
        // The subject may be empty here, which means every subject, but the project may not.
        QTest::newRow("exceptional, every subject") << "yuejuan&getExceptSjInfo&期末&&first" << "期末,";
        QTest::newRow("exceptional, no project") << "yuejuan&getExceptSjInfo&&数学&first" << "";
        // One field after the subject is an exam number (stream 0), while two are a school and a
        // stream, which leaves the exam number empty; "理科" reads as 1.
        QTest::newRow("delete one examinee") << "setting&deleteSjUploadX&期末&数学&20260001" << "期末,数学,20260001,,0";
        QTest::newRow("delete a school's 理科") << "setting&deleteSjUploadX&期末&数学&一中&理科" << "期末,数学,,一中,1";
        QTest::newRow("delete, empty exam number") << "setting&deleteSjUploadX&期末&数学&" << "";
        // A re-mark fetch names group, page key and exam number, and it is refused without the
        // exam number.
        QTest::newRow("re-mark fetch") << "b_yuejuan&b_next&期末&数学&第17题&k17&20260001" << "期末,数学,第17题,k17,20260001";
        QTest::newRow("re-mark fetch without exam number") << "b_yuejuan&b_next&期末&数学&第17题&k17&" << "";
        // The score's own fields are shown with the project and subject it carries in its group;
        // an empty score is refused.
        QTest::newRow("re-mark score") << "b_yuejuan&b_score&期末(高二)&数学&7&k17&" << "期末,数学,7,k17";
        QTest::newRow("re-mark empty score") << "b_yuejuan&b_score&期末&数学&&k17&" << "";
        // clang-format on
    }
    void requests()
    {
        QFETCH(QString, line);
        QFETCH(QString, read);
        const QStringList f = line.split(u'&');
        QString got;
        QString error;
        // The decoded result is tested as a bool and its value is reached through '.value'. Only
        // an accepted result fills 'got', while the error is always copied, so a refusal leaves
        // 'got' empty with a reason in 'error'.
        const auto take = [&](const auto &decoded, auto show) {
            if (decoded)
                got = show(*decoded.value);
            error = decoded.error;
        };
        // 'value' gives an empty string on a line with one field, so the chain below never reads
        // past the end.
        const QString op = f.value(1);
        // This request is told by its first field, and every other one by its second.
        if (f[0] == "getsudentSj")
            take(decodeSheetImageRequest(f), [](const SheetImageRequest &r) {
                return QStringList{r.project, r.subject, r.examNumber, QString::number(int(r.view))}.join(
                    u',');
            });
        else if (op == "getSjUploadProgress" || op == "getSjNotUploadProgress")
            take(op == "getSjUploadProgress" ? decodeUploadProgress(f) : decodeNotUploadedRequest(f),
                [](const UploadRequest &r) {
                    return QStringList{r.project, r.subject, QString::number(int(r.stream))}.join(u',');
                });
        else if (op == "getSjUploadTjProgress")
            take(decodeWholeProjectRequest(f), [](const QString &p) { return p; });
        else if (op == "getExceptSjImage")
            take(decodeSheetFileRequest(f), [](const SheetFileRequest &r) {
                return QStringList{r.project, r.subject, r.file.examNumber, QString::number(r.file.back)}
                    .join(u',');
            });
        else if (op == "getExceptSjInfo")
            take(decodeExceptionalRequest(f, "first"),
                [](const SubjectRef &r) { return r.project + u',' + r.subject; });
        else if (op == "deleteSjUploadX")
            take(decodeSheetDeletion(f), [](const SheetDeletion &r) {
                return QStringList{
                    r.project, r.subject, r.examNumber, r.school, QString::number(int(r.stream))}
                    .join(u',');
            });
        else if (op == "b_next")
            take(decodeRemarkFetch(f), [](const RemarkFetch &r) {
                return QStringList{r.project, r.subject, r.group, r.pageKey, r.examNumber}.join(u',');
            });
        else if (op == "b_score")
            take(decodeRemarkScore(f), [](const ScoreRequest &r) {
                return QStringList{r.group.project, r.group.subject, r.score, r.group.pageKey}.join(u',');
            });
        // Together these two checks demand that an accepted line gives exactly the expected fields
        // and no error, and that a refused one gives nothing and a reason. A line that reaches no
        // branch leaves both empty and fails.
        QCOMPARE(got, read);
        QCOMPARE(error.isEmpty(), !read.isEmpty());
    }

    // A three-block region on the back: the score at the group's rectangle,
    // each mark in the rectangle it was given in, measured from its corner.
    void marksArePlacedOnTheSheet_data()
    {
        // The annotations are records "<kind;top;left;text>", and each placed block is shown as
        // "left,top," followed by "[subtotal]" and "kind:top:left" for each mark.
        QTest::addColumn<QString>("annotations");
        QTest::addColumn<QString>("placed");
        QTest::newRow("no marks") << ""
                                  << "0,200,[7]";
        // The group's blocks are 400 tall and stacked, so a mark's top counts through them: 0–399
        // is the first block, 400–799 the second and 800 on the third. For example, 450 becomes 50
        // in the block at 620, and 1000 becomes 200 in the block at 1040.
        QTest::newRow("first block") << "<2;10;20;7>"
                                     << "0,200,[7]2:10:20";
        QTest::newRow("second block") << "<1;450;30;好>"
                                      << "0,200,[7]|0,620,1:50:30";
        QTest::newRow("third and first") << "<1;1000;5;a><2;399;6;b>"
                                         << "0,200,[7]2:399:6|0,1040,1:200:5";
        // A top of 1300 is past the stacked height of 1200, so it stays in the third block at 1300
        // − 800 = 500.
        QTest::newRow("past the last block stays in it") << "<1;1300;5;a>"
                                                         << "0,200,[7]|0,1040,1:500:5";
        // Records that do not read are dropped, which leaves only the first block with its
        // subtotal.
        QTest::newRow("records that do not read") << "<1;x;5;a>garbage<"
                                                  << "0,200,[7]";
    }
    void marksArePlacedOnTheSheet()
    {
        QFETCH(QString, annotations);
        QFETCH(QString, placed);
        // The rectangles are "left,top,width,height", separated by ';', and "7" is the region's
        // score.
        const RegionMark region{"第20题", "0,200,2480,400;0,620,2480,400;0,1040,2480,400", "7", annotations};
        QStringList blocks;
        // Only the first block, which always carries the subtotal, and blocks with marks come out;
        // the empty second block of "third and first" is left out.
        for (const sheets::SheetBlock &block : sheetBlocks({region})) {
            QString text = QStringLiteral("%1,%2,").arg(block.left).arg(block.top);
            if (block.hasSubtotal)
                text += u'[' + block.subtotal + u']';
            for (const sheets::SheetMark &mark : block.marks)
                text += QStringLiteral("%1:%2:%3").arg(mark.kind).arg(mark.top).arg(mark.left);
            blocks << text;
        }
        QCOMPARE(blocks.join(u'|'), placed);
    }
};

QTEST_GUILESS_MAIN(TestServerSheetFields)
#include "test_server_sheetfields.moc"
