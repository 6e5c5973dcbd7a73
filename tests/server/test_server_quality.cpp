// Quality control against the reference server over TCP, while markers mark
// the demo project: the online list with its states and forcing a marker off
// (his paper goes to another marker); messages that reach a marking
// workstation at once and one in review only when it asks for a paper again;
// sampling with a condition; score changes checked against the group's
// maximum, seen by the next reader and the marker's review; papers sent back
// (one, a range, a double-marked one) and marked again; a paper's history;
// clearing a marker's data. The progress figures stay equal to the stored
// marks throughout.
#include "core/gbk.h"
#include "core/markingframes.h"
#include "support/referenceserver.h"
#include "support/sqlitequery.h"
#include "support/wireclient.h"

#include <QRegularExpression>
#include <QtTest>

using namespace moheng::marking;

namespace {

const QString Password = QStringLiteral("907718");
const QString Project = QStringLiteral("2026期末考试");
const QString Subject = QStringLiteral("数学");
const QString Name13 = QStringLiteral("第13题");

QStringList next(const QString &key = "sx13")
{
    return {"yuejuan", "next", Project, Subject, key == "sx13" ? Name13 : QStringLiteral("第14题"), key};
}
QStringList score(const QString &value, const QString &key = "sx13")
{
    return {"yuejuan", "score", Project, Subject, value, key, ""};
}
QStringList reviewFirst()
{
    return {"yuejuan", "back_first", Project, Subject, Name13, "sx13"};
}
QStringList setting(const QString &operation, const QStringList &values)
{
    return QStringList{"setting", operation, Project, Subject} + values;
}

// The score in a sampling paper frame's header; "is_end" when no paper came.
QString sampledScore(const QByteArray &frame)
{
    if (frame.size() <= 100)
        return QString::fromLatin1(frame.left(6)).trimmed();
    static const QRegularExpression tag(QStringLiteral("<score>([^<]*)</score>"));
    const auto match = tag.match(QString::fromLatin1(frame.left(100)));
    return match.hasMatch() ? match.captured(1) : QStringLiteral("<no score>");
}

} // namespace

class TestServerQuality : public QObject
{
    Q_OBJECT

private:
    ReferenceServer m_server;

    std::unique_ptr<WireClient> login(const QString &name)
    {
        return WireClient::loggedIn(m_server.tcpPort(), name, Password);
    }
    QString stored(const QString &sql) { return sqliteQuery(m_server.databasePath(), sql); }
    QByteArray ask(WireClient &client, const QStringList &fields)
    {
        return client.sendLine(fields) ? client.nextFrame() : QByteArray();
    }
    bool mark(WireClient &marker, const QStringList &scores, const QString &key = "sx13")
    {
        for (const QString &value : scores) {
            if (ask(marker, next(key)).size() < 200 || ask(marker, score(value, key)).isNull())
                return false;
        }
        return true;
    }
    QString groupNumber(const QString &key)
    {
        return stored(QStringLiteral("SELECT id FROM mk_groups WHERE page_key = '%1'").arg(key));
    }
    // The progress reply's "MARKED/LEFT" of sx13 and the same from the stored marks and queue.
    void checkFiguresEqualStoredMarks(WireClient &manager)
    {
        const QString reply = manager.ask({"setting", "getYjProgress", Project});
        static const QRegularExpression record(
            QStringLiteral("enname=sx13><sj_count>(\\d+)</sj_count><sj_count>(\\d+)</sj_count>"));
        const auto match = record.match(reply);
        QVERIFY2(match.hasMatch(), qPrintable(reply));
        QCOMPARE(match.captured(1),
            stored("SELECT count(*) FROM mk_marks m JOIN mk_papers p ON p.id = m.paper_id"
                   " JOIN mk_groups g ON g.id = p.group_id WHERE g.page_key = 'sx13'"));
        QCOMPARE(match.captured(2),
            stored("SELECT (SELECT count(*) FROM mk_queue q JOIN mk_groups g ON g.id = q.group_id"
                   " WHERE g.page_key = 'sx13') + (SELECT count(*) FROM mk_holds h JOIN mk_groups g"
                   " ON g.id = h.group_id WHERE g.page_key = 'sx13')"));
        // Each marker's count and average equal his stored marks.
        const QString detail = manager.ask(setting("getYjTizuDetail", {"sx13"}));
        static const QRegularExpression marker(QStringLiteral(
            "<yjer>([^<(]*)[^<]*</yjer><yjcount>(\\d+)</yjcount><avg_score>([^<]*)</avg_score>"));
        for (const auto &m : marker.globalMatch(detail)) {
            QCOMPARE(m.captured(2) + '/' + m.captured(3),
                stored(QStringLiteral(
                    "SELECT count(*) || '/' || printf('%.2f', avg(m.score_value)) FROM mk_marks m"
                    " JOIN mk_papers p ON p.id = m.paper_id JOIN mk_groups g ON g.id = p.group_id"
                    " WHERE g.page_key = 'sx13' AND m.marker = '%1'")
                           .arg(m.captured(1))));
        }
    }

private slots:
    void initTestCase() { QVERIFY2(m_server.start(), qPrintable(m_server.errorText())); }
    void cleanupTestCase() { m_server.kill(); }

