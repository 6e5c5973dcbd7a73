#pragma once
// Password checks for the marking login, the web login and the password
// change, off the event thread: PBKDF2 takes tens of milliseconds, and a
// storm of logins on the one event thread would stall every marker. The
// check runs as a job on a small pool of worker threads (one fewer than the
// machine has cores, so the event thread keeps one), its result comes back
// on the event thread, and the storage is only ever touched there.
//
// Every check goes through the LoginThrottle. A failed check is answered
// after the throttle's delay, and a login that comes while its account or
// address must wait is refused without a check, its refusal sent when the
// wait ends. Delays are timers: nothing here blocks the event loop. The log
// names the account and the address, never the password.

#include "server/accounts/loginthrottle.h"
#include "server/storage/accountstore.h"
#include "server/storage/processstore.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QThreadPool>

#include <functional>
#include <optional>

namespace moheng::server {

class LoginService : public QObject
{
    Q_OBJECT

public:
    explicit LoginService(
        AccountStore &accounts, LoginThrottleSettings settings = {}, QObject *parent = nullptr);
    ~LoginService() override; // waits for the jobs still running

    using Done = std::function<void(const std::optional<Account> &account)>;
    // The account when name and password match, given to done on this
    // thread once the check (and any wait) is over; never from inside check.
    // An unknown name costs as much time as a wrong password; a hash made
    // with fewer iterations than today's default is replaced on success.
    void check(const QString &name, const QString &password, const QString &address, Done done);

    // A new hash of password, made on a worker and given to done on this
    // thread.
    void hash(const QString &password, std::function<void(const QString &hash)> done);

    int workerThreads() const { return m_pool.maxThreadCount(); }

    // Several server processes on one database count failed logins
    // together: each attempt first takes the shared records of its account
    // and address, and each failure is counted there (and each success
    // forgets them), so guesses spread over the processes meet one throttle.
    // The checks running at once stay this process's own.
    void setShared(ProcessStore *shared) { m_shared = shared; }

private:
    struct Attempt
    {
        QString name;
        QString password;
        QString address;
        Done done;
        bool adopted = false; // the shared records were read for it
    };
    struct Outcome
    {
        bool matches = false;
        QString freshHash;
    };
    void pump();
    void start(Attempt attempt);
    void finished(const Attempt &attempt, const QString &checkedHash, const Outcome &outcome);
    void refuseAt(qint64 due, Done done);
    qint64 now() const { return m_clock.elapsed(); }
    void adoptShared(Attempt &attempt);
    qint64 countShared(const Attempt &attempt, qint64 due);

    AccountStore &m_storage;
    LoginThrottle m_throttle;
    QThreadPool m_pool;
    QList<Attempt> m_waiting;
    QElapsedTimer m_clock;
    QString m_dummyHash;
    ProcessStore *m_shared = nullptr;
};

} // namespace moheng::server
