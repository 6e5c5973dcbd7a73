#include "server/storage/walsync.h"

#include "server/serverlog.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace moheng::server {

WalSync::WalSync(const QString &databasePath) : m_path(databasePath + QStringLiteral("-wal"))
{ }

WalSync::~WalSync()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool WalSync::available()
{
    std::lock_guard lock(m_mutex);
    if (m_fd < 0) {
        // Read-only is enough: fdatasync flushes the file's data whatever
        // the descriptor was opened for, and this one never writes.
        m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC);
    }
    return m_fd >= 0;
}

bool WalSync::sync()
{
    std::lock_guard lock(m_mutex);
    if (m_fd < 0)
        return false;
    if (::fdatasync(m_fd) != 0) {
        qCCritical(lcServer) << "the write-ahead log could not be synced to disk:" << std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace moheng::server
