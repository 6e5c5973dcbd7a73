// The teacher lists of the question-group dialog: the request decoders by
// tables, then the requests over real TCP against the reference server:
// headed lists (an empty list is the padded word alone), the school menu,
// a save of non-marker names refused whole and naming them, clear, order
// kept, and marker connections refused.
#include "core/gbk.h"
#include "core/request.h"
#include "server/protocol/tizuteacherfields.h"
#include "support/referenceserver.h"
#include "support/wireclient.h"

#include <QtTest>

#include <memory>

using namespace moheng::server;

namespace {
const QString AdminPassword = QStringLiteral("admin-test-pw");
} // namespace

// Tests the decoders of the teacher list requests with tables, then runs the requests against a
// reference server over TCP.
class TestServerTizuTeachers : public QObject
{
    Q_OBJECT

private:
    // Started only in overTheWire and reset at its end, after the admin client.
    std::unique_ptr<ReferenceServer> m_server;
    // The admin connection that adds teachers and makes every list request in overTheWire.
    std::unique_ptr<WireClient> m_admin;

    // Inserts a teacher with the login sent in both name fields; true only on the exact success
    // reply.
    bool addTeacher(const QString &login, const QString &subject, const QString &school, const QString &grade)
    {
        return m_admin->ask({"setting", "InsertOneTeacher", login, login, subject, school, grade})
            == "InOneTeacher&success";
    }

private slots:
    // Each row is a marker run, the names it must decode to in order, and whether it is accepted;
    // an empty run is an empty list.
    void markerRun_data()
    {
        QTest::addColumn<QString>("run");
        QTest::addColumn<QStringList>("markers");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("empty") << "" << QStringList{} << true;
        QTest::newRow("two in order") << "<t2><t1>" << QStringList{"t2", "t1"} << true;
        QTest::newRow("Chinese names") << "<张三><李四>" << QStringList{"张三", "李四"} << true;
        QTest::newRow("text between") << "<a>x<b>" << QStringList() << false;
        QTest::newRow("text before") << "x<a>" << QStringList() << false;
        QTest::newRow("unclosed") << "<a><b" << QStringList() << false;
        QTest::newRow("blank name") << "<a>< >" << QStringList() << false;
        QTest::newRow("nested bracket") << "<<a>>" << QStringList() << false;
        QTest::newRow("twice") << "<a><a>" << QStringList() << false;
    }
    // Refused runs must also bring an error text; accepted runs must decode to exactly the listed
    // names.
    void markerRun()
    {
        QFETCH(QString, run);
        QFETCH(QStringList, markers);
        QFETCH(bool, accepted);
        const auto decoded = decodeMarkerRun(run);
        if (!accepted) {
            QVERIFY(!decoded);
            QVERIFY(!decoded.error.isEmpty());
            return;
        }
        QVERIFY2(decoded, qPrintable(decoded.error));
        QCOMPARE(*decoded.value, markers);
    }

