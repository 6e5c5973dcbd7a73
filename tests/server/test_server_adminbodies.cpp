// The decoders of what the administration windows send: the project, grade,
// subject and subject-stream bodies of the whole-list saves, and the fields of
// the account requests. Every accepted list is written out again the way the
// server's replies carry it and must read back the same.
#include "server/protocol/accountfields.h"
#include "server/protocol/adminbodies.h"

#include <QtTest>

using namespace moheng::server;

namespace {

// Flattens each row into "id|name|grade|subjects|state" so that a whole list compares as strings.
QStringList projectStrings(const QList<ProjectRow> &rows)
{
    QStringList out;
    for (const ProjectRow &r : rows)
        out.append(QStringList{r.id, r.name, r.grade, r.subjects, r.state}.join('|'));
    return out;
}

// Builds count rows "<tag>n0</tag>" … with distinct names, for the size limit.
QString rows(const QString &tag, int count)
{
    QString body;
    for (int i = 0; i < count; ++i)
        body += QStringLiteral("<%1>n%2</%1>").arg(tag).arg(i);
    return body;
}

} // namespace

class TestServerAdminBodies : public QObject
{
    Q_OBJECT

private slots:
    // Each row is "<xm>id#name#grade#subjects#state</xm>" with exactly five '#'-separated parts.
    // The subjects part carries ';' as its own separator, so it is the only part where a semicolon
    // is allowed.
    void projectList_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QStringList>("expected");
        const QString exam = QStringLiteral("<xm>1#期中联考#高一#语文;数学;#已结束</xm>");
        // An empty or blank body is accepted as a list with no rows.
        QTest::newRow("empty list") << "" << true << QStringList();
        QTest::newRow("blanks only") << " \r\n" << true << QStringList();
        QTest::newRow("two rows") << exam + "<xm>12#New exam#高二#英语;#考试中</xm>" << true
                                  << QStringList{"1|期中联考|高一|语文;数学;|已结束",
                                         "12|New exam|高二|英语;|考试中"};
        QTest::newRow("surrounding blanks") << "  " + exam + "\r\n"
                                            << true << QStringList{"1|期中联考|高一|语文;数学;|已结束"};
        // The window sends a never-typed last row unchecked.
        QTest::newRow("row without a name")
            << "<xm>3##请选择年级##考试中</xm>" << true << QStringList{"3||请选择年级||考试中"};
        // 100 characters is the longest accepted name, and 101 is refused.
        QTest::newRow("name of 100 characters") << "<xm>1#" + QString(100, 'a') + "#高一##考试中</xm>" << true
                                                << QStringList{"1|" + QString(100, 'a') + "|高一||考试中"};
        QTest::newRow("name of 101 characters")
            << "<xm>1#" + QString(101, 'a') + "#高一##考试中</xm>" << false << QStringList();
        // Four parts and six parts are both refused. A '#' inside a name gives six parts.
        QTest::newRow("four parts") << "<xm>1#a#b#c</xm>" << false << QStringList();
        QTest::newRow("hash in the name") << "<xm>1#a#b#c#d#e</xm>" << false << QStringList();
        QTest::newRow("id not a number") << "<xm>x#abcd#高一##考试中</xm>" << false << QStringList();
        // The id must be a non-empty, non-negative number that is not repeated in the list. 13
        // digits are refused.
        QTest::newRow("negative id") << "<xm>-1#abcd#高一##考试中</xm>" << false << QStringList();
        QTest::newRow("id of 13 digits")
            << "<xm>1234567890123#abcd#高一##考试中</xm>" << false << QStringList();
        QTest::newRow("empty id") << "<xm>#abcd#高一##考试中</xm>" << false << QStringList();
        QTest::newRow("ids repeat") << "<xm>1#abcd#高一##考试中</xm><xm>1#efgh#高一##考试中</xm>" << false
                                    << QStringList();
        // Nothing but blanks may appear outside the rows, and the tag must be lower-case "xm" and
        // must not be nested.
        QTest::newRow("text between rows")
            << exam + "junk<xm>2#abcd#高一##考试中</xm>" << false << QStringList();
        QTest::newRow("text after the rows") << "<xm>1#abcd#高一##考试中</xm>x" << false << QStringList();
        QTest::newRow("unclosed row") << "<xm>1#abcd#高一##考试中" << false << QStringList();
        QTest::newRow("upper-case tag") << "<XM>1#abcd#高一##考试中</XM>" << false << QStringList();
        QTest::newRow("row inside a row") << "<xm>1#<xm>2#a#b#c#d</xm>#x#y#z</xm>" << false << QStringList();
        QTest::newRow("semicolon in the name") << "<xm>1#ab;cd#高一##考试中</xm>" << false << QStringList();
        QTest::newRow("semicolon in the grade") << "<xm>1#abcd#高;一##考试中</xm>" << false << QStringList();
        QTest::newRow("ampersand in the subjects")
            << "<xm>1#abcd#高一#a&b;#考试中</xm>" << false << QStringList();
        QTest::newRow("tab in the state") << "<xm>1#abcd#高一##考\t试中</xm>" << false << QStringList();
        // The U+FFFD replacement character stands for bytes that did not decode and is refused.
        QTest::newRow("bytes that were not GBK")
            << "<xm>1#ab\uFFFDcd#高一##考试中</xm>" << false << QStringList();
    }
    // Every refusal has to carry an error text.
    void projectList()
    {
        QFETCH(QString, body);
        QFETCH(bool, accepted);
        QFETCH(QStringList, expected);
        const auto decoded = decodeProjectList(body);
        QCOMPARE(bool(decoded), accepted);
        if (!accepted) {
            QVERIFY(!decoded.error.isEmpty());
            return;
        }
        QCOMPARE(projectStrings(*decoded.value), expected);
        // Writing the decoded rows out again must give the body without its surrounding blanks, so
        // that is all decoding loses.
        QCOMPARE(encodeProjectList(*decoded.value), body.trimmed());
    }

    // A name list is a run of <tag>name</tag> elements using only the given tag. A name may not be
    // blank or contain ';', '#', '&', '<' or a line feed.
    void nameList_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("grades") << "grade"
                                << "<grade>高一</grade><grade>高二</grade>" << true
                                << QStringList{"高一", "高二"};
        QTest::newRow("empty list") << "grade"
                                    << "" << true << QStringList();
        // Subjects are sent as typed; only blank ones are left out by the window.
        QTest::newRow("subject with a trailing blank")
            << "subject"
            << "<subject>化学 </subject>" << true << QStringList{"化学 "};
        // The windows do not test for duplicates, so the server keeps them.
        QTest::newRow("a name twice")
            << "grade"
            << "<grade>高一</grade><grade>高一</grade>" << true << QStringList{"高一", "高一"};
        QTest::newRow("list of the largest size")
            << "grade" << rows("grade", MaxListRows) << true << QStringList();
        QTest::newRow("one row too many")
            << "grade" << rows("grade", MaxListRows + 1) << false << QStringList();
        QTest::newRow("blank name") << "subject"
                                    << "<subject> </subject>" << false << QStringList();
        QTest::newRow("empty name") << "grade"
                                    << "<grade></grade>" << false << QStringList();
        QTest::newRow("semicolon") << "grade"
                                   << "<grade>高一</grade><grade>a;b</grade>" << false << QStringList();
        QTest::newRow("hash") << "grade"
                              << "<grade>a#b</grade>" << false << QStringList();
        QTest::newRow("ampersand") << "subject"
                                   << "<subject>a&b</subject>" << false << QStringList();
        QTest::newRow("line feed") << "subject"
                                   << "<subject>a\nb</subject>" << false << QStringList();
        QTest::newRow("another list's tag") << "grade"
                                            << "<subject>数学</subject>" << false << QStringList();
        QTest::newRow("stray text") << "grade"
                                    << "<grade>高一</grade>高二" << false << QStringList();
        QTest::newRow("unclosed") << "grade"
                                  << "<grade>高一" << false << QStringList();
        QTest::newRow("bracket in a name") << "grade"
                                           << "<grade>a<b</grade>" << false << QStringList();
    }
    void nameList()
    {
        QFETCH(QString, tag);
        QFETCH(QString, body);
        QFETCH(bool, accepted);
        QFETCH(QStringList, expected);
        const auto decoded = decodeNameList(body, tag);
        QCOMPARE(bool(decoded), accepted);
        if (!accepted) {
            QVERIFY(!decoded.error.isEmpty());
            return;
        }
        // An empty expected list skips the value check. This covers the empty body and the largest
        // list, whose names are n0 onwards, and the round trip below still checks both.
        if (!expected.isEmpty())
            QCOMPARE(*decoded.value, expected);
        QCOMPARE(encodeTagged(tag, *decoded.value), body.trimmed());
    }

    // One kmfk record holds one subject and one or more distinct streams in the order sent. A
    // trailing CRLF is allowed, but a second record or any other text is refused.
    void subjectStreams_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QStringList>("streams");
        QTest::newRow("one stream") << "<kmfk><kemu>数学</kemu><fk>理科</fk></kmfk>" << true << "数学"
                                    << QStringList{"理科"};
        QTest::newRow("two streams in order")
            << "<kmfk><kemu>语文</kemu><fk>文科</fk><fk>理科</fk></kmfk>\r\n"
            << true << "语文" << QStringList{"文科", "理科"};
        // The subject is kept as sent, trailing blank included, while a blank subject is refused.
        QTest::newRow("subject with a trailing blank")
            << "<kmfk><kemu>化学 </kemu><fk>理科</fk></kmfk>" << true << "化学 " << QStringList{"理科"};
        QTest::newRow("no stream") << "<kmfk><kemu>数学</kemu></kmfk>" << false << "" << QStringList();
        QTest::newRow("a stream twice")
            << "<kmfk><kemu>数学</kemu><fk>理科</fk><fk>理科</fk></kmfk>" << false << "" << QStringList();
        QTest::newRow("blank subject")
            << "<kmfk><kemu> </kemu><fk>理科</fk></kmfk>" << false << "" << QStringList();
        QTest::newRow("ampersand in the subject")
            << "<kmfk><kemu>a&b</kemu><fk>理科</fk></kmfk>" << false << "" << QStringList();
        QTest::newRow("semicolon in a stream")
            << "<kmfk><kemu>数学</kemu><fk>理;科</fk></kmfk>" << false << "" << QStringList();
        QTest::newRow("text after the record")
            << "<kmfk><kemu>数学</kemu><fk>理科</fk></kmfk>x" << false << "" << QStringList();
        QTest::newRow("two records") << "<kmfk><kemu>数学</kemu><fk>理科</fk></kmfk>"
                                        "<kmfk><kemu>语文</kemu><fk>文科</fk></kmfk>"
                                     << false << "" << QStringList();
        QTest::newRow("unclosed") << "<kmfk><kemu>数学</kemu><fk>理科</fk>" << false << "" << QStringList();
        QTest::newRow("empty body") << "" << false << "" << QStringList();
    }
    void subjectStreams()
    {
        QFETCH(QString, body);
        QFETCH(bool, accepted);
        QFETCH(QString, subject);
        QFETCH(QStringList, streams);
        const auto decoded = decodeSubjectStreams(body);
        QCOMPARE(bool(decoded), accepted);
        if (!accepted) {
            QVERIFY(!decoded.error.isEmpty());
            return;
        }
        QCOMPARE(decoded.value->subject, subject);
        QCOMPARE(decoded.value->streams, streams);
    }

    // The five values are login, full name, subject, school and grade, and each one is trimmed.
    // Full name and subject may be empty, but school and grade may not.
    void newAccount_data()
    {
        QTest::addColumn<QStringList>("values"); // after "setting&InsertOneTeacher"
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("all values, trimmed") << QStringList{" newone ", " 张三", "语文 ", " 一中 ", "高一"}
                                             << true << QStringList{"newone", "张三", "语文", "一中", "高一"};
        QTest::newRow("no full name or subject") << QStringList{"newone", "", "", "一中", "高一"} << true
                                                 << QStringList{"newone", "", "", "一中", "高一"};
        // The login is measured in bytes: "张三" is 4 bytes and accepted, nine Chinese characters
        // are 18 and refused. So the range is 4 to 16 bytes.
        QTest::newRow("login of 4 bytes in 2 Chinese characters") << QStringList{
            "张三", "", "", "一中", "高一"} << true << QStringList{"张三", "", "", "一中", "高一"};
        QTest::newRow("login of 16 bytes") << QStringList{"abcdefghijklmnop", "", "", "一中", "高一"} << true
                                           << QStringList{"abcdefghijklmnop", "", "", "一中", "高一"};
        QTest::newRow("login of 3 bytes")
            << QStringList{"abc", "", "", "一中", "高一"} << false << QStringList();
        QTest::newRow("login of 17 bytes")
            << QStringList{"abcdefghijklmnopq", "", "", "一中", "高一"} << false << QStringList();
        QTest::newRow("login of 9 Chinese characters")
            << QStringList{"一二三四五六七八九", "", "", "一中", "高一"} << false << QStringList();
        // "admin" is refused in any letter case.
        QTest::newRow("admin") << QStringList{"admin", "", "", "一中", "高一"} << false << QStringList();
        QTest::newRow("Admin") << QStringList{"Admin", "", "", "一中", "高一"} << false << QStringList();
        QTest::newRow("blank inside the login")
            << QStringList{"new one", "", "", "一中", "高一"} << false << QStringList();
        QTest::newRow("blank school") << QStringList{"newone", "", "", " ", "高一"} << false << QStringList();
        QTest::newRow("no grade") << QStringList{"newone", "", "", "一中", ""} << false << QStringList();
        QTest::newRow("full name of 13 Chinese characters")
            << QStringList{"newone", "一二三四五六七八九十一二三", "", "一中", "高一"} << false
            << QStringList();
        QTest::newRow("tag in the full name")
            << QStringList{"newone", "<nm>", "", "一中", "高一"} << false << QStringList();
        QTest::newRow("hash in the login")
            << QStringList{"new#one", "", "", "一中", "高一"} << false << QStringList();
        // Exactly five values are required. Four or six are refused.
        QTest::newRow("one value missing")
            << QStringList{"newone", "", "一中", "高一"} << false << QStringList();
        QTest::newRow("one value too many")
            << QStringList{"newone", "", "", "一中", "高一", "x"} << false << QStringList();
    }
    void newAccount()
    {
        QFETCH(QStringList, values);
        QFETCH(bool, accepted);
        QFETCH(QStringList, expected);
        // The decoder takes the whole split request, so the two leading fields are added back
        // here.
        const auto decoded = decodeNewAccount(QStringList{"setting", "InsertOneTeacher"} + values);
        QCOMPARE(bool(decoded), accepted);
        if (!accepted) {
            QVERIFY(!decoded.error.isEmpty());
            return;
        }
        const NewAccount &a = *decoded.value;
        QCOMPARE((QStringList{a.login, a.fullName, a.subject, a.school, a.grade}), expected);
    }

    // SaveTeacher needs a login and a known title and nothing after them. deleteTeacher needs the
    // key "user_Name" in exactly that case, followed by a login.
    void accountRequests_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("outcome"); // "" when refused
        QTest::newRow("role") << QStringList{"setting", "SaveTeacher", "teacher1", "学科组长"}
                              << "role teacher1 学科组长";
        QTest::newRow("unknown role") << QStringList{"setting", "SaveTeacher", "teacher1", "校长"} << "";
        QTest::newRow("role without login") << QStringList{"setting", "SaveTeacher", "", "管理员"} << "";
        QTest::newRow("role with an extra field")
            << QStringList{"setting", "SaveTeacher", "teacher1", "管理员", "x"} << "";
        QTest::newRow("delete") << QStringList{"setting", "deleteTeacher", "user_Name", "teacher2"}
                                << "delete teacher2";
        QTest::newRow("delete by another key")
            << QStringList{"setting", "deleteTeacher", "user_name", "teacher2"} << "";
        QTest::newRow("delete without login")
            << QStringList{"setting", "deleteTeacher", "user_Name", ""} << "";
        QTest::newRow("delete without anything") << QStringList{"setting", "deleteTeacher"} << "";
        // PwReset with IsDefine resets one named login. PwSetting with IsDefine sets a typed
        // password: after trimming, "newpw5" (6 characters) is accepted and "abcd" (4) is refused.
        QTest::newRow("reset") << QStringList{"setting", "SetTeacher", "PwReset", "IsDefine", "teacher2"}
                               << "reset teacher2";
        QTest::newRow("reset without login")
            << QStringList{"setting", "SetTeacher", "PwReset", "IsDefine", ""} << "";
        QTest::newRow("typed password, trimmed")
            << QStringList{"setting", "SetTeacher", "PwSetting", "IsDefine", " newpw5 "} << "custom newpw5";
        QTest::newRow("typed password of 4 characters")
            << QStringList{"setting", "SetTeacher", "PwSetting", "IsDefine", " abcd  "} << "";
        // A random password is only valid as PwSetting with IsRandpw and no further field. Naming
        // an account, or pairing IsRandpw with PwReset, is refused.
        QTest::newRow("random") << QStringList{"setting", "SetTeacher", "PwSetting", "IsRandpw"} << "random";
        QTest::newRow("random for one account")
            << QStringList{"setting", "SetTeacher", "PwSetting", "IsRandpw", "teacher2"} << "";
        QTest::newRow("random reset") << QStringList{"setting", "SetTeacher", "PwReset", "IsRandpw"} << "";
        QTest::newRow("no operation") << QStringList{"setting", "SetTeacher"} << "";
    }
    void accountRequests()
    {
        QFETCH(QStringList, fields);
        QFETCH(QString, outcome);
        // got stays empty when a decoder refuses, which matches the "" outcome of the refused
        // rows.
        QString got;
        const QString operation = fields.at(1);
        if (operation == "SaveTeacher") {
            if (const auto r = decodeRoleChange(fields))
                got = "role " + r.value->login + " " + r.value->title;
        } else if (operation == "deleteTeacher") {
            if (const auto r = decodeAccountDelete(fields))
                got = "delete " + *r.value;
        } else if (const auto r = decodePasswordRequest(fields)) {
            switch (r.value->kind) {
            case PasswordRequest::Kind::Reset:
                got = "reset " + r.value->login;
                break;
            case PasswordRequest::Kind::Custom:
                got = "custom " + r.value->password;
                break;
            case PasswordRequest::Kind::Random:
                got = "random";
                break;
            }
        }
        QCOMPARE(got, outcome);
    }
};

QTEST_GUILESS_MAIN(TestServerAdminBodies)
#include "test_server_adminbodies.moc"
