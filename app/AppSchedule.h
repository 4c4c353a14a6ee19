// What the scheduler and the file-change watchers hand to the snapshot job, and the small
// helpers around a scheduled run.
#pragma once

#include <windows.h>

#include "engine/BackupPlan.h"
#include "engine/Manifest.h"
#include "framework/FwString.h"

// One unattended snapshot that a schedule or a burst of file changes asks for: the fields
// of the snapshot job's request that an automatic run fills (no label, no progress).
struct AutomaticSnapshotRequest {
    CString planId;
    CString definitionPath;
    SnapshotOrigin origin = SnapshotOrigin::Schedule;  // Schedule, or FileChange
    CString utcStamp;                                  // "%04u-%02u-%02uT%02u:%02u:%02uZ"
    CString displayName;
};

// Hands the run to the snapshot job (the write queue), with the plan as its definition file
// stands on disk. The job puts the plan into the running set, and its finished result
// records the run ("ok", "no-changes", "failed", "cancelled") in the catalog. False when the
// job could not be queued.
bool QueueAutomaticSnapshot(const AutomaticSnapshotRequest& request, const BackupPlan& plan);

// The "lastResult" text of a finished scheduled run.
CString ScheduleRunResultText(bool cancelled, bool ok, bool unchanged);

// The watchers' on-change body: posts FileChanged with the plan id to window.
bool PostFileChanged(HWND window, const CString& planId);