    void samplingAndScoreChanges()
    {
        auto manager = login("manager1");
        auto first = login("teacher1");
        QVERIFY(manager && first);
        QVERIFY(mark(*first, {"2", "9", "9"}));
        checkFiguresEqualStoredMarks(*manager);

        // Only marks that meet the condition are drawn.
        for (int i = 0; i < 8; ++i)
            QCOMPARE(sampledScore(ask(*manager, setting("back_rand", {Name13, "sx13", "teacher1", ">8"}))),
                QString("9"));
        QCOMPARE(sampledScore(ask(*manager, setting("back_rand", {Name13, "sx13", "teacher1", "=3"}))),
            QString("is_end"));
        const QString figures = manager->ask(setting("getYjTizuMoreDetail", {"sx13", "teacher1"}));
        QVERIFY2(figures.contains("<persjcount>3</persjcount><peravg>6.67</peravg>"), qPrintable(figures));

        // A change is checked against the group's maximum (10).
        QCOMPARE(sampledScore(ask(*manager, setting("back_rand", {Name13, "sx13", "teacher1", "=2"}))),
            QString("2"));
        const QString markId = stored("SELECT id FROM mk_marks WHERE marker = 'teacher1' AND score = '2'");
        QVERIFY(manager->ask(setting("resetSjFlag", {"sx13", "teacher1", "11"})).startsWith("改分失败"));
        QVERIFY(manager->ask(setting("resetSjFlag", {"sx13", "teacher2", "7"})).startsWith("重评失败"));
        QCOMPARE(
            manager->ask(setting("resetSjFlag", {"sx13", "teacher1", "7.5"})), QStringLiteral("重评成功"));
        QCOMPARE(stored("SELECT score FROM mk_marks WHERE id = " + markId), QString("7.5"));
        checkFiguresEqualStoredMarks(*manager);
        // The marker's review shows the new score.
        QCOMPARE(parseReviewFrame(ask(*first, reviewFirst())).score, QString("7.5"));

        // The group-wide window: the totals given, the marks with one, one sent back.
        QCOMPARE(manager->ask(setting("getTizuScoreList", {"sx13", ""})),
            QStringLiteral("scoreList&<s>7.5</s><s>9</s>"));
        QCOMPARE(manager->ask(setting("getYjScoreIdList", {"sx13", "7.5"})),
            QStringLiteral("getYjScoreIdList&success&<i n=teacher1>%1</i>").arg(markId));
        QCOMPARE(manager->ask(setting("getYjScoreIdList", {"sx13", "3"})), QStringLiteral("no"));
        QCOMPARE(
            sampledScore(ask(*manager, setting("back_rand", {Name13, "sx13", "抽检", "cpfilter", markId}))),
            QString("7.5"));
        const QString paper = stored("SELECT paper_id FROM mk_marks WHERE id = " + markId);
        QCOMPARE(manager->ask(setting("resetSjFlag", {"sx13", "抽检", markId, markId})),
            QStringLiteral("重评成功"));
        QCOMPARE(stored("SELECT count(*) FROM mk_marks WHERE id = " + markId), QString("0"));
        QCOMPARE(stored("SELECT count(*) FROM mk_queue WHERE paper_id = " + paper), QString("1"));
        checkFiguresEqualStoredMarks(*manager);

        // Marked again by whoever asks next; the history lists all of it.
        auto second = login("teacher2");
        QVERIFY(second);
        for (int i = 0; i < 5 && stored("SELECT count(*) FROM mk_marks WHERE paper_id = " + paper) == "0";
             ++i)
            QVERIFY(mark(*second, {"4"}));
        QCOMPARE(stored("SELECT marker || ':' || score FROM mk_marks WHERE paper_id = " + paper),
            QString("teacher2:4"));
        const QString history = manager->ask(setting("getScoreHistory", {"sx13"}));
        QVERIFY2(
            history.contains(QStringLiteral(";manager1;teacher1;1;2;7.5;抽检改分>")), qPrintable(history));
        QVERIFY2(
            history.contains(QStringLiteral(";manager1;teacher1;1;7.5;;抽检重评>")), qPrintable(history));
        QVERIFY2(history.endsWith(QStringLiteral(";teacher2;teacher2;1;;4;>")), qPrintable(history));

        // A range of the marker's papers goes back in one request.
        QCOMPARE(manager->ask(setting("resetRangeSjFlag", {"sx13", "teacher1", ">8"})),
            QStringLiteral("重评筛选成功,共2份试卷"));
        QCOMPARE(stored("SELECT count(*) FROM mk_marks WHERE marker = 'teacher1' AND score_value > 8"),
            QString("0"));
        QCOMPARE(manager->ask(setting("resetRangeSjFlag", {"sx13", "teacher1", "8"})),
            QStringLiteral("重评筛选失败:条件不正确"));
        checkFiguresEqualStoredMarks(*manager);
        // Markers may do none of it.
        QCOMPARE(first->ask(setting("resetRangeSjFlag", {"sx13", "teacher1", ">0"})),
            QStringLiteral("重评筛选失败:无权限"));
    }

