#pragma once
// Re-scoring the objective answers of every sheet of a subject from the keys
// on its saved template pages (both sides), after a template save. The
// scores and the audit row go to the store in one transaction.

#include "server/storage/sheetstore.h"

#include <QString>

namespace moheng::server {

struct RescoreOutcome
{
    bool ok = false;
    int sheets = 0; // sheets scored
    int changed = 0; // examinees whose score changed
};

RescoreOutcome rescoreSubject(
    SheetStore &store, const QString &project, const QString &subject, const QString &changedBy);

} // namespace moheng::server
