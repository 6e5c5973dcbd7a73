/*
 * Reads the score lookup's query string into a LookupQuery and refuses anything that is not one of
 * the accepted forms. decodeForm splits and decodes the string. The values are then checked for
 * length, control characters and the exam number's shape.
 */
#include "server/http/lookupquery.h"

#include "server/http/httpparser.h"

#include <QRegularExpression>

#include <algorithm>

namespace moheng::server {

std::optional<LookupQuery> parseLookupQuery(const QByteArray &query)
{
    // Anchored at both ends ("$" alone would let a final line break through).
    static const QRegularExpression examNumber(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9A-Za-z]{1,32}")));
    LookupQuery parsed;
    bool sawProject = false, sawNumber = false;
    // A repeated "xm" or "kh", or any other name, falls to the else branch and refuses the whole
    // query.
    for (const auto &[name, value] : decodeForm(query)) {
        if (name == QLatin1String("xm") && !sawProject) {
            sawProject = true;
            parsed.project = value;
        } else if (name == QLatin1String("kh") && !sawNumber) {
            sawNumber = true;
            parsed.examNumber = value;
        } else {
            return std::nullopt;
        }
    }
    if (parsed.project.size() > 100
        || std::any_of(
            parsed.project.cbegin(), parsed.project.cend(), [](QChar c) { return c.unicode() < 0x20; }))
        return std::nullopt;
    // "kh=" with an empty value fails the 1-to-32 pattern and is refused.
    if (sawNumber && !examNumber.match(parsed.examNumber).hasMatch())
        return std::nullopt;
    // An exam number without a project, as in "?kh=A1", is refused; an empty query gives the
    // project list.
    if (sawNumber && parsed.project.isEmpty())
        return std::nullopt;
    return parsed;
}

} // namespace moheng::server
