// The account list over real TCP: paging per connection with the position
// words, search, single adds, role changes, deletes (the protected "admin"
// included), password settings checked by logging in, the exported workbook
// read back by the project's reader and by xlrd, and marker connections
// refused.
#include "core/gbk.h"
#include "core/taggedtext.h"
#include "formats/workbook/xlsworkbook.h"
#include "support/referenceserver.h"
#include "support/wireclient.h"

#include <QtTest>

#include <memory>

namespace {
// The administrator's own password; the other accounts, including added ones, start with
// DefaultPassword.
const QString AdminPassword = QStringLiteral("admin-test-pw");
const QString DefaultPassword = QStringLiteral("907718");
} // namespace

// init starts a fresh server for each slot and cleanup destroys it, so each slot starts from the 5
// demo accounts that markersAreRefused counts.
class TestServerTeachers : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ReferenceServer> m_server;

    // Returns null when the login fails; canLogIn turns that into a password check.
    std::unique_ptr<WireClient> connectAs(const QString &user, const QString &password)
    {
        return WireClient::loggedIn(m_server->tcpPort(), user, password);
    }
    bool canLogIn(const QString &user, const QString &password) { return bool(connectAs(user, password)); }
    // Adds count accounts t0000.. in one burst, then reads every reply.
    static bool addMany(WireClient &client, int count, const QString &grade = QStringLiteral("高一"))
    {
        // Sends every add before reading any reply, so the server has to handle a burst of queued
        // lines; logins are zero-padded to four digits, t0000 to t0244 for 245 accounts.
        for (int i = 0; i < count; ++i) {
            if (!client.sendLine(
                    {"setting", "InsertOneTeacher", QStringLiteral("t%1").arg(i, 4, 10, QChar('0')),
                        QStringLiteral("教师%1").arg(i), "数学", "一中", grade}))
                return false;
        }
        // Replies are read in order, and each must be the exact success reply.
        for (int i = 0; i < count; ++i) {
            if (client.nextText() != "InOneTeacher&success")
                return false;
        }
        return true;
    }
    // Asks for the export and writes the reply's spreadsheet bytes to path.
    static bool saveExport(WireClient &client, const QStringList &fields, const QString &path)
    {
        if (!client.sendLine(fields))
            return false;
        // The reply is the 21-byte header "downTeacherXlsSuccess" followed by the spreadsheet;
        // only the bytes after the header go to the file, and the write must take all of them.
        const QByteArray frame = client.nextFrame();
        QFile file(path);
        return frame.startsWith("downTeacherXlsSuccess") && file.open(QIODevice::WriteOnly)
            && file.write(frame.mid(21)) == frame.size() - 21;
    }
    // The paging header is everything before the first "<teacher>", e.g.
    // "<a_c>250</a_c><c_p>1</c_p><end>is_head</end>" for the total, the current page and the
    // position word.
    static QString header(const QString &list) { return list.left(list.indexOf("<teacher>")); }

