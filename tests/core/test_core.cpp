// Wire text helpers: field splitting, GBK, request building, headed replies.
#include "core/gbk.h"
#include "core/request.h"
#include "core/splitfields.h"
#include "core/taggedtext.h"

#include <QRegularExpression>
#include <QtTest>

class TestCore : public QObject
{
    Q_OBJECT

private slots:
    void splitFields_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("fields");
        // Empty text yields no fields, while a lone "&" yields two empty ones.
        QTest::newRow("empty") << QString() << QStringList();
        QTest::newRow("one") << "abc" << QStringList{"abc"};
        QTest::newRow("two") << "a&b" << QStringList{"a", "b"};
        // A trailing delimiter adds a final empty field.
        QTest::newRow("trailing") << "a&b&" << QStringList{"a", "b", ""};
        QTest::newRow("leading") << "&a" << QStringList{"", "a"};
        QTest::newRow("only delimiter") << "&" << QStringList{"", ""};
        QTest::newRow("chinese") << QStringLiteral("登录&成功") << QStringList{QStringLiteral("登录"), QStringLiteral("成功")};
    }
    void splitFields()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, fields);
        QCOMPARE(SplitFields(text, QLatin1Char('&')), fields);
    }

    // The programs refuse to start when this says no; here the codec is
    // present, and a name that is no codec, or one that is not GBK, is refused.
    void gbkAvailability_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("available");
        QTest::newRow("GBK") << QByteArray("GBK") << true;
        QTest::newRow("no such codec") << QByteArray("no-such-codec") << false;
        QTest::newRow("not GBK") << QByteArray("UTF-8") << false;
        QTest::newRow("empty name") << QByteArray() << false;
    }
    void gbkAvailability()
    {
        QFETCH(QByteArray, name);
        // QTEST compares the result with the row's "available" column.
        QTEST(moheng::gbkCodecAvailable(name.constData()), "available");
        QVERIFY(moheng::gbkAvailable());
        QVERIFY(moheng::gbkMissingMessage().contains(QStringLiteral("GBK")));
    }

    void gbkRoundTripAndLength()
    {
        const QString name = QStringLiteral("高三语文A");
        const QByteArray bytes = moheng::toGbk(name);
        // Four Chinese characters of two bytes each plus one ASCII letter make 9 bytes.
        QCOMPARE(bytes.size(), 9);
        QCOMPARE(moheng::gbkLength(name), 9);
        QCOMPARE(moheng::fromGbk(bytes), name);
        // 高 is B8 DF in GBK.
        QCOMPARE(bytes.left(2), QByteArray("\xB8\xDF"));
        // A dangling lead byte is not held back silently.
        QVERIFY(!moheng::fromGbk(QByteArray("ab\xB8")).isEmpty());
        QCOMPARE(moheng::fromGbk(QByteArray("ab\xB8")).left(2), QStringLiteral("ab"));
    }

    void requestLine()
    {
        auto line = moheng::buildRequestLine({"teacherlogin", QStringLiteral("张三"), "pw"});
        QVERIFY(line.ok());
        // Fields are joined by "&", encoded as GBK and ended with CR LF.
        QCOMPARE(line.bytes, moheng::toGbk(QStringLiteral("teacherlogin&张三&pw")) + "\r\n");
        // An empty last field keeps its "&".
        QCOMPARE(moheng::buildRequestLine({"setting", "x", ""}).bytes, QByteArray("setting&x&\r\n"));
    }

    void requestLineRefusesFieldShifters_data()
    {
        QTest::addColumn<QString>("field");
        QTest::newRow("ampersand") << "a&b";
        QTest::newRow("cr") << "a\rb";
        QTest::newRow("lf") << "a\nb";
    }
    void requestLineRefusesFieldShifters()
    {
        QFETCH(QString, field);
        auto line = moheng::buildRequestLine({"TeacherModifyPw", "user", field, "new"});
        // A field containing "&", CR or LF would shift the fields the server sees, so the line is
        // refused, badField names that field and no bytes are produced.
        QVERIFY(!line.ok());
        QCOMPARE(line.badField, field);
        QVERIFY(line.bytes.isEmpty());
    }

    void blockRequest()
    {
        auto block = moheng::buildBlockRequest("setting&saving_xm", QByteArray("<1;a>"));
        // The command is padded with spaces to 40 bytes and the data follows: 40 + 5 = 45 bytes.
        QCOMPARE(block.payload.size(), 45);
        QCOMPARE(block.payload.left(40), QByteArray("setting&saving_xm").leftJustified(40, ' '));
        // count is the payload size, 45 (0x2d), as a 4-byte little-endian value.
        QCOMPARE(block.count, QByteArray("\x2d\x00\x00\x00", 4));
        // A command of 40 bytes or more is sent as it is.
        const QString longCommand(45, QLatin1Char('c'));
        auto longBlock = moheng::buildBlockRequest(longCommand, "B");
        // A command of 45 bytes is neither padded nor cut, and the data follows it directly.
        QCOMPARE(longBlock.payload, QByteArray(45, 'c') + "B");
    }

    void headedReply()
    {
        const QString text = QString("getXmList").leftJustified(40, ' ') + QStringLiteral("<xm>体</xm>");
        auto reply = moheng::parseHeadedReply(text);
        // The first 40 characters, trailing spaces dropped, are the word; the rest is the body.
        QCOMPARE(reply.word, QString("getXmList"));
        QCOMPARE(reply.body, QStringLiteral("<xm>体</xm>"));
        // Text shorter than 40 characters is all word, with an empty body.
        QCOMPARE(moheng::parseHeadedReply("short").word, QString("short"));
        QCOMPARE(moheng::parseHeadedReply("short").body, QString());
    }

    // The one builder of headed replies, read back by the client's parser.
    void headedPayloads_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QByteArray>("expected");
        // The 19-character word is padded with 21 spaces to 40 bytes before the GBK body.
        QTest::newRow("word and gbk body") << "GetGradeListSuccess" << QStringLiteral("<grade>高一</grade>")
                                           << QByteArray("GetGradeListSuccess") + QByteArray(21, ' ')
                                                  + moheng::toGbk(QStringLiteral("<grade>高一</grade>"));
        QTest::newRow("empty body") << "GetFenkeListSuccess" << QString()
                                    << QByteArray("GetFenkeListSuccess") + QByteArray(21, ' ');
        // A word of exactly 40 characters gets no padding.
        QTest::newRow("word of 40") << QString(40, 'w') << "b" << QByteArray(40, 'w') + "b";
    }
    void headedPayloads()
    {
        QFETCH(QString, word);
        QFETCH(QString, body);
        QFETCH(QByteArray, expected);
        const QByteArray payload = moheng::headedPayload(word, moheng::toGbk(body));
        QCOMPARE(payload, expected);
        // encodeHeadedReply is the framed form of headedPayload.
        QCOMPARE(moheng::encodeHeadedReply(word, moheng::toGbk(body)), moheng::encodeFrame(expected));
        const moheng::HeadedReply reply = moheng::parseHeadedReply(moheng::fromGbk(payload));
        QCOMPARE(reply.word, word);
        QCOMPARE(reply.body, body);
    }

    void taggedText()
    {
        // taggedValues returns each element's inner text in order.
        QCOMPARE(moheng::taggedValues("<op>1;yes</op><op>2;no</op>", "op"), (QStringList{"1;yes", "2;no"}));
        // An empty element gives an empty value, and text between elements is skipped.
        QCOMPARE(moheng::taggedValues("<ym>1;a</ym>x<ym></ym>", "ym"), (QStringList{"1;a", ""}));
        // itemRun splits a run of <...> items into their inner texts.
        QCOMPARE(moheng::itemRun("<1;a><2;b>"), (QStringList{"1;a", "2;b"}));
    }

    // Tag runs are found by plain searching; the result is that of the
    // non-greedy pattern <tag>(.*?)</tag> over the whole text.
    void taggedTextAsThePattern_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tag");
        QTest::newRow("two records") << "<op>1;yes</op><op>2;no</op>"
                                     << "op";
        // The first close ends a match, so "<a>x" is captured and the later "z" still follows.
        QTest::newRow("nested: the first close ends") << "<a><a>x</a>y</a><a>z</a>"
                                                      << "a";
        // An element with no close contributes nothing.
        QTest::newRow("unclosed last") << "<a>1</a><a>2"
                                       << "a";
        QTest::newRow("close before open") << "</a>x<a>1</a>"
                                           << "a";
        QTest::newRow("lines inside") << "<a>1\n2\r\n</a>"
                                      << "a";
        // The tag's characters are taken literally, so "a.b" does not match "axb".
        QTest::newRow("pattern characters in the tag") << "<a.b>1</a.b><axb>2</axb><x+>3</x+>"
                                                       << "a.b";
        QTest::newRow("other tags around") << "<ab>1</ab><a>2</a><b>3</b>"
                                           << "a";
        QTest::newRow("Chinese") << QStringLiteral("<题>一</题><题>二</题>") << QStringLiteral("题");
        // An empty tag matches "<>" and "</>".
        QTest::newRow("empty tag") << "<>1</><>2</>"
                                   << "";
        QTest::newRow("nothing") << ""
                                 << "a";
    }
    void taggedTextAsThePattern()
    {
        QFETCH(QString, text);
        QFETCH(QString, tag);
        // Escaping the tag and letting "." match line breaks gives the reference result against
        // which the plain search is compared.
        const QRegularExpression pattern(
            QStringLiteral("<%1>(.*?)</%1>").arg(QRegularExpression::escape(tag)),
            QRegularExpression::DotMatchesEverythingOption);
        QStringList expected;
        for (auto it = pattern.globalMatch(text); it.hasNext();)
            expected << it.next().captured(1);
        QCOMPARE(moheng::taggedValues(text, tag), expected);
    }
};

QTEST_APPLESS_MAIN(TestCore)
#include "test_core.moc"
