// The answer-sheet windows' rules by table: when a search goes out, the
// names of saved images, the statistics and exceptional-sheet records, the
// schools "复制" takes, and named re-marking's frames and score entry (the
// workstation's own, without step checks and the low-score question).
#include "core/gbk.h"
#include "core/markingframes.h"
#include "sheets/remarkstate.h"
#include "sheets/sheetrules.h"

#include <QtTest>

using namespace moheng;
using namespace moheng::sheets;

namespace {

// Pads the header with spaces to 40 bytes, then appends the tail. For example, "isnosj" (6 bytes)
// gets 34 spaces.
QByteArray messageFrame(const QByteArray &header, const QByteArray &tail = QByteArray())
{
    return header + QByteArray(40 - header.size(), ' ') + tail;
}

// Builds a paper frame with the given sub-question list and a fixed 8-byte image.
// QByteArrayLiteral keeps the embedded NUL byte.
QByteArray paper(const QString &subQuestions)
{
    marking::PaperFrameInput input;
    input.subQuestions = subQuestions;
    input.image = QByteArrayLiteral("II*\0tiff");
    return marking::paperFrame(input);
}

// One project "期末", with subject 数学 and group 第17题. Its maximum score is 6 and its page is k17,
// which is where fetch gets its "6" and "k17".
marking::MarkingTree tree()
{
    return marking::MarkingTree::parse(QStringLiteral(
        "<xm name=\"期末\"><subject name=数学><tizu name=第17题><max_score page=k17>6</max_score></tizu>"
        "<tizu yjxx=第17题><bc>1</bc><zntj>T</zntj></yjxx></subject></xm>"));
}

} // namespace

