// The rules of the score windows by tables: score-file frames and names, the
// download chain, the deletion request, the subject trees and what each
// generating button may do, the split dialog's model, the data processing
// replies and the pass-line values.
#include "scores/jymanrules.h"
#include "scores/passlinerules.h"
#include "scores/scorefilerules.h"
#include "scores/splitmodel.h"
#include "scores/subjecttrees.h"

#include <QtTest>

using namespace moheng::scores;

// Each slot feeds one rules function plain values and compares what it returns, so nothing here
// needs a server, a window or an event loop.
class TestScoreWindowRules : public QObject
{
    Q_OBJECT

private slots:
    // The rows show that a frame of 20 bytes or fewer is Ignored, even when it is a whole success
    // word. A frame becomes ScoreFile only when bytes follow the 20-byte downScoreFileSuccess
    // prefix, as "PK" does in the 22-byte row. A list reply with markup after it is Text.
    void frames_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<int>("kind");
        QTest::newRow("zipBySchoolSuccess alone (18 bytes)")
            << QByteArray("zipBySchoolSuccess") << int(FrameKind::Ignored);
        QTest::newRow("exactly 20 bytes") << QByteArray("downScoreFileSuccess") << int(FrameKind::Ignored);
        QTest::newRow("a file") << QByteArray("downScoreFileSuccessPK") << int(FrameKind::ScoreFile);
        QTest::newRow("text") << QByteArray("getScoreFileListSuccess<a>") << int(FrameKind::Text);
    }
    void frames()
    {
        QFETCH(QByteArray, frame);
        QFETCH(int, kind);
        // The kind travels through the data table as an int, so the enum result is cast the same
        // way before comparing.
        QCOMPARE(int(frameKind(frame)), kind);
    }

    // plainName keeps only the last name of a server path, whichever separator it uses. In
    // "..\\..\\x.xls" both parents go and "x.xls" is left. "C:x.xls" turns into "Cx.xls", so the
    // colon is removed rather than read as a drive. A path that ends in a folder or is only ".."
    // leaves an empty name.
    void plainNames_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("plain");
        QTest::newRow("ordinary") << "期末_总成绩.xls"
                                  << "期末_总成绩.xls";
        QTest::newRow("windows parents") << "..\\..\\x.xls"
                                         << "x.xls";
        QTest::newRow("absolute") << "/etc/x"
                                  << "x";
        QTest::newRow("drive") << "C:\\x.xls"
                               << "x.xls";
        QTest::newRow("drive relative") << "C:x.xls"
                                        << "Cx.xls";
        QTest::newRow("parent only") << ".."
                                     << "";
        QTest::newRow("folder only") << "a/"
                                     << "";
    }
    void plainNames()
    {
        QFETCH(QString, server);
        QFETCH(QString, plain);
        QCOMPARE(plainName(server), plain);
    }

    // start returns the first index that is both checked and has a non-empty name, and next goes
    // on from there. For a, "", c, d checked true, true, false, true, start gives 0. next skips
    // index 1 (empty name) and index 2 (unchecked) and gives 3. The following next gives -1 and
    // the chain is no longer running. When nothing is checked, start gives -1 at once.
    void downloadChain()
    {
        DownloadChain chain;
        QCOMPARE(chain.start({"a", "", "c", "d"}, {true, true, false, true}), 0);
        QCOMPARE(chain.next(), 3);
        QCOMPARE(chain.next(), -1);
        QVERIFY(!chain.running());
        QCOMPARE(chain.start({"a", "b"}, {false, false}), -1);
    }

    // When every item is checked, the request is the short clearScoreFileList form with only the
    // project. When some are checked, it is delSelScoreFileList with the checked names from last
    // to first, each followed by ';'. An empty result list means no request is sent.
    void deleting_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QList<bool>>("checked");
        QTest::addColumn<QStringList>("request");
        QTest::newRow("all checked: clear") << QStringList{"a", "b"} << QList<bool>{true, true}
                                            << QStringList{"setting", "clearScoreFileList", "P"};
        QTest::newRow("a and c: last first") << QStringList{"a", "b", "c"} << QList<bool>{true, false, true}
                                             << QStringList{"setting", "delSelScoreFileList", "P", "c;a;"};
        // The list not loaded yet, or nothing checked: nothing is cleared.
        QTest::newRow("empty list") << QStringList{} << QList<bool>{} << QStringList{};
        QTest::newRow("nothing checked") << QStringList{"a"} << QList<bool>{false} << QStringList{};
    }
    void deleting()
    {
        QFETCH(QStringList, items);
        QFETCH(QList<bool>, checked);
        QFETCH(QStringList, request);
        // "P" is the project and is passed through as the third field of either request form.
        QCOMPARE(deleteRequest("P", items, checked), request);
    }

    // parseArrangement puts plain subjects ahead of split ones in origin, which is why B comes
    // before A. The nodeCount of 4 equals the two origin subjects plus A's two parts.
    // arrangementText writes main again in that order and leaves the li and wen parts as they were
    // read.
    void arrangementRoundTrip()
    {
        // Plain subject B after split subject A shows B above A.
        const SubjectTrees trees = parseArrangement(
            "<main><fg name=A><A1><A2></fg><sb>B</sb></main><li><sb>B</sb></li><wen></wen>");
        QCOMPARE(trees.origin.size(), 2);
        QCOMPARE(trees.origin[0].name, QString("B"));
        QCOMPARE(trees.origin[1].parts.size(), 2);
        QCOMPARE(trees.nodeCount(), 4);
        QCOMPARE(arrangementText(trees),
            QString("<main><sb>B</sb><fg name=A><A1><A2></fg></main><li><sb>B</sb></li><wen></wen>"));
        // parseDetail splits "name--[a][b][c][d]" into the name and the four bracketed values.
        // Without the "--" it gives no value at all.
        QCOMPARE(parseArrangement("<x><y>").origin.size(), 2); // no main part: every element
        QCOMPARE(*parseDetail("数学--[150][120][90][1]"), (QStringList{"数学", "150", "120", "90", "1"}));
        QVERIFY(!parseDetail("数学[150]"));
    }

    // Each checked entry is appended to the target, and its checked mark is cleared.
    void drops()
    {
        SubjectTrees trees
            = parseArrangement("<main><sb>物理</sb><sb>化学</sb><fg name=语文><基础></fg></main>");
        trees.origin[0].checked = true;
        trees.origin[1].checked = true;
        trees.origin[2].parts[0].checked = true;
        QStringList target{"物理"};
        // The scan goes from the last entry to the first and goes down into the parts of split
        // subjects. So 基础 (inside 语文) comes before 化学, and 物理 is not added twice.
        dropChecked(trees, target);
        // Last to first; 物理 is there already and only unchecked.
        QCOMPARE(target, (QStringList{"物理", "基础", "化学"}));
        QVERIFY(!trees.origin[0].checked && !trees.origin[2].parts[0].checked);
    }

    // With no subjects, total generation is not sent and subject generation returns an empty
    // message, so no dialog is shown. Once subjects are loaded, an unchecked tree gets the hint to
    // check subjects. The true flag limits generation to the six subjects named in its message, so
    // a checked 数学 is refused.
    void generating()
    {
        SubjectTrees none;
        QVERIFY(!mayGenerateTotal(none).send);
        QVERIFY(mayGenerateSubjects(none, false).message.isEmpty()); // nothing happens
        SubjectTrees trees = parseArrangement("<main><sb>数学</sb><sb>物理</sb></main>");
        QCOMPARE(mayGenerateSubjects(trees, false).message, QString("请先勾选要生成成绩的科目!"));
        trees.origin[0].checked = true;
        QVERIFY(mayGenerateSubjects(trees, false).send);
        QCOMPARE(mayGenerateSubjects(trees, true).message,
            QString("只有理化生政史地6课，可以生成选科班级单科成绩!"));
        QCOMPARE(mayGenerateNineSubjects(trees).message, QString("不符合新高考规则,无法进行该项操作!"));
        // Only checked subjects are written, each with the "css" marker, inside a main element.
        QCOMPARE(checkedSubjectList(trees), QString("<main><sb css>数学</sb></main>"));
    }

    // readReply refuses a failure reply and a reply that is too short. The success reply fills
    // list from the [xz] range as "选择1-10" and from the [zg] items, with bracketed groups unpacked
    // into 11 and 12. Question 13 is already in the 物理 subject, so it is left out of the list.
    void splitDialog()
    {
        SplitModel model;
        QVERIFY(!model.readReply("getXmSubjectTizu&failure&x"));
        QVERIFY(!model.readReply("short"));
        QVERIFY(model.readReply("getXmSubjectTizuSuccess[xz]<1-10>[/xz][zg]<[11][12]><13><作文>[/zg]"
                                "<subject name=物理><13></subject>"));
        QCOMPARE(model.list, (QStringList{"选择1-10", "11", "12", "作文"}));
        QCOMPARE(model.subjects.size(), 1);
        QString why;
        // A name of 2 or 3 bytes is refused with no reason text, so the dialog says nothing. A
        // duplicate gets a reason.
        QVERIFY(!model.addSubject("化", "语文", &why) && why.isEmpty()); // 2 bytes: ignored
        QVERIFY(!model.addSubject("abc", "语文", &why) && why.isEmpty());
        QVERIFY(!model.addSubject("物理", "语文", &why) && !why.isEmpty()); // a duplicate
        QVERIFY(!model.addSubject("语文", "语文", &why)); // the subject itself
        QVERIFY(!model.addSubject("化学/生物", "语文", &why)); // a path character
        // The surrounding blanks are trimmed, because the subject is later written as 化学.
        QVERIFY(model.addSubject(" 化学 ", "语文", &why));
        // These marks check 11 and 12. dropChecked(1) moves them into subject 1 (化学) in reverse
        // list order and takes them out of list.
        model.checked = {false, true, true, false};
        model.dropChecked(1);
        QCOMPARE(model.subjects[1].questions, (QStringList{"12", "11"})); // reverse list order
        QCOMPARE(model.splitText(),
            QString("<subject name=物理><13></subject><subject name=化学><12><11></subject>"));
        QCOMPARE(model.splitResult(), QString("<物理><化学>"));
        // Removing subject 0 (物理) returns its question 13 to the list and sets sorted. The list is
        // then 选择1-10, 作文 and 13, three items in locale-aware order.
        model.remove(0, -1);
        QVERIFY(model.sorted);
        QCOMPARE(model.list.size(), 3);
        QVERIFY(model.list.contains("13"));
        QStringList sorted = model.list;
        std::sort(sorted.begin(), sorted.end(),
            [](const QString &a, const QString &b) { return QString::localeAwareCompare(a, b) < 0; });
        QCOMPARE(model.list, sorted);
        QCOMPARE(model.subjects.size(), 1);
    }

    // projectCode takes the text inside the trailing parentheses and gives an empty string when
    // there are none. projectTree pairs each xm element with the texts of its subjects.
    void dataProcessing()
    {
        QCOMPARE(projectCode("期末考试(qm01)"), QString("qm01"));
        QCOMPARE(projectCode("期末考试"), QString());
        const auto tree
            = projectTree("getxmsubjectsuccess&<xm name=\"期末(高二)\"><subject name=数学>数学</subject>"
                          "<subject name=语文>语文</subject></xm>");
        QCOMPARE(tree.size(), 1);
        QCOMPARE(tree[0].second, (QStringList{"数学", "语文"}));
        // A control reply must start with a known word. "short" is Ignored rather than Failure.
        QCOMPARE(int(controlReply("yjControlXoP&success").kind), int(ControlReply::Kind::Success));
        QCOMPARE(int(controlReply("yjControlXoP&failure&题组不存在").kind), int(ControlReply::Kind::Failure));
        QCOMPARE(int(controlReply("short").kind), int(ControlReply::Kind::Ignored));
        const ControlReply list = controlReply("yjControlXsuccess&<tizu name=第17题>停止状态</tizu>");
        QCOMPARE(list.groups.size(), 1);
        QCOMPARE(int(uploadReply("deleteSjUploadX&success&3").kind), int(UploadReply::Kind::Deleted));
        const QString lookup
            = "GetStudentListSuccess<end>is_end</end><kh>20260011</kh><st>甲</st><sc>一中</sc>"
              "<kh>2026001</kh><st>乙</st><sc>二中</sc>";
        // 20260011 is listed first and begins with the digits 2026001. The lookup still matches
        // only a kh equal to the whole number, so it returns 乙.
        const UploadReply found = uploadReply(lookup, "2026001");
        QVERIFY(found.found);
        QCOMPARE(found.name, QString("乙")); // the exact number, not the first that contains it
        QVERIFY(!uploadReply(lookup, "2026009").found);
        // Column 0 has no stream. Column 1 stands for 全体.
        QCOMPARE(streamOfColumn(0), QString());
        QCOMPARE(streamOfColumn(1), QString("全体"));
    }

    // integerOnly keeps the leading digits, so "12a" gives "12". sixValues names the first empty
    // field: index 1 is 理科二本. When all six are filled, it wraps each value in angle brackets.
    void passLines()
    {
        QCOMPARE(integerOnly("12a"), QString("12"));
        QCOMPARE(integerOnly(""), QString(""));
        QCOMPARE(sixValues({"1", "", "3", "4", "5", "6"}).missing, QString("理科二本不能为空!"));
        QCOMPARE(sixValues({"1", "2", "3", "4", "5", "6"}).text, QString("<1><2><3><4><5><6>"));
        // Square brackets carry the scores and angle brackets carry the counts. Each part is
        // optional, and six empty angle brackets still give six empty counts.
        const StoredSettings onlyScores = storedSettings("GetShangxianlvSuccess&[1][2][3][4][5][6]");
        QVERIFY(!onlyScores.counts && onlyScores.scores);
        const StoredSettings empty = storedSettings("GetShangxianlvSuccess&<><><><><><>[][][][][][]");
        QCOMPARE(*empty.counts, QStringList(6));
        QCOMPARE(*schoolList("getXmSchoolListSuccess<一中><二中>"), (QStringList{"一中", "二中"}));
        // schoolLines turns the keys 1, 2 and 3 into the 一本, 二本 and 三本 labels and keeps each value
        // as sent, including 无.
        QCOMPARE(*schoolLines("getXmFsxBySchoolSuccess<1:500><2:400><3:无>"),
            (QStringList{"一本分数线:500", "二本分数线:400", "三本分数线:无"}));
        // The reason is the text after "&failure&".
        QCOMPARE(failureReason("SaveShangxianlv&failure&需要六个整数"), QString("需要六个整数"));
    }
};

QTEST_GUILESS_MAIN(TestScoreWindowRules)
#include "test_scorewindowrules.moc"
