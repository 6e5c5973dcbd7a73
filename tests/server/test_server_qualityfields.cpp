// The quality-sampling requests' fields as the windows send them, and what
// each refuses: conditions, new scores against a group's maximum and step,
// the two forms of a score change, ids.
#include "server/protocol/qualityrequests.h"

#include <QtTest>

using namespace moheng::server;

class TestServerQualityFields : public QObject
{
    Q_OBJECT

private slots:
    // Each row pairs a condition text with how it should read back, one sign and a space then the
    // number; the accepted rows each use one sign of =, > or < before a non-negative number, while
    // a bare number, a lone sign, a minus, a doubled sign, four decimals, seven digits or empty
    // text are all refused.
    void conditions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("read"); // "op value", empty when refused
        QTest::newRow("above") << ">8"
                               << "> 8";
        QTest::newRow("equal zero") << "=0"
                                    << "= 0";
        QTest::newRow("below decimal") << "<2.5"
                                       << "< 2.5";
        QTest::newRow("no operator") << "8"
                                     << "";
        QTest::newRow("operator only") << ">"
                                       << "";
        QTest::newRow("negative") << ">-1"
                                  << "";
        QTest::newRow("two operators") << ">=3"
                                       << "";
        QTest::newRow("too many decimals") << "=1.2345"
                                           << "";
        QTest::newRow("seven digits") << "=1234567"
                                      << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    // Maps the parsed condition back to text so one column can hold both the accepted form and the
    // refusal; a refused text leaves got empty and only then matches an empty read.
    void conditions()
    {
        QFETCH(QString, text);
        QFETCH(QString, read);
        const auto condition = parseScoreCondition(text);
        QString got;
        if (condition) {
            // Any compare other than Equal or Above prints "<", which is how the "<2.5" row reads
            // back as "< 2.5".
            const char *op = condition->compare == ScoreCondition::Compare::Equal ? "="
                : condition->compare == ScoreCondition::Compare::Above            ? ">"
                                                                                  : "<";
            got = QStringLiteral("%1 %2").arg(QLatin1String(op)).arg(condition->value);
        }
        QCOMPARE(got, read);
    }

    // Each row gives a new score, the group's maximum and its step: the maximum itself passes and
    // 10.5 over 10 fails; on a step of 0.5, 7.5 passes and 7.3 fails; on a step of 2, 6 passes and
    // 5 fails; a step of "0" or an empty step lets 3.3 or 7 through; an empty maximum refuses even
    // 1.
    void sampledScores_data()
    {
        QTest::addColumn<QString>("score");
        QTest::addColumn<QString>("maximum");
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("within, no step") << "7"
                                         << "10"
                                         << "0" << true;
        QTest::newRow("the maximum") << "10"
                                     << "10"
                                     << "0" << true;
        QTest::newRow("above the maximum") << "10.5"
                                           << "10"
                                           << "0" << false;
        QTest::newRow("half step") << "7.5"
                                   << "10"
                                   << "0.5" << true;
        QTest::newRow("off the step") << "7.3"
                                      << "10"
                                      << "0.5" << false;
        QTest::newRow("step of 2") << "6"
                                   << "10"
                                   << "2" << true;
        QTest::newRow("odd on a step of 2") << "5"
                                            << "10"
                                            << "2" << false;
        QTest::newRow("empty step") << "3.3"
                                    << "10"
                                    << "" << true;
        QTest::newRow("not a number") << "7a"
                                      << "10"
                                      << "0" << false;
        QTest::newRow("negative") << "-1"
                                  << "10"
                                  << "0" << false;
        QTest::newRow("maximum unreadable") << "1"
                                            << ""
                                            << "0" << false;
    }
    void sampledScores()
    {
        QFETCH(QString, score);
        QFETCH(QString, maximum);
        QFETCH(QString, step);
        QFETCH(bool, accepted);
        // Only whether a value comes back is compared, not the value itself.
        QCOMPARE(checkSampledScore(score, maximum, step).has_value(), accepted);
    }

