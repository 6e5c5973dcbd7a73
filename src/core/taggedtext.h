#pragma once
// Replies carry records as runs of tags in the manner of XML, for example
// "<tizu name=G;enname=K>...</tizu>" or "<op>1;yes</op>", and item runs such
// as "<q;mark>". They are found by non-greedy matching; there is no escaping.

#include <QList>
#include <QString>
#include <QStringList>

namespace moheng {

// The inner texts of every <tag>...</tag> in text, in order.
QStringList taggedValues(const QString &text, const QString &tag);
// Inner texts of every "<" ... ">" item of an item run.
QStringList itemRun(const QString &text);

} // namespace moheng
