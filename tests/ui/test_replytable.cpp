// Which handler a window's reply reaches: one table standing for the shapes
// the windows read (a save exchange's words, a fixed word, a headed reply, a
// first field compared without case, a text prefix), fed replies without a
// server. The router then runs the handler the table chose, or the exchange.
#include "core/request.h"
#include "net/serverconnection.h"
#include "ui/replyrouter.h"
#include "ui/replytable.h"
#include "ui/saveexchange.h"
#include "uisupport/scripteddialogs.h"

#include <QDialog>
#include <QtTest>

namespace {

using Kind = ReplyRule::Kind;
using Source = ReplyMatch::Source;

// Builds the table that every matching row runs against. A row's index is a position in rules or
// in exchanges, depending on the source. The trimmed flag goes straight into the table, so the
// same reply can be matched with and without its blanks stripped.
ReplyTable windowTable(bool trimmed)
{
    ReplyTable table;
    // Each exchange has three words, and any one of them selects that exchange, compared with
    // case. Exchanges are tried before rules: "saving_grade&failure" also satisfies rule 4 but
    // reports exchange 0.
    table.exchanges = {
        {"saving_grade_login_success", "saving_gradeSuccess", "saving_grade&failure"},
        {"saving_kemufenke_login_success", "saveKemuFenkeGlSuccess", "saving_kemufenke&failure"},
    };
    // Rules are tried in order and the first match wins. "TeacherModifyPwSuccess" satisfies both
    // rule 0 and prefix rule 5 and reports 0. The same word with a trailing blank fails the exact
    // comparison and falls through to 5.
    table.rules = {
        {Kind::Exact, "TeacherModifyPwSuccess", Qt::CaseSensitive}, // 0
        {Kind::Headed, "GetGradeListSuccess", Qt::CaseSensitive}, // 1
        {Kind::FirstField, "getNewXmSuccess", Qt::CaseInsensitive}, // 2
        {Kind::Prefix, "YuMingSvrCfg&success", Qt::CaseSensitive}, // 3
        {Kind::FirstField, "saving_grade", Qt::CaseInsensitive}, // 4: never before the exchange
        {Kind::Prefix, "TeacherModifyPw", Qt::CaseSensitive}, // 5: after the exact word
    };
    table.trimmed = trimmed;
    return table;
}

// Pads the word with blanks to moheng::CommandWidth and appends the body. leftJustified does not
// truncate, so a longer word would run straight into the body.
QString headed(const QString &word, const QString &body)
{
    return word.leftJustified(moheng::CommandWidth, QLatin1Char(' ')) + body;
}

} // namespace

class TestReplyTable : public QObject
{
    Q_OBJECT

private slots:
    void matching_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("trimmed");
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("body");
        // Sources are carried as int, so QTest needs no metatype for the enum.
        const int none = int(Source::None), exchange = int(Source::Exchange), rule = int(Source::Rule);

        QTest::newRow("exchange announce answered")
            << "saving_grade_login_success" << false << exchange << 0 << QStringList{} << QString();
        // Blanks and CR/LF around an exchange word still match even with trimming off, unlike the
        // rules.
        QTest::newRow("exchange word with blanks around")
            << " saving_gradeSuccess\r\n"
            << false << exchange << 0 << QStringList{} << QString();
        QTest::newRow("exchange refusal before a rule that also matches")
            << "saving_grade&failure" << false << exchange << 0 << QStringList{} << QString();
        QTest::newRow("second exchange")
            << "saveKemuFenkeGlSuccess" << false << exchange << 1 << QStringList{} << QString();
        // An unmatched reply still reports its fields: the whole text as one field when it holds
        // no '&'.
        QTest::newRow("exchange word in another case is no exchange")
            << "SAVING_GRADESUCCESS" << false << none << -1 << QStringList{"SAVING_GRADESUCCESS"}
            << QString();

        QTest::newRow("fixed word") << "TeacherModifyPwSuccess" << false << rule << 0
                                    << QStringList{"TeacherModifyPwSuccess"} << QString();
        QTest::newRow("fixed word compared exactly") << "teachermodifypwsuccess" << false << none << -1
                                                     << QStringList{"teachermodifypwsuccess"} << QString();
        QTest::newRow("fixed word with a trailing blank, untrimmed: the prefix takes it")
            << "TeacherModifyPwSuccess " << false << rule << 5 << QStringList{"TeacherModifyPwSuccess "}
            << QString();
        QTest::newRow("later prefix") << "TeacherModifyPwError" << false << rule << 5
                                      << QStringList{"TeacherModifyPwError"} << QString();

        // Only the text after the padded word comes back as the body; fields still hold the whole
        // reply as one field.
        const QString grades = headed("GetGradeListSuccess", QStringLiteral("<grade>高一</grade>"));
        QTest::newRow("headed") << grades << false << rule << 1 << QStringList{grades}
                                << QStringLiteral("<grade>高一</grade>");
        const QString bare = headed("GetGradeListSuccess", QString());
        // A padded word with an empty body is not a header, so a headed match needs a non-empty
        // body.
        QTest::newRow("headed word without a body is no header")
            << bare << false << none << -1 << QStringList{bare} << QString();
        QTest::newRow("headed word unpadded is no header")
            << "GetGradeListSuccess<grade>x</grade>" << false << none << -1
            << QStringList{"GetGradeListSuccess<grade>x</grade>"} << QString();
        const QString otherHead = headed("GetGradeListFailure", "x");
        QTest::newRow("other headed word")
            << otherHead << false << none << -1 << QStringList{otherHead} << QString();

