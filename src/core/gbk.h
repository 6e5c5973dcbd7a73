#pragma once
// Every text on the wire is GBK (code page 936). Lengths of names that the
// server limits are counted in GBK bytes, so a Chinese character counts 2.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace moheng {

// Whether this system converts text to and from GBK. Without it no text on
// the wire could be right, so the client and the server check this at start
// and refuse to run instead of sending text in some other encoding.
bool gbkAvailable();
// Whether the named codec converts both ways and gives "中" as its GBK
// bytes; gbkAvailable asks this of "GBK".
bool gbkCodecAvailable(const char *name);
// What the client shows when gbkAvailable is false.
QString gbkMissingMessage();

// Without the codec (see gbkAvailable) these give empty results.
QByteArray toGbk(const QString &text);
// Decodes without holding back a trailing half character: a frame is always
// complete, so a dangling lead byte becomes a replacement character.
QString fromGbk(QByteArrayView bytes);
int gbkLength(const QString &text);

} // namespace moheng
