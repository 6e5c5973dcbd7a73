// The workstation's state without its window: tables of key, button and
// mouse sequences with what they leave and decide, the review walk, paper
// and review frames as the server lays them out, sub-question entry and
// arbitration. No widgets and no server: the window's own tests drive the
// same rules through the real widgets.
#include "core/gbk.h"
#include "marking/droppedscore.h"
#include "marking/markingframes.h"
#include "marking/workstationstate.h"

#include <QTest>

using namespace moheng::marking;

namespace {

// A state for group 第1题 of 期末/数学, page k1, after its first start step
// (the one-key question, when asked, answered with oneKey).
WorkstationState started(const QString &maxscore, const QString &step, bool oneKey = false)
{
    // Fills in the exam, subject, group and page that every request built in these tests carries.
    WorkstationState state;
    state.xm = QStringLiteral("期末");
    state.subject = QStringLiteral("数学");
    state.tizu = QStringLiteral("第1题");
    state.tizu_page = QStringLiteral("k1");
    state.maxscore = maxscore;
    state.tizu_buchang = step;
    // startStep() returns true only when it asked the one-key question, and only then is oneKey
    // taken as the answer. For a step equal to the maximum it does not ask yet still turns one-key
    // on, whatever oneKey is.
    if (state.startStep())
        state.is_one_key_one_buchang = oneKey;
    return state;
}

// The payload of a paper frame without its image: two 100-byte slots.
QByteArray paperSlots(const QString &header, const QString &second = QString())
{
    // The header is GBK-encoded and padded with spaces to PaperHeaderLength. leftJustified does
    // not cut longer input, so a longer header would shift the second slot.
    QByteArray first = moheng::toGbk(header).leftJustified(PaperHeaderLength, ' ');
    // The second slot is padded to fill the rest of PaperSlotsLength.
    return first + moheng::toGbk(second).leftJustified(PaperSlotsLength - PaperHeaderLength, ' ');
}

QString outcomeName(EnterOutcome outcome)
{
    // Gives each enumerator the short name the data tables use, so a table row can list outcomes
    // as strings.
    switch (outcome) {
    case EnterOutcome::Nothing:
        return QStringLiteral("nothing");
    case EnterOutcome::NotANumber:
        return QStringLiteral("not a number");
    case EnterOutcome::AboveMaximum:
        return QStringLiteral("above maximum");
    case EnterOutcome::AskLowScore:
        return QStringLiteral("ask");
    case EnterOutcome::OffStep:
        return QStringLiteral("off step");
    case EnterOutcome::Submit:
        return QStringLiteral("submit");
    }
    return QString();
}

QString subEntryName(SubEntry entry)
{
    switch (entry) {
    case SubEntry::Taken:
        return QStringLiteral("taken");
    case SubEntry::NotANumber:
        return QStringLiteral("not a number");
    case SubEntry::AboveMaximum:
        return QStringLiteral("above maximum");
    }
    return QString();
}

QString changeName(const std::optional<MarkChange> &change)
{
    // No change at all is written "-", meaning the click did nothing.
    if (!change)
        return QStringLiteral("-");
    switch (change->kind) {
    case MarkChange::Kind::None:
        return QStringLiteral("keep");
    // Adding a tick and adding a cross are both written "add" plus the mark's text, so the text
    // tells them apart.
    case MarkChange::Kind::AddTick:
    case MarkChange::Kind::AddCross:
        return QStringLiteral("add ") + change->text;
    case MarkChange::Kind::SetText:
        return QStringLiteral("set ") + change->text;
    case MarkChange::Kind::Remove:
        return QStringLiteral("remove");
    }
    return QString();
}

// Buttons as letters: upper case can be pressed (第一 F, 上一 P, 下一 N, 最后 L).
QString buttonLetters(const ReviewButtons &b)
{
    QString letters;
    // Each button gives its letter, upper case when enabled. Adding 32 lowers an ASCII capital, so
    // "fpNL" means 第一 and 上一 are off while 下一 and 最后 are on.
    for (auto [on, c] : {std::pair{b.first, 'F'}, {b.previous, 'P'}, {b.next, 'N'}, {b.last, 'L'}})
        letters += QLatin1Char(on ? c : char(c + 32));
    return letters;
}

} // namespace

