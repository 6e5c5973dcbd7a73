#pragma once
#include <QChar>
#include <QString>
#include <QStringList>

// Cuts text at every occurrence of delimiter. The empty text gives no element;
// a trailing delimiter gives a trailing empty element ("a&b&" -> a, b, "").
QStringList SplitFields(const QString &text, QChar delimiter);
