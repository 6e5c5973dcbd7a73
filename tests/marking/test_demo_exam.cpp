// The demo exam marked through the real windows against the real reference
// server: a marker logs in, opens 阅卷选择 from the main menu, picks a group
// by its project, subject and group names, and marks in the workstation with
// keys and clicks. Every kind of group the demo exam holds is covered: a
// score step, a step that does not divide the maximum, sub-questions, blocks
// laid side by side, double marking with arbitration and the essay. What the
// server stored is read back from its database with the sqlite3 program.
#include "marking/tformyjselect.h"
#include "marking/tformyuejuan.h"
#include "markerclient.h"
#include "markingcheck.h"
#include "session/groupbar.h"
#include "session/sessionfixture.h"
#include "support/referenceserver.h"
#include "support/sqlitequery.h"
#include "ui/imageview/imageview.h"
#include "ui/imageview/objectpainter.h"
#include "uisupport/artifacts.h"
#include "uisupport/nextmodal.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

namespace {

const QString Password = QStringLiteral("907718");
const QString Project = QStringLiteral("2026年高二期末联考");
const QString Math = QStringLiteral("数学");
const QString Chinese = QStringLiteral("语文");

// The image of a paper as the server stored it, read by Qt's own TIFF reader.
QImage storedImage(const ReferenceServer &server, const QString &page, int number, const QString &folder)
{
    const QString path = folder + QStringLiteral("/paper.tif");
    sqliteQuery(server.databasePath(),
        QStringLiteral(
            "SELECT writefile('%1', p.image) FROM mk_papers p JOIN mk_groups g ON g.id = p.group_id"
            " WHERE g.page_key = '%2' AND p.number = %3")
            .arg(path, page)
            .arg(number));
    return QImage(path, "TIFF").convertToFormat(QImage::Format_RGB32);
}

QSize imageSize(TFormYueJuan *ws)
{
    return QSize(ws->SjView->bitmap().Width(), ws->SjView->bitmap().Height());
}

// Saves a picture of the workstation into the artifacts folder once the
// scroll bars have followed the image (they are shown or hidden a moment
// after a new image).
bool shot(TFormYueJuan *ws, const QString &name)
{
    QTest::qWait(100);
    return !saveScreenshot(ws, name).isEmpty();
}

} // namespace

class TestDemoExam : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ReferenceServer> m_server;

    std::unique_ptr<MarkerClient> loggedIn(const QString &user)
    {
        auto marker = std::make_unique<MarkerClient>(*m_server);
        if (!marker->client.login(user, Password))
            return nullptr;
        return marker;
    }

