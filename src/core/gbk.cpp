#include "core/gbk.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace moheng {

namespace {

// Opening the codec costs far more than encoding a name (ICU looks it up by
// name), and rosters count their names row by row: each thread keeps one
// encoder. Stateless, so nothing of one text is carried over to the next.
QStringEncoder &gbkEncoder()
{
    thread_local QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
    return encoder;
}

} // namespace

bool gbkCodecAvailable(const char *name)
{
    QStringEncoder encoder(name, QStringConverter::Flag::Stateless);
    QStringDecoder decoder(name, QStringConverter::Flag::Stateless);
    if (!encoder.isValid() || !decoder.isValid())
        return false;
    // The name alone proves little: the bytes must be GBK's.
    const QString probe = QStringLiteral("中");
    const QByteArray bytes = encoder.encode(probe);
    return bytes == QByteArrayView("\xD6\xD0") && QString(decoder.decode(bytes)) == probe;
}

bool gbkAvailable()
{
    return gbkCodecAvailable("GBK");
}

QString gbkMissingMessage()
{
    return QStringLiteral("本机缺少GBK(代码页936)文字编码支持,无法与阅卷服务器交换中文内容,程序不能运行。");
}

// No fallback to the local encoding: on a system without GBK it would send
// other bytes silently. The programs do not start there (gbkAvailable).
QByteArray toGbk(const QString &text)
{
    QStringEncoder &encoder = gbkEncoder();
    if (!encoder.isValid())
        return {};
    return encoder.encode(text);
}

QString fromGbk(QByteArrayView bytes)
{
    QStringDecoder decoder("GBK", QStringConverter::Flag::Stateless);
    if (!decoder.isValid())
        return {};
    return decoder.decode(bytes);
}

int gbkLength(const QString &text)
{
    return int(toGbk(text).size());
}

} // namespace moheng