class TestWorkstationState : public QObject
{
    Q_OBJECT

private slots:
    // What a reconnect tells: the counter of the first paper after it
    // against the one of the paper scored; the score goes back only onto the
    // same paper and only when it was not stored.
    void resumeAfterDrop_data()
    {
        QTest::addColumn<QString>("score");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("markedBefore");
        QTest::addColumn<QString>("markedNow");
        QTest::addColumn<bool>("samePaper");
        QTest::addColumn<int>("last");
        QTest::addColumn<bool>("restore");
        QTest::addColumn<QString>("text");
        using L = moheng::marking::LastScore;
        // A score typed but not sent, on the same paper after the reconnect, is put back.
        QTest::newRow("typed, same paper") << "5" << false << "3" << "3" << true << int(L::NoneSent) << true
                                           << "已重新连接,同一份试卷已取回,分数 5分 已放回,按回车提交。";
        QTest::newRow("typed, other paper")
            << "5" << false << "3" << "3" << false << int(L::NoneSent) << false
            << "已重新连接,断线前输入的分数 5分 未提交,这是另一份试卷,请重新给分。";
        // Nothing typed: only the reconnect is reported.
        QTest::newRow("nothing typed") << "" << false << "3" << "3" << true << int(L::NoneSent) << false
                                       << "已重新连接。";
        // The counter moving from 3 to 4 shows the sent score was stored, and then nothing is put
        // back, even on the same image.
        QTest::newRow("sent and stored") << "5" << true << "3" << "4" << false << int(L::Stored) << false
                                         << "已重新连接,断线前提交的分数 5分 已保存。";
        QTest::newRow("sent and stored, same image")
            << "5" << true << "3" << "4" << true << int(L::Stored) << false
            << "已重新连接,断线前提交的分数 5分 已保存。";
        // An unchanged counter after sending means the score was not stored. On the same paper it
        // is put back.
        QTest::newRow("sent, not stored") << "5" << true << "3" << "3" << true << int(L::NotStored) << true
                                          << "已重新连接,断线前提交的分数 5分 未保存,同一份试卷已取回,分数 5分 "
                                             "已放回,按回车提交。";
        QTest::newRow("sent, not stored, other paper")
            << "5" << true << "3" << "3" << false << int(L::NotStored) << false
            << "已重新连接,断线前提交的分数 5分 未保存,请重新给分。";
        // An empty counter after the reconnect leaves it unknown whether the score was stored. The
        // score is still put back on the same paper.
        QTest::newRow("sent, no counters") << "5" << true << "3" << "" << true << int(L::Unknown) << true
                                           << "已重新连接,无法确认断线前提交的分数 5分 是否已保存,请在回评中查看,"
                                              "同一份试卷已取回,分数 5分 已放回,按回车提交。";
    }
    void resumeAfterDrop()
    {
        QFETCH(QString, score);
        QFETCH(bool, sent);
        QFETCH(QString, markedBefore);
        QFETCH(QString, markedNow);
        QFETCH(bool, samePaper);
        QFETCH(int, last);
        QFETCH(bool, restore);
        QFETCH(QString, text);
        moheng::marking::DroppedScore drop;
        // Describes the score held when the connection dropped, with the counter and the key of
        // the paper it belonged to.
        drop.dropped = true;
        drop.score = score;
        drop.sent = sent;
        drop.markedBefore = markedBefore;
        drop.paperKey = moheng::marking::paperKeyOf("paper one");
        // The same paper is told apart from another only by the paper key of the string given to
        // paperKeyOf().
        const auto resumed = moheng::marking::resumeAfterDrop(
            drop, markedNow, moheng::marking::paperKeyOf(samePaper ? "paper one" : "paper two"));
        QCOMPARE(int(resumed.last), last);
        QCOMPARE(resumed.restore, restore);
        QCOMPARE(resumed.text, text);
    }