    void doubleMarkedPaperStartsAgain()
    {
        auto manager = login("manager1");
        auto first = login("teacher1");
        auto second = login("teacher2");
        QVERIFY(manager && first && second);
        // Second marks come once no first mark is left.
        QVERIFY(mark(*first, {"3", "3", "3"}, "sx14"));
        QVERIFY(mark(*second, {"4"}, "sx14"));
        const QString paper = stored("SELECT paper_id FROM mk_marks WHERE marker = 'teacher2' AND pass = 2");
        QVERIFY(!paper.isEmpty());
        const QString markId = stored("SELECT id FROM mk_marks WHERE pass = 2 AND paper_id = " + paper);
        QCOMPARE(manager->ask({"setting", "resetSjFlag", Project, Subject, "sx14", "抽检", markId, markId}),
            QStringLiteral("重评成功"));
        QCOMPARE(stored("SELECT count(*) FROM mk_marks WHERE paper_id = " + paper), QString("0"));
        // Both passes are given again without a mark twice in one pass.
        QVERIFY(mark(*first, {"5"}, "sx14"));
        // The reply to each score holds the next paper, so teacher2's second
        // mark is the paper sent back.
        QVERIFY(mark(*second, {"6", "6"}, "sx14"));
        QCOMPARE(stored("SELECT count(*) FROM mk_marks WHERE paper_id = " + paper), QString("2"));
    }

    void clearingOneMarker()
    {
        auto manager = login("manager1");
        auto second = login("teacher2");
        QVERIFY(manager && second);
        const QString number = groupNumber("sx13");
        const QString before = stored("SELECT count(*) FROM mk_marks m JOIN mk_papers p ON p.id = m.paper_id"
                                      " WHERE m.marker = 'teacher2' AND p.group_id = "
            + number);
        QVERIFY(before.toInt() > 0);
        // The number must be the group's.
        QVERIFY(manager->ask(setting("emptySingleTizu", {"sx13", "teacher2", groupNumber("sx14")}))
                    .startsWith("emptySingleTizu&failure&"));
        QCOMPARE(manager->ask(setting("emptySingleTizu", {"sx13", "teacher2", number})),
            "emptySingleTizu&success&" + before);
        QCOMPARE(stored("SELECT count(*) FROM mk_marks m JOIN mk_papers p ON p.id = m.paper_id"
                        " WHERE m.marker = 'teacher2' AND p.group_id = "
                     + number),
            QString("0"));
        QCOMPARE(stored("SELECT count(*) FROM mk_score_changes WHERE reason = '清除阅卷数据' AND marker = "
                        "'teacher2'"),
            before);
        QVERIFY(!manager->ask(setting("getYjTizuDetail", {"sx13"})).contains("<yjer>teacher2"));
        // The sx14 figures of the same marker are untouched.
        QVERIFY(manager->ask({"setting", "getYjTizuDetail", Project, Subject, "sx14"})
                    .contains("<yjer>teacher2"));
        checkFiguresEqualStoredMarks(*manager);
    }
    void onlineListAndForcingOff()
    {
        auto manager = login("manager1");
        auto marking = login("teacher1");
        auto reviewing = login("teacher2");
        auto idle = login("teacher3");
        QVERIFY(manager && marking && reviewing && idle);
        QVERIFY(mark(*reviewing, {"5"}));
        QCOMPARE(QString::fromLatin1(ask(*reviewing, reviewFirst()).left(7)), QStringLiteral("<score>"));
        QVERIFY(ask(*marking, next()).size() > 200);

        const QString reply = manager->ask({"setting", "getOnlineStatus", "all"});
        QCOMPARE(reply.left(30), QStringLiteral("getOnlineStatus&success").leftJustified(30));
        static const QRegularExpression record(
            QStringLiteral("<([^;>]*);([^;>]*);(\\d);(\\d+);(\\d+);([^;>]*);"
                           "([^;>]*);([^;>]*);([^;>]*)>"));
        QHash<QString, QString> states;
        for (const auto &match : record.globalMatch(reply.mid(30)))
            states.insert(match.captured(1), match.captured(3) + '/' + match.captured(7));
        // account -> state/project
        QCOMPARE(states.value("teacher1"), "1/" + Project);
        QCOMPARE(states.value("teacher2"), "2/" + Project);
        QCOMPARE(states.value("teacher3"), QString("0/"));
        QVERIFY(states.contains("manager1"));
        QVERIFY(reply.contains(";127.0.0.1;"));

        // Forced off: his connection ends, and the paper he held goes to the
        // next marker who asks, without waiting for his return.
        const QString held = stored(
            "SELECT paper_id FROM mk_holds WHERE marker = 'teacher1' AND group_id = " + groupNumber("sx13"));
        QVERIFY(!held.isEmpty());
        QVERIFY(manager->ask({"KickTeacherOffline", "teacher1"}).startsWith("KickTeacherOffline&success"));
        QVERIFY(marking->waitForClosedByServer());
        QCOMPARE(stored("SELECT count(*) FROM mk_queue WHERE paper_id = " + held), QString("1"));
        const auto heldByTeacher2 = [&] {
            return stored("SELECT paper_id FROM mk_holds WHERE marker = 'teacher2' AND group_id = "
                + groupNumber("sx13"));
        };
        QVERIFY(ask(*reviewing, next()).size() > 200);
        for (int i = 0; i < 5 && heldByTeacher2() != held; ++i)
            QVERIFY(ask(*reviewing, score("5")).size() > 200);
        QCOMPARE(heldByTeacher2(), held);
        QVERIFY(!manager->ask({"setting", "getOnlineStatus", "all"}).contains("<teacher1;"));
        // Nobody forces himself off.
        QCOMPARE(
            manager->ask({"KickTeacherOffline", "manager1"}), QStringLiteral("KickTeacherOffline&failure"));
        QCOMPARE(
            reviewing->ask({"KickTeacherOffline", "teacher3"}), QStringLiteral("KickTeacherOffline&refused"));
        QVERIFY(ask(*reviewing, score("5")).size() > 0);
    }

