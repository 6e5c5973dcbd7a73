/*
 * Keeps one Record per account and one per address. admit reads them without inserting, begin and
 * finish count running checks and failures, and each failure extends the lock by delayAfter. adopt
 * and adoptCounts merge records from other processes, and forgetOld, run from finish, drops idle
 * records.
 */
#include "server/accounts/loginthrottle.h"

namespace moheng::server {

namespace {

// Failures older than this are forgotten, so the tables stay small and a
// user who comes back the next day starts afresh.
constexpr qint64 ForgetAfterMs = 15 * 60 * 1000;

} // namespace

LoginThrottle::Admission LoginThrottle::admit(
    const QString &account, const QString &address, qint64 now) const
{
    const Record accountRecord = m_accounts.value(account);
    const Record addressRecord = m_addresses.value(address);
    // The later of the two locks decides; a lock ending exactly at now no longer holds.
    const qint64 until = qMax(accountRecord.lockedUntil, addressRecord.lockedUntil);
    if (until > now)
        return {Verdict::Locked, until};
    if (accountRecord.running > 0 || addressRecord.running >= m_settings.checksPerAddress)
        return {Verdict::Wait, 0};
    return {Verdict::Check, 0};
}

void LoginThrottle::begin(const QString &account, const QString &address)
{
    // operator[] creates the records on a first attempt.
    ++m_accounts[account].running;
    ++m_addresses[address].running;
}

qint64 LoginThrottle::delayAfter(int failures, int free) const
{
    // Example with the defaults (base 1000, cap 30000) and 3 free: 5 failures count 2, giving 1000
    // << 1 = 2000 ms; 10 failures count 7, giving 64000, capped to 30000. A base of 0 or less
    // turns every delay off.
    const int counted = failures - free;
    if (counted <= 0 || m_settings.baseDelayMs <= 0)
        return 0;
    // Doubling stops well before the cap could overflow.
    const qint64 delay = qint64(m_settings.baseDelayMs) << qMin(counted - 1, 30);
    return qMin<qint64>(delay, m_settings.maxDelayMs);
}

qint64 LoginThrottle::finish(const QString &account, const QString &address, bool success, qint64 now)
{
    Record &accountRecord = m_accounts[account];
    Record &addressRecord = m_addresses[address];
    // Clamped at zero, so a finish without a matching begin cannot make the count negative.
    accountRecord.running = qMax(0, accountRecord.running - 1);
    addressRecord.running = qMax(0, addressRecord.running - 1);
    qint64 due = now;
    if (success) {
        // A success clears both records' failures and locks; with failures 0 the sweep may drop
        // them.
        accountRecord.failures = 0;
        accountRecord.lockedUntil = 0;
        addressRecord.failures = 0;
        addressRecord.lockedUntil = 0;
    } else {
        ++accountRecord.failures;
        ++addressRecord.failures;
        accountRecord.lastFailure = addressRecord.lastFailure = now;
        // qMax keeps a longer lock already set, such as one adopted from another process.
        accountRecord.lockedUntil = qMax(accountRecord.lockedUntil,
            now + delayAfter(accountRecord.failures, m_settings.freeAccountFailures));
        addressRecord.lockedUntil = qMax(addressRecord.lockedUntil,
            now + delayAfter(addressRecord.failures, m_settings.freeAddressFailures));
        // Both locks are at least now, so a free failure on unlocked records is due at once.
        due = qMax(accountRecord.lockedUntil, addressRecord.lockedUntil);
    }
    forgetOld(now);
    return due;
}

void LoginThrottle::adopt(const QString &account, const QString &address, const SharedRecord &accountRecord,
    const SharedRecord &addressRecord)
{
    const auto take = [](Record &record, const SharedRecord &shared) {
        // The shared record replaces the local one outright, even with fewer failures; running is
        // kept.
        record.failures = shared.failures;
        record.lockedUntil = shared.lockedUntil;
        record.lastFailure = shared.lastFailure;
    };
    take(m_accounts[account], accountRecord);
    take(m_addresses[address], addressRecord);
}

LoginThrottle::SharedDue LoginThrottle::adoptCounts(
    const QString &account, const QString &address, int accountFailures, int addressFailures, qint64 now)
{
    Record &accountRecord = m_accounts[account];
    Record &addressRecord = m_addresses[address];
    // Never fewer than counted here: the shared count includes this failure.
    accountRecord.failures = qMax(accountRecord.failures, accountFailures);
    addressRecord.failures = qMax(addressRecord.failures, addressFailures);
    // The lock follows the merged count, so failures made in other processes lengthen this wait
    // too.
    accountRecord.lockedUntil = qMax(
        accountRecord.lockedUntil, now + delayAfter(accountRecord.failures, m_settings.freeAccountFailures));
    addressRecord.lockedUntil = qMax(
        addressRecord.lockedUntil, now + delayAfter(addressRecord.failures, m_settings.freeAddressFailures));
    return {qMax(now, qMax(accountRecord.lockedUntil, addressRecord.lockedUntil)), accountRecord.lockedUntil,
        addressRecord.lockedUntil};
}

int LoginThrottle::failures(const QString &account, const QString &address) const
{
    return qMax(m_accounts.value(account).failures, m_addresses.value(address).failures);
}

void LoginThrottle::forgetOld(qint64 now)
{
    // Sweeps at most once a minute, unless the two tables together hold 10000 records or more.
    if (now - m_lastSweep < 60 * 1000 && m_accounts.size() + m_addresses.size() < 10000)
        return;
    m_lastSweep = now;
    for (QHash<QString, Record> *table : {&m_accounts, &m_addresses}) {
        for (auto it = table->begin(); it != table->end();) {
            // A record is kept while a check runs, while its lock lasts, or while its last failure
            // is within ForgetAfterMs.
            const bool idle = it->running == 0 && it->lockedUntil <= now
                && (it->failures == 0 || now - it->lastFailure > ForgetAfterMs);
            // erase returns the next iterator, so erasing inside the loop stays valid.
            it = idle ? table->erase(it) : std::next(it);
        }
    }
}

} // namespace moheng::server
