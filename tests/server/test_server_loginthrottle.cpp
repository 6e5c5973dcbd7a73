// The login throttle's rules, by table and by short scripts with the time
// passed in: delays that double after the free failures up to the cap, waits
// per account and per address, a success that ends them, and checks run one
// at a time per account and a few at a time per address, and the records
// several processes share.
#include "server/accounts/loginthrottle.h"

#include <QtTest>

using moheng::server::LoginThrottle;
using moheng::server::LoginThrottleSettings;
using Verdict = LoginThrottle::Verdict;

namespace {

// base 100 ms, cap 400 ms, one free failure per account, three per address,
// two checks at a time per address.
const LoginThrottleSettings Small{100, 400, 1, 3, 2};

void failAt(LoginThrottle &throttle, const QString &account, const QString &address, qint64 now)
{
    throttle.begin(account, address);
    throttle.finish(account, address, false, now);
}

} // namespace

class TestServerLoginThrottle : public QObject
{
    Q_OBJECT

private slots:
    void delaysDoubleUpToTheCap_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("free");
        QTest::addColumn<qint64>("delay");
        QTest::newRow("none") << 0 << 1 << qint64(0);
        QTest::newRow("the free one") << 1 << 1 << qint64(0);
        QTest::newRow("first counted") << 2 << 1 << qint64(100);
        QTest::newRow("second counted") << 3 << 1 << qint64(200);
        QTest::newRow("reaches the cap") << 4 << 1 << qint64(400);
        QTest::newRow("stays at the cap") << 40 << 1 << qint64(400);
        QTest::newRow("address allowance") << 3 << 3 << qint64(0);
        QTest::newRow("past the address allowance") << 4 << 3 << qint64(100);
    }
    void delaysDoubleUpToTheCap()
    {
        QFETCH(int, failures);
        QFETCH(int, free);
        QFETCH(qint64, delay);
        QCOMPARE(LoginThrottle(Small).delayAfter(failures, free), delay);
    }

    void failuresLockTheAccountUntilASuccess()
    {
        LoginThrottle throttle(Small);
        throttle.begin("a", "x");
        QCOMPARE(throttle.finish("a", "x", false, 0), qint64(0)); // free: answered at once
        QCOMPARE(throttle.admit("a", "x", 0).verdict, Verdict::Check);
        throttle.begin("a", "x");
        QCOMPARE(throttle.finish("a", "x", false, 1000), qint64(1100)); // answered when the wait ends
        // The account waits from every address; other accounts do not.
        const LoginThrottle::Admission locked = throttle.admit("a", "y", 1050);
        QCOMPARE(locked.verdict, Verdict::Locked);
        QCOMPARE(locked.lockedUntil, qint64(1100));
        QCOMPARE(throttle.admit("b", "x", 1050).verdict, Verdict::Check);
        QCOMPARE(throttle.admit("a", "x", 1100).verdict, Verdict::Check);
        // The next failure waits twice as long; a success ends it all.
        failAt(throttle, "a", "x", 2000);
        QCOMPARE(throttle.admit("a", "x", 2199).verdict, Verdict::Locked);
        throttle.begin("a", "x");
        QCOMPARE(throttle.finish("a", "x", true, 2200), qint64(2200));
        QCOMPARE(throttle.failures("a", "x"), 0);
        failAt(throttle, "a", "x", 3000);
        QCOMPARE(throttle.admit("a", "x", 3000).verdict, Verdict::Check);
    }

    void failuresFromOneAddressLockTheAddress()
    {
        LoginThrottle throttle(Small);
        // Different accounts, one failure each, all free for the accounts.
        for (int i = 0; i < 3; ++i)
            failAt(throttle, QStringLiteral("user%1").arg(i), "x", 0);
        QCOMPARE(throttle.admit("user9", "x", 0).verdict, Verdict::Check);
        failAt(throttle, "user3", "x", 0);
        QCOMPARE(throttle.admit("user9", "x", 50).verdict, Verdict::Locked);
        QCOMPARE(throttle.admit("user9", "y", 50).verdict, Verdict::Check);
        QCOMPARE(throttle.admit("user9", "x", 100).verdict, Verdict::Check);
    }

    void checksRunOneAtATimePerAccountAndFewPerAddress()
    {
        LoginThrottle throttle(Small);
        throttle.begin("a", "x");
        QCOMPARE(throttle.admit("a", "y", 0).verdict, Verdict::Wait);
        QCOMPARE(throttle.admit("b", "x", 0).verdict, Verdict::Check);
        throttle.begin("b", "x");
        QCOMPARE(throttle.admit("c", "x", 0).verdict, Verdict::Wait);
        QCOMPARE(throttle.admit("c", "y", 0).verdict, Verdict::Check);
        throttle.finish("b", "x", true, 0);
        QCOMPARE(throttle.admit("c", "x", 0).verdict, Verdict::Check);
        throttle.finish("a", "x", true, 0);
        QCOMPARE(throttle.admit("a", "y", 0).verdict, Verdict::Check);
    }

    // Several processes: the shared records replace this throttle's, and a
    // failure's shared counts decide the lock (never fewer than counted
    // here). Columns: failures counted on the other processes before this
    // one fails here, for the account and the address; the refusal's delay.
    void sharedCountsDecideTheLock_data()
    {
        QTest::addColumn<int>("accountElsewhere");
        QTest::addColumn<int>("addressElsewhere");
        QTest::addColumn<qint64>("delay");
        QTest::newRow("first failure anywhere") << 0 << 0 << qint64(0);
        QTest::newRow("one elsewhere: the first counted") << 1 << 1 << qint64(100);
        QTest::newRow("two elsewhere") << 2 << 2 << qint64(200);
        QTest::newRow("address past its allowance") << 0 << 4 << qint64(200);
        QTest::newRow("at the cap") << 9 << 0 << qint64(400);
    }
    void sharedCountsDecideTheLock()
    {
        QFETCH(int, accountElsewhere);
        QFETCH(int, addressElsewhere);
        QFETCH(qint64, delay);
        LoginThrottle throttle(Small);
        throttle.adopt("a", "x", {accountElsewhere, 0, 0}, {addressElsewhere, 0, 0});
        QCOMPARE(throttle.admit("a", "x", 1000).verdict, Verdict::Check);
        throttle.begin("a", "x");
        throttle.finish("a", "x", false, 1000);
        const LoginThrottle::SharedDue due
            = throttle.adoptCounts("a", "x", accountElsewhere + 1, addressElsewhere + 1, 1000);
        QCOMPARE(due.due - 1000, delay);
        QCOMPARE(due.accountLockedUntil >= 1000 && due.addressLockedUntil >= 1000, true);
        QCOMPARE(throttle.admit("a", "x", 1000).verdict, delay > 0 ? Verdict::Locked : Verdict::Check);
    }

    void aSharedLockHoldsHereAndASharedSuccessEndsIt()
    {
        LoginThrottle throttle(Small);
        throttle.adopt("a", "x", {3, 5000, 900}, {0, 0, 0});
        const LoginThrottle::Admission locked = throttle.admit("a", "x", 1000);
        QCOMPARE(locked.verdict, Verdict::Locked);
        QCOMPARE(locked.lockedUntil, qint64(5000));
        // A success on another process removed the records.
        throttle.adopt("a", "x", {}, {});
        QCOMPARE(throttle.admit("a", "x", 1000).verdict, Verdict::Check);
        QCOMPARE(throttle.failures("a", "x"), 0);
    }
};

QTEST_GUILESS_MAIN(TestServerLoginThrottle)
#include "test_server_loginthrottle.moc"
