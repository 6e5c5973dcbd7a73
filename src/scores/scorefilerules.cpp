/*
 * Helpers for score files: classifying raw frames, reading names from a list reply, reducing a
 * server name to a bare file name, and building delete requests. DownloadChain walks the checked
 * items that have a name, by index. It holds its own copies of items and check marks, and an index
 * of -1 means idle.
 */
#include "scores/scorefilerules.h"

#include <QRegularExpression>

namespace moheng::scores {

FrameKind frameKind(const QByteArray &frame)
{
    // A frame of exactly 20 bytes, the word with nothing after it, is also Ignored.
    if (frame.size() <= FileWordLength)
        return FrameKind::Ignored;
    return frame.startsWith("downScoreFileSuccess") ? FrameKind::ScoreFile : FrameKind::Text;
}

QStringList fileListNames(const QString &reply)
{
    static const QRegularExpression element(QStringLiteral("<(.*?)>"));
    QStringList names;
    for (auto it = element.globalMatch(reply); it.hasNext();)
        names << it.next().captured(1);
    return names;
}

QString plainName(const QString &serverName)
{
    QString name = serverName;
    // Both kinds of separator count. For "a/b\c.xls", "/" is at 1 and "\" at 3, so the cut is 3,
    // leaving "c.xls". A drive colon is removed by the character filter below.
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        name = name.mid(cut + 1);
    static const QRegularExpression bad(QStringLiteral("[:*?\"<>|\\x00-\\x1f]"));
    name.remove(bad);
    name = name.trimmed();
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return {};
    return name;
}

int DownloadChain::start(const QStringList &items, const QList<bool> &checked)
{
    m_items = items;
    m_checked = checked;
    m_index = from(0);
    return m_index;
}

int DownloadChain::next()
{
    // From the last index there is nothing left to scan, so the chain ends.
    if (m_index < 0 || m_index >= m_items.size() - 1) {
        m_index = -1;
        return -1;
    }
    m_index = from(m_index + 1);
    return m_index;
}

int DownloadChain::from(int index) const
{
    for (int i = index; i < m_items.size(); ++i) {
        // value(i) is false past the end of checked, so items with no check mark count as
        // unchecked.
        if (m_checked.value(i) && !m_items.at(i).isEmpty())
            return i;
    }
    return -1;
}

QStringList deleteRequest(const QString &project, const QStringList &items, const QList<bool> &checked)
{
    const auto count = std::count(checked.cbegin(), checked.cend(), true);
    if (items.isEmpty() || count == 0)
        return {};
    // When every item is checked, the request clears the whole list without naming any file.
    if (count == items.size())
        return {QStringLiteral("setting"), QStringLiteral("clearScoreFileList"), project};
    QString names;
    // Names run from last to first. For example, items A, B, C with A and C checked give "C;A;".
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        if (checked.value(i))
            names += items.at(i) + QLatin1Char(';');
    }
    return {QStringLiteral("setting"), QStringLiteral("delSelScoreFileList"), project, names};
}

} // namespace moheng::scores