        // Splitting on '&' keeps the empty field after the trailing '&'. Only the first field is
        // compared with the word, here without case.
        QTest::newRow("first field in any case")
            << "GETNEWXMSUCCESS&<grade>a</grade>&<max_id>3</max_id>&" << false << rule << 2
            << QStringList{"GETNEWXMSUCCESS", "<grade>a</grade>", "<max_id>3</max_id>", ""} << QString();
        QTest::newRow("first field alone")
            << "getNewXmSuccess" << false << rule << 2 << QStringList{"getNewXmSuccess"} << QString();
        // The first field must equal the word, not merely begin with it.
        QTest::newRow("first field longer than the word")
            << "getNewXmSuccessful&x" << false << none << -1 << QStringList{"getNewXmSuccessful", "x"}
            << QString();
        QTest::newRow("blanks before the word, untrimmed")
            << "  getNewXmSuccess&x " << false << none << -1 << QStringList{"  getNewXmSuccess", "x "}
            << QString();
        // With trimming, the blanks are gone from the fields as well, so the first field now
        // equals the word.
        QTest::newRow("blanks before the word, trimmed") << "  getNewXmSuccess&x " << true << rule << 2
                                                         << QStringList{"getNewXmSuccess", "x"} << QString();

        // The prefix is compared against the whole text, across the '&', yet the fields are still
        // split on '&'.
        QTest::newRow("prefix") << "YuMingSvrCfg&success<op>1;yes</op>" << false << rule << 3
                                << QStringList{"YuMingSvrCfg", "success<op>1;yes</op>"} << QString();
        QTest::newRow("prefix compared exactly") << "yumingsvrcfg&success" << false << none << -1
                                                 << QStringList{"yumingsvrcfg", "success"} << QString();

        // An empty reply yields no fields at all, not one empty field.
        QTest::newRow("empty reply") << "" << false << none << -1 << QStringList{} << QString();
        QTest::newRow("list without a word")
            << "<ym>1;a.cn;一中;2026</ym><ym>2;b.cn;二中;2026</ym>" << false << none << -1
            << QStringList{"<ym>1;a.cn;一中;2026</ym><ym>2;b.cn;二中;2026</ym>"} << QString();
    }

    void matching()
    {
        QFETCH(QString, reply);
        QFETCH(bool, trimmed);
        QFETCH(int, source);
        QFETCH(int, index);
        QFETCH(QStringList, fields);
        QFETCH(QString, body);
        const ReplyMatch match = matchReply(windowTable(trimmed), reply);
        QCOMPARE(int(match.source), source);
        QCOMPARE(match.index, index);
        // Exchange rows carry no fields to compare, so the check is skipped for them.
        if (match.source != Source::Exchange)
            QCOMPARE(match.fields, fields);
        QCOMPARE(match.body, body);
    }

    // The router runs the chosen handler once, the exchange for its words,
    // and the fallback for the rest.
    void routing()
    {
        ServerConnection connection;
        ScriptedDialogs dialogs;
        QDialog window;
        // The exchange is built with its three words and a payload function that returns no bytes.
        // It reports through the scripted dialogs rather than real message boxes.
        SaveExchange exchange(connection, dialogs, &window,
            {"saving_grade", "setting&saving_grade", "saving_gradeSuccess"}, [] { return QByteArray(); });
        exchange.successMessage = QStringLiteral("保存成功!");
        QStringList calls;
        ReplyRouter router;
        router.addExchange(exchange);
        // This exact rule uses the exchange's own success word. Since exchanges come first,
        // "shadowed" must never appear in calls.
        router.exact("saving_gradeSuccess", [&](const ReplyMatch &) { calls << "shadowed"; });
        router.headed("GetGradeListSuccess", [&](const ReplyMatch &reply) { calls << "list:" + reply.body; });
        router.firstField("InOneTeacher", Qt::CaseInsensitive,
            [&](const ReplyMatch &reply) { calls << "one:" + reply.fields.value(1); });
        // The fallback sees the raw text. route still returns false after running it, as the
        // "nothing" reply shows.
        router.otherwise([&](const ReplyMatch &reply) { calls << "other:" + reply.text; });

        QVERIFY(router.route(headed("GetGradeListSuccess", "<grade>a</grade>")));
        QVERIFY(router.route("inoneteacher&failure"));
        // The success word with CR/LF reaches the exchange, which shows successMessage through the
        // scripted dialogs.
        QVERIFY(router.route("saving_gradeSuccess\r\n"));
        QVERIFY(!router.route("nothing"));
        QCOMPARE(calls, (QStringList{"list:<grade>a</grade>", "one:failure", "other:nothing"}));
        QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("保存成功!")});
        QVERIFY(router.route("saving_grade&failure"));
        // The failure text is not set by this test, so it comes from the exchange itself.
        QCOMPARE(dialogs.lastText(), QStringLiteral("保存失败!"));
    }
};

QTEST_MAIN(TestReplyTable)
#include "test_replytable.moc"
