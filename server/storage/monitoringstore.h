#pragma once
// Monitoring: marking progress (per group, per marker, per school), quality
// sampling, the data-processing controls and the pass-line rates.

#include "server/storage/storearea.h"

namespace moheng::server {

// No methods yet: the requests of this area arrive with its windows, and
// their storage methods are declared here, not in another area.
class MonitoringStore : public virtual StoreArea
{
};

} // namespace moheng::server
