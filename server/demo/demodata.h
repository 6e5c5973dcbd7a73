#pragma once
// Demo data for trying the client and for end-to-end tests, loaded by
// --demo. It comes in named steps; each step runs once per database (its
// name is recorded in the settings as "demo.<name>"), so loading again
// changes nothing and later steps can be appended for new areas.

#include "server/demo/loaddemo.h"

#include <QString>

namespace moheng::server {

class Accounts;
class SeedableStorage;

// The accounts of the first step, all with the server's default password.
inline const char *const DemoMarkers[] = {"teacher1", "teacher2", "teacher3"};
inline const char *const DemoManager = "manager1";

struct DemoOptions
{
    // Examinees of the demo exam (each has a paper in every group of it).
    // Tests ask for a few so that a server starts at once.
    int examinees = 300;
    // Accounts and papers for the load driver (demo/loaddemo.h); none unless asked.
    LoadDemoOptions load;
};

// Runs every step not yet loaded. False with error when a step fails; the
// steps before it stay loaded.
bool loadDemoData(SeedableStorage &storage, Accounts &accounts, const DemoOptions &options, QString *error);

} // namespace moheng::server