    // Keys on the image: characters type, ⌫ is Backspace, ⏎ is Enter (the
    // low-score question answered with lowAnswer). Each Enter's outcome is
    // listed; then the score left being entered and the score object's text.
    void scoreEntry_data()
    {
        QTest::addColumn<QString>("maxscore");
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("oneKey"); // the answer to the one-key question
        QTest::addColumn<QString>("keys");
        QTest::addColumn<bool>("lowAnswer");
        QTest::addColumn<QStringList>("outcomes");
        QTest::addColumn<QString>("entered"); // the score the last Enter decided on
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("shown");

        const QStringList submit{"submit"};
        // 3 is not a multiple of the step 2, so Enter refuses it as off step and the typed 3
        // stays.
        QTest::newRow("max 10 step 2: 3 is off step")
            << "10"
            << "2" << false << "3⏎" << false << QStringList{"off step"} << "3"
            << "3"
            << "3";
        QTest::newRow("max 10 step 2: 4") << "10"
                                          << "2" << false << "4⏎" << false << submit << "4"
                                          << "4"
                                          << "4";
        // A step of 3 does not divide 10, and the score is taken without a step check.
        QTest::newRow("max 10 step 3 does not divide: 7") << "10"
                                                          << "3" << false << "7⏎" << false << submit << "7"
                                                          << "7"
                                                          << "7";
        // With a maximum of 30, a score of 2 raises the low-score question. Declining it clears
        // both the input and the object.
        QTest::newRow("max 30: 2 asks, declined")
            << "30"
            << "0" << false << "2⏎" << false << QStringList{"nothing"} << "2"
            << ""
            << "";
        QTest::newRow("max 30: 2 asks, given") << "30"
                                               << "0" << false << "2⏎" << true << submit << "2"
                                               << "2"
                                               << "2";
        // 0 and 4 submit on a maximum of 30 without the question.
        QTest::newRow("max 30: 0 does not ask") << "30"
                                                << "0" << false << "0⏎" << false << submit << "0"
                                                << "0"
                                                << "0";
        QTest::newRow("max 30: 4 does not ask") << "30"
                                                << "0" << false << "4⏎" << false << submit << "4"
                                                << "4"
                                                << "4";
        // Runs of digits joined by + are summed: 3+4 is entered as 7, while the object keeps the
        // typed 3+4.
        QTest::newRow("runs of digits add up: the object keeps the typed text")
            << "10"
            << "0" << false << "3+4⏎" << false << submit << "7"
            << "7"
            << "3+4";
        QTest::newRow("= is +") << "10"
                                << "0" << false << "3=4⏎" << false << submit << "7"
                                << "7"
                                << "3+4";
        // With a decimal there is no sum: 2.5 is entered as typed.
        QTest::newRow("a decimal is not summed") << "10"
                                                 << "0" << false << "2.5⏎" << false << submit << "2.5"
                                                 << "2.5"
                                                 << "2.5";
        // A score above the maximum is refused, and both the input and the object are cleared.
        QTest::newRow("above the maximum clears")
            << "10"
            << "0" << false << "11⏎" << false << QStringList{"above maximum"} << "11"
            << ""
            << "";
        // A second 0 after a leading 0 is dropped. There is no Enter, so no outcome is listed.
        QTest::newRow("0 after 0 is ignored") << "10"
                                              << "0" << false << "00" << false << QStringList{} << ""
                                              << "0"
                                              << "0";
        // A leading dot and a dot right after a dot are dropped while typing, so .2..5 becomes
        // 2.5.
        QTest::newRow("no leading dot, no second dot")
            << "10"
            << "0" << false << ".2..5" << false << QStringList{} << ""
            << "2.5"
            << "2.5";
        // Letters and minus are not score keys and leave the input unchanged.
        QTest::newRow("other keys are no score keys")
            << "10"
            << "0" << false << "a3-x" << false << QStringList{} << ""
            << "3"
            << "3";
        // Dots separated by digits are accepted while typing, but Enter refuses the result as not
        // a number and leaves the text in place.
        QTest::newRow("two dots apart are not a number")
            << "10"
            << "0" << false << "1.2.3⏎" << false << QStringList{"not a number"} << "1.2.3"
            << "1.2.3"
            << "1.2.3";
        QTest::newRow("a sum with a dot is not a number")
            << "10"
            << "0" << false << "3+.5⏎" << false << QStringList{"not a number"} << "3+.5"
            << "3+.5"
            << "3+.5";
        QTest::newRow("Enter alone outside review does nothing")
            << "10"
            << "0" << false << "⏎" << false << QStringList{"nothing"} << ""
            << ""
            << "";
        // A lone + gives nothing on Enter and clears the object.
        QTest::newRow("no digit: the object is cleared")
            << "10"
            << "0" << false << "+⏎" << false << QStringList{"nothing"} << ""
            << ""
            << "";
        QTest::newRow("Backspace takes the last character")
            << "10"
            << "0" << false << "12⌫⏎" << false << submit << "1"
            << "1"
            << "1";
        // After a refused Enter the next key goes after what the object
        // shows, not after the sum.
        QTest::newRow("typing on after a refused sum")
            << "10"
            << "2" << false << "3+4⏎1⏎" << false << QStringList{"off step", "above maximum"} << "44"
            << ""
            << "";
        // With one key per step, a key is multiplied by the step: 3 shows as 6 with a step of 2.
        QTest::newRow("one key one step: 3 is 6") << "10"
                                                  << "2" << true << "3" << false << QStringList{} << ""
                                                  << "6"
                                                  << "6";
        // Backspace empties the whole one-key input, then 2 becomes 4.
        QTest::newRow("one key one step: Backspace empties, 2 is 4")
            << "10"
            << "2" << true << "3⌫2⏎" << false << submit << "4"
            << "4"
            << "4";
        // Keys typed in a row form one number, so 12 becomes 24, which is above the maximum of 10.
        QTest::newRow("one key one step: keys read as one number")
            << "10"
            << "2" << true << "12⏎" << false << QStringList{"above maximum"} << "24"
            << ""
            << "";
        // In one-key entry only digits count: from +.1 only the 1 is taken, giving 2.
        QTest::newRow("one key one step: only digits") << "10"
                                                       << "2" << true << "+.1" << false << QStringList{} << ""
                                                       << "2"
                                                       << "2";
        QTest::newRow("one key one step declined: typed as written")
            << "10"
            << "2" << false << "3" << false << QStringList{} << ""
            << "3"
            << "3";
        // With the step equal to the maximum, one-key entry is on without the question, so 1
        // becomes 2.
        QTest::newRow("step equal to the maximum is one key without asking")
            << "2"
            << "2" << false << "1⏎" << false << submit << "2"
            << "2"
            << "2";
    }
    void scoreEntry()
    {
        QFETCH(QString, maxscore);
        QFETCH(QString, step);
        QFETCH(bool, oneKey);
        QFETCH(QString, keys);
        QFETCH(bool, lowAnswer);
        WorkstationState state = started(maxscore, step, oneKey);
        QStringList outcomes;
        // The ⏎ and ⌫ symbols in a row's keys stand for Enter and Backspace. Every other character
        // is typed as it is.
        for (QChar c : keys) {
            if (c == QChar(u'⏎')) {
                EnterOutcome outcome = state.pressEnter();
                // The low-score question is answered on the spot, and the answer's outcome
                // replaces AskLowScore in the list.
                if (outcome == EnterOutcome::AskLowScore)
                    outcome = state.answerLowScore(lowAnswer);
                outcomes << outcomeName(outcome);
            } else if (c == QChar(u'⌫')) {
                state.backspace();
            } else {
                state.typeKey(c);
            }
        }
        QTEST(outcomes, "outcomes");
        // The entered score is checked only in rows that pressed Enter.
        if (!outcomes.isEmpty())
            QTEST(state.enteredScore(), "entered");
        QTEST(state.input_score, "input");
        QTEST(state.scoreShown, "shown");
    }

    // The one-key question is asked at the first start step only, and only
    // for a step above 1 that divides the maximum more than once.
    void oneKeyQuestion_data()
    {
        QTest::addColumn<QString>("maxscore");
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("oneKey"); // after the question declined
        // The question is asked for steps 2 and 3 of 10. A step of 4 on a maximum of 4 is not
        // asked about, yet one-key ends up on.
        QTest::newRow("step 2 of 10") << "10"
                                      << "2" << true << false;
        QTest::newRow("step 1") << "10"
                                << "1" << false << false;
        QTest::newRow("no step") << "10"
                                 << "0" << false << false;
        QTest::newRow("step equal to the maximum") << "4"
                                                   << "4" << false << true;
        QTest::newRow("step 3 of 10") << "10"
                                      << "3" << true << false;
    }
    void oneKeyQuestion()
    {
        QFETCH(QString, maxscore);
        QFETCH(QString, step);
        WorkstationState state;
        state.maxscore = maxscore;
        state.tizu_buchang = step;
        QTEST(state.startStep(), "asked");
        QTEST(state.is_one_key_one_buchang, "oneKey");
        // A second startStep() never asks. The counter is 2 after the two calls, whether the first
        // one asked or not.
        QVERIFY(!state.startStep()); // a restarted flow does not ask again
        QCOMPARE(state.xunwen_cishu, 2);
    }

