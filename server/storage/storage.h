#pragma once
// Everything the server keeps, as one implementation sees it: the areas of
// requests, each behind its own interface (see storearea.h). The server hands
// each area's handlers only their interface (handlers/requestcontext.h), so a
// store for another database implements Storage and no handler changes.
//
// A new area: a header <area>store.h with an interface deriving virtually
// from StoreArea, listed here.

#include "server/storage/accountstore.h"
#include "server/storage/liststore.h"
#include "server/storage/markingstore.h"
#include "server/storage/monitoringstore.h"
#include "server/storage/rosterstore.h"
#include "server/storage/scorestore.h"
#include "server/storage/serverconfigstore.h"
#include "server/storage/settingsstore.h"
#include "server/storage/sheetadminstore.h"
#include "server/storage/sheetstore.h"
#include "server/storage/taskstore.h"

namespace moheng::server {

class Storage : public AccountStore,
                public SettingsStore,
                public ServerConfigStore,
                public ListStore,
                public MarkingStore,
                public RosterStore,
                public SheetStore,
                public TaskStore,
                public MonitoringStore,
                public ScoreStore,
                public SheetAdminStore
{
public:
    // Group commit: between beginBatch and commitBatch every change joins one
    // transaction that reaches the disk once, at commitBatch (a method's own
    // transaction becomes a savepoint inside it and still lands whole or not
    // at all). The marking port opens a batch for the requests that arrive
    // together and answers them once it is committed (tcp/commitbatch.h), so
    // many scores share one wait for the disk. False when the batch could
    // not be opened or committed; a failed commit loses the whole batch.
    virtual bool beginBatch() = 0;
    virtual bool commitBatch() = 0;

    // The batch committed without waiting for the disk: its changes are
    // stored whole, seen by every later request and safe from a crash of
    // the server, and reach the disk (safe from a power cut) once
    // waitForDisk returns true. Durable when the commit itself waited.
    enum class BatchCommit { Failed, Durable, Deferred };
    virtual BatchCommit commitBatchDeferred() { return commitBatch() ? BatchCommit::Durable : BatchCommit::Failed; }
    // Thread-safe, called off the event thread: true once everything
    // committed so far is on disk.
    virtual bool waitForDisk() { return true; }
};

} // namespace moheng::server
