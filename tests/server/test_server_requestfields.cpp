// The decoders of the request lines of the login, password change, server
// parameters, hosted servers, administrator messages, the account list's
// filters, a subject's streams and the marking workstation: each line is cut on "&" as the connection cuts
// it, and either read into what it asks for or refused with a reason. Score texts are checked against a
// group's maxima.
#include "core/splitfields.h"
#include "server/protocol/accountfields.h"
#include "server/protocol/adminmessage.h"
#include "server/protocol/loginfields.h"
#include "server/protocol/markingrequests.h"
#include "server/protocol/serverfields.h"

#include <QtTest>

using namespace moheng::server;

namespace {

// Cuts a request line into fields on "&" with SplitFields, so a table row is a whole line and a
// wrong field count shows up as a refusal; e.g. "teacherlogin&teacher1&pw" gives three fields, the
// operation word included.
QStringList fieldsOf(const QString &line)
{
    return SplitFields(line, QLatin1Char('&'));
}

// A decoded value as one comparable text ("" when refused); a refusal must
// say why.
template <typename T, typename Show> QString shown(const BodyResult<T> &result, Show show)
{
    // A refusal with an empty error text becomes a fixed text that no table expects, so a decoder
    // that refuses without saying why fails the comparison instead of matching a refused row.
    if (!result) {
        if (result.error.isEmpty())
            return QStringLiteral("refused without a reason");
        // Every refusal with a reason maps to the empty text the tables use for refused rows; the
        // reason's wording is never compared.
        return QString();
    }
    // On success the caller's show turns the decoded struct into one text, so each decoder's
    // result fits a single QString column.
    return show(*result.value);
}

QString rangeText(const std::optional<ScoreRange> &range)
{
    // An absent range shows as "-" and a present one as "low..high"; e.g. bounds 5 and 10 read
    // "5..10".
    return range ? QStringLiteral("%1..%2").arg(range->low).arg(range->high) : QStringLiteral("-");
}

QString groupText(const GroupRef &group)
{
    // Only project, subject and page key are joined, so the question field of a request ("第13题")
    // never appears: "next&XM&数学&第13题&sx13" shows as "XM/数学/sx13".
    return QStringList{group.project, group.subject, group.pageKey}.join('/');
}

} // namespace