    // Fields of a save or clear request, whether it is decoded as a clear, and whether it is
    // accepted: the side must be front or back, the group must be given and free of brackets, all
    // seven fields must be present, and a clear must carry an empty run.
    void requests_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<bool>("clear");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("save") << QStringList{"setting", "saveTizuUserList", "P", "S", "7", "front", "<a>"}
                              << false << true;
        QTest::newRow("save, empty run")
            << QStringList{"setting", "saveTizuUserList", "P", "S", "7", "back", ""} << false << true;
        QTest::newRow("save, other side")
            << QStringList{"setting", "saveTizuUserList", "P", "S", "7", "top", ""} << false << false;
        QTest::newRow("save, no group")
            << QStringList{"setting", "saveTizuUserList", "P", "S", "", "front", "<a>"} << false << false;
        QTest::newRow("save, a field short")
            << QStringList{"setting", "saveTizuUserList", "P", "S", "7", "front"} << false << false;
        QTest::newRow("clear") << QStringList{"setting", "clearTizuUserList", "P", "S", "7", "front", ""}
                               << true << true;
        QTest::newRow("clear with names")
            << QStringList{"setting", "clearTizuUserList", "P", "S", "7", "front", "<a>"} << true << false;
        QTest::newRow("group with a bracket")
            << QStringList{"setting", "saveTizuUserList", "P", "S", "7<", "front", ""} << false << false;
    }
    void requests()
    {
        QFETCH(QStringList, fields);
        QFETCH(bool, clear);
        QFETCH(bool, accepted);
        const auto decoded = decodeTizuMarkerSave(fields, clear);
        QCOMPARE(bool(decoded), accepted);
        // A request is accepted exactly when no error text comes with it.
        QCOMPARE(decoded.error.isEmpty(), accepted);
    }

    void otherRequests()
    {
        // The subject field is optional and defaults to an empty string; a fourth field is
        // refused.
        QCOMPARE(*decodeTeacherListRequest({"setting", "getTeacherUserList"}).value, QString());
        QCOMPARE(*decodeTeacherListRequest({"setting", "getTeacherUserList", "数学"}).value, QString("数学"));
        QVERIFY(!decodeTeacherListRequest({"setting", "getTeacherUserList", "a", "b"}));
        QCOMPARE(*decodeTizuGroupRequest({"setting", "getTizuUserList", "P", "S", ""}).value,
            (TizuGroupRef{"P", "S", ""}));
        // The project as the project list names it: the grade is dropped.
        QCOMPARE(*decodeTizuGroupRequest({"setting", "getTizuUserList", "期末(高二)", "S", "7"}).value,
            (TizuGroupRef{"期末", "S", "7"}));
        QCOMPARE(*decodeTizuGroupRequest({"setting", "getTizuUserList", "期末（高二）", "S", "7"}).value,
            (TizuGroupRef{"期末", "S", "7"}));
        // Without the group field the request is a field short and is refused.
        QVERIFY(!decodeTizuGroupRequest({"setting", "getTizuUserList", "P", "S"}));
        QCOMPARE(*decodeSchoolTeachersRequest({"setting", "getSchoolSubjectUserList", "一中", "高二", "数学"})
                      .value,
            (TeacherFilter{"一中", "高二", "数学"}));
        // A school filter with an empty school is refused.
        QVERIFY(!decodeSchoolTeachersRequest({"setting", "getSchoolSubjectUserList", "", "高二", "数学"}));
    }

    void overTheWire()
    {
        m_server = std::make_unique<ReferenceServer>();
        QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
        m_admin = WireClient::loggedIn(m_server->tcpPort(), "admin", AdminPassword);
        QVERIFY(m_admin);
        // Four markers that differ in school, subject or grade, so each filter below leaves out a
        // known subset.
        QVERIFY(addTeacher("mk01", "数学", "一中", "高二"));
        QVERIFY(addTeacher("mk02", "数学", "二中", "高二"));
        QVERIFY(addTeacher("mk03", "语文", "一中", "高二"));
        QVERIFY(addTeacher("mk04", "数学", "一中", "高三"));
        // A manager is no marker: not listed, not accepted in a group.
        QVERIFY(addTeacher("boss", "数学", "一中", "高二"));
        // Made a manager, boss still counts as a 数学 teacher but must not appear as a marker.
        QCOMPARE(m_admin->ask({"setting", "SaveTeacher", "boss", "管理员"}), QString("SaveTeacher&success"));

        // Only markers of 数学 are listed: mk03 teaches 语文 and boss is a manager.
        QCOMPARE(m_admin->askHeaded({"setting", "getTeacherUserList", "数学"}, "getTeacherUserListsuccess"),
            QString("mk01&mk02&mk04"));
        // No teacher of the subject: the padded word alone, 40 bytes.
        QVERIFY(m_admin->sendLine({"setting", "getTeacherUserList", "物理"}));
        // The frame for the empty list must equal headedPayload with no names, that is the padded
        // head word alone.
        QCOMPARE(m_admin->nextFrame(), moheng::headedPayload("getTeacherUserListsuccess", {}));
        // No list saved yet for the group, so the reply is empty.
        QCOMPARE(
            m_admin->askHeaded({"setting", "getTizuUserList", "期末", "数学", "7"}, "getTizuUserListsuccess"),
            QString());
        QCOMPARE(m_admin->askHeaded(
                     {"setting", "getSchoolSubjectList", "期末", "数学", "7"}, "getSchoolSubjectListsuccess"),
            QString(
                // Sorted by the names' code points: 高三 before 高二.
                "<school name=一中><grade name=高三><subject>数学</subject></grade>"
                "<grade name=高二><subject>数学</subject><subject>语文</subject></grade></school>"
                "<school name=二中><grade name=高二><subject>数学</subject></grade></school>"));
        // Only mk01 matches all three: mk02 is at 二中, mk03 teaches 语文, mk04 is in 高三 and boss is a
        // manager; the reply carries the getTeacherUserList head word.
        QCOMPARE(m_admin->askHeaded({"setting", "getSchoolSubjectUserList", "一中", "高二", "数学"},
                     "getTeacherUserListsuccess"),
            QString("mk01"));

        // Saved in list order, read back in it.
        QCOMPARE(m_admin->ask({"setting", "saveTizuUserList", "期末", "数学", "7", "front", "<mk04><mk01>"}),
            QString("saveTizuUserListsuccess"));
        QCOMPARE(
            m_admin->askHeaded({"setting", "getTizuUserList", "期末", "数学", "7"}, "getTizuUserListsuccess"),
            QString("mk04&mk01"));
        // The project as listed, with its grade, is the same project.
        QCOMPARE(m_admin->askHeaded(
                     {"setting", "getTizuUserList", "期末(高二)", "数学", "7"}, "getTizuUserListsuccess"),
            QString("mk04&mk01"));
        // Group 17 is another group.
        QCOMPARE(m_admin->askHeaded(
                     {"setting", "getTizuUserList", "期末", "数学", "17"}, "getTizuUserListsuccess"),
            QString());
        // Names that are no marker accounts: refused whole, named, list kept.
        QCOMPARE(m_admin->ask(
                     {"setting", "saveTizuUserList", "期末", "数学", "7", "front", "<mk02><nobody><boss>"}),
            QString("saveTizuUserList&failure&不是阅卷账号:nobody、boss"));
        // The refused save left the earlier list as it was.
        QCOMPARE(
            m_admin->askHeaded({"setting", "getTizuUserList", "期末", "数学", "7"}, "getTizuUserListsuccess"),
            QString("mk04&mk01"));
        // A malformed run is refused without touching the list.
        QCOMPARE(m_admin->ask({"setting", "saveTizuUserList", "期末", "数学", "7", "front", "<mk02>x"}),
            QString("saveTizuUserList&failure"));
        // After a clear the group's list reads back empty.
        QCOMPARE(m_admin->ask({"setting", "clearTizuUserList", "期末", "数学", "7", "front", ""}),
            QString("clearTizuUserListsuccess"));
        QCOMPARE(
            m_admin->askHeaded({"setting", "getTizuUserList", "期末", "数学", "7"}, "getTizuUserListsuccess"),
            QString());

        // Markers may not read or change the lists.
        auto marker = WireClient::loggedIn(m_server->tcpPort(), "mk01", "907718");
        // A marker login succeeds, but every setting request from it is refused with the same
        // reply.
        QVERIFY(marker);
        QCOMPARE(marker->ask({"setting", "getTeacherUserList", "数学"}), QString("setting&refused"));
        QCOMPARE(marker->ask({"setting", "saveTizuUserList", "期末", "数学", "7", "front", "<mk01>"}),
            QString("setting&refused"));
        // The admin client is dropped before the server it is connected to.
        m_admin.reset();
        m_server.reset();
    }
};

QTEST_GUILESS_MAIN(TestServerTizuTeachers)
#include "test_server_tizuteachers.moc"