class TestSheetRules : public QObject
{
    Q_OBJECT

private slots:
    // A project chosen from the project list (with its grade) is found in
    // the marking tree (without it).
    void treeProject_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<QString>("found");
        // The second name carries its own brackets, so only a bracketed grade that is missing from
        // the tree may be stripped.
        const QStringList tree{"2026年高二期末联考", "期中(一)"};
        QTest::newRow("with the grade") << "2026年高二期末联考(高二)" << tree << "2026年高二期末联考";
        QTest::newRow("full-width brackets") << "2026年高二期末联考（高二）" << tree << "2026年高二期末联考";
        QTest::newRow("as the tree names it") << "2026年高二期末联考" << tree << "2026年高二期末联考";
        QTest::newRow("brackets that are part of the name") << "期中(一)" << tree << "期中(一)";
        QTest::newRow("not in the tree") << "期末(高一)" << tree << "";
    }
    void treeProject()
    {
        QFETCH(QString, chosen);
        QFETCH(QStringList, tree);
        QFETCH(QString, found);
        QCOMPARE(moheng::sheets::treeProjectOf(chosen, tree), found);
    }

    void searchAllowed_data()
    {
        QTest::addColumn<QString>("exam");
        QTest::addColumn<QString>("project");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<bool>("allowed");
        // The exam number must have at least three characters after trimming. " 12 " is four
        // characters and is still refused. A project of one blank counts as empty.
        QTest::newRow("two characters") << "12"
                                        << "期末"
                                        << "数学" << false;
        QTest::newRow("three characters") << "123"
                                          << "期末"
                                          << "数学" << true;
        QTest::newRow("three with blanks around") << " 12 "
                                                  << "期末"
                                                  << "数学" << false;
        QTest::newRow("no project") << "20260001"
                                    << " "
                                    << "数学" << false;
        QTest::newRow("no subject") << "20260001"
                                    << "期末"
                                    << "" << false;
    }
    void searchAllowed()
    {
        QFETCH(QString, exam);
        QFETCH(QString, project);
        QFETCH(QString, subject);
        QFETCH(bool, allowed);
        QCOMPARE(sheets::searchAllowed(exam, project, subject), allowed);
    }

    void jpgExtension_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("saved");
        // Any extension, in any case, is replaced by ".jpg". A dot that appears only in a folder
        // name is not taken as an extension.
        QTest::newRow("already .jpg") << "/d/a.jpg"
                                      << "/d/a.jpg";
        QTest::newRow("upper-case JPG") << "/d/a.JPG"
                                        << "/d/a.jpg";
        QTest::newRow("no extension") << "/d/a"
                                      << "/d/a.jpg";
        QTest::newRow("another extension") << "/d/a.png"
                                           << "/d/a.jpg";
        QTest::newRow("a dot in the folder only") << "/d.x/a"
                                                  << "/d.x/a.jpg";
    }
    void jpgExtension()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, saved);
        QCOMPARE(withJpgExtension(chosen), saved);
        // Exam number, subject and side are joined with underscores and ".jpg" is added. This does
        // not depend on the row.
        QCOMPARE(proposedImageName("20260001", "数学", "正面"), QString("20260001_数学_正面.jpg"));
    }

    void plainFileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("plain");
        // Only a bare name is plain. Either slash, a drive prefix, ".." or an empty name is
        // refused.
        QTest::newRow("sheet page") << "20260001_front.tif" << true;
        QTest::newRow("folder part") << "x/20260001_front.tif" << false;
        QTest::newRow("backslash") << "..\\a.tif" << false;
        QTest::newRow("drive") << "C:a.tif" << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("empty") << "" << false;
    }
    void plainFileNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, plain);
        QCOMPARE(isPlainFileName(name), plain);
    }

    void uploadRows()
    {
        // A count that is not a number ("x") becomes 0 and the row is kept. Rows are matched by
        // tag name, so asking for "class" finds none.
        const QString text
            = QStringLiteral("getSjUploadProgress&success&<school "
                             "name=一中><allsj>120</allsj><haveupload>118</haveupload></school>"
                             "<school name=二中><allsj>x</allsj><haveupload>3</haveupload></school>");
        const QList<UploadRow> rows = parseUploadRows(text, QStringLiteral("school"));
        QCOMPARE(rows, (QList<UploadRow>{{"一中", 120, 118}, {"二中", 0, 3}}));
        // missing() is all minus uploaded: 120 − 118 = 2.
        QCOMPARE(rows[0].missing(), 2);
        QVERIFY(parseUploadRows(text, QStringLiteral("class")).isEmpty());
    }

    void schoolsCopied_data()
    {
        QTest::addColumn<qint64>("threshold");
        QTest::addColumn<QStringList>("copied");
        QTest::newRow("threshold 5: 9 before 5") << qint64(5) << QStringList{"九", "五"};
        QTest::newRow("threshold 0: none missing is never copied")
            << qint64(0) << QStringList{"九", "五", "一"};
        QTest::newRow("threshold 10") << qint64(10) << QStringList{};
    }
    void schoolsCopied()
    {
        QFETCH(qint64, threshold);
        QFETCH(QStringList, copied);
        // Missing counts are 五 5, 零 0, 九 9 and 一 1. Rows with at least the threshold are taken,
        // most missing first. At 5 that gives 九 then 五. At 0, 零 is still left out, and at 10
        // nothing reaches it.
        const QList<UploadRow> rows{{"五", 10, 5}, {"零", 10, 10}, {"九", 10, 1}, {"一", 10, 9}};
        QStringList names;
        for (const UploadRow &row : rowsToCopy(rows, threshold))
            names << row.name;
        QCOMPARE(names, copied);
    }

    void records()
    {
        QCOMPARE(parseSummary("<school><x>一中</x><x>二中</x></school><subject><x>数学</x></subject>"
                              "<s><v>3</v></s><s><v>4</v></s>"),
            (SummaryTable{{"一中", "二中"}, {"数学"}, {{"3"}, {"4"}}}));
        // Fields are separated by colons. A record whose second field is not a number ("x") is
        // dropped, and so is one with only seven fields. The "、" inside the subject field stays as
        // written.
        QCOMPARE(parseMissingRecords("<s>1:2:数学、语文:王:一中:1班:01:3</s><s>2:x:数学:李:一中:1班:01:4</s>"
                                     "<s>3:1:数学:张:一中:1班:01</s>"),
            (QList<MissingRecord>{{"1", 2, "数学、语文", "王", "一中", "1班", "01", "3"}}));
        // An empty <x> is kept as an empty string rather than dropping the row.
        QCOMPARE(parseAbsentRows("<st><kh>1</kh><x></x><z>8</z><f>1_front.tif</f><b>1_back.tif</b></st>"),
            (QList<AbsentRow>{{"1", "", "8", "1_front.tif", "1_back.tif"}}));
        // Fields are separated by semicolons, and trailing empty fields are kept as "". The
        // three-field record "2;a;b" yields no row.
        QCOMPARE(parseExceptionalRows("<sj>1;1_front.tif;1_back.tif;;</sj><sj>2;a;b</sj>"),
            (QList<ExceptionalRow>{{"1", "1_front.tif", "1_back.tif", "", ""}}));
    }

    void remarkFetch()
    {
        RemarkState state;
        // The request is b_yuejuan, b_next, project, subject, group, the group's page from the
        // tree, and the trimmed exam number. Fetching also stores the group's maximum score in
        // entry.
        QCOMPARE(state.fetch(tree(), "期末", "数学", "第17题", " 20260001 "),
            (std::optional<QStringList>{
                {"b_yuejuan", "b_next", "期末", "数学", "第17题", "k17", "20260001"}}));
        QCOMPARE(state.entry.maxscore, QString("6"));
        // A blank exam number or an empty project yields no request.
        QVERIFY(!state.fetch(tree(), "期末", "数学", "第17题", "  "));
        QVERIFY(!state.fetch(tree(), "", "数学", "第17题", "20260001"));
        // A group not in the tree: sent, but Enter ends without harm.
        QVERIFY(state.fetch(tree(), "期末", "数学", "第99题", "20260001"));
        state.entry.typeKey(u'5');
        QCOMPARE(int(state.pressEnter()), int(RemarkState::Enter::Nothing));
    }

    void remarkFrames_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("fields");
        // The sub-question list after the padded header is encoded in GBK. except_sjok and the
        // MsgAdmin frame are recognised without the 40-byte header.
        QTest::newRow("isover with two sub-questions")
            << messageFrame("isover0", toGbk("<1:3><2:4>")) << int(RemarkState::Frame::Remarked) << 2;
        QTest::newRow("isnosj") << messageFrame("isnosj") << int(RemarkState::Frame::NoSheet) << 0;
        QTest::newRow("isrefused") << messageFrame("isrefused") << int(RemarkState::Frame::Refused) << 0;
        QTest::newRow("paper with three sub-questions")
            << paper("<a:4><b:4><c:4>") << int(RemarkState::Frame::Region) << 3;
        QTest::newRow("paper without") << paper("") << int(RemarkState::Frame::Region) << 0;
        QTest::newRow("except_sjok") << QByteArray("except_sjok") << int(RemarkState::Frame::ExceptOk) << 0;
        QTest::newRow("administrator message")
            << toGbk("MsgAdmin&请休息") << int(RemarkState::Frame::AdminMessage) << 0;
        QTest::newRow("unknown header") << messageFrame("whatever") << int(RemarkState::Frame::Ignored) << 0;
    }
    void remarkFrames()
    {
        QFETCH(QByteArray, frame);
        QFETCH(int, kind);
        QFETCH(int, fields);
        RemarkState state;
        // A frame with records before: each frame decides anew.
        state.takeFrame(paper("<x:1><y:1><z:1><w:1>"));
        const RemarkState::FrameRead read = state.takeFrame(frame);
        QCOMPARE(int(read.kind), kind);
        QCOMPARE(int(state.entry.tizu_list.size()), fields);
        QCOMPARE(state.entry.is_fenbu, fields > 0);
        if (kind == int(RemarkState::Frame::Region))
            QCOMPARE(read.image, QByteArray("II*\0tiff", 8));
    }

    void remarkEnter_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("sent");
        // "3+4" sums to 7, which is above 6, so it is held back. "2+3" sums to 5 and that total is
        // what is sent.
        QTest::newRow("3+4 above the maximum 6") << "3+4" << int(RemarkState::Enter::AboveMaximum) << "";
        QTest::newRow("5 goes in, no step check") << "5" << int(RemarkState::Enter::Submit) << "5";
        QTest::newRow("0 goes in without the low-score question")
            << "0" << int(RemarkState::Enter::Submit) << "0";
        QTest::newRow("2+3 is summed") << "2+3" << int(RemarkState::Enter::Submit) << "5";
        QTest::newRow("nothing typed sends nothing") << "" << int(RemarkState::Enter::Nothing) << "";
    }
    void remarkEnter()
    {
        QFETCH(QString, keys);
        QFETCH(int, outcome);
        QFETCH(QString, sent);
        RemarkState state;
        QVERIFY(state.fetch(tree(), "期末", "数学", "第17题", "20260001"));
        // A paper without sub-questions leaves is_fenbu false, so the typed keys are scored as one
        // whole-question score.
        state.takeFrame(paper(""));
        for (const QChar c : keys)
            state.entry.typeKey(c);
        QCOMPARE(int(state.pressEnter()), outcome);
        if (outcome == int(RemarkState::Enter::Submit))
            QCOMPARE(state.scoreRequest(state.entry.input_score, ""),
                (QStringList{"b_yuejuan", "b_score", "期末", "数学", sent, "k17", ""}));
    }
};

// No widgets are created here, so the tests run without a GUI application.
QTEST_GUILESS_MAIN(TestSheetRules)
#include "test_sheetrules.moc"
