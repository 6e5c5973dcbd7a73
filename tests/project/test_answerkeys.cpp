// The objective answer keys: the rows of the key dialogs by tables, and the
// three dialogs (选择答案设定, 多选答案设定 with 关联选做, 多选题部分正确得分设定)
// through their real widgets, opened by double-clicking the blocks of
// 题组管理 on a scripted server, with the keys read back from the block
// records on the page.
#include "core/answerkey.h"
#include "core/blockrecord.h"
#include "core/gbk.h"
#include "project/answerkeyrows.h"
#include "project/gridtyping.h"
#include "project/templatefixture.h"
#include "project/tformdxset.h"
#include "project/tformdxsetting.h"
#include "project/tformxzsetting.h"
#include "ui/editgrid.h"
#include "ui/imageview/imageview.h"
#include "uisupport/artifacts.h"
#include "uisupport/nextmodal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QtTest>

using namespace moheng;
using answerkey::Kind;

namespace {

// These are the same page bands as in the import tests: the single-choice block above the
// multiple-choice block.
const QRect SingleArea(100, 100, 400, 200);
const QRect MultiArea(100, 400, 400, 200);

// Builds a block as the template design leaves it, then gives it the name the tests look it up by
// and the given record.
VectorObject block(const QString &name, const QRect &rect, const QByteArray &record)
{
    VectorObject o = choiceBlock(rect);
    o.name = name;
    o.userData = record;
    return o;
}

// The result of withKeys is dereferenced unchecked, so callers must pass keys short enough to be
// accepted.
QByteArray withKey(QByteArray record, const QString &key, const QString &linked = {})
{
    return *blockrecord::withKeys(record, key, linked);
}

// Reads the key of the first object with this name on the page; a record that does not decode
// gives "unreadable".
QString keyAt(TemplateStation &s, const QString &name)
{
    const auto record = blockrecord::decode(s.window->view()->ObjUserData(s.objectsNamed(name).value(0)));
    return record ? record->xzdescription : QStringLiteral("unreadable");
}

// Checks the letters of a multiple-choice answer cell through its editor.
void checkLetters(EditGrid *grid, int row, const QString &letters)
{
    // focusCell with true opens the answer editor. That editor is found as the parent of its check
    // box A, and it holds one box per offered letter.
    grid->focusCell(row, TFormDxSet::AnswerColumn, true);
    QWidget *editor = grid->viewport()->findChild<QCheckBox *>(QStringLiteral("A"))->parentWidget();
    // Each box is checked exactly when its letter appears in the wanted text, so boxes left over
    // from earlier edits are cleared.
    for (QCheckBox *box : editor->findChildren<QCheckBox *>())
        box->setChecked(letters.contains(box->text()));
    // Moving on commits the editor, as leaving the cell does.
    grid->setCurrentCell(row, TFormDxSet::QuestionColumn);
    // QTRY_COMPARE waits, because the committed text may reach the cell only after the event loop
    // runs.
    QTRY_COMPARE(grid->cellText(row, TFormDxSet::AnswerColumn), letters);
}

} // namespace

