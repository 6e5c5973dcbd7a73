// The grade and subject windows against the reference server: adding with
// "值重复!", the length and character rules, unchecked saves, the stream tree
// and the subject-stream association, each save read back from the server.
#include "core/request.h"
#include "project/gridtyping.h"
#include "project/tformgrademanage.h"
#include "project/tformsubjectmanage.h"
#include "session/groupbar.h"
#include "session/sessionfixture.h"
#include "support/referenceserver.h"
#include "support/wireclient.h"
#include "ui/waitnotice.h"
#include "uisupport/artifacts.h"

#include <QGroupBox>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

namespace {
// init logs the fixture in as admin with this password, and each stored() call does the same, so
// the reference server must accept it for that account.
const QString AdminPassword = QStringLiteral("admin-test-pw");
// Picks which of the two windows a row or helper works on; the Q_DECLARE_METATYPE below lets
// QTest::addColumn<Kind> and QFETCH carry it.
enum class Kind { Grades, Subjects };
} // namespace
Q_DECLARE_METATYPE(Kind)

class TestGradeSubject : public QObject
{
    Q_OBJECT

private:
    // init makes a new server for each test function and each data row, and cleanup drops it, so
    // every row starts from a freshly started server's lists.
    std::unique_ptr<ReferenceServer> m_server;
    std::unique_ptr<ClientFixture> m_client;

    // The list the server holds now, read over a connection of its own.
    QString stored(const QString &operation, const QString &word, const QString &argument = QString())
    {
        // The read-back uses a login of its own, apart from the fixture's session; a failed login
        // returns a marker string that then fails the caller's comparison.
        const auto wire = WireClient::loggedIn(m_server->tcpPort(), "admin", AdminPassword);
        if (!wire)
            return "<no login>";
        // The fields are "setting", the operation and, only when an argument is given, that
        // argument; the default QString() is null, so the list reads send two fields while the 数学
        // read sends three.
        QStringList fields{"setting", operation};
        if (!argument.isNull())
            fields << argument;
        return wire->askHeaded(fields, word);
    }

    // Builds the window for kind, parented to the fixture's main window, and shows it; the
    // caller's unique_ptr destroys it when the test function returns, before cleanup resets the
    // client.
    std::unique_ptr<QDialog> open(Kind kind)
    {
        std::unique_ptr<QDialog> window;
        if (kind == Kind::Grades)
            window = std::make_unique<TFormGradeManage>(*m_client->context, m_client->window.get());
        else
            window = std::make_unique<TFormSubjectManage>(*m_client->context, m_client->window.get());
        window->show();
        return window;
    }
    static EditGrid *gridOf(QDialog *window, Kind kind)
    {
        // The static_cast is sound only when kind is the one open() was given for this window.
        return kind == Kind::Grades ? static_cast<TFormGradeManage *>(window)->grid()
                                    : static_cast<TFormSubjectManage *>(window)->grid();
    }
    static int nameColumn(Kind) { return 1; } // 年级 and 科目名称 are both the second column

private slots:
    // Runs before every test function and every data row.
    void init()
    {
        m_server = std::make_unique<ReferenceServer>();
        QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
        m_client = std::make_unique<ClientFixture>(m_server->webBaseUrl(), m_server->tcpPort());
        QVERIFY(m_client->login("admin", AdminPassword));
    }
    void cleanup()
    {
        // WaitNotice is reached through static calls, not through a window, so hiding it here
        // keeps a notice left by a failed row out of the next test's isShown checks.
        WaitNotice::hide();
        // The client is torn down first, while the server it talks to still exists.
        m_client.reset();
        m_server.reset();
    }

