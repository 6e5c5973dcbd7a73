/*
 * Splits text at one delimiter; empty text gives no fields.
 */
#include "core/splitfields.h"

QStringList SplitFields(const QString &text, QChar delimiter)
{
    if (text.isEmpty())
        return {};
    return text.split(delimiter, Qt::KeepEmptyParts);
}
