// The objective-answer windows against the reference server and its demo
// exam (2026年高二期末联考, 数学: a single-choice block of questions 1-8 and a
// multiple-choice block of 9-12 on the front, sheets with recognised
// choices and optional marks A and B):
//  - 选择答案设定 and 多选答案设定 (with 关联选做 for the optional group
//    [22][23]), opened by double-clicking the blocks in 题组管理, then 保存:
//    every demo examinee's stored objective score equals a computation here
//    from the sheets' recorded choices and marks;
//  - 选做填涂缺失处理: the server lists the group; deciding 22 for sheets
//    without a mark gives exactly those examinees the key linked to 22;
//  - 导入客观题答案 from a workbook, then 保存: the scores follow the imported
//    keys.
// Each dialog is kept as a screenshot over 题组管理 at 1366 x 768.
#include "core/blockrecord.h"
#include "formats/workbook/xlswriter.h"
#include "image/streamall.h"
#include "project/gridtyping.h"
#include "project/tformdxset.h"
#include "project/tformdxsetting.h"
#include "project/tformimportscore.h"
#include "project/tformmanage.h"
#include "project/tformxzsetting.h"
#include "project/tfrmxuanzuoprocess.h"
#include "session/sessionfixture.h"
#include "support/referenceserver.h"
#include "support/sqlitequery.h"
#include "support/templatepages.h"
#include "support/wireclient.h"
#include "ui/editgrid.h"
#include "ui/imageview/imageview.h"
#include "ui/windowregistry.h"
#include "uisupport/artifacts.h"
#include "uisupport/nextmodal.h"
#include "windows/workingwindows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QtTest>

#include <memory>

using namespace moheng;

namespace {

const QString AdminPassword = QStringLiteral("admin-test-pw");
const QString Exam = QStringLiteral("2026年高二期末联考(高二)");
const QString Project = QStringLiteral("2026年高二期末联考");
const QString Math = QStringLiteral("数学");
const QStringList WithoutMark{"20260003", "20260006"};

// The keys as this test sets them: question -> (answer, score).
using Key = QMap<int, QPair<QString, double>>;

// A sheet's objective score computed from its recorded choices by the rules
// the server documents: a question earns its score when the marked letters
// equal the key, or the partial score set for exactly those letters; the
// multiple-choice block takes the key linked to the sheet's mark when it has
// one.
// Partial credit: question -> (letters marked alone -> score).
using Partials = QMap<int, QMap<QString, double>>;

double expectedScore(const QString &choices, const QString &mark, const Key &single, const Key &multi,
    const QMap<QString, Key> &linked, const Partials &partials)
{
    QMap<int, QString> marked;
    for (const QString &block : choices.split(';', Qt::SkipEmptyParts)) {
        const int first = block.section(':', 0, 0).toInt();
        const QString letters = block.section(':', 1);
        for (int i = 0; i < letters.size(); ++i)
            marked.insert(first + i, letters.mid(i, 1));
    }
    double total = 0;
    for (auto it = single.begin(); it != single.end(); ++it)
        total += marked.value(it.key()) == it->first ? it->second : 0;
    const Key &key = linked.contains(mark) ? linked[mark] : multi;
    for (auto it = key.begin(); it != key.end(); ++it) {
        const QString letters = marked.value(it.key());
        total += letters == it->first ? it->second : partials.value(it.key()).value(letters, 0);
    }
    return total;
}

// Checks the letters of a multiple-choice answer cell through its editor.
void checkLetters(EditGrid *grid, int row, const QString &letters)
{
    // Editors closed before are deleted first, so the one found is this row's.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    grid->focusCell(row, TFormDxSet::AnswerColumn, true);
    QWidget *editor = nullptr;
    for (QCheckBox *box : grid->viewport()->findChildren<QCheckBox *>(QStringLiteral("A"))) {
        if (box->parentWidget()->isVisible())
            editor = box->parentWidget();
    }
    QVERIFY(editor);
    for (QCheckBox *box : editor->findChildren<QCheckBox *>())
        box->setChecked(letters.contains(box->text()));
    grid->setCurrentCell(row, TFormDxSet::QuestionColumn);
    QTRY_COMPARE(grid->cellText(row, TFormDxSet::AnswerColumn), letters);
}

// The dialog as it stands over 题组管理 on a 1366 x 768 screen, centred.
QString screenshotOver(QWidget *window, QWidget *dialog, const QString &name)
{
    QPixmap shot = window->grab();
    const QPixmap front = dialog->grab();
    {
        QPainter painter(&shot);
        painter.drawPixmap((shot.width() - front.width()) / 2, (shot.height() - front.height()) / 2, front);
    }
    const QString path = QDir(artifactsDir()).filePath(name + QStringLiteral(".png"));
    return shot.save(path) ? path : QString();
}

} // namespace