    void saveRules_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QStringList>("names"); // typed after the loaded list is removed; null: never typed
        QTest::addColumn<QString>("message"); // empty: saved
        QTest::addColumn<int>("focusRow");
        QTest::addColumn<QString>("storedBody");
        // Lengths are counted in bytes with two per Chinese character, which is how the row names
        // read: 高一年级实验 is 6 × 2 = 12 bytes and saves, and one more letter makes 13 and is refused.
        const QString gradeLength = QStringLiteral("年级长度4-12个英文字符或者2-6个汉字!");
        const QString subjectLength = QStringLiteral("学科长度18个英文字符或者2-9个汉字!");
        // 初一年级 (8 bytes) passes and "abc" (3 bytes) fails, so focus lands on row 1, the row that
        // broke the rule.
        QTest::newRow("grade of 3 bytes")
            << Kind::Grades << QStringList{"初一年级", "abc"} << gradeLength << 1 << "";
        QTest::newRow("grade of 12 bytes")
            << Kind::Grades << QStringList{"高一年级实验"} << "" << -1 << "<grade>高一年级实验</grade>";
        QTest::newRow("grade of 13 bytes")
            << Kind::Grades << QStringList{"高一年级实验a"} << gradeLength << 0 << "";
        // The blank is counted, so " abc" is 4 bytes and within 4-12, yet the stored name is
        // trimmed to "abc".
        QTest::newRow("leading blank counts, sent trimmed")
            << Kind::Grades << QStringList{" abc"} << "" << -1 << "<grade>abc</grade>";
        QTest::newRow("grade with a forbidden character")
            << Kind::Grades << QStringList{"高一", "高(2)"} << QStringLiteral("年级名称发现违法字符!") << 1
            << "";
        QTest::newRow("grade never typed: unchecked, left out")
            << Kind::Grades << QStringList{"ab", QString()} << "" << -1 << "<grade>ab</grade>";
        QTest::newRow("subject of 18 bytes") << Kind::Subjects << QStringList{"思想政治与法律基础"} << ""
                                             << -1 << "<subject>思想政治与法律基础</subject>";
        QTest::newRow("subject of 19 bytes")
            << Kind::Subjects << QStringList{"思想政治与法律基础x"} << subjectLength << 0 << "";
        // Subjects keep a trailing blank when sent, unlike the trimmed grade above.
        QTest::newRow("subject trailing blank is sent")
            << Kind::Subjects << QStringList{"化学", "生物 "} << "" << -1
            << "<subject>化学</subject><subject>生物 </subject>";
        // Subject blanks are not counted, so " abc " measures 3 bytes and is refused.
        QTest::newRow("subject blanks do not count")
            << Kind::Subjects << QStringList{" abc "} << subjectLength << 0 << "";
        QTest::newRow("subject with a forbidden character")
            << Kind::Subjects << QStringList{"math/2"} << QStringLiteral("学科名称发现违法字符!") << 0 << "";
    }
    void saveRules()
    {
        QFETCH(Kind, kind);
        QFETCH(QStringList, names);
        QFETCH(QString, message);
        QFETCH(int, focusRow);
        QFETCH(QString, storedBody);
        auto window = open(kind);
        EditGrid *grid = gridOf(window.get(), kind);
        // The windows load 3 grades and 5 subjects from the server; nothing is edited until they
        // arrive.
        QTRY_COMPARE(grid->rowCount(), kind == Kind::Grades ? 3 : 5);
        // The subject window asks for the streams after a pause; a request
        // line in the middle of a save would cancel the save on the server.
        if (kind == Kind::Subjects)
            QTRY_COMPARE(
                static_cast<TFormSubjectManage *>(window.get())->streamTree()->topLevelItemCount(), 2);
        // removeFocusedRow acts on the current row, so a cell in row 0 is focused before each
        // removal.
        while (grid->rowCount() > 0) {
            grid->setCurrentCell(0, 1);
            grid->removeFocusedRow();
        }
        for (const QString &name : names) {
            // One row per name; a null name leaves its row untouched, so the window sees a row
            // that was never typed into.
            grid->setRowCount(grid->rowCount() + 1);
            if (!name.isNull())
                typeInto(grid, grid->rowCount() - 1, nameColumn(kind), name);
        }
        // Focus is moved to column 0 first, so finding it on the name column after a refusal shows
        // that the window itself moved it there.
        grid->setCurrentCell(0, 0);
        QPushButton *save = kind == Kind::Grades
            ? static_cast<TFormGradeManage *>(window.get())->saveButton()
            : static_cast<TFormSubjectManage *>(window.get())->saveButton();
        QTest::mouseClick(save, Qt::LeftButton);
        const QString operation = kind == Kind::Grades ? "GetGradeList" : "GetSubjectList";
        if (message.isEmpty()) {
            // The notice is checked right after the click, before any reply, so it must be shown
            // when the request goes out; the success dialog is then awaited and the notice must be
            // gone.
            QCOMPARE(WaitNotice::text(), QStringLiteral("正在保存..."));
            QVERIFY(WaitNotice::isShown());
            QTRY_COMPARE(m_client->dialogs.texts(), QStringList{QStringLiteral("保存成功!")});
            QVERIFY(!WaitNotice::isShown());
            QCOMPARE(stored(operation, operation + "Success"), storedBody);
            return;
        }
        // A refusal shows exactly one message at once, without the wait notice and without a
        // request.
        QCOMPARE(m_client->dialogs.texts(), QStringList{message});
        QCOMPARE(m_client->dialogs.messages.first().caption, QStringLiteral("网上阅卷客户端"));
        QCOMPARE(grid->currentRow(), focusRow);
        QCOMPARE(grid->currentColumn(), nameColumn(kind));
        QVERIFY(!WaitNotice::isShown());
        // The server still holds the loaded list, whose first entry is 高一 or 语文, so the refused
        // save never reached it.
        QVERIFY(stored(operation, operation + "Success")
                    .startsWith(kind == Kind::Grades ? "<grade>高一" : "<subject>语文"));
    }

    void addingRules_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::newRow("grades") << Kind::Grades;
        QTest::newRow("subjects") << Kind::Subjects;
    }
    void addingRules()
    {
        QFETCH(Kind, kind);
        auto window = open(kind);
        // The grid is emptied so the rows added below are the only ones compared.
        EditGrid *grid = gridOf(window.get(), kind);
        QTRY_VERIFY(grid->rowCount() >= 3);
        while (grid->rowCount() > 0) {
            grid->setCurrentCell(0, 1);
            grid->removeFocusedRow();
        }
        auto add = [&] {
            QTest::mouseClick(kind == Kind::Grades
                    ? static_cast<TFormGradeManage *>(window.get())->addButton()
                    : static_cast<TFormSubjectManage *>(window.get())->addButton(),
                Qt::LeftButton);
        };
        // On an empty grid, add appends a row at once.
        add();
        QCOMPARE(grid->rowCount(), 1);
        add(); // the new row's name was never filled: its editor opens
        QCOMPARE(grid->rowCount(), 1);
        QVERIFY(qobject_cast<QLineEdit *>(QApplication::focusWidget()));
        typeInto(grid, 0, 1, "abcd");
        add();
        typeInto(grid, 1, 1, "abcd");
        add(); // two equal rows are not compared
        QCOMPARE(grid->rowCount(), 3);
        QVERIFY(m_client->dialogs.messages.isEmpty());
        // With a third row equal to the two before it, add refuses with 值重复! and the row count
        // stays at 3.
        typeInto(grid, 2, 1, "abcd");
        add();
        QCOMPARE(grid->rowCount(), 3);
        QCOMPARE(m_client->dialogs.texts(), QStringList{QStringLiteral("值重复!")});
        typeInto(grid, 2, 1, "ABCD"); // exact comparison
        add();
        QCOMPARE(grid->rowCount(), 4);
    }

    void gradeRemovalKeepsThePosition()
    {
        auto window = open(Kind::Grades);
        auto *grades = static_cast<TFormGradeManage *>(window.get());
        QTRY_COMPARE(grades->grid()->rowCount(), 3);
        // The grade footer has no blank after the colon, while the subject footer checked below
        // has one.
        QCOMPARE(grades->footer()->text(), QStringLiteral(" 总数:3"));
        QCOMPARE(grades->windowTitle(), QStringLiteral("年级管理"));
        saveScreenshot(grades, "grade-window");
        // Row 1 of 3 is removed; the current row stays 1 and now holds 高三, which was row 2.
        grades->grid()->setCurrentCell(1, 1);
        QTest::mouseClick(grades->removeButton(), Qt::LeftButton);
        QCOMPARE(grades->grid()->rowCount(), 2);
        QCOMPARE(grades->grid()->currentRow(), 1);
        QCOMPARE(grades->grid()->cellText(1, 1), QStringLiteral("高三"));
        QCOMPARE(grades->footer()->text(), QStringLiteral(" 总数:2"));
    }

    void streamsAndAssociation()
    {
        auto window = open(Kind::Subjects);
        auto *subjects = static_cast<TFormSubjectManage *>(window.get());
        QCOMPARE(subjects->windowTitle(), QStringLiteral("学科管理"));
        QTRY_COMPARE(subjects->streamTree()->topLevelItemCount(), 2); // after the subject list and the pause
        QCOMPARE(subjects->grid()->rowCount(), 5);
        QCOMPARE(subjects->footer()->text(), QStringLiteral(" 总数: 5"));
        QCOMPARE(subjects->streamGrid()->rowCount(), 2);
        QCOMPARE(subjects->streamGrid()->item(1, 1)->text(), QStringLiteral("理科"));
        QTreeWidget *tree = subjects->streamTree();

        // No subject chosen yet: refused even with a stream checked.
        tree->topLevelItem(0)->setCheckState(0, Qt::Checked);
        // With no subject chosen, the refusal comes even though a stream is checked.
        QTest::mouseClick(subjects->saveAssociationButton(), Qt::LeftButton);
        QCOMPARE(m_client->dialogs.texts(), QStringList{QStringLiteral("请先勾选关联科目和分科!")});

        // A double-click on 语文 shows its two streams.
        const QPoint cell = subjects->grid()->visualRect(subjects->grid()->model()->index(0, 1)).center();
        // A press and release come before the double-click so the view receives the sequence a
        // real double-click produces.
        QTest::mousePress(subjects->grid()->viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseRelease(subjects->grid()->viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseDClick(subjects->grid()->viewport(), Qt::LeftButton, {}, cell);
        QCOMPARE(subjects->currentSubject(), QStringLiteral("语文"));
        QCOMPARE(subjects->associationBox()->title(), QStringLiteral("语文 科目所属分科关联"));
        // The streams arrive from the server after the choice, so the check waits.
        QTRY_COMPARE(tree->topLevelItem(1)->checkState(0), Qt::Checked);
        QCOMPARE(tree->topLevelItem(0)->checkState(0), Qt::Checked);
        saveScreenshot(subjects, "subject-window");

        // 数学 has none: every node is unchecked first.
        subjects->chooseSubject(1);
        // The fixed pause gives the server's (empty) list for 数学 time to arrive before the
        // unchecked state is read.
        QTest::qWait(300);
        QCOMPARE(tree->topLevelItem(0)->checkState(0), Qt::Unchecked);
        QCOMPARE(tree->topLevelItem(1)->checkState(0), Qt::Unchecked);
        QTest::mouseClick(subjects->saveAssociationButton(), Qt::LeftButton);
        // Saving with nothing checked adds exactly one more message; no request is awaited.
        QCOMPARE(m_client->dialogs.messages.size(), 2);

        tree->topLevelItem(1)->setCheckState(0, Qt::Checked);
        QTest::mouseClick(subjects->saveAssociationButton(), Qt::LeftButton);
        // Unlike a grade or subject save, the association save shows no wait notice.
        QVERIFY(!WaitNotice::isShown());
        QTRY_COMPARE(m_client->dialogs.lastText(), QStringLiteral("保存关联成功!"));
        // The association is read back over a separate connection, with 数学 as the third field.
        QCOMPARE(stored("GetkemuFenkeList", "GetkemuFenkeListSuccess", QStringLiteral("数学")),
            QStringLiteral("<fenke>理科</fenke>"));

        // A stream the tree does not hold checks nothing.
        subjects->ProcessCommand(
            QString("GetkemuFenkeListSuccess").leftJustified(40, ' ') + "<fenke>艺术</fenke>");
        // The injected reply names only 艺术, which no tree node holds, so it checks nothing;
        // choosing 数学 again brings back its saved 理科, checking node 1 only.
        subjects->chooseSubject(1);
        QTRY_COMPARE(tree->topLevelItem(1)->checkState(0), Qt::Checked);
        QCOMPARE(tree->topLevelItem(0)->checkState(0), Qt::Unchecked);

        // The streams page is shown so the second screenshot captures it.
        subjects->pages()->setCurrentIndex(1);
        saveScreenshot(subjects, "subject-window-streams");
    }

    void openedFromTheMenu_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("className");
        QTest::newRow("grades") << QStringLiteral("年级管理") << "TFormGradeManage";
        QTest::newRow("subjects") << QStringLiteral("学科管理") << "TFormSubjectManage";
    }
    void openedFromTheMenu()
    {
        QFETCH(QString, item);
        QFETCH(QString, className);
        // The group bar opens windows by class name through this registry, so both factories are
        // registered before the click.
        m_client->windows.add("TFormGradeManage",
            [](QWidget *parent, AppContext &context) { return new TFormGradeManage(context, parent); });
        m_client->windows.add("TFormSubjectManage",
            [](QWidget *parent, AppContext &context) { return new TFormSubjectManage(context, parent); });
        QString opened;
        // The next modal records its class name and is rejected at once, so the click returns and
        // the name can be compared.
        ClientFixture::onNextModal([&](QWidget *modal) {
            opened = QString::fromLatin1(modal->metaObject()->className());
            static_cast<QDialog *>(modal)->reject();
        });
        // The item is found under the 基本设置 group by its caption, which is the data row's window
        // title.
        QTest::mouseClick(
            m_client->window->groupBar()->itemButton(QStringLiteral("基本设置"), item), Qt::LeftButton);
        QCOMPARE(opened, className);
    }
};

// QTEST_MAIN builds the application object the widgets need and runs every private slot, once per
// data row.
QTEST_MAIN(TestGradeSubject)
#include "test_gradesubject.moc"
