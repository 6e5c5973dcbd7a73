/*
 * Runs password checks through a queue. check appends an attempt and schedules pump, which asks
 * the throttle about each waiting attempt: it leaves the attempt waiting, refuses it at its lock's
 * end, or hands it to start, which reads the account here and hashes on the pool. finished, queued
 * back to this thread, re-reads the account, records the outcome and pumps again. With a
 * ProcessStore set, adoptShared and countShared mirror the throttle in the shared database,
 * converting between the wall clock and m_clock.
 */
#include "server/accounts/loginservice.h"

#include "server/accounts/accounts.h"
#include "server/serverlog.h"
#include "server/storage/passwordhash.h"

#include <QDateTime>
#include <QThread>
#include <QTimer>

namespace moheng::server {

LoginService::LoginService(AccountStore &accounts, LoginThrottleSettings settings, QObject *parent)
    : QObject(parent), m_storage(accounts), m_throttle(settings)
{
    // qMax keeps one worker on a single-core machine, where idealThreadCount() - 1 is 0.
    m_pool.setMaxThreadCount(qMax(1, QThread::idealThreadCount() - 1));
    m_clock.start();
    // Unknown names are checked against this, so they cost the same time.
    m_dummyHash = hashPassword(generatePassword());
}

LoginService::~LoginService()
{
    m_pool.waitForDone();
}

void LoginService::check(const QString &name, const QString &password, const QString &address, Done done)
{
    m_waiting.append({name, password, address, std::move(done)});
    // From the event loop, so done never runs inside check.
    QMetaObject::invokeMethod(this, &LoginService::pump, Qt::QueuedConnection);
}

void LoginService::pump()
{
    // i advances only for an attempt left waiting; takeAt removes the others, so the next attempt
    // moves into slot i.
    for (qsizetype i = 0; i < m_waiting.size();) {
        Attempt &attempt = m_waiting[i];
        // The shared records are read before admit, so locks set by other processes already shape
        // the verdict.
        adoptShared(attempt);
        const LoginThrottle::Admission admission = m_throttle.admit(attempt.name, attempt.address, now());
        switch (admission.verdict) {
        case LoginThrottle::Verdict::Wait:
            ++i;
            break;
        case LoginThrottle::Verdict::Locked: {
            const Attempt refused = m_waiting.takeAt(i);
            qCInfo(lcServer) << "login of" << refused.name.left(40) << "from" << refused.address
                             << "refused unchecked after"
                             << m_throttle.failures(refused.name, refused.address) << "failures; answered in"
                             << (admission.lockedUntil - now()) << "ms";
            refuseAt(admission.lockedUntil, refused.done);
            break;
        }
        case LoginThrottle::Verdict::Check:
            start(m_waiting.takeAt(i));
            break;
        }
    }
}

void LoginService::start(Attempt attempt)
{
    // Counting the check as running from here makes admit answer Wait for further attempts of this
    // account until finished.
    m_throttle.begin(attempt.name, attempt.address);
    // Every attempt runs one verification: an unknown name, or an empty or overlong password, is
    // verified against the dummy hash and then failed through usable.
    QString checkedHash = m_dummyHash;
    bool usable = !attempt.name.isEmpty() && !attempt.password.isEmpty()
        && attempt.password.size() <= Accounts::MaxPasswordLength;
    if (usable) {
        if (const std::optional<Account> account = m_storage.findAccount(attempt.name))
            checkedHash = account->passwordHash;
        else
            usable = false;
    }
    const QString password = attempt.password.left(Accounts::MaxPasswordLength);
    // The service outlives its jobs (its destructor waits for them); the
    // result is queued to its thread and dropped if it is gone by then.
    m_pool.start([this, attempt = std::move(attempt), checkedHash, password, usable] {
        Outcome outcome;
        // verifyPassword is evaluated before usable, so the hashing work is the same whether or
        // not the attempt could succeed.
        outcome.matches = verifyPassword(password, checkedHash) && usable;
        if (outcome.matches && needsRehash(checkedHash))
            outcome.freshHash = hashPassword(password);
        QMetaObject::invokeMethod(
            this, [this, attempt, checkedHash, outcome] { finished(attempt, checkedHash, outcome); },
            Qt::QueuedConnection);
    });
}

void LoginService::finished(const Attempt &attempt, const QString &checkedHash, const Outcome &outcome)
{
    std::optional<Account> account;
    if (outcome.matches) {
        // Read again: the role may have changed, or the password, while the
        // check ran; a password changed meanwhile is not the one checked.
        account = m_storage.findAccount(attempt.name);
        if (account && account->passwordHash != checkedHash)
            account.reset();
    }
    // Storing the fresh hash only for an account that still holds checkedHash keeps a concurrent
    // password change from being overwritten.
    if (account && !outcome.freshHash.isEmpty()
        && m_storage.setPasswordHash(account->name, outcome.freshHash))
        account->passwordHash = outcome.freshHash;
    // finish runs for every outcome that reaches here, so the running counts taken in start are
    // released.
    qint64 due = m_throttle.finish(attempt.name, attempt.address, account.has_value(), now());
    if (m_shared)
        due = countShared(attempt, account ? 0 : due);
    if (account) {
        attempt.done(account);
    } else {
        qCInfo(lcServer) << "login of" << attempt.name.left(40) << "from" << attempt.address << "failed;"
                         << m_throttle.failures(attempt.name, attempt.address) << "failures, answered in"
                         << (due - now()) << "ms";
        refuseAt(due, attempt.done);
    }
    // The finished check freed a running slot of its account and address, so attempts told to wait
    // may now be admitted.
    pump();
}

void LoginService::adoptShared(Attempt &attempt)
{
    if (!m_shared || attempt.adopted)
        return;
    attempt.adopted = true;
    const auto records = m_shared->loginFailures(attempt.name, attempt.address);
    if (!records) {
        qCWarning(lcServer) << "reading the failed logins of the other processes failed:"
                            << m_shared->lastError();
        return;
    }
    // The shared times are the wall clock's; this throttle keeps its own.
    const qint64 offset = now() - QDateTime::currentMSecsSinceEpoch();
    const auto local = [offset](const LoginFailureRecord &record) {
        return LoginThrottle::SharedRecord{record.failures,
            record.lockedUntil ? record.lockedUntil + offset : 0,
            record.lastFailure ? record.lastFailure + offset : 0};
    };
    // adopt replaces the local failures and locks with the shared ones but keeps the running
    // counts.
    m_throttle.adopt(attempt.name, attempt.address, local(records->first), local(records->second));
}

qint64 LoginService::countShared(const Attempt &attempt, qint64 due)
{
    const qint64 wall = QDateTime::currentMSecsSinceEpoch();
    if (due == 0) {
        if (!m_shared->forgetLoginFailures(attempt.name, attempt.address))
            qCWarning(lcServer) << "forgetting shared failed logins failed:" << m_shared->lastError();
        return now();
    }
    const auto accountCount = m_shared->countLoginFailure(FailureKey::Account, attempt.name, wall);
    const auto addressCount = m_shared->countLoginFailure(FailureKey::Address, attempt.address, wall);
    // When the shared counts cannot be made, the local due from finish stands.
    if (!accountCount || !addressCount) {
        qCWarning(lcServer) << "counting a failed login for the other processes failed:"
                            << m_shared->lastError();
        return due;
    }
    const qint64 at = now();
    const LoginThrottle::SharedDue shared
        = m_throttle.adoptCounts(attempt.name, attempt.address, *accountCount, *addressCount, at);
    // Locks go back to the wall clock by the same shift: a lock 2 000 ms past at becomes wall + 2
    // 000.
    if (!m_shared->lockLogin(FailureKey::Account, attempt.name, shared.accountLockedUntil - at + wall)
        || !m_shared->lockLogin(FailureKey::Address, attempt.address, shared.addressLockedUntil - at + wall))
        qCWarning(lcServer) << "sharing a login lock failed:" << m_shared->lastError();
    return shared.due;
}

// qMax sends a refusal whose time has already passed at once.
void LoginService::refuseAt(qint64 due, Done done)
{
    // Precise: a coarse timer may fire early, and a client that tries again
    // at once would find the wait not yet over.
    QTimer::singleShot(qMax<qint64>(0, due - now()), Qt::PreciseTimer, this,
        [done = std::move(done)] { done(std::nullopt); });
}

// Goes through neither throttle nor queue; the hash comes back on this object's thread as in
// start.
void LoginService::hash(const QString &password, std::function<void(const QString &)> done)
{
    m_pool.start([this, password, done = std::move(done)] {
        const QString hash = hashPassword(password);
        QMetaObject::invokeMethod(
            this, [hash, done] { done(hash); }, Qt::QueuedConnection);
    });
}

} // namespace moheng::server
