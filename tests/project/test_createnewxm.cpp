// The project window against the reference server: loading, the add and
// remove rules, the save checks, the in-place editors, and the save exchange
// read back from the server.
#include "project/gridtyping.h"
#include "project/tformcreatenewxm.h"
#include "session/groupbar.h"
#include "session/sessionfixture.h"
#include "support/referenceserver.h"
#include "support/wireclient.h"
#include "ui/celleditors.h"
#include "ui/editgrid.h"
#include "ui/waitnotice.h"
#include "uisupport/artifacts.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest>

#include <memory>

namespace {
// This admin password logs in both the client fixture and the separate wire clients.
const QString AdminPassword = QStringLiteral("admin-test-pw");
using Col = TFormCreateNewXm::Column;

QString repeat(const QString &unit, int times)
{
    return unit.repeated(times);
}
} // namespace

class TestCreateNewXm : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ReferenceServer> m_server;
    std::unique_ptr<ClientFixture> m_client;
    std::unique_ptr<TFormCreateNewXm> m_window;

    // The window is ready once the server's grade list has arrived. Dialogs are cleared
    // afterwards, so each case sees only the messages its own steps raised.
    void openWindow()
    {
        m_window = std::make_unique<TFormCreateNewXm>(*m_client->context, m_client->window.get());
        m_window->show();
        QTRY_VERIFY(!m_window->gradeChoices().isEmpty());
        m_client->dialogs.clear();
    }
    void clearGrid()
    {
        // removeRow acts on the current cell, so row 0 is made current before each removal until
        // the grid is empty.
        while (m_window->grid()->rowCount() > 0) {
            m_window->grid()->setCurrentCell(0, Col::NameColumn);
            m_window->removeRow();
        }
    }
    QString storedProjects()
    {
        // A separate login reads the saved list straight from the server. section('&', 3) keeps
        // everything from the fourth &-field on, and "<no login>" makes a failed login show in the
        // comparison.
        const auto wire = WireClient::loggedIn(m_server->tcpPort(), "admin", AdminPassword);
        return wire ? wire->ask({"setting", "getNewXm"}).section('&', 3) : "<no login>";
    }

