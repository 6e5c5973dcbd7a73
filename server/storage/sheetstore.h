#pragma once
// Answer sheets and question-group templates: uploaded sheet images, the
// template pages with their named regions, the regions cut from each sheet
// for marking, exceptional sheets and re-marking a specified sheet.

#include "server/storage/storearea.h"

namespace moheng::server {

// No methods yet: the requests of this area arrive with its windows, and
// their storage methods are declared here, not in another area.
class SheetStore : public virtual StoreArea
{
};

} // namespace moheng::server