    void messagesReachMarkersButNotAReviewAsAPaper()
    {
        auto manager = login("manager1");
        auto marking = login("teacher1");
        auto reviewing = login("teacher2");
        QVERIFY(manager && marking && reviewing);
        // Marking (a paper, or "isover" when none is left for him), and in review.
        QVERIFY(!ask(*marking, next()).isNull());
        QVERIFY(ask(*reviewing, reviewFirst()).size() > 150);
        // Chinese text longer than one frame: every frame is whole characters.
        const QString text = QString(30, QChar(0x9605)) + QStringLiteral("请注意给分标准");
        const auto send = [&](const QString &to) {
            return manager->ask({"setting", "sendMsg", Project, Subject, "sx13", to, text});
        };
        const auto receive = [&text](WireClient &client) {
            QString received;
            while (received.size() < text.size()) {
                const QByteArray frame = client.nextFrame();
                if (!frame.startsWith("MsgAdmin&") || frame.size() > MaxAdminMessageFrame)
                    return QStringLiteral("<not a message frame: %1>")
                        .arg(QString::fromLatin1(frame.left(20)));
                received += moheng::fromGbk(frame.sliced(9));
            }
            return received;
        };
        QCOMPARE(send("teacher1"), QStringLiteral("sendMsg&success"));
        QCOMPARE(receive(*marking), text);

        QCOMPARE(send("teacher2"), QStringLiteral("sendMsg&success"));
        QVERIFY(reviewing->noFrameWithin(300));
        // Still in review: the next review frame is a paper, not the message.
        const QByteArray review = ask(*reviewing, {"yuejuan", "back_last", Project, Subject, Name13, "sx13"});
        QCOMPARE(int(parseReviewFrame(review).kind), int(ReviewKind::Paper));
        // Back to marking: the message, then the paper.
        QVERIFY(reviewing->sendLine(next()));
        QCOMPARE(receive(*reviewing), text);
        QVERIFY(!reviewing->nextFrame().isNull());

        // An offline marker gets it with his next paper.
        QCOMPARE(send("teacher3"), QStringLiteral("sendMsg&offline"));
        QCOMPARE(manager->ask({"setting", "sendMsg", Project, Subject, "sx13", "nobody", "hi"}),
            QStringLiteral("sendMsg&offline"));
    }
};

QTEST_GUILESS_MAIN(TestServerQuality)
#include "test_server_quality.moc"
