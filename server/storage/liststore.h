#pragma once
// Administration lists: the server-wide grade, subject and stream names that
// projects take their grade and subjects from, each subject's streams, and
// the examination projects. Each list keeps the order it was saved in; a
// replace lands whole or not at all.

#include "server/storage/storearea.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace moheng::server {

enum class NameList { Grades, Subjects, Streams };

// One examination project as the project window edits it; the subjects are
// the names each followed by ";".
struct ProjectRecord
{
    QString id;
    QString name;
    QString grade;
    QString subjects;
    QString state;
};

class ListStore : public virtual StoreArea
{
public:
    virtual std::optional<QStringList> nameList(NameList list) = 0;
    virtual bool replaceNameList(NameList list, const QStringList &names) = 0;
    // The streams of one subject, in the order saved.
    virtual std::optional<QStringList> subjectStreams(const QString &subject) = 0;
    virtual bool replaceSubjectStreams(const QString &subject, const QStringList &streams) = 0;
    virtual std::optional<QList<ProjectRecord>> projects() = 0;
    virtual bool replaceProjects(const QList<ProjectRecord> &projects) = 0;
};

} // namespace moheng::server