class TestAnswerKeys : public QObject
{
    Q_OBJECT

private slots:
    // Each row loads a stored key into three rows numbered 21 to 23 with four options ABCD.
    void rowsFromStoredKeys_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QStringList>("partials");
        // An entry with no score, <22;>, still reads as an empty answer, and the rows after it are
        // unaffected.
        QTest::newRow("single, middle blank") << int(Kind::Single) << "<21;B;2><22;><23;D;2>"
                                              << QStringList{"B", "", "D"} << QStringList{"", "", ""};
        QTest::newRow("by question number, not order")
            << int(Kind::Single) << "<23;D;2><21;B;2>" << QStringList{"B", "", "D"}
            << QStringList{"", "", ""};
        // Questions 20 and 24 lie outside 21–23, E is not among ABCD, and AB has two letters where
        // single choice allows one. All of them are dropped, so every row stays empty.
        QTest::newRow("outside the block and bad letters skipped")
            << int(Kind::Single) << "<20;A;1><22;E;1><22;AB;1><24;C;1>" << QStringList{"", "", ""}
            << QStringList{"", "", ""};
        // When no bracketed partial text is stored, a multiple-choice answer gets a default that
        // lists each proper non-empty subset with 0. For ABC these are A, B, C, AB, AC, BC.
        QTest::newRow("multiple with and without partial")
            << int(Kind::Multiple) << "<21;AC[A(1)C(1)];3><22;ABC;3><23;;>" << QStringList{"AC", "ABC", ""}
            << QStringList{"A(1)C(1)", "A(0)B(0)C(0)AB(0)AC(0)BC(0)", ""};
    }
    void rowsFromStoredKeys()
    {
        QFETCH(int, kind);
        QFETCH(QString, stored);
        QFETCH(QStringList, answers);
        QFETCH(QStringList, partials);
        // The constructor arguments are kind, question count, option count and first question
        // number.
        AnswerKeyRows rows(Kind(kind), 3, 4, 21);
        rows.load(stored);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(rows.row(i).question, 21 + i);
            QCOMPARE(rows.row(i).answer, answers.at(i));
            QCOMPARE(rows.row(i).partial, partials.at(i));
        }
    }

    void rowRules()
    {
        AnswerKeyRows multi(Kind::Multiple, 2, 4, 1);
        // The answer "ba" is accepted as AB, and its default partial lists the subsets A and B.
        QVERIFY(multi.setAnswer(0, "ba"));
        QCOMPARE(multi.row(0).partial, QStringLiteral("A(0)B(0)"));
        multi.setPartial(0, "A(1)");
        QVERIFY(multi.setAnswer(0, "ABC")); // a new answer resets the partial text
        QCOMPARE(multi.row(0).partial, QStringLiteral("A(0)B(0)C(0)AB(0)AC(0)BC(0)"));
        multi.setPartial(0, "A(1)");
        multi.setScore(0, "3"); // so does a new score
        QCOMPARE(multi.row(0).partial, QStringLiteral("A(0)B(0)C(0)AB(0)AC(0)BC(0)"));
        // A refused answer leaves the row as it was, here empty, and keyText writes it as <2;;>.
        QVERIFY(!multi.setAnswer(1, "AE")); // E is not an option of 4
        QCOMPARE(multi.row(1).answer, QString());
        QCOMPARE(multi.keyText(), QStringLiteral("<1;ABC[A(0)B(0)C(0)AB(0)AC(0)BC(0)];3><2;;>"));

        // With 12 options the single-choice rows offer only ten letters, A to J.
        AnswerKeyRows single(Kind::Single, 1, 12, 5);
        QCOMPARE(single.letters(), QStringLiteral("ABCDEFGHIJ"));
        QVERIFY(!single.setAnswer(0, "AB"));
        QVERIFY(single.setAnswer(0, "j"));
        // The lower-case j is accepted as J, and a score never set is written as 0.
        QCOMPARE(single.keyText(), QStringLiteral("<5;J;0>"));
        QCOMPARE(AnswerKeyRows::caption(Kind::Single, 3), QStringLiteral("单选3组"));
        // The question count is capped at MaxQuestions, however many the record asks for.
        QCOMPARE(AnswerKeyRows(Kind::Single, 100000, 4, 1).count(), AnswerKeyRows::MaxQuestions);
    }

    void linkedKeys()
    {
        LinkedKeys links;
        // The reply lists the groups in angle brackets, then one {question;mark} pair for each
        // question of each group.
        links.setChoices("<[22][23]><[24][25]>{22;A}{23;B}{24;C}{25;D}");
        QCOMPARE(links.groups(), (QStringList{"[22][23]", "[24][25]"}));
        QCOMPARE(LinkedKeys::questionsOf("[22][23]"), (QStringList{"22", "23"}));
        // Each stored {<key><mark>} is matched to its question through the mark. B gives 23 in
        // [22][23], D gives 25 in [24][25], and Z matches no question, so that entry is dropped.
        links.load("{<1;AB;2><B>}{<1;C;2><D>}{<1;D;2><Z>}");
        QCOMPARE(links.entries(),
            (QList<LinkedKeys::Entry>{{"[22][23]", "23", "<1;AB;2>"}, {"[24][25]", "25", "<1;C;2>"}}));
        // The entry for 23, loaded first, keeps its place when replaced, while 22 is appended
        // after it; this is why the text reads B before A.
        links.remember("[22][23]", "22", "<1;A;2>");
        links.remember("[22][23]", "23", "<1;B;2>"); // replaces the earlier key
        QCOMPARE(links.text("[22][23]"), QStringLiteral("{<1;B;2><B>}{<1;A;2><A>}"));
    }

    void partialDialog()
    {
        // The partial text lists three combinations for a question worth 3, so the grid shows one
        // row per combination.
        TFormDxSetting dialog("A(0)B(0)AB(0)", 3);
        dialog.show();
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        EditGrid *grid = dialog.grid();
        QCOMPARE(grid->rowCount(), 3);
        typeInto(grid, 0, 1, "1");
        // A score of 4 for the combination AB exceeds the question's 3, so 确定 refuses it.
        typeInto(grid, 2, 1, "4"); // above the question's 3
        dialog.findChild<QPushButton *>("确定")->click();
        QVERIFY(dialog.isVisible()); // stays open on the offending row
        QCOMPARE(grid->currentRow(), 2);
        typeInto(grid, 2, 1, "2");
        dialog.findChild<QPushButton *>("确定")->click();
        // Combinations left at 0, here B, are left out of the result. The second call shows that
        // reading the result does not change it.
        QCOMPARE(dialog.result(), QStringLiteral("A(1)AB(2)"));
        QCOMPARE(dialog.result(), QStringLiteral("A(1)AB(2)"));
    }

    void singleChoiceByDoubleClick()
    {
        TemplateStation s;
        QVERIFY(s.open());
        // The leading 3 of the record appears in the caption as 单选3组. Three questions of four
        // options start at 21.
        QVERIFY(s.load({block("danxuan", SingleArea, blockrecord::make(3, 3, 4, 21))}));
        QString caption;
        // The callback runs once the double-click on the block opens TFormXzSetting modally.
        onNextModal<TFormXzSetting>([&](TFormXzSetting *d) {
            // Typing goes to the focused editor: the dialog must be active.
            d->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(d));
            caption = d->windowTitle();
            EditGrid *grid = d->grid();
            QCOMPARE(grid->rowCount(), 3);
            QCOMPARE(grid->cellText(0, TFormXzSetting::QuestionColumn), QStringLiteral("21"));
            grid->setCellText(0, TFormXzSetting::AnswerColumn, "B");
            grid->setCellText(2, TFormXzSetting::AnswerColumn, "d"); // upper-cased
            QCOMPARE(grid->cellText(2, TFormXzSetting::AnswerColumn), QStringLiteral("D"));
            grid->setCellText(1, TFormXzSetting::AnswerColumn, "E"); // not offered: refused
            QCOMPARE(grid->cellText(1, TFormXzSetting::AnswerColumn), QString());
            typeInto(grid, 0, TFormXzSetting::ScoreColumn, "2");
            typeInto(grid, 2, TFormXzSetting::ScoreColumn, "2");
            saveScreenshot(d, "tformxzsetting");
            d->findChild<QPushButton *>("确定")->click();
        });
        s.click(SingleArea.center(), true);
        QCOMPARE(caption, QStringLiteral("单选3组"));
        // Question 22, which has no answer, is written as <22;> without a score, and the change
        // marks the page modified.
        QCOMPARE(keyAt(s, "danxuan"), QStringLiteral("<21;B;2><22;><23;D;2>"));
        QVERIFY(s.window->page().isModified());

        // Read back: the second row empty, the third D.
        QStringList shown;
        // Reopening shows the stored key again; 取消 must leave the record as it was.
        onNextModal<TFormXzSetting>([&](TFormXzSetting *d) {
            for (int row = 0; row < 3; ++row)
                shown << d->grid()->cellText(row, TFormXzSetting::AnswerColumn);
            d->findChild<QPushButton *>("取消")->click();
        });
        s.click(SingleArea.center(), true);
        QCOMPARE(shown, (QStringList{"B", "", "D"}));
        QCOMPARE(keyAt(s, "danxuan"), QStringLiteral("<21;B;2><22;><23;D;2>"));
    }

    void keyTooLongIsRefusedNotCut()
    {
        TemplateStation s;
        QVERIFY(s.open());
        // The record has thirty questions and starts from the short key <1;A;1>, so a refusal can
        // be seen as that key left untouched.
        QVERIFY(s.load({block("danxuan", SingleArea, withKey(blockrecord::make(1, 30, 4, 1), "<1;A;1>"))}));
        onNextModal<TFormXzSetting>([&](TFormXzSetting *d) {
            // Thirty entries of the form <n;C;10.5> make a key the dialog refuses with 答案过长. The
            // record keeps its old key and the page stays unmodified.
            for (int row = 0; row < 30; ++row) {
                d->grid()->setCellText(row, TFormXzSetting::AnswerColumn, "C");
                d->grid()->setCellText(row, TFormXzSetting::ScoreColumn, "10.5");
            }
            d->findChild<QPushButton *>("确定")->click();
        });
        s.click(SingleArea.center(), true);
        QCOMPARE(s.dialogs.lastText(), QStringLiteral("答案过长,无法保存!"));
        QCOMPARE(keyAt(s, "danxuan"), QStringLiteral("<1;A;1>"));
        QVERIFY(!s.window->page().isModified());
    }

    void multipleChoiceWithPartialAndLinkedKeys()
    {
        TemplateStation s;
        QVERIFY(s.open());
        // Two questions of five options start at 31; the leading 5 appears in the caption 多选5组.
        // The stored linked key carries mark B.
        const QByteArray record
            = withKey(blockrecord::make(5, 2, 5, 31), "<31;B;2><32;;>", "{<31;AB;2><32;;><B>}");
        QVERIFY(s.load({block("duoxuan", MultiArea, record)}));
        QString caption, partialCaption;
        bool asked = false;
        onNextModal<TFormDxSet>([&](TFormDxSet *d) {
            d->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(d));
            caption = d->windowTitle();
            // The dialog asks the server for the linked group list, using the project and subject
            // that the loaded template names.
            asked = s.sent("setting&getXuanzuoNameList&期末(高二)&数学\r\n");
            // This server reply contains two groups; mark B belongs to question 23 of [22][23].
            s.peer.writeFrame(toGbk("<[22][23]><[24][25]>{22;A}{23;B}{24;C}{25;D}"));
            // The stored linked key of mark B is question 23 of [22][23].
            QTRY_VERIFY(d->linkedBox()->isChecked());
            QCOMPARE(d->groupChooser()->currentText(), QStringLiteral("[22][23]"));
            QCOMPARE(d->questionChooser()->currentText(), QStringLiteral("23"));
            EditGrid *grid = d->grid();
            QCOMPARE(grid->cellText(0, TFormDxSet::AnswerColumn), QStringLiteral("AB"));

            // The key for question 22: AC for 3 with partial credit.
            d->questionChooser()->setCurrentIndex(0);
            emit d->questionChooser()->activated(0);
            // Switching to question 22 shows the key remembered for it, which is none yet.
            QCOMPARE(grid->cellText(0, TFormDxSet::AnswerColumn), QString()); // none remembered yet
            checkLetters(grid, 0, "AC");
            // Checking A and C resets the partial text to the default for AC, with each single
            // letter at 0.
            QCOMPARE(grid->cellText(0, TFormDxSet::PartialColumn), QStringLiteral("A(0)C(0)"));
            typeInto(grid, 0, TFormDxSet::ScoreColumn, "3");
            // A nested callback handles the partial-credit dialog that the double-click on the
            // partial cell opens.
            onNextModal<TFormDxSetting>([&](TFormDxSetting *p) {
                p->activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(p));
                partialCaption = p->windowTitle();
                typeInto(p->grid(), 0, 1, "1");
                typeInto(p->grid(), 1, 1, "1");
                saveScreenshot(p, "tformdxsetting");
                p->findChild<QPushButton *>("确定")->click();
            });
            grid->scrollTo(grid->model()->index(0, TFormDxSet::PartialColumn));
            // A double-click as the view sees it: press, release, double-click.
            const QPoint cell = grid->visualRect(grid->model()->index(0, TFormDxSet::PartialColumn)).center();
            // The view needs the press and release before the double-click to treat it as one, as
            // a real mouse would produce.
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell);
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell);
            QCOMPARE(grid->cellText(0, TFormDxSet::PartialColumn), QStringLiteral("A(1)C(1)"));
            // Saving the link stores the current key under question 22's mark A. That adds the
            // second entry of xuanzuo_description next to the loaded entry with mark B.
            d->saveLinkButton()->click();
            saveScreenshot(d, "tformdxset");
            d->findChild<QPushButton *>("确定")->click();
        });
        s.click(MultiArea.center(), true);
        QVERIFY(asked);
        QCOMPARE(caption, QStringLiteral("多选5组"));
        QCOMPARE(partialCaption, QStringLiteral("多选题部分正确得分设定"));
        const auto stored
            = blockrecord::decode(s.window->view()->ObjUserData(s.objectsNamed("duoxuan").value(0)));
        QVERIFY(stored);
        // The block's own key becomes the key edited last, with its partial text in brackets.
        QCOMPARE(stored->xzdescription, QStringLiteral("<31;AC[A(1)C(1)];3><32;;>"));
        QCOMPARE(stored->xuanzuo_description,
            QStringLiteral("{<31;AB;2><32;;><B>}{<31;AC[A(1)C(1)];3><32;;><A>}"));

        // Unchecking 关联选做 drops the linked keys.
        onNextModal<TFormDxSet>([&](TFormDxSet *d) {
            s.sent("setting&getXuanzuoNameList&期末(高二)&数学\r\n");
            s.peer.writeFrame(toGbk("<[22][23]>{22;A}{23;B}"));
            QTRY_VERIFY(d->linkedBox()->isChecked());
            d->linkedBox()->setChecked(false);
            QVERIFY(d->groupChooser()->isHidden());
            d->findChild<QPushButton *>("确定")->click();
        });
        s.click(MultiArea.center(), true);
        const auto after
            = blockrecord::decode(s.window->view()->ObjUserData(s.objectsNamed("duoxuan").value(0)));
        QCOMPARE(after->xuanzuo_description, QString());
    }
};

QTEST_MAIN(TestAnswerKeys)
#include "test_answerkeys.moc"
