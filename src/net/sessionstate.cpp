/*
 * Accepts text only when splitting at dots gives exactly four parts, each an integer from 0 to
 * 255.
 */
#include "net/sessionstate.h"

#include "core/splitfields.h"

bool IsDottedIPv4(const QString &text)
{
    const QStringList parts = SplitFields(text, QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString &part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok);
        if (!ok || value < 0 || value > 255)
            return false;
    }
    return true;
}
