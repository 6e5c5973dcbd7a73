#pragma once
// Rosters: the examinees of a project (number, name, school, class, stream)
// and the teacher rosters imported from workbooks.

#include "server/storage/storearea.h"

namespace moheng::server {

// No methods yet: the requests of this area arrive with its windows, and
// their storage methods are declared here, not in another area.
class RosterStore : public virtual StoreArea
{
};

} // namespace moheng::server
