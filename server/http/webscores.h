#pragma once
// The web score lookup ("/score"): the scores last computed for a project
// (scores/scoreresults.h), as an HTML page, for a user logged in through the
// web login only. An administrator or a manager sees every examinee, any
// other teacher those of the school his account names. The switch
// 禁止网页查询成绩 (on until saved otherwise) refuses every lookup.
//
//   GET /score                 the projects with computed scores
//   GET /score?xm=P            the project's examinees in scope
//   GET /score?xm=P&kh=N       one examinee by exam number
//
// Parameters are read strictly (only these two, each once; an exam number
// of letters and digits); every text shown is HTML-escaped.

#include "server/http/httpserver.h"

namespace moheng::server {

class ScoreResults;
class ServerConfigStore;
class WebSessions;

struct ScoreLookupContext
{
    ServerConfigStore &config;
    WebSessions &sessions;
    const ScoreResults &results;
};

// Rows shown at most on one page; more ask for an exam number.
inline constexpr int MaxLookupRows = 1000;

HttpResponse scoreLookupPage(ScoreLookupContext &context, const HttpRequest &request);

} // namespace moheng::server
