#include "core/gbk.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace moheng {

QByteArray toGbk(const QString &text)
{
    QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
    if (!encoder.isValid())
        return text.toLocal8Bit();
    return encoder.encode(text);
}

QString fromGbk(QByteArrayView bytes)
{
    QStringDecoder decoder("GBK", QStringConverter::Flag::Stateless);
    if (!decoder.isValid())
        return QString::fromLocal8Bit(bytes);
    QString text = decoder.decode(bytes);
    return text;
}

int gbkLength(const QString &text)
{
    return int(toGbk(text).size());
}

} // namespace moheng