// Each data slot names the columns and rows, and its test slot fetches one row, decodes
// fieldsOf(line) and compares the shown text with the expected one.
class TestServerRequestFields : public QObject
{
    Q_OBJECT

private slots:
    void login_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected"); // user|password|host, "" when refused
        // With three fields the host is left empty, which the join shows as a trailing "|".
        QTest::newRow("by address") << "teacherlogin&teacher1&pw"
                                    << "teacher1|pw|";
        // A fourth field is taken whole as the host name.
        QTest::newRow("by name") << "teacherlogin&teacher1&pw&mark.example.org"
                                 << "teacher1|pw|mark.example.org";
        // The password check turns these down at its usual cost.
        QTest::newRow("empty user and password") << "teacherlogin&&"
                                                 << "||";
        // Fewer than three or more than four fields, counting the operation word, are refused.
        QTest::newRow("two fields") << "teacherlogin&teacher1"
                                    << "";
        QTest::newRow("five fields") << "teacherlogin&teacher1&pw&host&x"
                                     << "";
    }
    void login()
    {
        QFETCH(QString, line);
        QFETCH(QString, expected);
        QCOMPARE(shown(decodeLogin(fieldsOf(line)),
                     [](const LoginRequest &r) {
                         return QStringList{r.user, r.password, r.host}.join('|');
                     }),
            expected);
    }

    void passwordChange_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected"); // user|old|new
        QTest::newRow("change") << "TeacherModifyPw&teacher1&old&新密码123"
                                << "teacher1|old|新密码123";
        // The new password's length is bounded: 3 characters pass and 2 are refused, 64 pass and
        // 65 are refused.
        QTest::newRow("new of 3") << "TeacherModifyPw&teacher1&old&abc"
                                  << "teacher1|old|abc";
        QTest::newRow("new of 2") << "TeacherModifyPw&teacher1&old&ab"
                                  << "";
        QTest::newRow("new of 64") << "TeacherModifyPw&u&old&" + QString(64, 'x')
                                   << "u|old|" + QString(64, 'x');
        QTest::newRow("new of 65") << "TeacherModifyPw&u&old&" + QString(65, 'x') << "";
        // A carriage return inside the new password refuses the line; it is not trimmed away.
        QTest::newRow("new holds a line end") << "TeacherModifyPw&u&old&abc\rdef"
                                              << "";
        // An "&" in the new password makes a fifth field, and the line is refused rather than the
        // password being rejoined.
        QTest::newRow("ampersand in the new") << "TeacherModifyPw&u&old&abc&def"
                                              << "";
        // An empty user is refused even when both passwords are present.
        QTest::newRow("no user") << "TeacherModifyPw&&old&abcdef"
                                 << "";
        QTest::newRow("three fields") << "TeacherModifyPw&u&old"
                                      << "";
    }
    void passwordChange()
    {
        QFETCH(QString, line);
        QFETCH(QString, expected);
        QCOMPARE(shown(decodePasswordChange(fieldsOf(line)),
                     [](const PasswordChange &r) {
                         return QStringList{r.user, r.oldPassword, r.newPassword}.join('|');
                     }),
            expected);
    }

    void serverOptions_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("target"); // the read's target, "" when refused
        QTest::addColumn<QString>("save"); // target|option=0/1..., "" when refused
        // Read and save differ only in the operation word; both prefixes end in "&", so an
        // appended target becomes the fourth field.
        const QString read = QStringLiteral("setting&servercfg&YuMingSvrCfg&");
        const QString save = QStringLiteral("setting&servercfg&YuMingSvrCfgSave&");
        QTest::newRow("read test") << read + "test"
                                   << "test"
                                   << "";
        QTest::newRow("read a host name") << read + "mark.example.org"
                                          << "mark.example.org"
                                          << "";
        // A blank target is refused, so spaces alone do not count as a target.
        QTest::newRow("read blank") << read + "  "
                                    << ""
                                    << "";
        QTest::newRow("read without target") << "setting&servercfg&YuMingSvrCfg"
                                             << ""
                                             << "";
        // A target of 254 characters is refused while a host name of normal length reads.
        QTest::newRow("read target of 254") << read + QString(254, 'a') << ""
                                            << "";
        // Options come as <op>number;yes|no</op> records; "no" becomes 0 and "yes" 1, and the
        // expected text lists them by ascending number.
        QTest::newRow("save two") << save + "test&<op>1;no</op><op>7;yes</op>"
                                  << "test"
                                  << "test|1=0|7=1";
        QTest::newRow("save all seven") << save
                + "t&<op>1;yes</op><op>2;yes</op><op>3;yes</op><op>4;yes</op><op>5;yes</op><op>6;yes</op>"
                  "<op>7;yes</op>"
                                        << "t"
                                        << "t|1=1|2=1|3=1|4=1|5=1|6=1|7=1";
        // Option numbers outside 1..7 (8 and 0 here) refuse the save, yet the target still decodes
        // from the same save line.
        QTest::newRow("save option 8") << save + "test&<op>8;yes</op>"
                                       << "test"
                                       << "";
        QTest::newRow("save option 0") << save + "test&<op>0;yes</op>"
                                       << "test"
                                       << "";
        // Only "yes" and "no" are accepted as values; "on" refuses the save.
        QTest::newRow("save a value other than yes or no") << save + "test&<op>1;on</op>"
                                                           << "test"
                                                           << "";
        // A save with an empty record field is refused, though its target reads.
        QTest::newRow("save no records") << save + "test&"
                                         << "test"
                                         << "";
        // A sixth field refuses the save but not the target.
        QTest::newRow("save extra field") << save + "test&<op>1;no</op>&x"
                                          << "test"
                                          << "";
        // A blank target refuses both the read and the save.
        QTest::newRow("save blank target") << save + " &<op>1;no</op>"
                                           << ""
                                           << "";
    }
    // Every line goes through both decoders; a read line yields a target but no save, since it
    // carries no option field.
    void serverOptions()
    {
        QFETCH(QString, line);
        QFETCH(QString, target);
        QFETCH(QString, save);
        QCOMPARE(
            shown(decodeServerOptionsTarget(fieldsOf(line)), [](const QString &t) { return t; }), target);
        QCOMPARE(shown(decodeServerOptionsSave(fieldsOf(line)),
                     [](const ServerOptionsSave &s) {
                         QStringList parts{s.target};
                         for (auto it = s.values.cbegin(); it != s.values.cend(); ++it)
                             parts << QStringLiteral("%1=%2").arg(it.key()).arg(int(it.value()));
                         return parts.join('|');
                     }),
            save);
    }

    void hostedServer_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected"); // domain|school
        // The domain and school are the fourth and fifth fields; exactly five are needed.
        const QString add = QStringLiteral("setting&yuming&NewYuMing&");
        QTest::newRow("plain") << add + "mark.example.org&第一中学"
                               << "mark.example.org|第一中学";
        // Spaces around each value are trimmed before it is checked.
        QTest::newRow("trimmed") << add + " mark.example.org & 第一中学 "
                                 << "mark.example.org|第一中学";
        // A blank inside the domain is refused, since trimming only removes outer spaces.
        QTest::newRow("blank inside the domain") << add + "mark example.org&第一中学"
                                                 << "";
        // ";" is refused in either value, and "<" in the school.
        QTest::newRow("semicolon in the domain") << add + "a;b&第一中学"
                                                 << "";
        QTest::newRow("tag bracket in the school") << add + "a.org&<b>"
                                                   << "";
        QTest::newRow("semicolon in the school") << add + "a.org&一;二"
                                                 << "";
        // A school that trims to nothing is refused.
        QTest::newRow("empty school") << add + "a.org& "
                                      << "";
        // The school limit is 100 characters, counted as characters rather than bytes: 100 of "校"
        // pass, 101 are refused.
        QTest::newRow("school of 100")
            << add + "a.org&" + QString(100, u'校') << "a.org|" + QString(100, u'校');
        QTest::newRow("school of 101") << add + "a.org&" + QString(101, u'校') << "";
        // A domain of 254 characters is refused.
        QTest::newRow("domain of 254") << add + QString(254, 'a') + "&x"
                                       << "";
        QTest::newRow("four fields") << add + "a.org"
                                     << "";
        QTest::newRow("six fields") << add + "a.org&x&y"
                                    << "";
    }
    void hostedServer()
    {
        QFETCH(QString, line);
        QFETCH(QString, expected);
        QCOMPARE(shown(decodeNewHostedServer(fieldsOf(line)),
                     [](const NewHostedServer &s) { return s.domain + '|' + s.school; }),
            expected);
    }

    void adminMessage_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected"); // recipient|text
        // The head fills fields 2 to 5 with project, subject and question; recipient and text
        // follow, and only these two are shown.
        const QString head = QStringLiteral("setting&sendMsg&2026期末考试&数学&第13题&");
        QTest::newRow("message") << head + "teacher1&请加快速度"
                                 << "teacher1|请加快速度";
        // The text is trimmed, a trailing "\r" included.
        QTest::newRow("trimmed") << head + "teacher1&  hi \r"
                                 << "teacher1|hi";
        // Fields after the recipient are joined back with "&", so an "&" inside the message
        // survives instead of adding a refused field.
        QTest::newRow("ampersand kept") << head + "teacher1&a&b"
                                        << "teacher1|a&b";
        // The text may hold 70 characters; 71 are refused.
        QTest::newRow("70 characters") << head + "t&" + QString(70, u'字') << "t|" + QString(70, u'字');
        QTest::newRow("71 characters") << head + "t&" + QString(71, u'字') << "";
        // Text that trims to nothing is refused, as is an empty recipient or a missing text field.
        QTest::newRow("blank text") << head + "teacher1&   "
                                    << "";
        QTest::newRow("no recipient") << head + "&hello"
                                      << "";
        QTest::newRow("no text field") << head + "teacher1"
                                       << "";
    }
    void adminMessage()
    {
        QFETCH(QString, line);
        QFETCH(QString, expected);
        QCOMPARE(shown(decodeAdminMessage(fieldsOf(line)),
                     [](const AdminMessageRequest &m) { return m.recipient + '|' + m.text; }),
            expected);
    }

    // The one free value of the account list's search and workbook, and of a
    // subject's stream list.
    void filters_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected"); // "" when refused, "(all)" for the whole list
        // The search text is trimmed: " 张 " becomes "张".
        QTest::newRow("search") << "setting&GetTeacherListSearch& 张 "
                                << "张";
        // A blank or missing search gives the empty value, meaning the whole list, not a refusal.
        QTest::newRow("blank search") << "setting&GetTeacherListSearch&  "
                                      << "(all)";
        QTest::newRow("search without its field") << "setting&GetTeacherListSearch"
                                                  << "(all)";
        // The search may hold 100 characters; 101 are refused.
        QTest::newRow("search of 100")
            << "setting&GetTeacherListSearch&" + QString(100, 'a') << QString(100, 'a');
        QTest::newRow("search of 101") << "setting&GetTeacherListSearch&" + QString(101, 'a') << "";
        QTest::newRow("workbook of a grade") << "setting&downTeacherXls&高一"
                                             << "高一";
        // The stream subject is kept as sent, trailing space included, while an empty or missing
        // subject is refused.
        QTest::newRow("streams of a subject") << "setting&GetkemuFenkeList&语文 "
                                              << "语文 ";
        QTest::newRow("streams of no subject") << "setting&GetkemuFenkeList&"
                                               << "";
        QTest::newRow("streams without the field") << "setting&GetkemuFenkeList"
                                                   << "";
        QTest::newRow("streams of a subject of 101")
            << "setting&GetkemuFenkeList&" + QString(101, u'语') << "";
    }
    void filters()
    {
        QFETCH(QString, line);
        QFETCH(QString, expected);
        const QStringList fields = fieldsOf(line);
        // An accepted empty value is shown as "(all)" so it cannot be mistaken for the "" of a
        // refusal.
        const auto show
            = [](const QString &value) { return value.isEmpty() ? QStringLiteral("(all)") : value; };
        // The operation word picks the decoder: GetkemuFenkeList goes to the stream decoder, the
        // search and workbook lines go to the account filter.
        const QString actual = fields.value(1) == "GetkemuFenkeList"
            ? shown(decodeSubjectStreamsRequest(fields), show)
            : shown(decodeAccountFilter(fields), show);
        QCOMPARE(actual, expected);
    }

    // Every workstation request through its decoder, as one text per shape.
    void markingRequests_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected");
        // Every workstation line starts with this operation group; the page key comes last in each
        // accepted shape.
        const QString y = QStringLiteral("yuejuan&");
        // "next" needs project, subject, question and page key: six fields in all.
        QTest::newRow("next") << y + "next&XM&数学&第13题&sx13"
                              << "XM/数学/sx13";
        QTest::newRow("next, five fields") << y + "next&XM&数学&sx13"
                                           << "";
        // "score" carries project, subject, score and page key, with annotations as an optional
        // seventh field; it is shown as "group score [annotations] range".
        QTest::newRow("score") << y + "score&XM&数学&7&sx13"
                               << "XM/数学/sx13 7 [] -";
        QTest::newRow("score with annotations") << y + "score&XM&数学&7&sx13&<txt>"
                                                << "XM/数学/sx13 7 [<txt>] -";
        QTest::newRow("score, eight fields") << y + "score&XM&数学&7&sx13&a&b"
                                             << "";
        // A review move without bounds takes five fields and shows no range.
        QTest::newRow("back_first") << y + "back_first&XM&数学&第13题&sx13"
                                    << "XM/数学/sx13 -";
        // With bounds, low and high sit between the question and the page key; equal bounds are
        // accepted.
        QTest::newRow("back_next in a range") << y + "back_next&XM&数学&第13题&5&10&sx13"
                                              << "XM/数学/sx13 5..10";
        QTest::newRow("range of one score") << y + "back_pre&XM&数学&G&5&5&sx13"
                                            << "XM/数学/sx13 5..5";
        // Low above high is refused, as are bounds that are not numbers, infinity or nan.
        QTest::newRow("range the wrong way round") << y + "back_last&XM&数学&G&10&5&sx13"
                                                   << "";
        QTest::newRow("range not a number") << y + "back_last&XM&数学&G&a&5&sx13"
                                            << "";
        QTest::newRow("range to infinity") << y + "back_last&XM&数学&G&0&inf&sx13"
                                           << "";
        QTest::newRow("range of nan") << y + "back_last&XM&数学&G&nan&nan&sx13"
                                      << "";
        // One bound alone gives six fields and is refused.
        QTest::newRow("review, seven fields") << y + "back_first&XM&数学&G&5&sx13"
                                              << "";
        // The score text of "back_score" is passed on as sent; sub-scores are neither split nor
        // totalled here.
        QTest::newRow("back_score sub-scores") << y + "back_score&XM&数学&<1><2>&sx13"
                                               << "XM/数学/sx13 <1><2> [] -";
        QTest::newRow("back_score annotated") << y + "back_score&XM&数学&4&sx13&<n>"
                                              << "XM/数学/sx13 4 [<n>] -";
        // With seven fields the sixth is annotations; with eight, fields 5 and 6 are the bounds,
        // so the count decides what a field means.
        QTest::newRow("back_score in a range") << y + "back_score&XM&数学&6&5&10&sx13"
                                               << "XM/数学/sx13 6 [] 5..10";
        // A backward range refuses the whole score.
        QTest::newRow("back_score, bad range") << y + "back_score&XM&数学&6&10&5&sx13"
                                               << "";
        QTest::newRow("back_score, five fields") << y + "back_score&XM&数学&6"
                                                 << "";
        QTest::newRow("back_score, nine fields") << y + "back_score&XM&数学&6&5&10&sx13&x"
                                                 << "";
        // "except_sj" takes project and subject only, exactly four fields.
        QTest::newRow("except_sj") << y + "except_sj&XM&数学"
                                   << "XM/数学";
        QTest::newRow("except_sj, five fields") << y + "except_sj&XM&数学&x"
                                                << "";
        // The level keeps its text as sent next to the number parsed from it; 0 is accepted, while
        // a negative, a non-number or infinity is refused.
        QTest::newRow("CreateGoodSj") << "setting&CreateGoodSj&XM&数学&8.5"
                                      << "XM/数学 8.5=8.5";
        QTest::newRow("CreateGoodSj at 0") << "setting&CreateGoodSj&XM&数学&0"
                                           << "XM/数学 0=0";
        QTest::newRow("CreateGoodSj negative") << "setting&CreateGoodSj&XM&数学&-1"
                                               << "";
        QTest::newRow("CreateGoodSj not a number") << "setting&CreateGoodSj&XM&数学&x"
                                                   << "";
        QTest::newRow("CreateGoodSj infinite") << "setting&CreateGoodSj&XM&数学&inf"
                                               << "";
        QTest::newRow("CreateGoodSj, four fields") << "setting&CreateGoodSj&XM&数学"
                                                   << "";
    }
    void markingRequests()
    {
        QFETCH(QString, line);
        QFETCH(QString, expected);
        const QStringList fields = fieldsOf(line);
        const QString operation = fields.value(1);
        // "score" and "back_score" both decode to ScoreRequest, so one show serves both.
        const auto score = [](const ScoreRequest &r) {
            return QStringLiteral("%1 %2 [%3] %4")
                .arg(groupText(r.group), r.score, r.annotations, rangeText(r.range));
        };
        QString actual;
        // "back_score" must be tested before the "back_" prefix; otherwise it would reach the move
        // decoder and be refused for its shape.
        if (operation == "next")
            actual = shown(decodeNextPaper(fields), groupText);
        else if (operation == "score")
            actual = shown(decodeScore(fields), score);
        else if (operation == "back_score")
            actual = shown(decodeReviewScore(fields), score);
        else if (operation.startsWith("back_"))
            actual = shown(decodeReviewMove(fields),
                [](const ReviewRequest &r) { return groupText(r.group) + ' ' + rangeText(r.range); });
        else if (operation == "except_sj")
            actual = shown(decodeSubjectRequest(fields),
                [](const SubjectRef &s) { return s.project + '/' + s.subject; });
        else
            actual = shown(decodeGoodPaperLevel(fields), [](const GoodPaperLevel &l) {
                // Every other operation in the table is CreateGoodSj, whose level number is
                // printed through arg(double), so 8.5 reads "8.5" and 0 reads "0".
                return QStringLiteral("%1/%2 %3=%4")
                    .arg(l.subject.project, l.subject.subject, l.levelText)
                    .arg(l.lowest);
            });
        QCOMPARE(actual, expected);
    }

    void scoreTotal_data()
    {
        QTest::addColumn<QString>("subQuestions");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("total"); // -1: refused
        // Three sub-questions with maxima 4, 4 and 2.5, each written as <name:maximum>.
        const QString three = QStringLiteral("<19.1:4><19.2:4><19.3:2.5>");
        // With no sub-questions the whole score is checked against the maximum "10" passed to
        // scoreTotal.
        QTest::newRow("whole") << ""
                               << "7" << 7.0;
        QTest::newRow("whole, half") << ""
                                     << "2.5" << 2.5;
        QTest::newRow("whole, full marks") << ""
                                           << "10" << 10.0;
        QTest::newRow("whole, above the maximum") << ""
                                                  << "10.5" << -1.0;
        QTest::newRow("whole, negative") << ""
                                         << "-1" << -1.0;
        // Four decimal places are refused even though the value lies in range.
        QTest::newRow("whole, four decimals") << ""
                                              << "1.2345" << -1.0;
        QTest::newRow("whole, blank") << ""
                                      << "" << -1.0;
        // Sub-score brackets are refused where no sub-questions exist.
        QTest::newRow("whole, sub-scores") << ""
                                           << "<1><2>" << -1.0;
        // One <value> per sub-question, each within its maximum, gives their sum: 3 + 0 + 2.5 =
        // 5.5.
        QTest::newRow("sub-scores") << three << "<3><0><2.5>" << 5.5;
        // 3 is above the third maximum of 2.5, so the whole text is refused.
        QTest::newRow("sub-score above its maximum") << three << "<3><0><3>" << -1.0;
        QTest::newRow("one sub-score short") << three << "<3><0>" << -1.0;
        QTest::newRow("one sub-score too many") << three << "<3><0><1><1>" << -1.0;
        QTest::newRow("empty sub-score") << three << "<3><><1>" << -1.0;
        // A whole score where sub-scores are due is refused, as is any text after the last
        // bracket.
        QTest::newRow("whole score where sub-scores are due") << three << "5" << -1.0;
        QTest::newRow("text after the sub-scores") << three << "<3><0><1>x" << -1.0;
    }
    void scoreTotal()
    {
        QFETCH(QString, subQuestions);
        QFETCH(QString, text);
        QFETCH(double, total);
        const std::optional<double> actual
            = moheng::server::scoreTotal(subQuestions, QStringLiteral("10"), text);
        // value_or(-1) turns a refusal into -1; accepted totals are never negative, so the two
        // cannot collide.
        QCOMPARE(actual.value_or(-1), total);
    }
};

QTEST_GUILESS_MAIN(TestServerRequestFields)
#include "test_server_requestfields.moc"
