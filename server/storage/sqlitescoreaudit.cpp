// The audit history of score changes made outside marking (a named re-mark
// today): who changed which region's score, from what to what, when and
// why. Kept in one place so every path that changes a given score records
// it the same way.
#include "server/storage/sqlitestorage.h"

#include <QDateTime>

namespace moheng::server {

bool SqliteStorage::recordScoreChange(qint64 paperId, const QString &oldScore, const QString &newScore,
    const QString &changedBy, const QString &reason)
{
    return bool(run(QStringLiteral("INSERT INTO score_changes (paper_id, old_score, new_score, changed_by,"
                                   " changed_at, reason) VALUES (?, ?, ?, ?, ?, ?)"),
        {paperId, oldScore.isNull() ? QStringLiteral("") : oldScore, newScore, changedBy,
            QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs), reason}));
}

} // namespace moheng::server
