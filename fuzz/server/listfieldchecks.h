#pragma once
// Checks shared by the fuzz targets of the administration requests: a failed
// check aborts, which libFuzzer reports as a finding.

#include "core/gbk.h"
#include "core/splitfields.h"

#include <QByteArrayView>
#include <QChar>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

namespace moheng::fuzz {

inline void check(bool condition)
{
    if (!condition)
        std::abort();
}

// A value the server stores must survive being written back into the
// "<tag>a#b#c</tag>" lists and request lines the windows read.
inline bool carriable(const QString &value)
{
    for (const QChar c : value) {
        if (c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('&') || c == QLatin1Char('#')
            || c.category() == QChar::Other_Control || c == QChar::ReplacementCharacter)
            return false;
    }
    return true;
}

// The fields of a request line as the server cuts them: every byte after the
// first (which chooses the request) read as GBK and cut at "&".
inline QStringList requestValues(const uint8_t *data, size_t size)
{
    const QString text
        = moheng::fromGbk(QByteArrayView(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1)));
    return SplitFields(text, QLatin1Char('&'));
}

} // namespace moheng::fuzz
