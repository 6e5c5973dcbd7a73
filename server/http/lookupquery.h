#pragma once
// The query of the web score lookup, read strictly: "xm" (the project, at
// most 100 characters, no control characters) and "kh" (an exam number of
// letters and digits, at most 32, only with a project), each at most once,
// nothing else. Pure, so that it can be fuzzed.

#include <QByteArray>
#include <QString>

#include <optional>

namespace moheng::server {

struct LookupQuery
{
    QString project; // empty: the list of projects
    QString examNumber; // empty: every examinee in scope
};

// Empty when the query is not one of these forms.
std::optional<LookupQuery> parseLookupQuery(const QByteArray &query);

} // namespace moheng::server
