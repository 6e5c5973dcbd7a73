#pragma once
// Marking tasks: which accounts mark which question group, their quotas, and
// a subject's distribution of tasks.

#include "server/storage/storearea.h"

namespace moheng::server {

// No methods yet: the requests of this area arrive with its windows, and
// their storage methods are declared here, not in another area.
class TaskStore : public virtual StoreArea
{
};

} // namespace moheng::server
