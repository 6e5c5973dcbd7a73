#pragma once
// The database of a marking load run: accounts and question groups with
// small papers made directly in the store before the server starts, and
// afterwards the checks that nothing went wrong under load: no paper marked
// twice in one pass, none given to the same marker in both passes, every
// answered score stored, and every paper marked, queued or held in every
// pass it needs.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

struct LoadGroup
{
    QString pageKey; // also the group's name
    int papers = 0;
    bool doubleMarking = false; // marks more than 3 apart go to arbitration
};

// Every marker is assigned to every group; all share one password (one
// hash: the set-up should not take a PBKDF2 run per marker).
bool prepareLoadDatabase(const QString &path, const QString &project, const QString &subject,
    const QStringList &markers, const QString &password, const QList<LoadGroup> &groups);

// Prints one line per group; false when a check fails. answeredByPage: the
// scores the server answered, by page key.
bool checkLoadDatabase(const QString &path, const QMap<QString, int> &answeredByPage);
