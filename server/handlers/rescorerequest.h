#pragma once
// Asking for the objective scores of a subject to follow a change (keys
// saved, a repair decided): in slices by the server's re-scorer, or at once
// when the server runs without one.

#include <QString>

namespace moheng::server {

class RequestContext;

void requestObjectiveRescore(RequestContext &context, const QString &project, const QString &subject);

} // namespace moheng::server