class TestObjectiveServer : public QObject
{
    Q_OBJECT

    std::unique_ptr<ReferenceServer> m_server;
    std::unique_ptr<ClientFixture> m_client;
    WindowRegistry m_windows;
    std::unique_ptr<TFormManage> m_manage;
    QTemporaryDir m_dir;

    QString db() const { return m_server->databasePath(); }

    // exam number -> choices, mark, stored objective score.
    struct Sheet
    {
        QString choices, mark;
        double score = -1;
    };
    QMap<QString, Sheet> sheets()
    {
        QMap<QString, Sheet> out;
        const QString rows = sqliteQuery(db(),
            "SELECT s.exam_number || '|' || s.choices || '|' || s.optional_mark || '|' || ifnull(o.score, -1)"
            " FROM exam_sheets s LEFT JOIN exam_objective_scores o ON o.sheet_id = s.id"
            " WHERE s.subject = '数学' AND s.state = 'uploaded' ORDER BY s.exam_number");
        for (const QString &row : rows.split('\n', Qt::SkipEmptyParts)) {
            const QStringList f = row.split('|');
            out.insert(f.value(0), Sheet{f.value(1), f.value(2), f.value(3).toDouble()});
        }
        return out;
    }

    void compareScores(const Key &single, const Key &multi, const QMap<QString, Key> &linked,
        const QString &decidedMark = {}, const Partials &partials = {})
    {
        const auto all = sheets();
        QVERIFY(all.size() >= 6);
        for (auto it = all.begin(); it != all.end(); ++it) {
            const QString mark = it->mark.isEmpty() ? decidedMark : it->mark;
            QCOMPARE(it->score, expectedScore(it->choices, mark, single, multi, linked, partials));
        }
    }

    QPoint blockCentre(const QString &name)
    {
        for (const VectorObject &object : m_manage->view()->Objects()) {
            if (object.name == name) {
                const QPoint centre(object.left + object.width / 2, object.top + object.height / 2);
                return {m_manage->view()->XBmp2Scr(centre.x()), m_manage->view()->YBmp2Scr(centre.y())};
            }
        }
        return {};
    }

