#pragma once
// The administrator's commands beside serving:
//   moheng-server backup  [--db PATH] --to FILE
//   moheng-server restore --from FILE [--db PATH] [--force]
// A backup may be taken while the server marks; a restore refuses a --db
// that a running server has open. --db defaults to the server's own default database.
// Both are for SQLite: a postgresql:// database is refused with a word on
// pg_dump and pg_restore, its own tools.

#include <QStringList>

namespace moheng::server {

// True when the first argument after the program names one of them.
bool isMaintenanceCommand(const QStringList &arguments);

// Runs it and returns the exit code: 0 done, 1 failed, 2 a usage error.
int runMaintenance(const QStringList &arguments);

} // namespace moheng::server
