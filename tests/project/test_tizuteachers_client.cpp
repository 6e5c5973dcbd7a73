// 题组设定's teacher lists against the reference server: the chain of three
// lists, a subject without teachers (the empty reply does not stall it), the
// school menu and a school's teachers, markers dragged and saved, read back
// over a connection of the test's own; clearing.
#include "project/teacherlist.h"
#include "project/tformnewtizu.h"
#include "session/sessionfixture.h"
#include "support/referenceserver.h"
#include "support/wireclient.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {
// Runs 题组设定 against a ReferenceServer started once for the whole class. initTestCase adds four
// teachers, stores mk02 as group 7's marker, and logs a ClientFixture in. Tests run in declaration
// order and share server state: chainDragAndSave saves mk03 then mk02 for group 7, and clear
// expects exactly that list before emptying it. storedMarkers reads the saved list over a separate
// WireClient login, so checks see what the server kept.
const QString AdminPassword = QStringLiteral("admin-test-pw");
} // namespace

class TestTizuTeachersClient : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ReferenceServer> m_server;
    std::unique_ptr<ClientFixture> m_client;

    // Returns the &-separated marker list, or <no login> when the login fails, so the comparison
    // fails visibly.
    QString storedMarkers(const QString &group)
    {
        auto wire = WireClient::loggedIn(m_server->tcpPort(), "admin", AdminPassword);
        return wire
            ? wire->askHeaded({"setting", "getTizuUserList", "期末", "数学", group}, "getTizuUserListsuccess")
            : QStringLiteral("<no login>");
    }

    // The dialog is set up for project 期末, the front page and full mark 10 before it is shown. The
    // caller owns it.
    std::unique_ptr<TFormNewTizu> openDialog(const QString &subject, const QString &group)
    {
        auto dialog = std::make_unique<TFormNewTizu>(*m_client->context, m_client->window.get());
        dialog->xm_name = "期末";
        dialog->xm_subject = subject;
        dialog->sj_page = "front";
        dialog->tizu_name = group;
        dialog->tizu_max_score = "10";
        dialog->show();
        return dialog;
    }

private slots:
    void initTestCase()
    {
        m_server = std::make_unique<ReferenceServer>();
        QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
        auto wire = WireClient::loggedIn(m_server->tcpPort(), "admin", AdminPassword);
        QVERIFY(wire);
        // mk01 and mk03 teach 数学 at 一中, mk02 teaches 数学 at 二中, and mk04 teaches 语文. So 数学's list
        // without the marker mk02 is mk01 and mk03.
        for (const QStringList &t :
            {QStringList{"mk01", "数学", "一中", "高二"}, QStringList{"mk02", "数学", "二中", "高二"},
                QStringList{"mk03", "数学", "一中", "高二"}, QStringList{"mk04", "语文", "一中", "高二"}})
            QCOMPARE(wire->ask({"setting", "InsertOneTeacher", t[0], t[0], t[1], t[2], t[3]}),
                QString("InOneTeacher&success"));
        QCOMPARE(wire->ask({"setting", "saveTizuUserList", "期末", "数学", "7", "front", "<mk02>"}),
            QString("saveTizuUserListsuccess"));
        m_client = std::make_unique<ClientFixture>(m_server->webBaseUrl(), m_server->tcpPort());
        QVERIFY(m_client->login("admin", AdminPassword));
    }
    void cleanupTestCase()
    {
        m_client.reset();
        m_server.reset();
    }

    void chainDragAndSave()
    {
        auto dialog = openDialog("数学", "7");
        QTRY_COMPARE(dialog->markers()->names(), QStringList{"mk02"});
        QTRY_COMPARE(dialog->allTeachers()->names(), (QStringList{"mk01", "mk03"}));
        QTRY_VERIFY(!dialog->teacherMenuButton()->menu()->isEmpty());
        // Walks school, then first grade, then first subject. It returns nullptr unless there are
        // exactly two schools and each level has a submenu.
        const auto subjectEntry = [&dialog](int school) -> QAction * {
            const QList<QAction *> schools = dialog->teacherMenuButton()->menu()->actions();
            if (schools.size() != 2 || !schools.at(school)->menu())
                return nullptr;
            QMenu *grades = schools.at(school)->menu();
            return grades->actions().isEmpty() || !grades->actions().at(0)->menu()
                ? nullptr
                : grades->actions().at(0)->menu()->actions().value(0);
        };
        QCOMPARE(dialog->teacherMenuButton()->menu()->actions().at(0)->text(), QStringLiteral("一中   "));
        QAction *second = subjectEntry(1);
        QVERIFY(second);
        QCOMPARE(second->text(), QStringLiteral("数学   "));
        second->trigger(); // 二中, 高二, 数学: mk02 alone, already a marker
        QTRY_VERIFY(dialog->allTeachers()->names().isEmpty());
        // The menu is rebuilt after the list, so the entry is fetched again only after this wait.
        QTest::qWait(300); // the chain runs on to the school menu, rebuilt
        QAction *first = subjectEntry(0);
        QVERIFY(first);
        first->trigger(); // 一中, 高二, 数学: mk01 and mk03
        QTRY_COMPARE(dialog->allTeachers()->names(), (QStringList{"mk01", "mk03"}));
        QTest::qWait(300);

        // Row 1 of mk01, mk03 is mk03, dropped at position 0.
        dialog->markers()->dropFrom(dialog->allTeachers(), {1}, 0); // mk03 before mk02
        QCOMPARE(dialog->markers()->names(), (QStringList{"mk03", "mk02"}));
        dialog->okButton()->click();
        QTRY_COMPARE(storedMarkers("7"), QStringLiteral("mk03&mk02"));
    }

    void subjectWithoutTeachers()
    {
        // 物理 has no teachers added, so every list reply is empty.
        auto dialog = openDialog("物理", "8");
        // The empty list answers, and the chain still reaches the school menu.
        QTRY_VERIFY(!dialog->teacherMenuButton()->menu()->isEmpty());
        QVERIFY(dialog->allTeachers()->names().isEmpty());
        QVERIFY(dialog->markers()->names().isEmpty());
        dialog->reject();
    }

    void clear()
    {
        auto dialog = openDialog("数学", "7");
        QTRY_COMPARE(dialog->markers()->names(), (QStringList{"mk03", "mk02"}));
        // 确定 is queued for the clear question.
        m_client->dialogs.answers.enqueue(true);
        dialog->clearButton()->click();
        QTRY_COMPARE(storedMarkers("7"), QString());
        dialog->reject();
    }
};

QTEST_MAIN(TestTizuTeachersClient)
#include "test_tizuteachers_client.moc"
