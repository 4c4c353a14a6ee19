// Cleanup: thinning a plan's old snapshots by its cleanup rules. Three ways in: the
// automatic run after a manual snapshot, Clean Up Now (a dry run shown for confirmation,
// then the real run) and Cleanup Rules (the rules dialog, saved in the catalog). Both
// kinds of run are tasks on the write queue that post one CleanupFinished result.
#pragma once

#include <windows.h>

#include <vector>

#include "app/JobResults.h"
#include "engine/BackupPlan.h"
#include "engine/PlanCatalog.h"
#include "engine/Retention.h"
#include "engine/TaskQueue.h"
#include "framework/FwString.h"

// Kind 15.
struct CleanupJobResult : JobPayload {
    CString planId;
    CString planName;
    CString definitionPath;  // the dry run's, so that a confirmation can start the real run
    bool dryRun = false;
    bool interactive = false;  // the dry run of Clean Up Now, shown to the user
    // A real run the user confirmed after the dry run: its result ends the busy state that
    // the confirmation entered. Automatic runs leave the busy state alone.
    bool confirmed = false;
    bool ok = false;
    RetentionResult retention;
    CString error;
};

// What a cleanup task needs, copied when it is queued.
struct CleanupTaskInput {
    HWND window = nullptr;
    BackupPlan plan;
    RetentionSettings rules;
    std::vector<CString> protectedIds;
    CString planId;
    CString planName;
    CString definitionPath;
    bool confirmed = false;
};

// The real run and the dry run; neither posts when its token was set before it ran.
void RunCleanupTask(const CancelToken& token, const CleanupTaskInput& input);
void RunCleanupPreviewTask(const CancelToken& token, const CleanupTaskInput& input);

// The lines listing what a dry run would remove: the first eight ids, then one line
// counting the rest.
CString FormatCleanupRemovalList(const std::vector<CString>& removedIds);
// The name a cleanup message shows for a plan: the catalog entry's name, else its
// definition path, else the plan id (an entry without an id is matched by its path).
CString GetCleanupDisplayName(const PlanCatalog& catalog, const CString& planId, const CString& definitionPath);
