#pragma once
// The scores last computed for each project, kept in memory by the running
// server: a generation of a total score file leaves its table here, and the
// web score lookup reads it. Nothing is kept over a restart; the lookup then
// says that no scores have been generated yet.

#include "server/scores/scorecomputation.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <memory>

namespace moheng::server {

class ScoreResults
{
public:
    struct Kept
    {
        std::shared_ptr<const ScoreTable> table;
        QDateTime computedAt;
    };

    void keep(const QString &project, std::shared_ptr<const ScoreTable> table)
    {
        m_tables.insert(project, Kept{std::move(table), QDateTime::currentDateTime()});
    }
    // Empty table when none was computed for the project.
    Kept find(const QString &project) const { return m_tables.value(project); }
    QStringList projects() const
    {
        QStringList names = m_tables.keys();
        names.sort();
        return names;
    }

private:
    QHash<QString, Kept> m_tables;
};

} // namespace moheng::server
