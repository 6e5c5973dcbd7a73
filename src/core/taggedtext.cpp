#include "core/taggedtext.h"

#include <QRegularExpression>

namespace moheng {

QStringList taggedValues(const QString &text, const QString &tag)
{
    const QString escaped = QRegularExpression::escape(tag);
    const QRegularExpression pattern(QStringLiteral("<%1>(.*?)</%1>").arg(escaped),
                                     QRegularExpression::DotMatchesEverythingOption);
    QStringList values;
    for (auto it = pattern.globalMatch(text); it.hasNext();)
        values << it.next().captured(1);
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
