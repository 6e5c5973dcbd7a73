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

} // namespace moheng::server