    bool savePage()
    {
        m_client->dialogs.clear();
        m_manage->button(QStringLiteral("保存"))->click();
        // Whether a message came is read by the next line.
        static_cast<void>(QTest::qWaitFor([this] { return !m_client->dialogs.messages.isEmpty(); }, 30000));
        return m_client->dialogs.lastText().contains(QStringLiteral("保存成功"));
    }

private slots:
    void initTestCase()
    {
        ReferenceServer::Options options;
        options.demoExaminees = 8;
        m_server = std::make_unique<ReferenceServer>(options);
        QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
        // Two sheets whose optional mark the scanner did not find.
        QProcess sqlite;
        sqlite.start("sqlite3",
            {db(),
                QStringLiteral("UPDATE exam_sheets SET optional_mark = '' WHERE exam_number IN"
                               " ('%1')")
                    .arg(WithoutMark.join("','"))});
        QVERIFY(sqlite.waitForFinished(10000) && sqlite.exitCode() == 0);
        // The optional group [22][23] drawn on the front and saved, as 题组管理
        // and 选做题设定 would store it.
        auto manager = WireClient::loggedIn(m_server->tcpPort(), "manager1", "907718");
        QVERIFY(manager);
        QVERIFY(manager->sendLine({"setting", "getTemplateImage_front", Exam, Math}));
        streamall::Content content;
        QString error;
        QVERIFY(streamall::decode(manager->nextFrame(20000).mid(120), content, error));
        VectorObjectList objects;
        for (const VectorObject &object : content.objects)
            objects.add(object);
        objects.add(groupObject(QStringLiteral("[22][23]"), QRect(100, 3000, 1200, 300), "10", {},
            QStringLiteral("<22;A><23;B>")));
        QByteArray page;
        QVERIFY(streamall::encode(content.bitmap, objects, page, error));
        QCOMPARE(manager->ask({"saving_tizu", Exam, Math}), QString("saving_tizu_login_success"));
        QVERIFY(manager->sendBlock("setting&saving_tizu_front", page));
        QVERIFY(manager->nextText(20000).startsWith("saving_tizu_front_ok"));

        m_client = std::make_unique<ClientFixture>(m_server->webBaseUrl(), m_server->tcpPort());
        QVERIFY(m_client->login("admin", AdminPassword));
        registerWorkingWindows(m_windows);
        m_manage = std::make_unique<TFormManage>(*m_client->context, &m_windows, m_client->window.get());
        m_manage->resize(1366, 768);
        m_manage->show();
        QTRY_VERIFY_WITH_TIMEOUT(m_manage->projectChooser()->findText(Exam) >= 0, 10000);
        m_manage->projectChooser()->setCurrentIndex(m_manage->projectChooser()->findText(Exam));
        QTRY_VERIFY(m_manage->subjectChooser()->findText(Math) >= 0);
        m_manage->subjectChooser()->setCurrentIndex(m_manage->subjectChooser()->findText(Math));
        m_manage->button(QStringLiteral("正面"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_manage->page().loadedSubject(), Math, 10000);
        QTRY_VERIFY(!blockCentre("duoxuan").isNull());
    }
    void cleanupTestCase()
    {
        m_manage.reset();
        m_client.reset();
        m_server.reset();
    }

    void keysSetInTheDialogsScoreTheDemo()
    {
        // 选择答案设定: questions 1-8, answers A B C D A B C D, 2 points each.
        const QString letters = QStringLiteral("ABCDABCD");
        Key single;
        onNextModal<TFormXzSetting>([&](TFormXzSetting *d) {
            d->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(d));
            EditGrid *grid = d->grid();
            QCOMPARE(grid->rowCount(), 8);
            for (int row = 0; row < 8; ++row) {
                grid->setCellText(row, TFormXzSetting::AnswerColumn, letters.mid(row, 1));
                typeInto(grid, row, TFormXzSetting::ScoreColumn, "2");
                single.insert(row + 1, {letters.mid(row, 1), 2});
            }
            QVERIFY(d->width() <= 1366 && d->height() <= 768);
            QVERIFY(!screenshotOver(m_manage.get(), d, "tformxzsetting_demo_1366x768").isEmpty());
            d->findChild<QPushButton *>("确定")->click();
        });
        QTest::mouseDClick(m_manage->view()->viewport(), Qt::LeftButton, {}, blockCentre("danxuan"));
        QCOMPARE(single.size(), 8);

        // 多选答案设定 with 关联选做: question 22 (mark A) is keyed 9: A for 5,
        // question 23 (mark B) 9: C for 5 and 10: B for 4; the block's own key
        // is what the grid shows on 确定 (23's).
        const Key keyA{{9, {"A", 5}}};
        const Key keyB{{9, {"C", 5}}, {10, {"B", 4}}};
        onNextModal<TFormDxSet>([&](TFormDxSet *d) {
            d->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(d));
            // The server's list of optional groups and their marks.
            QTRY_VERIFY_WITH_TIMEOUT(d->groupChooser()->findText("[22][23]") >= 0, 10000);
            d->linkedBox()->setChecked(true);
            QCOMPARE(d->questionChooser()->currentText(), QStringLiteral("22"));
            EditGrid *grid = d->grid();
            checkLetters(grid, 0, "A");
            typeInto(grid, 0, TFormDxSet::ScoreColumn, "5");
            d->saveLinkButton()->click();
            d->questionChooser()->setCurrentIndex(1);
            emit d->questionChooser()->activated(1);
            QCOMPARE(grid->cellText(0, TFormDxSet::AnswerColumn), QString());
            checkLetters(grid, 0, "C");
            typeInto(grid, 0, TFormDxSet::ScoreColumn, "5");
            checkLetters(grid, 1, "B");
            typeInto(grid, 1, TFormDxSet::ScoreColumn, "4");
            d->saveLinkButton()->click();
            QVERIFY(d->width() <= 1366 && d->height() <= 768);
            QVERIFY(!screenshotOver(m_manage.get(), d, "tformdxset_demo_1366x768").isEmpty());
            d->findChild<QPushButton *>("确定")->click();
        });
        QTest::mouseDClick(m_manage->view()->viewport(), Qt::LeftButton, {}, blockCentre("duoxuan"));
        QVERIFY(m_manage->page().isModified());
        QVERIFY2(savePage(), qPrintable(m_client->dialogs.texts().join('|')));
        compareScores(single, keyB, {{"A", keyA}, {"B", keyB}});
        m_single = single;
        m_keyA = keyA;
        m_keyB = keyB;
    }

    void repairDecisionCreditsSheetsWithoutTheirMark()
    {
        const auto before = sheets();
        onNextModal<TFrmXuanZuoProcess>([&](TFrmXuanZuoProcess *d) {
            QTRY_VERIFY_WITH_TIMEOUT(d->pages()->isVisible(), 10000);
            QVERIFY(!d->showsManyOfMany());
            QCOMPARE(d->oneGrid()->rowCount(), 1);
            QCOMPARE(d->oneGrid()->cellText(0, 0), QStringLiteral("[22][23]"));
            QComboBox *box = d->chooser(0);
            box->setCurrentIndex(box->findText("22"));
            QVERIFY(!screenshotOver(m_manage.get(), d, "tfrmxuanzuoprocess_demo_1366x768").isEmpty());
            m_client->dialogs.clear();
            d->findChild<QPushButton *>("处理")->click();
            QTRY_VERIFY_WITH_TIMEOUT(!m_client->dialogs.messages.isEmpty(), 10000);
            QCOMPARE(m_client->dialogs.lastText(), QStringLiteral("处理成功!"));
            d->findChild<QPushButton *>("关闭")->click();
        });
        m_manage->button(QStringLiteral("选做填涂缺失处理"))->click();
        // The sheets without a mark are scored with the key linked to 22
        // (mark A); no other examinee's score changes.
        compareScores(m_single, m_keyB, {{"A", m_keyA}, {"B", m_keyB}}, "A");
        const auto after = sheets();
        int changed = 0;
        for (auto it = after.begin(); it != after.end(); ++it) {
            if (it->score != before.value(it.key()).score) {
                QVERIFY2(WithoutMark.contains(it.key()), qPrintable(it.key()));
                ++changed;
            }
        }
        QVERIFY(changed >= 1);
        QCOMPARE(sqliteQuery(db(), "SELECT kind || '|' || items || '|' || decided_by FROM optional_repairs"),
            QString("one|<[22][23];22>|admin"));
    }

    void importedKeysScoreTheDemo()
    {
        // Every question 1-12 keyed B for 3 points, from a workbook.
        workbook::WorkbookData book;
        workbook::SheetData *sheet = book.addSheet("答案分值");
        sheet->setText(0, 0, "题号");
        sheet->setText(0, 1, "答案");
        sheet->setText(0, 2, "分值");
        for (int q = 1; q <= 12; ++q) {
            sheet->setNumber(q, 0, q);
            sheet->setText(q, 1, "b");
            sheet->setNumber(q, 2, 3);
        }
        const QString path = m_dir.filePath("keys.xls");
        QVERIFY(workbook::writeXlsFile(book, path).ok());
        m_client->dialogs.fileNames.enqueue(path);
        onNextModal<TFormImportScore>([&](TFormImportScore *d) {
            d->findChild<QPushButton *>("打开答案")->click();
            QCOMPARE(d->grid()->rowCount(), 12);
            QVERIFY(!screenshotOver(m_manage.get(), d, "tformimportscore_demo_1366x768").isEmpty());
            d->findChild<QPushButton *>("导入")->click();
            d->findChild<QPushButton *>("关闭")->click();
        });
        m_manage->button(QStringLiteral("导入客观题答案"))->click();
        QCOMPARE(m_client->dialogs.lastText(), QStringLiteral("成功导入12条答案!"));
        QVERIFY2(savePage(), qPrintable(m_client->dialogs.texts().join('|')));
        Key single, multi;
        for (int q = 1; q <= 8; ++q)
            single.insert(q, {"B", 3});
        for (int q = 9; q <= 12; ++q)
            multi.insert(q, {"B", 3});
        // The linked keys stay; the repair decision still applies.
        compareScores(single, multi, {{"A", m_keyA}, {"B", m_keyB}}, "A");
    }

    // 多选题部分正确得分设定 from the multiple-choice key: question 9 keyed
    // AC for 4, with A alone worth 1 and C alone 2; the linked keys are
    // dropped, so every sheet is scored with the block's own key.
    void partialCreditSetInItsDialogScoresTheDemo()
    {
        QString offered;
        onNextModal<TFormDxSet>([&](TFormDxSet *d) {
            const auto closeIt = qScopeGuard([d] {
                if (d->isVisible())
                    d->reject();
            });
            d->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(d));
            QTRY_VERIFY_WITH_TIMEOUT(d->groupChooser()->findText("[22][23]") >= 0, 10000);
            d->linkedBox()->setChecked(false);
            EditGrid *grid = d->grid();
            QCOMPARE(grid->rowCount(), 4);
            checkLetters(grid, 0, "AC");
            typeInto(grid, 0, TFormDxSet::ScoreColumn, "4");
            for (int row = 1; row < 4; ++row) {
                checkLetters(grid, row, "B");
                typeInto(grid, row, TFormDxSet::ScoreColumn, "3");
            }
            onNextModal<TFormDxSetting>([&](TFormDxSetting *p) {
                const auto closePartial = qScopeGuard([p] {
                    if (p->isVisible())
                        p->reject();
                });
                EditGrid *letters = p->grid();
                for (int row = 0; row < letters->rowCount(); ++row)
                    offered += letters->cellText(row, TFormDxSetting::LettersColumn) + ';';
                p->activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(p));
                typeInto(letters, 0, TFormDxSetting::ScoreColumn, "1");
                typeInto(letters, 1, TFormDxSetting::ScoreColumn, "2");
                QVERIFY(p->frameGeometry().width() <= 1366 && p->frameGeometry().height() <= 768);
                QVERIFY(!screenshotOver(m_manage.get(), p, "tformdxsetting_demo_1366x768").isEmpty());
                p->findChild<QPushButton *>("确定")->click();
            });
            const QModelIndex partialCell = grid->model()->index(0, TFormDxSet::PartialColumn);
            grid->scrollTo(partialCell);
            // A double-click as the view sees it: press, release, double-click.
            const QPoint centre = grid->visualRect(partialCell).center();
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, centre);
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, centre);
            QCOMPARE(grid->cellText(0, TFormDxSet::PartialColumn), QStringLiteral("A(1)C(2)"));
            d->findChild<QPushButton *>("确定")->click();
        });
        QTest::mouseDClick(m_manage->view()->viewport(), Qt::LeftButton, {}, blockCentre("duoxuan"));
        QCOMPARE(offered, QStringLiteral("A;C;"));
        QVERIFY2(savePage(), qPrintable(m_client->dialogs.texts().join('|')));
        Key single, multi;
        for (int q = 1; q <= 8; ++q)
            single.insert(q, {"B", 3});
        multi.insert(9, {"AC", 4});
        for (int q = 10; q <= 12; ++q)
            multi.insert(q, {"B", 3});
        const Partials partials{{9, {{"A", 1}, {"C", 2}}}};
        compareScores(single, multi, {}, {}, partials);
        // The demo's choices reach the partial scores: some sheet has A or C
        // alone at question 9.
        int partial = 0;
        for (const Sheet &sheet : sheets()) {
            const double full = expectedScore(sheet.choices, {}, single, multi, {}, {});
            partial += expectedScore(sheet.choices, {}, single, multi, {}, partials) != full;
        }
        QVERIFY(partial > 0);
    }

private:
    Key m_single, m_keyA, m_keyB;
};

QTEST_MAIN(TestObjectiveServer)
#include "test_objective_server.moc"
