#include "server/accounts/loginservice.h"

#include "server/accounts/accounts.h"
#include "server/serverlog.h"
#include "server/storage/passwordhash.h"

#include <QThread>
#include <QTimer>

namespace moheng::server {

LoginService::LoginService(AccountStore &accounts, LoginThrottleSettings settings, QObject *parent)
    : QObject(parent), m_storage(accounts), m_throttle(settings)
{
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
    for (qsizetype i = 0; i < m_waiting.size();) {
        const Attempt &attempt = m_waiting[i];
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
    m_throttle.begin(attempt.name, attempt.address);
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
    if (account && !outcome.freshHash.isEmpty()
        && m_storage.setPasswordHash(account->name, outcome.freshHash))
        account->passwordHash = outcome.freshHash;
    const qint64 due = m_throttle.finish(attempt.name, attempt.address, account.has_value(), now());
    if (account) {
        attempt.done(account);
    } else {
        qCInfo(lcServer) << "login of" << attempt.name.left(40) << "from" << attempt.address << "failed;"
                         << m_throttle.failures(attempt.name, attempt.address) << "failures, answered in"
                         << (due - now()) << "ms";
        refuseAt(due, attempt.done);
    }
    pump();
}

void LoginService::refuseAt(qint64 due, Done done)
{
    // Precise: a coarse timer may fire early, and a client that tries again
    // at once would find the wait not yet over.
    QTimer::singleShot(qMax<qint64>(0, due - now()), Qt::PreciseTimer, this,
        [done = std::move(done)] { done(std::nullopt); });
}

void LoginService::hash(const QString &password, std::function<void(const QString &)> done)
{
    m_pool.start([this, password, done = std::move(done)] {
        const QString hash = hashPassword(password);
        QMetaObject::invokeMethod(
            this, [hash, done] { done(hash); }, Qt::QueuedConnection);
    });
}

} // namespace moheng::server
