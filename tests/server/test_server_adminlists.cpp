// The administration lists over real TCP: project, grade, subject and stream
// lists with their whole-list saves, refusals of malformed lists (the stored
// list stays whole) and of marker connections.
#include "core/gbk.h"
#include "core/request.h"
#include "support/referenceserver.h"
#include "support/wireclient.h"

#include <QtTest>

#include <memory>

namespace {
// Password of the "admin" account, used by every admin login in this file.
const QString AdminPassword = QStringLiteral("admin-test-pw");
// The marking demo's projects are in the list too: one set of projects.
const QString DemoProjects = QStringLiteral("<xm>1#期中联考#高一#语文;数学;#已结束</xm>"
                                            "<xm>2#期末联考#高二#语文;数学;英语;#考试中</xm>"
                                            "<xm>3#2026期末考试#高二#数学;#考试中</xm>"
                                            "<xm>4#2026年高二期末联考#高二#数学;语文;#考试中</xm>");
} // namespace

// Each test function, and each data row, runs against a server started fresh in init, so a save
// made by one test is never seen by another.
class TestServerAdminLists : public QObject
{
    Q_OBJECT

private:
    // Created in init and destroyed in cleanup, so it lives for exactly one test function or data
    // row.
    std::unique_ptr<ReferenceServer> m_server;

    // Opens a TCP connection to the current server's port and logs in; callers treat a null result
    // as a failed login and stop with QVERIFY.
    std::unique_ptr<WireClient> connectAs(const QString &user, const QString &password)
    {
        return WireClient::loggedIn(m_server->tcpPort(), user, password);
    }

private slots:
    // If the server cannot start, QVERIFY2 ends the test with the server's own error text instead
    // of letting later connections fail without a reason.
    void init()
    {
        m_server = std::make_unique<ReferenceServer>();
        QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
    }
    void cleanup() { m_server.reset(); }

    // The getNewXm answer has four &-separated sections: the grade and subject blocks, the max_id
    // block, then the project rows. After saving rows with ids 2 and 7, max_id reads 7, and the
    // answer ends with exactly the saved rows, so the save replaced the whole list and projects 1,
    // 3 and 4 are gone.
    void demoListsAndProjectSave()
    {
        auto admin = connectAs("admin", AdminPassword);
        QVERIFY(admin);
        // The demo's max_id of 4 matches the highest id among the four demo project rows.
        QCOMPARE(admin->ask({"setting", "getNewXm"}),
            QStringLiteral("getNewXmSuccess&<grade>高一</grade><grade>高二</grade><grade>高三</grade>"
                           "<subject>语文</subject><subject>数学</subject><subject>英语</subject>"
                           "<subject>物理</subject><subject>历史</subject>&<max_id>4</max_id>&")
                + DemoProjects);
        // The second row has an empty subject part ("##") and a grade that is not in the grade
        // list; the save accepts both.
        const QString rows
            = QStringLiteral("<xm>2#期末联考#高二#语文;#已结束</xm><xm>7#New exam#请选择年级##考试中</xm>");
        // saveList takes the reply word, the command the block is sent under, and the block body;
        // success is the word with "Success" appended.
        QCOMPARE(admin->saveList("saving_xm", "setting&saving_xm", rows), QString("saving_xmSuccess"));
        QVERIFY(admin->ask({"setting", "getNewXm"}).endsWith("&<max_id>7</max_id>&" + rows));
    }