    // The two forms of a score change: a marker's account with an optional new score, trimmed so "
    // 7.5 " reads as 7.5, or "抽检" with the same mark id twice and an optional new score; read
    // joins marker, id and score with bars, leaving a part empty when absent.
    void scoreChanges_data()
    {
        QTest::addColumn<QStringList>("values"); // after setting&resetSjFlag
        QTest::addColumn<QString>("read"); // "marker|id|score", empty when refused
        QTest::newRow("re-mark the shown paper") << QStringList{"P", "S", "K", "t1"} << "t1||";
        QTest::newRow("new score for the shown paper")
            << QStringList{"P", "S", "K", "t1", " 7.5 "} << "t1||7.5";
        QTest::newRow("re-mark a named paper") << QStringList{"P", "S", "K", "抽检", "12", "12"} << "|12|";
        QTest::newRow("new score for a named paper")
            << QStringList{"P", "S", "K", "抽检", "12", "12", "3"} << "|12|3";
        QTest::newRow("ids differ") << QStringList{"P", "S", "K", "抽检", "12", "13"} << "";
        QTest::newRow("id not a number") << QStringList{"P", "S", "K", "抽检", "x", "x"} << "";
        QTest::newRow("score not a number") << QStringList{"P", "S", "K", "t1", "abc"} << "";
        QTest::newRow("no group key") << QStringList{"P", "S", "", "t1"} << "";
        QTest::newRow("a field too many") << QStringList{"P", "S", "K", "t1", "1", "2"} << "";
    }
    void scoreChanges()
    {
        QFETCH(QStringList, values);
        QFETCH(QString, read);
        // The rows hold only the fields after the command, so the first two fields are put back
        // before decoding.
        const auto decoded = decodeScoreReset(QStringList{"setting", "resetSjFlag"} + values);
        QString got;
        // A refusal leaves got empty and must carry a non-empty error text, so no row can be
        // refused without a reason.
        if (decoded)
            got = decoded.value->marker + '|'
                + (decoded.value->markId ? QString::number(*decoded.value->markId) : QString()) + '|'
                + decoded.value->newScore.value_or(QString());
        else
            QVERIFY(!decoded.error.isEmpty());
        QCOMPARE(got, read);
    }

    // Sampling requests: a marker's account with an optional condition in the sixth value, or "抽检"
    // followed by the literal "cpfilter" and a mark id; read ends in 1 only when a condition was
    // decoded, and the named form leaves the marker empty.
    void samples_data()
    {
        QTest::addColumn<QStringList>("values"); // after setting&back_rand
        QTest::addColumn<QString>("read"); // "key|marker|id|condition?"
        QTest::newRow("marker") << QStringList{"P", "S", "N", "K", "t1"} << "K|t1||0";
        QTest::newRow("marker with condition") << QStringList{"P", "S", "N", "K", "t1", ">8"} << "K|t1||1";
        QTest::newRow("named mark") << QStringList{"P", "S", "N", "K", "抽检", "cpfilter", "5"} << "K||5|0";
        QTest::newRow("bad condition") << QStringList{"P", "S", "N", "K", "t1", "8"} << "";
        QTest::newRow("named without cpfilter") << QStringList{"P", "S", "N", "K", "抽检", "x", "5"} << "";
        QTest::newRow("too few") << QStringList{"P", "S", "N", "K"} << "";
    }
    void samples()
    {
        QFETCH(QStringList, values);
        QFETCH(QString, read);
        // The same prefixing as for score changes; here a refusal is checked only by the empty
        // result, not by its error text.
        const auto decoded = decodeSampleRequest(QStringList{"setting", "back_rand"} + values);
        QString got;
        if (decoded)
            got = decoded.value->group.pageKey + '|' + decoded.value->marker + '|'
                + (decoded.value->markId ? QString::number(*decoded.value->markId) : QString()) + '|'
                + QString::number(int(decoded.value->condition.has_value()));
        QCOMPARE(got, read);
    }

    // Single checks of the remaining decoders: the online list accepts "all" and refuses "some"; a
    // kick takes exactly one account that is not blank; a group number of 0 is refused while 4 is
    // read as 4; the score list needs a group key but accepts an empty last field; a score that is
    // not a number is refused; a range reset needs a condition with a sign, as parseScoreCondition
    // reads it.
    void otherRequests()
    {
        QVERIFY(decodeOnlineStatus({"setting", "getOnlineStatus", "all"}));
        QVERIFY(!decodeOnlineStatus({"setting", "getOnlineStatus", "some"}));
        QCOMPARE(*decodeKick({"KickTeacherOffline", "t1"}).value, QString("t1"));
        QVERIFY(!decodeKick({"KickTeacherOffline", " "}));
        QVERIFY(!decodeKick({"KickTeacherOffline", "t1", "x"}));
        QCOMPARE(
            decodeClearMarker({"setting", "emptySingleTizu", "P", "S", "K", "t1", "4"}).value->groupNumber,
            4);
        // Zero is refused here, so a clearing request cannot name group number 0.
        QVERIFY(!decodeClearMarker({"setting", "emptySingleTizu", "P", "S", "K", "t1", "0"}));
        QVERIFY(decodeScoreValues({"setting", "getTizuScoreList", "P", "S", "K", ""}));
        QVERIFY(!decodeScoreValues({"setting", "getTizuScoreList", "P", "S", ""}));
        QVERIFY(!decodeMarksWithScore({"setting", "getYjScoreIdList", "P", "S", "K", "x"}));
        QVERIFY(decodeRangeReset({"setting", "resetRangeSjFlag", "P", "S", "K", "t1", "<3"}));
        // "3" without a sign is refused, matching the "no operator" condition row above.
        QVERIFY(!decodeRangeReset({"setting", "resetRangeSjFlag", "P", "S", "K", "t1", "3"}));
    }
};

QTEST_GUILESS_MAIN(TestServerQualityFields)
#include "test_server_qualityfields.moc"
