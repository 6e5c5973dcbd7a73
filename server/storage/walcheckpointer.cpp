#include "server/storage/walcheckpointer.h"

#include <QAtomicInteger>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace moheng::server {

WalCheckpointer::WalCheckpointer(const QString &path, int intervalMs)
    : m_thread([this, path, intervalMs] { run(path, intervalMs); })
{ }

WalCheckpointer::~WalCheckpointer()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void WalCheckpointer::run(const QString &path, int intervalMs)
{
    static QAtomicInteger<int> counter;
    const QString name = QStringLiteral("moheng-checkpoint-%1").arg(counter.fetchAndAddRelaxed(1));
    {
        // A connection belongs to the thread that made it: this one is made,
        // used and closed here only.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            bool stop = false;
            while (!stop) {
                {
                    std::unique_lock lock(m_mutex);
                    stop = m_wake.wait_for(
                        lock, std::chrono::milliseconds(intervalMs), [this] { return m_stop; });
                }
                // Passive: copies what no reader still needs and gives up
                // at once where it would have to wait; the next round goes on.
                QSqlQuery query(db);
                query.exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace moheng::server