private slots:
    void initTestCase()
    {
        // Two examinees: a second paper shows what follows a score, and lets
        // double marking have one paper for arbitration and one without.
        ReferenceServer::Options options;
        options.demoExaminees = 2;
        m_server = std::make_unique<ReferenceServer>(options);
        QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
    }

    void cleanupTestCase() { m_server.reset(); }

    void selectionOffersTheDemoGroups_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("maxscore");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("smartSubmit");
        // clang-format off
        QTest::newRow("第17题")      << Math    << "第17题" << "gk26sx17" << "12" << "2" << "T";
        QTest::newRow("第18题")      << Math    << "第18题" << "gk26sx18" << "10" << "3" << "T";
        QTest::newRow("第19题")      << Math    << "第19题" << "gk26sx19" << "12" << "0" << "T";
        QTest::newRow("第20题")      << Math    << "第20题" << "gk26sx20" << "12" << "1" << "F";
        QTest::newRow("第21题")      << Math    << "第21题" << "gk26sx21" << "12" << "1" << "T";
        QTest::newRow("语文 第16题") << Chinese << "第16题" << "gk26yw16" << "6"  << "1" << "T";
        QTest::newRow("作文")        << Chinese << "作文"   << "gk26yw23" << "60" << "1" << "F";
        // clang-format on
    }
    void selectionOffersTheDemoGroups()
    {
        QFETCH(QString, subject);
        QFETCH(QString, group);
        QFETCH(QString, page);
        QFETCH(QString, maxscore);
        QFETCH(QString, step);
        QFETCH(QString, smartSubmit);
        auto marker = loggedIn(QStringLiteral("teacher1"));
        QVERIFY(marker);
        bool checked = false;
        QVERIFY(marker->inSelection([&](TFormYjSelect *select) {
            auto *projects = select->findChild<QComboBox *>(QStringLiteral("xm_cmb"));
            auto *subjects = select->findChild<QComboBox *>(QStringLiteral("SUBJECT_CMB"));
            auto *groups = select->findChild<QComboBox *>(QStringLiteral("TIZU_CMB"));
            QVERIFY(pick(projects, Project));
            QCOMPARE(subjects->currentText(), Math); // the project's first subject comes first
            QVERIFY(pick(subjects, subject));
            QStringList names;
            for (int i = 0; i < groups->count(); ++i)
                names << groups->itemText(i);
            QCOMPARE(names,
                subject == Math ? QStringList({"第17题", "第18题", "第19题", "第20题", "第21题"})
                                : QStringList({"第16题", "作文"}));
            QVERIFY(pick(groups, group));
            QCOMPARE(select->GetTizuPage(), page);
            QCOMPARE(select->GetMaxScore(), maxscore);
            select->GetBuchang();
            QCOMPARE(select->tmp_tizu_buchang, step);
            QCOMPARE(select->tmp_tizu_zntj, smartSubmit);
            checked = true;
        }));
        QVERIFY(checked);
    }

    // Whole-score groups: the paper at its real size, the captions, one score
    // refused before anything is sent, one stored.
    void wholeScoreGroups_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("maxscore");
        QTest::addColumn<bool>("smartSubmit");
        QTest::addColumn<QString>("startQuestion"); // asked when the window opens, answered no
        QTest::addColumn<QString>("refused"); // typed, then Enter
        QTest::addColumn<QString>("refusal"); // the message shown, or the question asked and answered no
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QString>("typed"); // accepted
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("screenshot");
        // clang-format off
        QTest::newRow("第17题, a step of 2")
            << Math << "第17题" << "gk26sx17" << QSize(2200, 500) << "12" << true
            << "敲数字键1表示2分,同意点确定,放弃点取消!"
            << "3" << "分值违法:只能输入0,2的倍数,12" << false
            << "3+5" << "8" << "";
        // 3 does not divide 10: the step goes unchecked, 7 is taken.
        QTest::newRow("第18题, a step of 3 with maximum 10")
            << Math << "第18题" << "gk26sx18" << QSize(2000, 300) << "10" << true
            << "敲数字键1表示3分,同意点确定,放弃点取消!"
            << "11" << "本题满分10 您输入的分值为:11" << false
            << "7" << "7" << "";
        QTest::newRow("语文 第16题, whole points only")
            << Chinese << "第16题" << "gk26yw16" << QSize(2000, 300) << "6" << true
            << ""
            << "2.5" << "分值违法:只能输入0,1的倍数,6" << false
            << "4" << "4" << "";
        // Maximum 60: 5 is not above 6 and asks first; smart submit forbidden.
        QTest::newRow("作文, a low score asked")
            << Chinese << "作文" << "gk26yw23" << QSize(2480, 1200) << "60" << false
            << ""
            << "5" << "本题满分60\r您输入的分值为:5\r点 确定 给当前试卷 5分\r点 取消 重新输入分值" << true
            << "48" << "48" << "demo_exam_essay";
        // clang-format on
    }
    void wholeScoreGroups()
    {
        QFETCH(QString, subject);
        QFETCH(QString, group);
        QFETCH(QString, page);
        QFETCH(QSize, size);
        QFETCH(QString, maxscore);
        QFETCH(bool, smartSubmit);
        QFETCH(QString, startQuestion);
        QFETCH(QString, refused);
        QFETCH(QString, refusal);
        QFETCH(bool, asked);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(QString, screenshot);
        auto marker = loggedIn(QStringLiteral("teacher1"));
        QVERIFY(marker);
        ScriptedDialogs &dialogs = marker->client.dialogs;
        QVERIFY(marker->mark(Project, subject, group, [&](TFormYueJuan *ws) {
            QVERIFY(waitForPaper(ws, 0));
            QCOMPARE(ws->windowTitle(), QStringLiteral("题组:%1满分:%2").arg(group, maxscore));
            QCOMPARE(ws->findChild<QLabel *>(QStringLiteral("lbl_caption"))->text(), ws->windowTitle());
            QCOMPARE(
                panelTitle(ws), QStringLiteral("  【试卷总数:2】【您已阅数:0】【平均分:0】........正在阅卷"));
            QCOMPARE(imageSize(ws), size);
            // The server's first paper, pixel for pixel.
            QTemporaryDir dir;
            const QImage original = storedImage(*m_server, page, 1, dir.path());
            QCOMPARE(original.size(), size);
            QVERIFY(ws->SjView->bitmap().image().convertToFormat(QImage::Format_RGB32) == original);
            QCOMPARE(ws->findChild<QCheckBox *>(QStringLiteral("chk_zntj"))->isEnabled(), smartSubmit);
            QCOMPARE(dialogs.questions, startQuestion.isEmpty() ? QStringList() : QStringList{startQuestion});
            QVERIFY(!ws->is_one_key_one_buchang);

            // Refused before anything is sent: the paper stays, nothing is stored.
            typeScore(ws, refused);
            QCOMPARE(asked ? dialogs.questions.last() : dialogs.lastText(), refusal);
            QTest::qWait(100);
            QCOMPARE(marksOf(*m_server, page), QString());
            QVERIFY(panelTitle(ws).contains(QStringLiteral("【您已阅数:0】")));
            QVERIFY(!ws->SjView->IsEmpty());

            for (int i = 0; i < refused.size(); ++i)
                QTest::keyClick(ws->SjView, Qt::Key_Backspace);
            QTest::keyClicks(ws->SjView, typed);
            QCOMPARE(ws->SjView->ObjText(ws->SjView->GetObjFromName(QStringLiteral("score"))), typed);
            if (!screenshot.isEmpty())
                QVERIFY(shot(ws, screenshot));
            QTest::keyClick(ws->SjView, Qt::Key_Return);
            QVERIFY(waitForPaper(ws, 1));
            QVERIFY(panelTitle(ws).contains(QStringLiteral("【平均分:%1】").arg(stored)));
        }));
        QCOMPARE(marksOf(*m_server, page), QStringLiteral("1:1:teacher1:%1").arg(stored));
    }
    // 第19题: three sub-questions, each with its field; the sub-scores are
    // stored as the marker gave them and come back in review.
    void subQuestions()
    {
        auto marker = loggedIn(QStringLiteral("teacher1"));
        QVERIFY(marker);
        ScriptedDialogs &dialogs = marker->client.dialogs;
        QVERIFY(marker->mark(Project, Math, QStringLiteral("第19题"), [&](TFormYueJuan *ws) {
            QVERIFY(waitForPaper(ws, 0));
            QVERIFY(ws->is_fenbu);
            QCOMPARE(imageSize(ws), QSize(2480, 900));
            QCOMPARE(panelTitle(ws), QStringLiteral("  【试卷总数:2】【您已阅数:0】........正在阅卷"));
            QVERIFY(ws->findChild<QGroupBox *>(QStringLiteral("sub_panel"))->isVisible());
            QVERIFY(!ws->findChild<QCheckBox *>(QStringLiteral("chk_zntj"))->isVisible());
            QList<QLineEdit *> fields;
            for (int i = 0; i < 3; ++i) {
                fields << ws->findChild<QLineEdit *>(QStringLiteral("A%1").arg(i));
                QVERIFY(fields[i] && fields[i]->isVisible());
                QCOMPARE(ws->findChild<QLabel *>(QStringLiteral("B%1").arg(i))->text(),
                    QStringLiteral("19.%1(4分):").arg(i + 1));
            }
            QVERIFY(!ws->findChild<QLineEdit *>(QStringLiteral("A3")));
            QTRY_VERIFY(fields[0]->hasFocus());

            // Above the sub-question's maximum: refused, the field emptied.
            QTest::keyClicks(fields[0], "5");
            QCOMPARE(dialogs.lastText(), QStringLiteral("第19.1题满分4 您输入的分值为:5"));
            QCOMPARE(dialogs.messages.last().caption, QStringLiteral("网上阅卷系统客户端"));
            QCOMPARE(fields[0]->text(), QString());

            QTest::keyClicks(fields[0], "3");
            QTest::keyClick(fields[0], Qt::Key_Return);
            QVERIFY(fields[1]->hasFocus());
            QTest::keyClicks(fields[1], "2.5");
            QTest::keyClick(fields[1], Qt::Key_Return);
            QTest::keyClicks(fields[2], "4");
            QCOMPARE(ws->findChild<QLabel *>(QStringLiteral("lbl_sum"))->text(), QStringLiteral("合计:9.5"));
            QVERIFY(shot(ws, QStringLiteral("demo_exam_subquestions")));
            QTest::keyClick(fields[2], Qt::Key_Return); // Enter on the last field submits
            QVERIFY(waitForPaper(ws, 1));
            for (QLineEdit *field : fields)
                QCOMPARE(field->text(), QString());
            QCOMPARE(marksOf(*m_server, "gk26sx19"), QStringLiteral("1:1:teacher1:<3><2.5><4>"));
            QCOMPARE(sqliteQuery(m_server->databasePath(), "SELECT score_value FROM mk_marks WHERE score = '<3><2.5><4>'"),
                QStringLiteral("9.5"));

            // Review shows the stored sub-scores in the fields; one is changed.
            ws->findChild<QCheckBox *>(QStringLiteral("chk_huiping"))->setChecked(true);
            QTRY_VERIFY(panelTitle(ws).contains(QStringLiteral("【需要回评总数:1】【当前回评位置:1】")));
            QTRY_COMPARE(fields[2]->text(), QStringLiteral("4"));
            QCOMPARE(fields[0]->text(), QStringLiteral("3"));
            QCOMPARE(fields[1]->text(), QStringLiteral("2.5"));
            fields[1]->clear();
            QTest::keyClicks(fields[1], "1");
            QTest::mouseClick(ws->findChild<QPushButton *>(QStringLiteral("btn_sub_submit")), Qt::LeftButton);
            // Nothing after the only reviewed paper: review ends, marking goes on.
            QTRY_VERIFY(!ws->back_flag);
            QVERIFY(waitForPaper(ws, 1));
        }));
        QCOMPARE(marksOf(*m_server, "gk26sx19"), QStringLiteral("1:1:teacher1:<3><1><4>"));
        QCOMPARE(sqliteQuery(m_server->databasePath(), "SELECT score_value FROM mk_marks WHERE score = '<3><1><4>'"),
            QStringLiteral("8.0"));
    }

    // 第20题: three blocks of 400 rows, side by side with 横排.
    void sideBySideBlocks()
    {
        auto marker = loggedIn(QStringLiteral("teacher1"));
        QVERIFY(marker);
        QVERIFY(marker->mark(Project, Math, QStringLiteral("第20题"), [&](TFormYueJuan *ws) {
            QVERIFY(waitForPaper(ws, 0));
            QCOMPARE(ws->sj_qukuai, (QStringList{"400", "400", "400"}));
            QCOMPARE(ws->max_qukuai_height, 400);
            QCOMPARE(imageSize(ws), QSize(2480, 1200));
            QVERIFY(!ws->findChild<QCheckBox *>(QStringLiteral("chk_zntj"))->isEnabled());
            const QImage upright = ws->SjView->bitmap().image().convertToFormat(QImage::Format_RGB32);

            auto *hengpai = ws->findChild<QPushButton *>(QStringLiteral("btn_hengpai"));
            QTest::mouseClick(hengpai, Qt::LeftButton);
            QCOMPARE(hengpai->text(), QStringLiteral("竖排"));
            // The paper is asked for again and laid out W x 3 + 20 wide, one block high.
            QTRY_COMPARE(imageSize(ws), QSize(2480 * 3 + 20, 400));
            QVERIFY(waitForPaper(ws, 0));
            const QImage side = ws->SjView->bitmap().image().convertToFormat(QImage::Format_RGB32);
            for (int k = 0; k < 3; ++k)
                QCOMPARE(side.copy(2480 * k, 0, 2480, 400), upright.copy(0, 400 * k, 2480, 400));
            QImage margin(20, 400, QImage::Format_RGB32);
            margin.fill(Qt::white);
            QCOMPARE(side.copy(2480 * 3, 0, 20, 400), margin);
            // At the workstation's zoom the first block fills the view; the
            // others are reached with the horizontal scroll bar.
            QTRY_VERIFY(ws->SjView->horizontalScrollBar()->isVisible());
            QVERIFY(ws->SjView->horizontalScrollBar()->maximum() > 2 * ws->SjView->viewport()->width());
            QVERIFY(shot(ws, QStringLiteral("demo_exam_side_by_side")));

            typeScore(ws, "9");
            QVERIFY(waitForPaper(ws, 1));
            QCOMPARE(imageSize(ws), QSize(2480 * 3 + 20, 400)); // the layout stays for the next paper
            QTest::mouseClick(hengpai, Qt::LeftButton);
            QCOMPARE(hengpai->text(), QStringLiteral("横排"));
            QTRY_COMPARE(imageSize(ws), QSize(2480, 1200));
        }));
        QCOMPARE(marksOf(*m_server, "gk26sx20"), QStringLiteral("1:1:teacher1:9"));
    }

    // 第21题: marks more than 3 apart go to teacher3, who sees both; marks 3
    // apart do not.
    void doubleMarkingReachesTheArbitrator()
    {
        const QList<std::pair<QString, QStringList>> markers{
            {"teacher1", {"2", "5"}}, {"teacher2", {"9", "8"}}};
        for (const auto &[user, scores] : markers) {
            auto marker = loggedIn(user);
            QVERIFY(marker);
            const QString pass = user == "teacher1" ? "1" : "2";
            QVERIFY(marker->mark(Project, Math, QStringLiteral("第21题"), [&](TFormYueJuan *ws) {
                for (int i = 0; i < scores.size(); ++i) {
                    QVERIFY(waitForPaper(ws, i));
                    QCOMPARE(imageSize(ws), QSize(2480, 700));
                    QCOMPARE(ws->tizu_shuangping_num, pass);
                    QCOMPARE(ws->windowTitle(),
                        QStringLiteral(
                            "正在评阅: 2026年高二期末联考数学 题组:第21题(双评)%1评    本题满分:12")
                            .arg(pass));
                    QCOMPARE(ws->findChild<QLabel *>(QStringLiteral("lbl_caption"))->text(),
                        QStringLiteral("正在评阅: 数学 题组:第21题(双评)%1评    本题满分:12").arg(pass));
                    QCOMPARE(ws->SjView->GetObjFromName(QStringLiteral("2_score")), -1);
                    typeScore(ws, scores[i]);
                }
                QTRY_COMPARE(marker->client.dialogs.lastText(), QStringLiteral("该题组评卷结束!"));
            }));
        }
        auto arbitrator = loggedIn(QStringLiteral("teacher3"));
        QVERIFY(arbitrator);
        QVERIFY(arbitrator->mark(Project, Math, QStringLiteral("第21题"), [&](TFormYueJuan *ws) {
            QVERIFY(waitForPaper(ws, 0));
            QCOMPARE(ws->windowTitle(),
                QStringLiteral("正在评阅: 2026年高二期末联考数学 题组:第21题(双评)仲裁    本题满分:12"));
            QCOMPARE((QStringList{ws->yiping_er, ws->yiping_score, ws->erping_er, ws->erping_score}),
                (QStringList{"teacher1", "2", "teacher2", "9"}));
            const int both = ws->SjView->GetObjFromName(QStringLiteral("2_score"));
            QVERIFY(both >= 0);
            QCOMPARE(ws->SjView->ObjText(both), QStringLiteral("一评:teacher1(2)二评:teacher2(9)"));
            // Both marks on one line: the box is as wide as the text needs.
            QVERIFY(ws->SjView->ObjWidth(both) >= moheng::textBoxSize(ws->SjView->Obj(both)).width());
            QVERIFY(
                panelTitle(ws).contains(QStringLiteral("【一评:teacher1 得分:2】【二评:teacher2 得分:9】")));
            QTest::keyClicks(ws->SjView, "6");
            QVERIFY(shot(ws, QStringLiteral("demo_exam_arbitration")));
            QTest::keyClick(ws->SjView, Qt::Key_Return);
            // Paper 2 (5 and 8) needs no arbitration.
            QTRY_COMPARE(arbitrator->client.dialogs.lastText(), QStringLiteral("该题组评卷结束!"));
            QVERIFY(ws->SjView->IsEmpty());
        }));
        QCOMPARE(marksOf(*m_server, "gk26sx21"),
            QStringLiteral("1:1:teacher1:2 1:2:teacher2:9 1:3:teacher3:6 2:1:teacher1:5 2:2:teacher2:8"));
    }
};

// The workstation opens maximised; on the offscreen plugin's default screen
// of 800 x 800 a paper 2480 pixels wide would be fitted at a fifth of its
// size. The test gives it a marker's screen of 1920 x 1080 instead.
int main(int argc, char **argv)
{
    QTemporaryDir dir;
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && dir.isValid()) {
        const QString path = dir.filePath(QStringLiteral("screen.json"));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(R"({"screens": [{"name": "marker", "x": 0, "y": 0, "width": 1920, "height": 1080,
                           "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
            file.close();
            qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(path));
        }
    }
    QApplication app(argc, argv);
    TestDemoExam test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_demo_exam.moc"