private slots:
    // A fresh server for every case: saves change the lists the next case loads.
    void init()
    {
        m_server = std::make_unique<ReferenceServer>();
        QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
        // The window's cases are written for two projects; the demo also
        // lists the projects its marking groups belong to.
        const auto admin = WireClient::loggedIn(m_server->tcpPort(), "admin", AdminPassword);
        QVERIFY(admin);
        // The project list is replaced with two known projects, so ids, rows and the highest id
        // start the same in every case.
        QCOMPARE(admin->saveList("saving_xm", "setting&saving_xm",
                     QStringLiteral("<xm>1#期中联考#高一#语文;数学;#已结束</xm>"
                                    "<xm>2#期末联考#高二#语文;数学;英语;#考试中</xm>")),
            QString("saving_xmSuccess"));
        m_client = std::make_unique<ClientFixture>(m_server->webBaseUrl(), m_server->tcpPort());
        QVERIFY(m_client->login("admin", AdminPassword));
        openWindow();
    }
    void cleanup()
    {
        // The window is destroyed first, because it holds the client's context. WaitNotice is
        // hidden explicitly so a notice left showing does not leak into the next case.
        m_window.reset();
        WaitNotice::hide();
        m_client.reset();
        m_server.reset();
    }

    void loadsTheListWithItsChoices()
    {
        EditGrid *grid = m_window->grid();
        QCOMPARE(m_window->windowTitle(), QStringLiteral("项目管理"));
        QCOMPARE(m_window->gradeChoices(), QStringList({"高一", "高二", "高三"}));
        QCOMPARE(m_window->subjectChoices(), QStringList({"语文", "数学", "英语", "物理", "历史"}));
        // The highest id comes from the loaded rows: ids 1 and 2 give "2".
        QCOMPARE(m_window->maxXmId(), QString("2"));
        QCOMPARE(grid->rowCount(), 2);
        QVERIFY(grid->isColumnHidden(Col::IdColumn));
        QCOMPARE(grid->cellText(1, Col::NameColumn), QStringLiteral("期末联考"));
        QCOMPARE(grid->cellText(1, Col::SubjectsColumn), QStringLiteral("语文;数学;英语;"));
        QCOMPARE(m_window->footer()->text(), QStringLiteral(" 总数: 2"));
        saveScreenshot(m_window.get(), "project-window");
    }

    void listReplyShapes_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("grades");
        QTest::addColumn<int>("subjects");
        QTest::addColumn<QString>("maxId");
        QTest::addColumn<int>("rows");
        // The reply is split on &. The row names say which fields the window takes for each shape;
        // ids are read from <max_id>, and rows from <xm>.
        QTest::newRow("five fields: rows and id, no choices")
            << "getNewXmSuccess&<grade>g1</grade><subject>s</subject>&<max_id>9</"
               "max_id>&<xm>9#abcd#g1#s;#考试中</xm>&x"
            << 0 << 0 << "9" << 1;
        // The upper-case word is still accepted, and of two <max_id> tags the window ends with 4.
        QTest::newRow("no grade leaves both lists empty")
            << "GETNEWXMSUCCESS&<subject>s</subject>&<max_id>1</max_id><max_id>4</max_id>&" << 0 << 0 << "4"
            << 0;
        QTest::newRow("two fields: nothing") << "getNewXmSuccess&<grade>g</grade>" << 0 << 0 << "0" << 0;
        // For a word other than the success word, nothing is taken, and the highest id stays "0".
        QTest::newRow("unknown word")
            << "getNewXmFailure&<grade>g</grade>&<max_id>3</max_id>&" << 0 << 0 << "0" << 0;
        QTest::newRow("choices") << "getNewXmSuccess&<grade>g1</grade><grade>g2</grade><subject>s</subject>&&"
                                 << 2 << 1 << "0" << 0;
    }
    void listReplyShapes()
    {
        QFETCH(QString, reply);
        // The shown window is dropped, so only the local window takes part. It is checked right
        // after ProcessCommand, without waiting for any server reply.
        m_window.reset();
        // The reply under test is handed to the window directly, without the list of a server.
        TFormCreateNewXm window(*m_client->context, m_client->window.get());
        window.ProcessCommand(reply);
        QTEST(int(window.gradeChoices().size()), "grades");
        QTEST(int(window.subjectChoices().size()), "subjects");
        QTEST(window.maxXmId(), "maxId");
        QTEST(window.grid()->rowCount(), "rows");
    }

    void addingStopsAtTheFirstUnfilledCell()
    {
        EditGrid *grid = m_window->grid();
        // A loaded row without grade: adding opens that grade cell and adds nothing.
        m_window->ProcessCommand("getNewXmSuccess&&&<xm>5#abcd</xm>");
        QCOMPARE(grid->rowCount(), 3);
        QTest::mouseClick(m_window->addButton(), Qt::LeftButton);
        QCOMPARE(grid->rowCount(), 3);
        QCOMPARE(grid->currentRow(), 2);
        QCOMPARE(grid->currentColumn(), int(Col::GradeColumn));
        QVERIFY(qobject_cast<QComboBox *>(QApplication::focusWidget()));
        m_window->grid()->setCurrentCell(2, Col::NameColumn);
        // Removing the last row hands its id out again: a loaded id does not
        // raise the highest id, so 2 - 1 + 1.
        m_window->removeRow();
        QCOMPARE(m_window->maxXmId(), QString("1"));

        // The new row takes id 2, the highest id 1 plus one, and starts with the placeholder grade
        // and state 考试中.
        QTest::mouseClick(m_window->addButton(), Qt::LeftButton);
        QCOMPARE(grid->rowCount(), 3);
        QCOMPARE(grid->cellText(2, Col::IdColumn), QString("2"));
        QCOMPARE(grid->cellText(2, Col::GradeColumn), QStringLiteral("请选择年级"));
        QCOMPARE(grid->cellText(2, Col::StateColumn), QStringLiteral("考试中"));
        QVERIFY(!grid->isFilled(2, Col::NameColumn));
        QCOMPARE(m_window->footer()->text(), QStringLiteral(" 总数: 3"));
        // The new row's name was never filled: adding opens it.
        QTest::mouseClick(m_window->addButton(), Qt::LeftButton);
        QCOMPARE(grid->rowCount(), 3);
        QCOMPARE(grid->currentColumn(), int(Col::NameColumn));
        QVERIFY(qobject_cast<QLineEdit *>(QApplication::focusWidget()));
        // Confirming the editor with nothing typed fills the cell with an empty name.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(grid->isFilled(2, Col::NameColumn));
        QCOMPARE(grid->cellText(2, Col::NameColumn), QString(""));
        // The grade cell, holding its placeholder, does not stop adding, but the empty subjects
        // cell does, and its list editor opens.
        QTest::mouseClick(m_window->addButton(), Qt::LeftButton);
        QCOMPARE(grid->currentColumn(), int(Col::SubjectsColumn));
        QVERIFY(qobject_cast<QListWidget *>(QApplication::focusWidget()));
    }

    void removingReusesOnlyTheLastId()
    {
        EditGrid *grid = m_window->grid();
        // Removing row 0 with id 1, which is not the highest, leaves the highest id at 2. Removing
        // the remaining row with id 2 lowers it to 1, so the next added row is given id 2 again.
        m_window->grid()->setCurrentCell(0, Col::NameColumn);
        m_window->removeRow();
        QCOMPARE(m_window->maxXmId(), QString("2"));
        m_window->grid()->setCurrentCell(0, Col::NameColumn);
        m_window->removeRow();
        QCOMPARE(m_window->maxXmId(), QString("1"));
        m_window->addRow();
        QCOMPARE(grid->cellText(0, Col::IdColumn), QString("2"));
        // With no current cell, removeRow has nothing to act on, and the one row stays.
        m_window->grid()->setCurrentCell(-1, -1);
        m_window->removeRow(); // nothing focused: nothing removed
        QCOMPARE(grid->rowCount(), 1);
    }

    void saveChecks_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("grade");
        QTest::addColumn<QString>("subjects");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("focusRow"); // -1: focus not moved by the check
        // As the row names show, lengths count bytes, with a Chinese character as two: 13
        // characters are 26 bytes and pass, 14 fail.
        const QString lengthMessage = QStringLiteral("项目名称长度4-20个英文字符或者2-13个汉字!");
        const QString combinedMessage
            = QStringLiteral("项目名称+年级+科目 长度不能超过38个英文字符或者19个汉字!");
        const QString forbiddenMessage = QStringLiteral("项目名称发现违法字符!");
        const QString grade = QStringLiteral("高一");
        QTest::newRow("3 bytes") << QStringList{"abc"} << grade << "" << lengthMessage << 0;
        QTest::newRow("4 bytes") << QStringList{"abcd"} << grade << ""
                                 << "" << -1;
        // The name is trimmed before measuring, so "  abc  " counts as 3 bytes.
        QTest::newRow("blanks do not count") << QStringList{"  abc  "} << grade << "" << lengthMessage << 0;
        QTest::newRow("26 bytes, 13 Chinese") << QStringList{repeat("考", 13)} << ""
                                              << ""
                                              << "" << -1;
        QTest::newRow("27 bytes, 14 Chinese") << QStringList{"abcd", repeat("考", 14)} << ""
                                              << "" << lengthMessage << 1;
        // The combined length adds the name, the grade and the longest subject. 4 + 12 + 24 = 40
        // exceeds 38, while 4 + 12 + 22 = 38 passes; the combined check moves no focus.
        QTest::newRow("combined 40") << QStringList{"abcd"} << repeat("级", 6)
                                     << repeat("科", 12) + ";" + "x;" << combinedMessage << -1;
        QTest::newRow("combined 38") << QStringList{"abcd"} << repeat("级", 6) << repeat("科", 11) + ";"
                                     << "" << -1;
        QTest::newRow("longest of two subjects") << QStringList{"abcd"} << repeat("级", 6)
                                                 << "ab;" + repeat("科", 12) + ";" << combinedMessage << -1;
        QTest::newRow("forbidden _") << QStringList{"ab_cd"} << grade << "" << forbiddenMessage << 0;
        QTest::newRow("forbidden .") << QStringList{"2026.5"} << grade << "" << forbiddenMessage << 0;
        QTest::newRow("forbidden \"")
            << QStringList{"abcd", "ab\"cd"} << grade << "" << forbiddenMessage << 1;
        QTest::newRow("forbidden ]") << QStringList{"ab]cd"} << grade << "" << forbiddenMessage << 0;
        // Names are compared trimmed and without case, so " exam" repeats "Exam", and the focus
        // goes to the later row, 2.
        QTest::newRow("case-insensitive duplicate") << QStringList{"Exam", "abcd", " exam"} << grade << ""
                                                    << QStringLiteral("项目名称不能重复!") << 2;
        // A last row whose name was never typed lets the save go ahead unchecked, even with the
        // 2-byte "ab" above it.
        QTest::newRow("last row never typed: unchecked") << QStringList{"ab", QString()} << grade << ""
                                                         << "" << -1;
    }
    void saveChecks()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, grade);
        QFETCH(QString, subjects);
        QFETCH(QString, message);
        QFETCH(int, focusRow);
        EditGrid *grid = m_window->grid();
        clearGrid();
        for (const QString &name : names) {
            m_window->addRow();
            const int row = grid->rowCount() - 1;
            // A null name is not typed at all, so that row's name cell stays unfilled; this is
            // different from an empty name.
            if (!name.isNull())
                typeInto(grid, row, Col::NameColumn, name);
            grid->setCellText(row, Col::GradeColumn, grade);
            grid->setCellText(row, Col::SubjectsColumn, subjects);
        }
        // The focus starts on the state column, so a check that moves it to a name cell can be
        // told apart from one that leaves it.
        grid->setCurrentCell(0, Col::StateColumn);
        QTest::mouseClick(m_window->saveButton(), Qt::LeftButton);
        // On success no message comes before saving, the wait notice shows 正在保存..., and it is
        // hidden again when 保存成功! arrives.
        if (message.isEmpty()) {
            QVERIFY(m_client->dialogs.messages.isEmpty());
            QVERIFY(WaitNotice::isShown());
            QCOMPARE(WaitNotice::text(), QStringLiteral("正在保存..."));
            QTRY_COMPARE(m_client->dialogs.texts(), QStringList{QStringLiteral("保存成功!")});
            QVERIFY(!WaitNotice::isShown());
            return;
        }
        QCOMPARE(m_client->dialogs.texts(), QStringList{message});
        QCOMPARE(m_client->dialogs.messages.first().caption, QStringLiteral("网上阅卷客户端"));
        QVERIFY(!WaitNotice::isShown());
        if (focusRow >= 0) {
            QCOMPARE(grid->currentRow(), focusRow);
            QCOMPARE(grid->currentColumn(), int(Col::NameColumn));
        } else {
            QCOMPARE(grid->currentRow(), 0);
            QCOMPARE(grid->currentColumn(), int(Col::StateColumn));
        }
        // Nothing reached the server.
        QTest::qWait(100);
        QCOMPARE(m_client->dialogs.messages.size(), 1);
    }

    void editorsChooseAndIgnoreTheWheel()
    {
        EditGrid *grid = m_window->grid();
        grid->focusCell(0, Col::GradeColumn, true);
        auto *box = qobject_cast<QComboBox *>(QApplication::focusWidget());
        QVERIFY(box);
        QCOMPARE(box->currentText(), QStringLiteral("高一"));
        // One notch of the wheel downwards (angle delta -120) must leave the combo box on 高一.
        QWheelEvent wheel(QPointF(5, 5), box->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &wheel);
        QCOMPARE(box->currentText(), QStringLiteral("高一"));
        box->setCurrentIndex(2);
        // Return commits the chosen index 2, 高三, to the cell.
        QTest::keyClick(box, Qt::Key_Return);
        QTRY_COMPARE(grid->cellText(0, Col::GradeColumn), QStringLiteral("高三"));

        grid->focusCell(0, Col::SubjectsColumn, true);
        auto *list = qobject_cast<QListWidget *>(QApplication::focusWidget());
        QVERIFY(list);
        QCOMPARE(list->count(), 5);
        QCOMPARE(list->item(0)->checkState(), Qt::Checked); // 语文; is in the cell
        QCOMPARE(list->item(1)->checkState(), Qt::Checked);
        QCOMPARE(list->item(2)->checkState(), Qt::Unchecked);
        // Unchecking 语文 and checking 历史 gives "数学;历史;", in list order with a trailing semicolon.
        list->item(0)->setCheckState(Qt::Unchecked);
        list->item(4)->setCheckState(Qt::Checked);
        grid->setCurrentCell(1, Col::NameColumn); // leaving the cell commits
        QCOMPARE(grid->cellText(0, Col::SubjectsColumn), QStringLiteral("数学;历史;"));
        // An empty subjects cell reads "请选择科目".
        QCOMPARE(static_cast<CheckListDelegate *>(grid->itemDelegateForColumn(Col::SubjectsColumn))
                     ->displayText(QString(), QLocale()),
            QStringLiteral("请选择科目"));
    }

    void saveExchangeReachesTheServer()
    {
        EditGrid *grid = m_window->grid();
        m_window->addRow();
        typeInto(grid, 2, Col::NameColumn, QStringLiteral("2027 春季联考"));
        grid->setCellText(2, Col::GradeColumn, QStringLiteral("高二"));
        grid->setCellText(2, Col::SubjectsColumn, QStringLiteral("数学;物理;"));
        // Row 0's state change is saved along with the new row, which gets id 3.
        grid->setCellText(0, Col::StateColumn, QStringLiteral("考试中"));
        QTest::mouseClick(m_window->saveButton(), Qt::LeftButton);
        QVERIFY(WaitNotice::isShown());
        saveScreenshot(WaitNotice::widget(), "wait-notice");
        QTRY_COMPARE(m_client->dialogs.texts(), QStringList{QStringLiteral("保存成功!")});
        QVERIFY(!WaitNotice::isShown());
        // The grid and the highest id stay as they were.
        QCOMPARE(grid->rowCount(), 3);
        // Saving leaves the grid and the highest id as they were; only the server list changes.
        QCOMPARE(m_window->maxXmId(), QString("3"));
        QCOMPARE(storedProjects(),
            QStringLiteral("<xm>1#期中联考#高一#语文;数学;#考试中</xm>"
                           "<xm>2#期末联考#高二#语文;数学;英语;#考试中</xm>"
                           "<xm>3#2027 春季联考#高二#数学;物理;#考试中</xm>"));

        // Unchecked: a last row never typed into goes with an empty name.
        m_window->addRow();
        QTest::mouseClick(m_window->saveButton(), Qt::LeftButton);
        QTRY_COMPARE(m_client->dialogs.messages.size(), 2);
        QVERIFY(storedProjects().endsWith(QStringLiteral("<xm>4##请选择年级##考试中</xm>")));

        // A fresh window shows what was stored.
        openWindow();
        QCOMPARE(m_window->grid()->rowCount(), 4);
        QCOMPARE(m_window->maxXmId(), QString("4"));
    }

    void openedFromTheMenu()
    {
        m_window.reset();
        // Registering the factory lets the group bar's 项目管理 button create the real window.
        m_client->windows.add("TFormCreateNewXm",
            [](QWidget *parent, AppContext &context) { return new TFormCreateNewXm(context, parent); });
        bool opened = false;
        ClientFixture::onNextModal([&](QWidget *modal) {
            auto *window = qobject_cast<TFormCreateNewXm *>(modal);
            QVERIFY(window);
            opened = true;
            // The wait ends once the server's rows arrive or the window has closed, within 5 s.
            // Rejecting the window then ends the modal run so the click returns.
            QTRY_VERIFY_WITH_TIMEOUT(window->grid()->rowCount() >= 2 || !window->isVisible(), 5000);
            QCOMPARE(window->grid()->rowCount(), 2);
            window->reject();
        });
        QTest::mouseClick(
            m_client->window->groupBar()->itemButton(QStringLiteral("项目相关"), QStringLiteral("项目管理")),
            Qt::LeftButton);
        QVERIFY(opened);
    }
};

QTEST_MAIN(TestCreateNewXm)
#include "test_createnewxm.moc"
