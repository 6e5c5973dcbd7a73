/*
 * Sends a request to re-score a subject's objective answers to the server's re-scorer when one is
 * set. Otherwise it runs rescoreSubject over the sheet store at once and logs the outcome.
 */
#include "server/handlers/rescorerequest.h"

#include "server/exam/objectiverescorer.h"
#include "server/handlers/requestcontext.h"
#include "server/serverlog.h"

namespace moheng::server {

void requestObjectiveRescore(RequestContext &context, const QString &project, const QString &subject)
{
    if (ObjectiveRescorer *rescorer = context.services().rescorer) {
        rescorer->rescore(project, subject, context.session().user);
        return;
    }
    // Without a re-scorer the request waits for the whole subject, and a failed outcome is not
    // logged.
    const RescoreOutcome rescored
        = rescoreSubject(context.sheets(), project, subject, context.session().user);
    if (rescored.ok)
        qCInfo(lcServer) << "objective scores of" << project << subject << ":" << rescored.sheets << "sheets,"
                         << rescored.changed << "changed";
}

} // namespace moheng::server
