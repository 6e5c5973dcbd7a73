#pragma once
// Every text on the wire is GBK (code page 936). Lengths of names that the
// server limits are counted in GBK bytes, so a Chinese character counts 2.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace moheng {

QByteArray toGbk(const QString &text);
// Decodes without holding back a trailing half character: a frame is always
// complete, so a dangling lead byte becomes a replacement character.
QString fromGbk(QByteArrayView bytes);
int gbkLength(const QString &text);

} // namespace moheng
