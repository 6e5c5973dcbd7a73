#pragma once
// Scores: the examinees' scores per question and in total, score statistics,
// score files and marking quantities.

#include "server/storage/storearea.h"

namespace moheng::server {

// No methods yet: the requests of this area arrive with its windows, and
// their storage methods are declared here, not in another area.
class ScoreStore : public virtual StoreArea
{
};

} // namespace moheng::server
