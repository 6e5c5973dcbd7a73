#include "core/taggedtext.h"

#include <QRegularExpression>

namespace moheng {

QStringList taggedValues(const QString &text, const QString &tag)
{
    // Plain searching: every paper reply goes through here, and building a
    // regular expression for each call cost more than the rest of the parse.
    // Same result as the non-greedy "<tag>(.*?)</tag>" over the whole text.
    const QString open = QLatin1Char('<') + tag + QLatin1Char('>');
    const QString close = QStringLiteral("</") + tag + QLatin1Char('>');
    QStringList values;
    qsizetype from = 0;
    while (true) {
        const qsizetype start = text.indexOf(open, from);
        if (start < 0)
            break;
        const qsizetype inner = start + open.size();
        const qsizetype end = text.indexOf(close, inner);
        if (end < 0)
            break;
        values << text.mid(inner, end - inner);
        from = end + close.size();
    }
    return values;
}

QStringList itemRun(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("<([^<>]*?)>"));
    QStringList items;
    for (auto it = pattern.globalMatch(text); it.hasNext();)
        items << it.next().captured(1);
    return items;
}

} // namespace moheng
