#pragma once
// Folds the write-ahead log back into the database on a thread of its own.
//
// Left to itself SQLite checkpoints inside whichever commit fills the log
// past its limit: that commit then copies thousands of pages and waits for
// the database file to reach the disk, on the server's only event thread,
// and every marker waiting behind it sees the stall. The server's own
// connection therefore never checkpoints (wal_autocheckpoint=0); this thread
// runs passive checkpoints on its own connection, which never block the
// writer, a few times a second. Durability is unchanged: a commit is on disk
// once it is in the log.

#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace moheng::server {

class WalCheckpointer
{
public:
    // Starts checkpointing the database at path every intervalMs.
    WalCheckpointer(const QString &path, int intervalMs);
    // Stops the thread after one last checkpoint.
    ~WalCheckpointer();
    WalCheckpointer(const WalCheckpointer &) = delete;
    WalCheckpointer &operator=(const WalCheckpointer &) = delete;

private:
    void run(const QString &path, int intervalMs);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace moheng::server
