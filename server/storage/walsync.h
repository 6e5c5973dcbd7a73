#pragma once
// Waits for the write-ahead log of an SQLite database to reach the disk,
// from any thread. A commit made with synchronous=NORMAL is complete and
// safe from a crash of the server once written; it survives a power cut
// only once the log is on disk. Syncing the log on another thread lets the
// event thread go on serving while the disk catches up, and one sync covers
// every commit written before it began.

#include <QString>

#include <mutex>

namespace moheng::server {

class WalSync
{
public:
    explicit WalSync(const QString &databasePath);
    ~WalSync();
    WalSync(const WalSync &) = delete;
    WalSync &operator=(const WalSync &) = delete;

    // True when the log file can be synced (it exists once the database is
    // in write-ahead-log mode). Opens it on first use.
    bool available();
    // Everything written to the log so far is on disk when this returns
    // true. Thread-safe.
    bool sync();

private:
    QString m_path;
    std::mutex m_mutex;
    int m_fd = -1;
};

} // namespace moheng::server