private slots:
    void init()
    {
        m_server = std::make_unique<ReferenceServer>();
        QVERIFY2(m_server->start(), qPrintable(m_server->errorText()));
    }
    void cleanup() { m_server.reset(); }

    void pagesOfHundredWithPositionWords()
    {
        auto admin = connectAs("admin", AdminPassword);
        QVERIFY(admin);
        // 245 added plus the 5 existing accounts gives 250, paged as 100, 100 and 50.
        QVERIFY(addMany(*admin, 245)); // with the 5 demo accounts: 250
        QString page = admin->ask({"setting", "GetTeacherList"});
        QCOMPARE(header(page), QString("<a_c>250</a_c><c_p>1</c_p><end>is_head</end>"));
        QCOMPARE(moheng::taggedValues(page, "teacher").size(), 100);
        // The list reply carries no "&" separator, unlike the other replies.
        QVERIFY(!page.contains('&'));
        // Pre on the first page stays on page 1 with is_head.
        QCOMPARE(header(admin->ask({"setting", "GetTeacherListPre"})),
            QString("<a_c>250</a_c><c_p>1</c_p><end>is_head</end>"));
        QCOMPARE(header(admin->ask({"setting", "GetTeacherListNext"})),
            QString("<a_c>250</a_c><c_p>2</c_p><end>no_end</end>"));
        page = admin->ask({"setting", "GetTeacherListNext"});
        // Page 3 is the last, with 50 rows and is_end; another Next stays on it.
        QCOMPARE(header(page), QString("<a_c>250</a_c><c_p>3</c_p><end>is_end</end>"));
        QCOMPARE(moheng::taggedValues(page, "teacher").size(), 50);
        QCOMPARE(header(admin->ask({"setting", "GetTeacherListNext"})),
            QString("<a_c>250</a_c><c_p>3</c_p><end>is_end</end>"));

        // The position belongs to the connection.
        auto other = connectAs("manager1", DefaultPassword);
        QVERIFY(other);
        QCOMPARE(header(other->ask({"setting", "GetTeacherListNext"})),
            QString("<a_c>250</a_c><c_p>2</c_p><end>no_end</end>"));
        QCOMPARE(header(admin->ask({"setting", "GetTeacherListPre"})),
            QString("<a_c>250</a_c><c_p>2</c_p><end>no_end</end>"));
        // Last jumps straight to page 3.
        QCOMPARE(header(admin->ask({"setting", "GetTeacherListLast"})),
            QString("<a_c>250</a_c><c_p>3</c_p><end>is_end</end>"));

        // Search, then paging within the found accounts; "%" is no wildcard.
        page = admin->ask({"setting", "GetTeacherListSearch", " t000 "});
        QCOMPARE(header(page), QString("<a_c>10</a_c><c_p>1</c_p><end>is_end</end>"));
        QVERIFY(page.contains("<teacher><nm>t0003</nm><rlnm>教师3</rlnm><js>普通教师</js><kemu>数学</kemu>"
                              "<sc>一中</sc><gd>高一</gd></teacher>"));
        // "%" is matched literally, so it finds nothing.
        QCOMPARE(header(admin->ask({"setting", "GetTeacherListSearch", "%"})),
            QString("<a_c>0</a_c><c_p>1</c_p><end>is_end</end>"));
        // A plain list afterwards leaves the search and shows all 250 again.
        QVERIFY(admin->ask({"setting", "GetTeacherList"}).startsWith("<a_c>250</a_c>"));
    }

    void addsAreChecked_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("reply");
        // Login length counts GBK bytes: 3 is too short and 17 too long, while two Chinese
        // characters make 4 and pass; "Admin" is invalid, unlike "teacher1", which is taken.
        QTest::newRow("new") << QStringList{"newone", "张三", "语文", "一中", "高一"}
                             << "InOneTeacher&success";
        QTest::newRow("taken") << QStringList{"teacher1", "", "", "一中", "高一"} << "InOneTeacher&failure";
        QTest::newRow("admin") << QStringList{"Admin", "", "", "一中", "高一"} << "InOneTeacher&invalid";
        QTest::newRow("3 bytes") << QStringList{"abc", "", "", "一中", "高一"} << "InOneTeacher&invalid";
        QTest::newRow("2 Chinese = 4 bytes")
            << QStringList{"张三", "", "", "一中", "高一"} << "InOneTeacher&success";
        QTest::newRow("17 bytes") << QStringList{"abcdefghijklmnopq", "", "", "一中", "高一"}
                                  << "InOneTeacher&invalid";
        // A school of a single space counts as empty.
        QTest::newRow("no school") << QStringList{"newtwo", "", "", " ", "高一"} << "InOneTeacher&invalid";
        QTest::newRow("no grade") << QStringList{"newtwo", "", "", "一中", ""} << "InOneTeacher&invalid";
        QTest::newRow("a field too many")
            << QStringList{"newtwo", "", "", "一中", "高一", "x"} << "InOneTeacher&invalid";
        QTest::newRow("tag in name") << QStringList{"newtwo", "<nm>", "", "一中", "高一"}
                                     << "InOneTeacher&invalid";
    }
    void addsAreChecked()
    {
        QFETCH(QStringList, fields);
        QFETCH(QString, reply);
        auto admin = connectAs("admin", AdminPassword);
        QVERIFY(admin);
        QCOMPARE(admin->ask(QStringList{"setting", "InsertOneTeacher"} + fields), reply);
        // Every successful add can then log in with the default password.
        if (reply.endsWith("success"))
            QVERIFY(canLogIn(fields.at(0), DefaultPassword));
    }

    void rolesAndDeletesSpareAdmin()
    {
        auto manager = connectAs("manager1", DefaultPassword);
        QVERIFY(manager);
        // Only known roles are accepted (管理员 and 学科组长 pass, 校长 fails), and neither admin nor an
        // unknown login can be changed.
        QCOMPARE(
            manager->ask({"setting", "SaveTeacher", "teacher1", "管理员"}), QString("SaveTeacher&success"));
        QCOMPARE(
            manager->ask({"setting", "SaveTeacher", "teacher2", "学科组长"}), QString("SaveTeacher&success"));
        QCOMPARE(
            manager->ask({"setting", "SaveTeacher", "teacher2", "校长"}), QString("SaveTeacher&failure"));
        QCOMPARE(
            manager->ask({"setting", "SaveTeacher", "admin", "普通教师"}), QString("SaveTeacher&failure"));
        QCOMPARE(
            manager->ask({"setting", "SaveTeacher", "nobody", "普通教师"}), QString("SaveTeacher&failure"));
        // teacher1 now has manager rights.
        auto promoted = connectAs("teacher1", DefaultPassword);
        QVERIFY(promoted);
        QVERIFY(promoted->ask({"setting", "GetTeacherList"})
                    .contains("<nm>teacher2</nm><rlnm></rlnm><js>学科组长</js>"));

        // Deleting admin or the connection's own account fails; the success reply is spelled
        // "succes" as it stands.
        QCOMPARE(manager->ask({"setting", "deleteTeacher", "user_Name", "admin"}),
            QString("deleteTeacher&failure"));
        QCOMPARE(manager->ask({"setting", "deleteTeacher", "user_Name", "manager1"}),
            QString("deleteTeacher&failure"));
        QCOMPARE(manager->ask({"setting", "deleteTeacher", "user_Name", "teacher3"}),
            QString("deleteTeacher&succes"));
        // A second delete of the same account fails, and the deleted account can no longer log in.
        QCOMPARE(manager->ask({"setting", "deleteTeacher", "user_Name", "teacher3"}),
            QString("deleteTeacher&failure"));
        QVERIFY(!canLogIn("teacher3", DefaultPassword));

        // The batch delete removes markers only: managers and admin stay.
        QCOMPARE(
            manager->ask({"setting", "batchDeleteTeacher", "tmpuser"}), QString("batchDeleteTeacher&succes"));
        // Three accounts remain: admin, manager1 and teacher1, which was promoted to manager
        // above.
        const QString list = manager->ask({"setting", "GetTeacherList"});
        QCOMPARE(header(list), QString("<a_c>3</a_c><c_p>1</c_p><end>is_end</end>"));
        QVERIFY(list.contains("<nm>admin</nm>") && list.contains("<nm>manager1</nm>")
            && list.contains("<nm>teacher1</nm>"));
        QVERIFY(canLogIn("admin", AdminPassword));
    }

    void passwordSettings()
    {
        auto admin = connectAs("admin", AdminPassword);
        QVERIFY(admin);
        // "abcd" is refused, while " newpw5 " is trimmed and accepted.
        QCOMPARE(admin->ask({"setting", "SetTeacher", "PwSetting", "IsDefine", "abcd"}),
            QString("PwSetting&failure"));
        QCOMPARE(admin->ask({"setting", "SetTeacher", "PwSetting", "IsDefine", " newpw5 "}),
            QString("PwSetting&success"));
        // The new password reaches markers only; admin and managers keep theirs.
        QVERIFY(canLogIn("teacher2", "newpw5"));
        QVERIFY(canLogIn("admin", AdminPassword));
        QVERIFY(canLogIn("manager1", DefaultPassword)); // managers keep theirs

        // PwReset returns a single marker to the default password and fails for admin.
        QCOMPARE(admin->ask({"setting", "SetTeacher", "PwReset", "IsDefine", "teacher2"}),
            QString("PwSetting&success"));
        QVERIFY(canLogIn("teacher2", DefaultPassword));
        QVERIFY(!canLogIn("teacher2", "newpw5"));
        QCOMPARE(admin->ask({"setting", "SetTeacher", "PwReset", "IsDefine", "admin"}),
            QString("PwSetting&failure"));
        QVERIFY(canLogIn("admin", AdminPassword));

        // Random passwords reach the administrator through the export only.
        QCOMPARE(
            admin->ask({"setting", "SetTeacher", "PwSetting", "IsRandpw"}), QString("PwSetting&success"));
        // After IsRandpw, neither the set password nor the default opens a marker account.
        QVERIFY(!canLogIn("teacher1", "newpw5"));
        QVERIFY(!canLogIn("teacher2", DefaultPassword));
        QTemporaryDir dir;
        const QString path = dir.filePath("accounts.xls");
        QVERIFY(saveExport(*admin, {"setting", "downTeacherXls"}, path));
        moheng::workbook::XlsWorkbook book;
        QVERIFY2(book.open(path), qPrintable(book.errorString()));
        auto *sheet = book.sheet(1);
        // Column 7 of the first sheet holds passwords, with its header in row 1.
        QCOMPARE(sheet->cellValue(1, 7), QString("密码"));
        int checked = 0;
        // Each teacherN row must carry a working password and every other row none; three such
        // rows are expected.
        for (int row = 2; row <= sheet->UsedRange().rows; ++row) {
            const QString name = sheet->cellValue(row, 1);
            const QString password = sheet->cellValue(row, 7);
            if (name.startsWith("teacher")) {
                QVERIFY(!password.isEmpty());
                QVERIFY(canLogIn(name, password));
                ++checked;
            } else {
                QVERIFY2(password.isEmpty(), qPrintable(name));
            }
        }
        QCOMPARE(checked, 3);
        // Another connection's export holds no passwords.
        auto other = connectAs("admin", AdminPassword);
        QVERIFY(other);
        const QString otherPath = dir.filePath("other.xls");
        QVERIFY(saveExport(*other, {"setting", "downTeacherXls"}, otherPath));
        moheng::workbook::XlsWorkbook otherBook;
        QVERIFY(otherBook.open(otherPath));
        for (int row = 2; row <= otherBook.sheet(1)->UsedRange().rows; ++row)
            QVERIFY(otherBook.sheet(1)->cellValue(row, 7).isEmpty());
    }

    void exportReadByXlrd()
    {
        auto admin = connectAs("admin", AdminPassword);
        QVERIFY(admin);
        // Adds three accounts in 高二, and the export filtered by 高二 must hold only them under the
        // header row.
        QVERIFY(addMany(*admin, 3, "高二"));
        QTemporaryDir dir;
        const QString path = dir.filePath("grade.xls");
        QVERIFY(saveExport(*admin, {"setting", "downTeacherXls", "高二"}, path));
        // Runs xlrd through /usr/bin/python3 to print the first six columns of each row joined by
        // "|", so the test needs xlrd installed there.
        QProcess python;
        python.start("/usr/bin/python3",
            {"-c",
                "import sys, xlrd\n"
                "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                "for r in range(s.nrows):\n"
                "    print('|'.join(str(v) for v in s.row_values(r)[:6]))\n",
                path});
        QVERIFY(python.waitForFinished(20000));
        QCOMPARE(python.exitCode(), 0);
        const QStringList lines = QString::fromUtf8(python.readAllStandardOutput()).trimmed().split('\n');
        QCOMPARE(lines,
            QStringList({"登录名|姓名|角色|科目|学校|年级", "t0000|教师0|普通教师|数学|一中|高二",
                "t0001|教师1|普通教师|数学|一中|高二", "t0002|教师2|普通教师|数学|一中|高二"}));
    }

    void markersAreRefused_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("list") << QStringList{"setting", "GetTeacherList"};
        QTest::newRow("next") << QStringList{"setting", "GetTeacherListNext"};
        QTest::newRow("search") << QStringList{"setting", "GetTeacherListSearch", "t"};
        QTest::newRow("add") << QStringList{"setting", "InsertOneTeacher", "newone", "", "", "一中", "高一"};
        QTest::newRow("role") << QStringList{"setting", "SaveTeacher", "teacher1", "管理员"};
        QTest::newRow("delete") << QStringList{"setting", "deleteTeacher", "user_Name", "teacher2"};
        QTest::newRow("batch") << QStringList{"setting", "batchDeleteTeacher", "tmpuser"};
        QTest::newRow("reset") << QStringList{"setting", "SetTeacher", "PwReset", "IsDefine", "teacher2"};
        QTest::newRow("random") << QStringList{"setting", "SetTeacher", "PwSetting", "IsRandpw"};
        QTest::newRow("export") << QStringList{"setting", "downTeacherXls"};
    }
    // Each refused request must also have no effect: teacher2 still logs in with the default
    // password and the list still holds 5 accounts.
    void markersAreRefused()
    {
        QFETCH(QStringList, fields);
        auto marker = connectAs("teacher1", DefaultPassword);
        QVERIFY(marker);
        QCOMPARE(marker->ask(fields), QString("setting&refused"));
        QVERIFY(canLogIn("teacher2", DefaultPassword));
        auto admin = connectAs("admin", AdminPassword);
        QVERIFY(admin);
        QCOMPARE(header(admin->ask({"setting", "GetTeacherList"})),
            QString("<a_c>5</a_c><c_p>1</c_p><end>is_end</end>"));
    }
};

QTEST_GUILESS_MAIN(TestServerTeachers)
#include "test_server_teachers.moc"
