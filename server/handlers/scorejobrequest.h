#pragma once
// Generating score files for a request (the score statistics window's and
// the pass-line window's): the job runs off the event thread when the server
// has a worker for it (scores/scorefilejobs.h), in the request otherwise; the
// files it made are stored, a total table is kept for the web lookup, and the
// request is answered with success(result), or word + "&failure&" + the
// reason. While another generation runs the request is refused at once.

#include "server/scores/scorefilejobs.h"

#include <functional>

namespace moheng::server {

class RequestContext;

void generateScoreFiles(RequestContext &context, const ProjectRecord &record, const QString &word,
    ScoreJob job, std::function<QString(const ScoreJobResult &)> success);

// Answers a request that reads scores without making a file (the pass-line
// window's lines for chosen schools, its school list) the same way off the
// event thread: the job's detail is the reply, or word + "&failure&" + its
// failure. It waits behind a generation that runs instead of being refused.
void answerFromScores(RequestContext &context, const QString &word, ScoreJob job);

} // namespace moheng::server
