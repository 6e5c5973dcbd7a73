#pragma once
// The score files as the score windows handle them: which frames are files,
// the file list reply, the download chain over the checked files, the name a
// downloaded file is saved under, and the deletion request.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace moheng::scores {

// A frame of 20 bytes or fewer is ignored; one starting with
// "downScoreFileSuccess" is a file; anything else is text.
enum class FrameKind { Ignored, ScoreFile, Text };
FrameKind frameKind(const QByteArray &frame);
inline constexpr int FileWordLength = 20;

// Every "<name>" of a file list reply, in order.
QStringList fileListNames(const QString &reply);

// The name a file from the server is saved under: its last part only (no
// folder of either kind, no drive), without characters a file name may not
// hold; empty when nothing usable is left ("..", "/").
QString plainName(const QString &serverName);

// The chain of downloads: the checked items with a name, one after another.
class DownloadChain
{
public:
    // Starts over the items; the first checked one with a name, or -1.
    int start(const QStringList &items, const QList<bool> &checked);
    // The next after the current one, or -1 when the chain is over.
    int next();
    int current() const { return m_index; }
    QString currentName() const { return m_index >= 0 ? m_items.value(m_index) : QString(); }
    bool running() const { return m_index >= 0; }
    void stop() { m_index = -1; }

private:
    int from(int index) const;
    QStringList m_items;
    QList<bool> m_checked;
    int m_index = -1;
};

// "删除": the request fields, or empty when nothing may be sent. Every item
// checked asks for all to be cleared; some checked name them from the last
// to the first, each followed by ";". An empty list or nothing checked sends
// nothing (the window asks before it clears anything).
QStringList deleteRequest(const QString &project, const QStringList &items, const QList<bool> &checked);

} // namespace moheng::scores