    // Each row gives the save's reply word, the command its block is sent under, and a body the
    // server must refuse.
    void malformedSavesLeaveTheListWhole_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("body");
        // A project row needs five #-separated parts: id, name, grade, subjects and state.
        // "1#a#b#c" has only four.
        QTest::newRow("project with four parts") << "saving_xm"
                                                 << "setting&saving_xm"
                                                 << "<xm>1#a#b#c</xm>";
        QTest::newRow("project id not a number") << "saving_xm"
                                                 << "setting&saving_xm"
                                                 << "<xm>x#abcd#高一##考试中</xm>";
        QTest::newRow("project ids repeat") << "saving_xm"
                                            << "setting&saving_xm"
                                            << "<xm>1#abcd#高一##考试中</xm><xm>1#efgh#高一##考试中</xm>";
        // Text outside any <xm> block makes the whole body invalid, even though the one row before
        // it is well formed.
        QTest::newRow("stray text between rows") << "saving_xm"
                                                 << "setting&saving_xm"
                                                 << "<xm>1#abcd#高一##考试中</xm>junk";
        // The save is opened as saving_xm but the block arrives under saving_grade, so a block
        // whose command does not match the opened save is refused.
        QTest::newRow("block under another command") << "saving_xm"
                                                     << "setting&saving_grade"
                                                     << "<grade>高一</grade>";
        QTest::newRow("grade with a semicolon") << "saving_grade"
                                                << "setting&saving_grade"
                                                << "<grade>高一</grade><grade>a;b</grade>";
        // A subject made only of a space counts as blank, while "化学 " with a trailing space is
        // accepted in gradeSubjectAndAssociationSaves.
        QTest::newRow("blank subject") << "saving_subject"
                                       << "setting&saving_subject"
                                       << "<subject> </subject>";
        // Association saves answer under the word saving_kemufenke but take their block under
        // saving_kemufenkeGl. A stream must be one of those GetFenkeList answers with, here 文科 and
        // 理科.
        QTest::newRow("association with an unknown stream") << "saving_kemufenke"
                                                            << "setting&saving_kemufenkeGl"
                                                            << "<kmfk><kemu>数学</kemu><fk>艺术</fk></kmfk>";
        QTest::newRow("association naming a stream twice")
            << "saving_kemufenke"
            << "setting&saving_kemufenkeGl"
            << "<kmfk><kemu>语文</kemu><fk>理科</fk><fk>理科</fk></kmfk>";
        // 化学 is not in the demo subject list, so it cannot be given streams.
        QTest::newRow("association of an unknown subject") << "saving_kemufenke"
                                                           << "setting&saving_kemufenkeGl"
                                                           << "<kmfk><kemu>化学</kemu><fk>理科</fk></kmfk>";
    }
    // After each refusal the project, grade and 语文 association lists are read back unchanged,
    // showing the refused body was stored neither in full nor in part.
    void malformedSavesLeaveTheListWhole()
    {
        QFETCH(QString, word);
        QFETCH(QString, command);
        QFETCH(QString, body);
        auto admin = connectAs("admin", AdminPassword);
        QVERIFY(admin);
        // Every refusal here answers with the save's word followed by "&failure".
        QCOMPARE(admin->saveList(word, command, body), word + "&failure");
        // endsWith is used because the answer starts with the grade, subject and max_id sections
        // ahead of the rows.
        QVERIFY(admin->ask({"setting", "getNewXm"}).endsWith(DemoProjects));
        QCOMPARE(admin->askHeaded({"setting", "GetGradeList"}, "GetGradeListSuccess"),
            QStringLiteral("<grade>高一</grade><grade>高二</grade><grade>高三</grade>"));
        // GetkemuFenkeList takes the subject as a third field and answers with that subject's
        // streams.
        QCOMPARE(admin->askHeaded(
                     {"setting", "GetkemuFenkeList", QStringLiteral("语文")}, "GetkemuFenkeListSuccess"),
            QStringLiteral("<fenke>文科</fenke><fenke>理科</fenke>"));
    }

    // A body that is not valid GBK is refused as a whole, and the stored grade list keeps its demo
    // values.
    void bodyThatIsNotGbkIsRefused()
    {
        auto admin = connectAs("admin", AdminPassword);
        QVERIFY(admin);
        // This request line opens the save; the reply shows the server now waits for the block.
        QCOMPARE(admin->ask({"saving_grade", "save"}), QString("saving_grade_login_success"));
        // 0x81 needs a second byte of 0x40 or more: the name came garbled and is
        // not stored.
        QVERIFY(admin->sendBlock(
            "setting&saving_grade", moheng::toGbk("<grade>高") + "\x81 " + moheng::toGbk("一</grade>")));
        // The refusal comes as the next text reply after the raw block.
        QCOMPARE(admin->nextText(), QString("saving_grade&failure"));
        QCOMPARE(admin->askHeaded({"setting", "GetGradeList"}, "GetGradeListSuccess"),
            QStringLiteral("<grade>高一</grade><grade>高二</grade><grade>高三</grade>"));
    }

    // manager1 logs in with the marker password but may still save lists. Names keep their spaces:
    // "化学 " is saved and looked up with its trailing space. The association save answers
    // saveKemuFenkeGlSuccess, not the word followed by Success.
    void gradeSubjectAndAssociationSaves()
    {
        auto manager = connectAs("manager1", "907718");
        QVERIFY(manager);
        QCOMPARE(manager->saveList("saving_grade", "setting&saving_grade",
                     QStringLiteral("<grade>初三</grade><grade>高一</grade>")),
            QString("saving_gradeSuccess"));
        QCOMPARE(manager->askHeaded({"setting", "GetGradeList"}, "GetGradeListSuccess"),
            QStringLiteral("<grade>初三</grade><grade>高一</grade>"));
        QCOMPARE(manager->saveList(
                     "saving_subject", "setting&saving_subject", QStringLiteral("<subject>化学 </subject>")),
            QString("saving_subjectSuccess"));
        QCOMPARE(manager->askHeaded({"setting", "GetSubjectList"}, "GetSubjectListSuccess"),
            QStringLiteral("<subject>化学 </subject>"));
        // Saving the subject list leaves the stream list untouched.
        QCOMPARE(manager->askHeaded({"setting", "GetFenkeList"}, "GetFenkeListSuccess"),
            QStringLiteral("<fenke>文科</fenke><fenke>理科</fenke>"));
        QCOMPARE(manager->saveList("saving_kemufenke", "setting&saving_kemufenkeGl",
                     QStringLiteral("<kmfk><kemu>化学 </kemu><fk>理科</fk></kmfk>")),
            QString("saveKemuFenkeGlSuccess"));
        QCOMPARE(manager->askHeaded(
                     {"setting", "GetkemuFenkeList", QStringLiteral("化学 ")}, "GetkemuFenkeListSuccess"),
            QStringLiteral("<fenke>理科</fenke>"));
        // A request line instead of the block cancels the save.
        QCOMPARE(manager->ask({"saving_grade", "save"}), QString("saving_grade_login_success"));
        // The grade list still starts with 初三 from the first save, so the cancelled save changed
        // nothing.
        QVERIFY(
            manager->askHeaded({"setting", "GetGradeList"}, "GetGradeListSuccess").startsWith("<grade>初三"));
    }

    // Every list read and every save is refused to a marker account; the refusal is the request's
    // first field followed by "&refused".
    void markerIsRefused_data()
    {
        QTest::addColumn<QStringList>("request");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("project list") << QStringList{"setting", "getNewXm"} << "setting&refused";
        QTest::newRow("grade list") << QStringList{"setting", "GetGradeList"} << "setting&refused";
        QTest::newRow("subject list") << QStringList{"setting", "GetSubjectList"} << "setting&refused";
        QTest::newRow("stream list") << QStringList{"setting", "GetFenkeList"} << "setting&refused";
        QTest::newRow("association") << QStringList{"setting", "GetkemuFenkeList", "x"} << "setting&refused";
        QTest::newRow("project save") << QStringList{"saving_xm", "save"} << "saving_xm&refused";
        QTest::newRow("grade save") << QStringList{"saving_grade", "save"} << "saving_grade&refused";
        QTest::newRow("subject save") << QStringList{"saving_subject", "save"} << "saving_subject&refused";
        QTest::newRow("association save")
            << QStringList{"saving_kemufenke", "save"} << "saving_kemufenke&refused";
    }
    void markerIsRefused()
    {
        QFETCH(QStringList, request);
        QFETCH(QString, refusal);
        // teacher1 is a marker account, so every request in the table is refused.
        auto marker = connectAs("teacher1", "907718");
        QVERIFY(marker);
        QCOMPARE(marker->ask(request), refusal);
        // No save was armed: a block now changes nothing.
        marker->sendBlock("setting&saving_xm", moheng::toGbk("<xm>9#x#y##z</xm>"));
        auto admin = connectAs("admin", AdminPassword);
        // The admin still sees only the demo projects, so the marker's block was never applied.
        QVERIFY(admin->ask({"setting", "getNewXm"}).endsWith(DemoProjects));
    }
};

QTEST_GUILESS_MAIN(TestServerAdminLists)
#include "test_server_adminlists.moc"