    // Review: Enter alone gives the stored score; its checks still apply.
    void reviewEnter_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("entered");
        QTest::newRow("Enter alone keeps the stored score") << "7.5"
                                                            << ""
                                                            << "submit"
                                                            << "7.5";
        QTest::newRow("a typed score replaces it") << "7.5"
                                                   << "3"
                                                   << "submit"
                                                   << "3";
        QTest::newRow("no stored score is not a number") << ""
                                                         << ""
                                                         << "not a number"
                                                         << "";
    }
    void reviewEnter()
    {
        QFETCH(QString, stored);
        QFETCH(QString, keys);
        WorkstationState state = started("10", "0");
        state.enterReview();
        ReviewFrame frame;
        frame.kind = ReviewKind::Paper;
        frame.score = stored;
        frame.count = QStringLiteral("12");
        frame.position = QStringLiteral("3");
        // Takes a review paper with stored score 7.5, a review total of 12 and position 3. These
        // fill the stored score and the review counters text.
        state.takeReviewPaper(frame);
        QCOMPARE(state.back_input_score, stored);
        QCOMPARE(state.tongjiStr, QStringLiteral("【需要回评总数:12】【当前回评位置:3】"));
        for (QChar c : keys)
            state.typeKey(c);
        // Enter without keys falls back to the stored score. With no stored score, the result is
        // not a number.
        QTEST(outcomeName(state.pressEnter()), "outcome");
        QTEST(state.enteredScore(), "entered");
    }

    // Smart submit starts its timer after a key only while it is on; mouse
    // scoring and smart submit exclude each other.
    void smartSubmit()
    {
        WorkstationState state = started("10", "0");
        state.typeKey(QLatin1Char('1'));
        // value_or(-1) turns "no timer" into -1, so QCOMPARE shows a plain number.
        QCOMPARE(state.smartSubmitDelay().value_or(-1), -1);
        state.setSmartSubmit(true);
        QCOMPARE(state.smartSubmitDelay().value_or(-1), 2000);
        state.typeKey(QLatin1Char('.'));
        // A score ending in a dot starts no timer.
        QCOMPARE(state.smartSubmitDelay().value_or(-1), -1); // a trailing dot waits
        // Turning mouse scoring on turns smart submit off, and turning smart submit on turns mouse
        // scoring off again.
        state.setMouseScoring(true);
        QVERIFY(!state.is_zhineng_tijiao);
        state.setSmartSubmit(true);
        QVERIFY(!state.mouse_score);
    }

    void requests_data()
    {
        QTest::addColumn<bool>("review");
        QTest::addColumn<bool>("filter");
        QTest::addColumn<QString>("score");
        QTest::addColumn<QString>("subScores");
        QTest::newRow("marking") << false << false << "yuejuan&score&期末&数学&4&k1&<1;10;20;好>"
                                 << "yuejuan&score&期末&数学&<1><2>&k1";
        // Outside review mode the range is ignored and the marks stay in the request.
        QTest::newRow("marking, the filter does not apply")
            << false << true << "yuejuan&score&期末&数学&4&k1&<1;10;20;好>"
            << "yuejuan&score&期末&数学&<1><2>&k1";
        QTest::newRow("review") << true << false << "yuejuan&back_score&期末&数学&4&k1&<1;10;20;好>"
                                << "yuejuan&back_score&期末&数学&<1><2>&k1";
        // In review mode with a range, the range's two bounds replace the marks, between the score
        // and the page.
        QTest::newRow("review with the filter: the range for the annotations")
            << true << true << "yuejuan&back_score&期末&数学&4&2&8&k1"
            << "yuejuan&back_score&期末&数学&<1><2>&k1";
    }
    void requests()
    {
        QFETCH(bool, review);
        QFETCH(bool, filter);
        WorkstationState state = started("10", "0");
        if (review)
            state.enterReview();
        const std::optional<ReviewRange> range
            = filter ? std::optional<ReviewRange>(ReviewRange{"2", "8"}) : std::nullopt;
        QTEST(state.scoreRequest("4", "<1;10;20;好>", range).join('&'), "score");
        QTEST(state.subScoreRequest("<1><2>").join('&'), "subScores");
        // The handler for incoming frames follows the mode: review frames in review mode, paper
        // frames otherwise.
        QCOMPARE(state.handler(), review ? FrameHandler::Review : FrameHandler::Paper);
        // The request for the next paper is the same in both modes.
        QCOMPARE(state.nextRequest().join('&'), QStringLiteral("yuejuan&next&期末&数学&第1题&k1"));
    }

    // The review walk: "enter" checks 回评, "leave" unchecks it, the moves
    // press 第一, 上一, 下一, 最后, "filter"/"no filter" toggle 过滤 and
    // "range" changes a spin box. Each step's buttons are listed; the last
    // request is the last move's.
    void reviewWalk_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("request");
        QTest::addColumn<bool>("review");
        const QString last = QStringLiteral("yuejuan&back_last&期末&数学&第1题&k1");
        // Entering review enables only 下一 and 最后 (fpNL). After moving to the last paper, only 第一
        // and 上一 are on (FPnl).
        QTest::newRow("entering asks for the last paper")
            << QStringList{"enter", "last"} << QStringList{"fpNL", "FPnl"} << last << true;
        QTest::newRow("to the first")
            << QStringList{"enter", "last", "first"} << QStringList{"fpNL", "FPnl", "fpNL"}
            << "yuejuan&back_first&期末&数学&第1题&k1" << true;
        QTest::newRow("back and forth")
            << QStringList{"enter", "last", "previous", "next"} << QStringList{"fpNL", "FPnl", "FPNL", "FPNL"}
            << "yuejuan&back_next&期末&数学&第1题&k1" << true;
        // With the filter on, only 最后 is enabled (fpnL), and the next move carries the range 0 to
        // 5 in its request.
        QTest::newRow("a filter starts from the last paper of its range")
            << QStringList{"enter", "last", "filter", "last"} << QStringList{"fpNL", "FPnl", "fpnL", "FPnl"}
            << "yuejuan&back_last&期末&数学&第1题&0&5&k1" << true;
        // Changing the range leaves only 第一 enabled.
        QTest::newRow("a new range starts again from the first")
            << QStringList{"enter", "last", "range"} << QStringList{"fpNL", "FPnl", "Fpnl"} << last << true;
        // Filtering without ever entering review sends no move, so no request is made and the mode
        // stays off.
        QTest::newRow("no filter: from the first")
            << QStringList{"filter", "no filter"} << QStringList{"fpnL", "Fpnl"} << "" << false;
        QTest::newRow("leaving returns to marking")
            << QStringList{"enter", "last", "leave"} << QStringList{"fpNL", "FPnl", "FPnl"} << last << false;
    }
    void reviewWalk()
    {
        QFETCH(QStringList, steps);
        WorkstationState state = started("10", "0");
        bool filter = false;
        QStringList buttons;
        QString request;
        for (const QString &step : steps) {
            // The range is taken from the filter setting left by earlier steps, so a filter step
            // affects only the moves after it.
            const auto range = filter ? std::optional<ReviewRange>(ReviewRange{"0", "5"}) : std::nullopt;
            if (step == "enter") {
                // A score text is set before entering, to check that entering review clears the
                // typed score.
                state.setScoreText(QStringLiteral("3"));
                state.enterReview();
                QCOMPARE(state.input_score, QString());
            } else if (step == "leave") {
                state.leaveReview();
            } else if (step == "first") {
                request = state.moveReview(ReviewMove::First, range).join('&');
            } else if (step == "previous") {
                request = state.moveReview(ReviewMove::Previous, range).join('&');
            } else if (step == "next") {
                request = state.moveReview(ReviewMove::Next, range).join('&');
            } else if (step == "last") {
                request = state.moveReview(ReviewMove::Last, range).join('&');
            } else if (step == "filter" || step == "no filter") {
                filter = step == "filter";
                state.setReviewFilter(filter);
            } else if (step == "range") {
                state.reviewRangeChanged();
            } else {
                QFAIL(qPrintable("unknown step " + step));
            }
            buttons << buttonLetters(state.reviewButtons);
        }
        QTEST(buttons, "buttons");
        QTEST(request, "request");
        QTEST(state.back_flag, "review");
    }

    // Paper frames one after another (header and sub-question slot, as the
    // server lays them out): what the last one leaves.
    void papers_data()
    {
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<QStringList>("seconds");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("counters");
        QTest::addColumn<QStringList>("blocks");
        QTest::addColumn<int>("maxBlock");
        QTest::addColumn<QString>("arbitration");
        QTest::addColumn<int>("subQuestions");

        // The paper counters the server may put into a header.
        const QString counters = QStringLiteral("<allsj>120</allsj><allsjown>60</allsjown><yiyue>7</yiyue>"
                                                "<avgscore>6.5</avgscore>");
        // A plain paper with counters gets no caption, and the average shows in the counters text.
        QTest::newRow("counters") << QStringList{counters} << QStringList{""} << ""
                                  << "【试卷总数:120】【您已阅数:7】【平均分:6.5】" << QStringList{} << 0
                                  << "" << 0;
        // A header with <sp>2</sp> gets a caption naming the second marking.
        QTest::newRow("second marking")
            << QStringList{"<sp>2</sp>" + counters} << QStringList{""}
            << "正在评阅: 期末数学 题组:第1题(双评)2评    本题满分:10"
            << "【试卷总数:120】【您已阅数:7】【平均分:6.5】" << QStringList{} << 0 << "" << 0;
        QTest::newRow("arbitration") << QStringList{"<is_zhongcai><1p er=张三>3</1p><2p er=李四>5</2p>"}
                                     << QStringList{""}
                                     << "正在评阅: 期末数学 题组:第1题(双评)仲裁    本题满分:10"
                                     << "" << QStringList{} << 0 << "一评:张三(3)二评:李四(5)" << 0;
        // When a later paper has no markers, the arbitration text keeps its layout with empty
        // names and scores, so the markers belong only to the paper that brought them.
        QTest::newRow("arbitration markers go with their paper")
            << QStringList{"<1p er=张三>3</1p><2p er=李四>5</2p>", counters} << QStringList{"", ""} << ""
            << "【试卷总数:120】【您已阅数:7】【平均分:6.5】" << QStringList{} << 0 << "一评:()二评:()" << 0;
        // Block heights come from the first paper's two slots only. The second paper's (50) is
        // ignored, and the largest of them, 300, is kept.
        QTest::newRow("blocks of the first paper only")
            << QStringList{"(300)", "(50)"} << QStringList{"(200)", ""} << ""
            << "" << QStringList{"300", "200"} << 300 << "" << 0;
        // With sub-questions, the average is left out of the counters text.
        QTest::newRow("sub-questions: no average")
            << QStringList{counters} << QStringList{"<1:5><2:3>"} << ""
            << "【试卷总数:120】【您已阅数:7】" << QStringList{} << 0 << "" << 2;
        QTest::newRow("sub-questions of the first paper only")
            << QStringList{"", ""} << QStringList{"<1:5><2:3>", "<1:5>"} << ""
            << "" << QStringList{} << 0 << "" << 2;
    }
    void papers()
    {
        QFETCH(QStringList, headers);
        QFETCH(QStringList, seconds);
        QFETCH(QString, arbitration);
        QFETCH(int, subQuestions);
        WorkstationState state = started("10", "0");
        PaperTaken taken;
        for (int i = 0; i < headers.size(); ++i) {
            // beginFrame() is called before each frame, as happens for each frame that arrives.
            state.beginFrame();
            taken = state.takePaper(parsePaperSlots(paperSlots(headers[i], seconds[i])));
        }
        QTEST(taken.caption, "caption");
        QTEST(state.tongjiStr, "counters");
        QTEST(state.sj_qukuai, "blocks");
        QTEST(state.max_qukuai_height, "maxBlock");
        // A paper is taken as arbitration exactly when the first marker's name is known.
        QCOMPARE(taken.arbitration, !state.yiping_er.isEmpty());
        if (!arbitration.isEmpty())
            QCOMPARE(state.arbitrationText(), arbitration);
        QCOMPARE(state.tizu_list.size(), subQuestions);
        QCOMPARE(state.subScores.size(), subQuestions);
        QCOMPARE(state.is_fenbu, subQuestions > 0);
        // tizu_count is one less than the number of sub-questions, so it is -1 when there are
        // none.
        QCOMPARE(state.tizu_count, subQuestions - 1);
        // takeFirstPaper() is true once and false after that.
        QVERIFY(state.takeFirstPaper());
        QVERIFY(!state.takeFirstPaper());
    }

    // Sub-question records beyond the thirtieth are dropped; a restarted
    // flow takes the records again but keeps its fields.
    void subQuestionLimits()
    {
        WorkstationState state = started("100", "0");
        QList<TMyRect> records;
        for (int i = 1; i <= 31; ++i)
            records.append({QString::number(i), QStringLiteral("3")});
        // The 31st record is dropped, leaving 30 sub-questions and a tizu_count of 29.
        QVERIFY(state.takeSubQuestions(records));
        QCOMPARE(state.tizu_list.size(), 30);
        QCOMPARE(state.tizu_count, 29);
        // A second take in the same flow is refused.
        QVERIFY(!state.takeSubQuestions(records));
        // A restarted flow empties the records but keeps sub-question mode on and the 30 fields,
        // while the two records taken next set the field count.
        state.startStep();
        QVERIFY(state.tizu_list.isEmpty());
        QVERIFY(state.is_fenbu);
        QVERIFY(state.takeSubQuestions(records.mid(0, 2)));
        QCOMPARE(state.subScores.size(), 30);
        QCOMPARE(state.fieldCount(), 2);
    }

    // Sub-question entry. Steps: "i=TEXT" types into field i, "button V"
    // presses a score button, "focus i" enters field i, "zero"/"full" the
    // fill buttons. Each step's result is listed.
    void subQuestionEntry_data()
    {
        QTest::addColumn<QString>("records");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("results");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("line"); // the sub-scores, or "empty i"

        // The records give two fields with maxima 5 and 3, so typing 4 into field 1 is above its
        // maximum and 2.5 is taken.
        QTest::newRow("typed, one above its maximum")
            << "<1:5><2:3>" << QStringList{"focus 0", "0=4", "focus 1", "1=4", "1=2.5"}
            << QStringList{"new", "taken", "new", "above maximum", "taken"} << QStringList{"4", "2.5"} << 0
            << "合计:6.5"
            << "<4><2.5>";
        // Without any focus step, no field is selected (-1). Field 0 stays empty because .5 is
        // refused as not a number.
        QTest::newRow("not a number") << "<1:5><2:3>" << QStringList{"0=.5"} << QStringList{"not a number"}
                                      << QStringList{"", ""} << -1 << ""
                                      << "empty 0";
        QTest::newRow("a field left empty") << "<1:5><2:3>" << QStringList{"0=3"} << QStringList{"taken"}
                                            << QStringList{"3", ""} << -1 << "合计:3"
                                            << "empty 1";
        // Entering the same field again is reported as "same".
        QTest::newRow("the same field again keeps its total")
            << "<1:5><2:3>" << QStringList{"focus 1", "focus 1"} << QStringList{"new", "same"}
            << QStringList{"", ""} << 1 << ""
            << "empty 0";
        // The zero button sets every field to 0 and refuses nothing.
        QTest::newRow("zero") << "<1:5><2:3>" << QStringList{"0=3", "zero"}
                              << QStringList{"taken", "none refused"} << QStringList{"0", "0"} << -1
                              << "合计:0"
                              << "<0><0>";
        // The full button fills each field with its maximum, 5 + 3 + 2.5 = 10.5.
        QTest::newRow("full") << "<1:5><2:3><3:2.5>" << QStringList{"full"} << QStringList{"none refused"}
                              << QStringList{"5", "3", "2.5"} << -1 << "合计:10.5"
                              << "<5><3><2.5>";
        // Score buttons fill the fields in turn. The button pressed once every field is filled
        // submits the sub-scores, leaving selection past the last field.
        QTest::newRow("buttons fill the fields in turn")
            << "<1:5><2:3><3:4>" << QStringList{"button 3", "button 2", "button 4", "button 1"}
            << QStringList{"field 0 taken", "field 1 taken", "field 2 taken", "submit"}
            << QStringList{"3", "2", "4"} << 3 << "合计:9"
            << "<3><2><4>";
        // 3 is above field 0's maximum of 2, so field 0 stays selected. The 2 pressed next is
        // taken there.
        QTest::newRow("a button above the maximum keeps the field selected")
            << "<1:2><2:5>" << QStringList{"button 3", "button 2", "button 5"}
            << QStringList{"field 0 above maximum", "field 0 taken", "field 1 taken"} << QStringList{"2", "5"}
            << 2 << "合计:7"
            << "<2><5>";
        QTest::newRow("a button above a later maximum")
            << "<1:5><2:2><3:5>" << QStringList{"button 1", "button 4", "button 2", "button 0"}
            << QStringList{"field 0 taken", "field 1 above maximum", "field 1 taken", "field 2 taken"}
            << QStringList{"1", "2", "0"} << 3 << "合计:3"
            << "<1><2><0>";
    }
    void subQuestionEntry()
    {
        QFETCH(QString, records);
        QFETCH(QStringList, steps);
        QFETCH(QString, total);
        // A paper maximum of 20 lies above every total in the table.
        WorkstationState state = started("20", "0");
        QVERIFY(state.takeSubQuestions(parseSubQuestions(records)));
        QStringList results;
        for (const QString &step : steps) {
            // Steps without a space, such as 0=4, stay whole in part[0] and fall through to the
            // typed-entry branch.
            const QStringList part = step.split(' ');
            if (part[0] == "focus") {
                results << (state.selectField(part[1].toInt()) ? "new" : "same");
            } else if (part[0] == "button") {
                const ScoreButtonResult r = state.scoreButton(part[1].toDouble());
                results << (r.kind == ScoreButtonResult::Kind::SubmitSubScores
                        ? QStringLiteral("submit")
                        : QStringLiteral("field %1 %2").arg(r.field).arg(subEntryName(r.entry)));
            } else if (part[0] == "zero" || part[0] == "full") {
                QStringList refused;
                for (const SubRefusal &refusal : state.fillSubScores(part[0] == "full"))
                    refused << QString::number(refusal.field);
                results << (refused.isEmpty() ? QStringLiteral("none refused")
                                              : "refused " + refused.join(','));
            } else {
                // The text before = is the field index and the rest is what is typed into it.
                const int at = step.indexOf('=');
                results << subEntryName(state.enterSubScore(step.left(at).toInt(), step.mid(at + 1)));
            }
        }
        QTEST(results, "results");
        QTEST(state.subScores, "fields");
        QTEST(state.sel_edt_id, "selected");
        QCOMPARE(state.subTotalText(), total);
        const WorkstationState::SubScoresLine line = state.subScoresLine();
        // The line names the first empty field when there is one, otherwise the sub-scores as they
        // are sent.
        QTEST(line.emptyField >= 0 ? QStringLiteral("empty %1").arg(line.emptyField) : line.scores, "line");
        if (line.emptyField < 0) {
            // After sending, every field is emptied while their number stays, and selection
            // returns to field 0.
            state.subScoresSent();
            QCOMPARE(state.subScores, QStringList(state.subScores.size()));
            QCOMPARE(state.sel_edt_id, 0); // the next paper starts at the first field
        }
    }

    // A review paper's sub-scores go into the fields; a field's maximum
    // refuses what is above it.
    void reviewSubScores()
    {
        WorkstationState state = started("10", "0");
        state.takeSubQuestions(parseSubQuestions("<1:5><2:3><3:4>"));
        state.enterReview();
        ReviewFrame frame;
        frame.kind = ReviewKind::Paper;
        // Field 0 takes 3.50 written as 3.5, and 9 is refused by field 1's maximum of 3. Field 2
        // gets no value.
        frame.score = QStringLiteral("<3.50><9>");
        const QList<SubRefusal> refused = state.takeReviewPaper(frame);
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused[0].field, 1);
        QCOMPARE(refused[0].text, QStringLiteral("9"));
        QCOMPARE(state.subScores, (QStringList{"3.5", "", ""}));
        // In sub-question mode a review paper leaves no whole stored score.
        QCOMPARE(state.back_input_score, QString());
    }

    // Mouse clicks: "L"/"R" on an empty place, "L:TEXT"/"R:TEXT" on a mark
    // with that text, "focus i" enters sub-question field i. Each click's
    // change to the marks is listed ("-": the click does nothing).
    void mouseScoring_data()
    {
        QTest::addColumn<QString>("maxscore");
        QTest::addColumn<QString>("records");
        QTest::addColumn<double>("step");
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<QString>("score"); // whole score, or the fields joined by ","
        QTest::addColumn<bool>("fullMarks");

        // With a maximum of 2 and a step of 1, a third tick would pass the maximum, so the click
        // does nothing.
        QTest::newRow("ticks up to the maximum") << "2"
                                                 << "" << 1.0 << QStringList{"L", "L", "L"}
                                                 << QStringList{"add √+1", "add √+1", "-"} << "2" << false;
        // A cross on its own adds no score, and the input stays empty.
        QTest::newRow("a cross leaves the score")
            << "2"
            << "" << 1.0 << QStringList{"R"} << QStringList{"add ×"} << "" << false;
        QTest::newRow("a cross after a tick")
            << "5"
            << "" << 1.0 << QStringList{"L", "R"} << QStringList{"add √+1", "add ×"} << "1" << false;
        // A left click on an existing tick raises its text by one step, here from √+0.5 to √+1.
        QTest::newRow("a tick on a tick grows it") << "5"
                                                   << "" << 0.5 << QStringList{"L", "L:√+0.5"}
                                                   << QStringList{"add √+0.5", "set √+1"} << "1" << false;
        QTest::newRow("a left click on a cross makes a tick")
            << "5"
            << "" << 1.0 << QStringList{"R", "L:×"} << QStringList{"add ×", "set √+1"} << "1" << false;
        // A right click on √+2 lowers it by one step to √+1.
        QTest::newRow("right on a tick takes one step back")
            << "5"
            << "" << 1.0 << QStringList{"L", "L:√+1", "R:√+2"} << QStringList{"add √+1", "set √+2", "set √+1"}
            << "1" << false;
        // A right click on a one-step tick removes the mark, leaving 0.
        QTest::newRow("right on a last step removes it")
            << "5"
            << "" << 1.0 << QStringList{"L", "R:√+1"} << QStringList{"add √+1", "remove"} << "0" << false;
        QTest::newRow("right on another mark changes nothing")
            << "5"
            << "" << 1.0 << QStringList{"L", "R:好"} << QStringList{"add √+1", "keep"} << "1" << false;
        // Reaching the maximum with a single click counts as full marks. The same total reached in
        // two steps of 2 does not.
        QTest::newRow("full marks in one click")
            << "4"
            << "" << 4.0 << QStringList{"L"} << QStringList{"add √+4"} << "4" << true;
        QTest::newRow("full marks in smaller steps wait")
            << "4"
            << "" << 2.0 << QStringList{"L", "L"} << QStringList{"add √+2", "add √+2"} << "4" << false;
        // With sub-questions but no field entered, a click does nothing, and both fields stay
        // empty.
        QTest::newRow("sub-questions: no field entered")
            << "10"
            << "<1:3><2:5>" << 1.0 << QStringList{"L"} << QStringList{"-"} << "," << false;
        // The ticks stop at the entered field's maximum of 3, not at the paper's 10.
        QTest::newRow("sub-questions: bounded by the field's maximum")
            << "10"
            << "<1:3><2:5>" << 1.0 << QStringList{"focus 0", "L", "L", "L", "L"}
            << QStringList{"add √+1", "add √+1", "add √+1", "-"} << "3," << false;
        QTest::newRow("sub-questions: a lone cross gives 0")
            << "10"
            << "<1:3><2:5>" << 1.0 << QStringList{"focus 0", "R"} << QStringList{"add ×"} << "0," << false;
        QTest::newRow("sub-questions: another field, a new total")
            << "10"
            << "<1:3><2:5>" << 1.0 << QStringList{"focus 0", "L", "L", "focus 1", "L"}
            << QStringList{"add √+1", "add √+1", "add √+1"} << "2,1" << false;
        // Going back to field 0 continues from its value of 1 to 2.
        QTest::newRow("sub-questions: back to a field goes on from its value")
            << "10"
            << "<1:3><2:5>" << 1.0 << QStringList{"focus 0", "L", "focus 1", "L", "focus 0", "L"}
            << QStringList{"add √+1", "add √+1", "add √+1"} << "2,1" << false;
        QTest::newRow("sub-questions: full marks of the paper")
            << "4"
            << "<1:4>" << 4.0 << QStringList{"focus 0", "L"} << QStringList{"add √+4"} << "4" << true;
    }
    void mouseScoring()
    {
        QFETCH(QString, maxscore);
        QFETCH(QString, records);
        QFETCH(double, step);
        QFETCH(QStringList, clicks);
        WorkstationState state = started(maxscore, "0");
        if (!records.isEmpty())
            QVERIFY(state.takeSubQuestions(parseSubQuestions(records)));
        // The mouse step is set directly as a number, apart from the step passed to started().
        state.buchang_score = step;
        state.setMouseScoring(true);
        QStringList changes;
        bool markShown = false;
        for (const QString &click : clicks) {
            if (click.startsWith("focus")) {
                // The field index follows the six characters "focus ".
                state.selectField(click.mid(6).toInt());
                continue;
            }
            const Click button = click.startsWith('L') ? Click::Left : Click::Right;
            // Text after the two-character "L:" or "R:" prefix means the click lands on a mark
            // with that text.
            const std::optional<QString> mark
                = click.size() > 2 ? std::optional<QString>(click.mid(2)) : std::nullopt;
            const auto change = state.mouseScore(button, mark);
            changes << changeName(change);
            // The marks count as shown once any click has added a tick.
            markShown = markShown || (change && change->kind == MarkChange::Kind::AddTick);
        }
        QTEST(changes, "changes");
        QTEST(records.isEmpty() ? state.input_score : state.subScores.join(','), "score");
        if (records.isEmpty())
            QCOMPARE(state.scoreShown, state.input_score);
        QTEST(state.fullMarksReached(markShown), "fullMarks");
        // Without a shown mark, full marks are never reported, in any row.
        QVERIFY(!state.fullMarksReached(false));
    }

    void mouseScoringOff()
    {
        WorkstationState state = started("10", "0");
        // With mouse scoring off, a click gives no change and no score.
        QVERIFY(!state.mouseScore(Click::Left, std::nullopt));
        QCOMPARE(state.input_score, QString());
    }

    // Score buttons: whole score replaces what was typed.
    void scoreButtons_data()
    {
        QTest::addColumn<QString>("maxscore");
        QTest::addColumn<double>("step");
        QTest::addColumn<QList<double>>("values");
        // Buttons run from 0 up by the step, with the maximum added as the last one when the step
        // does not reach it, so 2.5 follows 2.
        QTest::newRow("the maximum as the last button") << "2.5" << 1.0 << QList<double>{0, 1, 2, 2.5};
        QTest::newRow("halves") << "2" << 0.5 << QList<double>{0, 0.5, 1, 1.5, 2};
        // A maximum of 0 leaves a single 0 button.
        QTest::newRow("a maximum of 0") << "0" << 0.5 << QList<double>{0};
    }
    void scoreButtons()
    {
        QFETCH(QString, maxscore);
        QFETCH(double, step);
        WorkstationState state = started(maxscore, "0");
        state.buchang_score = step;
        QTEST(state.scoreButtonValues(), "values");
        // A whole-score button replaces the typed 1 in both the input and the object.
        state.typeKey(QLatin1Char('1'));
        QCOMPARE(state.scoreButton(0.5).kind, ScoreButtonResult::Kind::WholeScore);
        QCOMPARE(state.input_score, QStringLiteral("0.5"));
        QCOMPARE(state.scoreShown, QStringLiteral("0.5"));
    }
};

QTEST_GUILESS_MAIN(TestWorkstationState)
#include "test_workstationstate.moc"
