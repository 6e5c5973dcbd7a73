// The roster decoders by tables: the examinee window's fields, the roster
// block and the teacher block, each refusal with the row it names.
#include "core/gbk.h"
#include "server/protocol/rosterfields.h"

#include <QtTest>

using namespace moheng::server;

class TestServerRosterFields : public QObject
{
    Q_OBJECT

private slots:
    // The search sends grade and text as the third and fourth fields, with an optional fifth that
    // must be "school".
    void requestFields_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<bool>("taken");
        // The text is trimmed before use, as the check below compares it with the trimmed field.
        QTest::newRow("search") << QStringList{"setting", "GetStudentListSearch", "高一", " 张三 "} << true;
        QTest::newRow("search by school")
            << QStringList{"setting", "GetStudentListSearch", "高一", "一中", "school"} << true;
        QTest::newRow("search of another kind")
            << QStringList{"setting", "GetStudentListSearch", "高一", "一中", "x"} << false;
        // A blank text, an empty grade or a "<" in the text refuses the search.
        QTest::newRow("search for nothing")
            << QStringList{"setting", "GetStudentListSearch", "高一", "  "} << false;
        QTest::newRow("search without a grade")
            << QStringList{"setting", "GetStudentListSearch", "", "a"} << false;
        QTest::newRow("search with a bracket")
            << QStringList{"setting", "GetStudentListSearch", "高一", "<a>"} << false;
    }
    void requestFields()
    {
        QFETCH(QStringList, fields);
        QFETCH(bool, taken);
        const auto search = decodeRosterSearch(fields);
        QCOMPARE(bool(search), taken);
        if (taken) {
            // Once taken, the text is the trimmed fourth field, and bySchool holds exactly when a
            // fifth field was sent.
            QCOMPARE(search.value->text, fields.at(3).trimmed());
            QCOMPARE(search.value->bySchool, fields.size() == 5);
        }
    }

    void newExaminee_data()
    {
        // The track text is turned into a number: "理科" gives 1 and "物生政" gives 7, while an unknown
        // text such as "物理" is refused.
        QTest::addColumn<QStringList>("values"); // number, name, school, class, track text
        QTest::addColumn<int>("track"); // -1: refused
        QTest::newRow("science") << QStringList{"1001", "张三", "一中", "1班", "理科"} << 1;
        QTest::newRow("combination") << QStringList{"1001", "张三", "一中", "1班", "物生政"} << 7;
        QTest::newRow("unknown track") << QStringList{"1001", "张三", "一中", "1班", "物理"} << -1;
        // A letter in the number, a comma in the school or a blank class refuses the examinee.
        QTest::newRow("letter in number") << QStringList{"10a1", "张三", "一中", "1班", "理"} << -1;
        QTest::newRow("comma in school") << QStringList{"1001", "张三", "一,中", "1班", "理"} << -1;
        QTest::newRow("empty class") << QStringList{"1001", "张三", "一中", " ", "理"} << -1;
    }
    void newExaminee()
    {
        QFETCH(QStringList, values);
        QFETCH(int, track);
        // The three request fields come first, so the values take fields 4 to 8.
        const auto added = decodeNewExaminee(QStringList{"setting", "InsertOneStudent", "高一"} + values);
        QCOMPARE(bool(added), track >= 0);
        if (added)
            QCOMPARE(added.value->row.track, track);
    }

    void rosterBody_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("error"); // empty: taken
        // A row is [ ] around 13 values in < >: number, name, school, class, track, room, seat and
        // six more.
        const QString good = "[<1001><张三><一中><1班><3><1场><1号><物1><><><><><>]";
        QTest::newRow("two rows") << good + "[<1002><李四><一中><1班><0><><><><><><><><>]"
                                  << "";
        // An empty body gives zero rows and no error.
        QTest::newRow("empty") << ""
                               << "";
        // Values are trimmed, so this row equals the good one below.
        QTest::newRow("values trimmed") << "[< 1001 ><张三 >< 一中><1班>< 3 ><1场><1号>< 物1 ><><><><><>]"
                                        << "";
        // Errors name the 1-based row as "第N行" and then the reason; a stray bracket inside a value
        // counts as a format error.
        QTest::newRow("tag bracket in a name") << good + "[<1002><李<四><一中><1班><1><><><><><><><><>]"
                                               << "第2行 格式错误";
        QTest::newRow("square bracket in a class") << good + "[<1002><李四><一中><1]班><1><><><><><><><><>]"
                                                   << "第2行 格式错误";
        // A row of twelve values is a format error.
        QTest::newRow("twelve values") << "[<1001><张三><一中><1班><3><1场><1号><><><><><>]"
                                       << "第1行 格式错误";
        QTest::newRow("semicolon in a seat") << "[<1001><张三><一中><1班><3><1场><1;2><><><><><><>]"
                                             << "第1行 座号含有不能使用的字符";
        // A track of 23 lies outside the accepted codes.
        QTest::newRow("track out of range") << "[<1001><张三><一中><1班><23><><><><><><><><>]"
                                            << "第1行 文理代码错误";
        // Two good rows come first, so the bad number is named as row 3.
        QTest::newRow("bad number") << good + good + "[<1.2.3><张三><一中><1班><1><><><><><><><><>]"
                                    << "第3行 考号不是数字";
        QTest::newRow("empty name") << "[<1001><><一中><1班><1><><><><><><><><>]"
                                    << "第1行 姓名为空";
        // Text after the last row is reported as a further row, here row 2.
        QTest::newRow("text after a row") << good + "x"
                                          << "第2行 格式错误";
    }
    void rosterBody()
    {
        QFETCH(QString, body);
        QFETCH(QString, error);
        const auto rows = decodeRosterBody(body);
        QCOMPARE(rows.error, error);
        if (error.isEmpty())
            QCOMPARE(rows.value->size(), body.count(QLatin1Char('[')));
        if (error.isEmpty() && !body.isEmpty()) {
            // Every accepted body starts with the good row, so its first decoded row, after
            // trimming, must equal it field for field.
            const RosterRow expected{
                "1001", "张三", "一中", "1班", 3, "1场", "1号", {"物1", "", "", "", "", ""}};
            QCOMPARE(rows.value->first(), expected);
        }
    }

    void teacherBody_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("password"); // of the first row when taken
        // A password of 6 characters is kept, while one of 5 or 11 is replaced by the empty text,
        // like a missing one.
        QTest::newRow("own password") << "<yw01;张三;语文;一中;高一;123456>"
                                      << ""
                                      << "123456";
        QTest::newRow("default password") << "<yw01;张三;语文;一中;高一;>"
                                          << ""
                                          << "";
        QTest::newRow("short password is the default") << "<yw01;张三;语文;一中;高一;12345>"
                                                       << ""
                                                       << "";
        QTest::newRow("long password is the default") << "<yw01;张三;语文;一中;高一;12345678901>"
                                                      << ""
                                                      << "";
        // The login admin is refused in any case ("ADMIN" too), and the error names its row.
        QTest::newRow("admin") << "<yw01;a;b;c;d;><ADMIN;a;b;c;d;>"
                               << "第2行 登录名admin不能导入"
                               << "";
        // A login of three characters is refused; the message asks for 4 to 16.
        QTest::newRow("short login") << "<yw1;a;b;c;d;>"
                                     << "第1行 登录名长度不是4-16"
                                     << "";
        // Six values are needed, and the row must close with ">".
        QTest::newRow("five values") << "<yw01;a;b;c;d>"
                                     << "第1行 格式错误"
                                     << "";
        QTest::newRow("bracket in a name") << "<yw01;a[1];b;c;d;>"
                                           << "第1行 姓名含有不能使用的字符"
                                           << "";
        QTest::newRow("not closed") << "<yw01;a;b;c;d;"
                                    << "第1行 格式错误"
                                    << "";
    }
    void teacherBody()
    {
        QFETCH(QString, body);
        QFETCH(QString, error);
        QFETCH(QString, password);
        const auto rows = decodeTeacherBody(body);
        QCOMPARE(rows.error, error);
        // Only the first row's password is compared, as that is the only row each password case
        // carries.
        if (error.isEmpty())
            QCOMPARE(rows.value->first().password, password);
    }
};

QTEST_MAIN(TestServerRosterFields)
#include "test_server_rosterfields.moc"
