#pragma once
// Checks shared by the fuzz targets of the administration requests: a failed
// check aborts, which libFuzzer reports as a finding.

#include <QChar>
#include <QString>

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

} // namespace moheng::fuzz
