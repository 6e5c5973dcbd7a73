#pragma once
// The login throttle: after failed logins an account, and the address they
// came from, must wait before a password is checked again. The wait doubles
// with each failure from a small base up to a cap and ends with a success.
// A few failures are free (people mistype); an address gets more of them,
// since a whole school may mark from behind one address.
//
// Besides the waits, checks run one at a time per account and a few at a
// time per address, so opening many connections at once buys an attacker no
// extra guesses.
//
// Pure bookkeeping: the time is passed in, so every rule is tested by table.

#include <QHash>
#include <QString>

namespace moheng::server {

struct LoginThrottleSettings
{
    int baseDelayMs = 1000;
    int maxDelayMs = 30 * 1000;
    int freeAccountFailures = 3;
    int freeAddressFailures = 10;
    int checksPerAddress = 4;
};

class LoginThrottle
{
public:
    explicit LoginThrottle(LoginThrottleSettings settings = {}) : m_settings(settings) { }

    enum class Verdict {
        Check, // check the password now (call begin, then finish)
        Wait, // a check of this account, or too many of this address, is running
        Locked, // refused without a check; the refusal goes out at lockedUntil
    };
    struct Admission
    {
        Verdict verdict = Verdict::Check;
        qint64 lockedUntil = 0; // Locked: when the wait ends
    };
    Admission admit(const QString &account, const QString &address, qint64 now) const;

    void begin(const QString &account, const QString &address);
    // Records the outcome of a check begun with begin. After a failure the
    // refusal is due at the returned time (now when the failure was free).
    qint64 finish(const QString &account, const QString &address, bool success, qint64 now);

    // Several server processes share the failures through their database
    // (accounts/loginservice.h). adopt takes the shared records of an
    // account and an address as this throttle's, keeping the checks running
    // here; times are this throttle's clock. adoptCounts takes, after a
    // failure recorded with finish, the shared counts that failure made and
    // returns when the refusal is due, with each record's lock.
    struct SharedRecord
    {
        int failures = 0;
        qint64 lockedUntil = 0;
        qint64 lastFailure = 0;
    };
    void adopt(const QString &account, const QString &address, const SharedRecord &accountRecord,
        const SharedRecord &addressRecord);
    struct SharedDue
    {
        qint64 due = 0;
        qint64 accountLockedUntil = 0;
        qint64 addressLockedUntil = 0;
    };
    SharedDue adoptCounts(
        const QString &account, const QString &address, int accountFailures, int addressFailures, qint64 now);

    // Failures counted against an account or an address, for the log.
    int failures(const QString &account, const QString &address) const;

    // The wait after the given number of failures with that many free.
    qint64 delayAfter(int failures, int free) const;

private:
    struct Record
    {
        int failures = 0;
        int running = 0;
        qint64 lockedUntil = 0;
        qint64 lastFailure = 0;
    };
    void forgetOld(qint64 now);

    LoginThrottleSettings m_settings;
    QHash<QString, Record> m_accounts;
    QHash<QString, Record> m_addresses;
    qint64 m_lastSweep = 0;
};

} // namespace moheng::server
